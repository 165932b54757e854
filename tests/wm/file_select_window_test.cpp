// The file selector in a real window on a private X server, driven by real
// pointer input (XTEST) through the event pump: a user chooses a folder.
#include "window_page_fixture.h"

#include <X11/keysym.h>

#include <chrono>
#include <string>

#include "menu_support.h"
#include "platform/linux/file_system.h"
#include "test_support.h"
#include "wm/file_select.h"
#include "wm/floating_menu.h"
#include "wm/grid.h"
#include "wm/menu.h"
#include "wm/page_manager.h"
#include "wm/text_edit.h"
#include "wm/text_edit_dialog.h"

namespace
{

WM_FILE_SELECT* chooser = nullptr;
int answers = 0;
std::string chosen_folder;

ACTION_CODE on_answer(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST value)
{
    answers++;
    FOLDER out;
    char name[64];
    if (value == 1 && chooser->get_result(&out, name, sizeof name))
        chosen_folder = out.path;
    return 0;
}

class FileSelectWindowTest : public WINDOW_PAGE_TEST
{
protected:
    void SetUp() override
    {
        menu_test::restore_default_styles();
        tree.make_folder("home/alpha/inner");
        tree.make_folder("home/beta");
        if (!open_page_window("Chooser", 640, 480))
            return;
        answers = 0;
        chosen_folder.clear();
        manager.reset(new WM_PAGE_MANAGER(1, -1));
        manager->run_frame(1);
        chooser = WM_FILE_SELECT::construct_default_texts(-1, -1, 1, on_answer, nullptr, nullptr, nullptr, nullptr);
        add_popup(manager->current_area, chooser, false);
        FOLDER home;
        ASSERT_TRUE(folder_set_if_directory(&home, tree.sub("home").c_str()));
        chooser->open(3, &home, nullptr, nullptr);
        settle();
    }

    void TearDown() override
    {
        if (chooser != nullptr && manager != nullptr)
        {
            remove_popup(manager->current_area, chooser, true, false);
            chooser = nullptr;
        }
        manager.reset();
        menu_test::restore_default_styles();
        WINDOW_PAGE_TEST::TearDown();
    }

    // Frames for a while, so effects end and the pointer's state arrives.
    void settle(int ms = 400)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        frames_until([&] { return std::chrono::steady_clock::now() > until; });
    }

    void click(int px, int py)
    {
        ASSERT_NO_FATAL_FAILURE(press_at(px, py));
        settle(60);
        ASSERT_NO_FATAL_FAILURE(release());
        settle(150);
    }

    void click_object(WM_SCREEN_OBJECT* object)
    {
        ASSERT_NE(object, nullptr);
        click(object->x + object->width / 2, object->y + object->height / 2);
    }

    WM_SCREEN_OBJECT* row_named(const char* name)
    {
        for (INT_S32 r = 0; r < chooser->file_grid->row_count; r++)
        {
            WM_SCREEN_OBJECT* cell = chooser->file_grid->get_cell(1, r);
            if (cell != nullptr && (cell->type_flags & WM_TYPE_BUTTON) &&
                std::string(static_cast<WM_BUTTON*>(cell)->text) == name)
                return cell;
        }
        return nullptr;
    }

    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};
};

}   // namespace

TEST_F(FileSelectWindowTest, UserChoosesAFolderThroughRowsAndTheLocationMenu)
{
    click_object(row_named("alpha"));
    ASSERT_STREQ(chooser->folder.path, tree.sub("home/alpha").c_str());
    ASSERT_NE(row_named("inner"), nullptr);

    // Back home through the location menu's "Home" item.
    click_object(chooser->location_menu);
    ASSERT_TRUE(chooser->location_menu->popup->visible);
    WM_FLOATING_MENU* popup = chooser->location_menu->popup;
    WM_BUTTON* home_item = nullptr;
    for (INT_S32 r = 0; r < popup->row_count; r++)
        if (popup->get_item(r) != nullptr && std::string(popup->get_item(r)->text) == "Home")
            home_item = popup->get_item(r);
    click_object(home_item);
    ASSERT_STREQ(chooser->folder.path, tree.sub("home").c_str());

    click_object(row_named("beta"));
    ASSERT_STREQ(chooser->folder.path, tree.sub("home/beta").c_str());
    ASSERT_TRUE(chooser->ok_button->enabled);
    click_object(chooser->ok_button);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(chosen_folder, tree.sub("home/beta"));
}

namespace
{

WM_TEXT_EDIT_DIALOG* new_folder_question()
{
    for (LLIST_NODE* node = popup_list.head; node != nullptr; node = node->next)
    {
        WM_SCREEN_OBJECT* popup = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
        if (popup != nullptr && (popup->type_flags & WM_TYPE_TEXT_EDIT_DIALOG))
            return static_cast<WM_TEXT_EDIT_DIALOG*>(popup);
    }
    return nullptr;
}

std::string question_text()
{
    WM_TEXT_EDIT_DIALOG* question = new_folder_question();
    return question != nullptr && question->text_edit != nullptr && question->text_edit->text.text != nullptr
               ? question->text_edit->text.text
               : "";
}

}   // namespace

// Return on New Folder and a name typed in the same burst, faster than the
// frames come: the box opens and the letters typed after Return are in it,
// in order, whether a frame saw Return held or not.
TEST_F(FileSelectWindowTest, KeysTypedRightAfterTheKeyThatOpensTheNewFolderBoxGoIntoIt)
{
    ASSERT_NE(chooser->new_folder_button, nullptr);
    struct CASE
    {
        const char* name;
        bool return_seen_held;
        int gap_ms;
    };
    const CASE cases[] = {
        {"Return tapped with the letters", false, 0},
        {"Return tapped, the letters 3 ms apart", false, 3},
        {"Return seen held, the letters typed as it goes", true, 0},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        chooser->new_folder_button->set_focus();
        frames(2);
        if (c.return_seen_held)
        {
            key(XK_Return, true);
            ASSERT_TRUE(frames_until([] { return chooser->new_folder_button->down == 1; }));
            key(XK_Return, false);
            tap_within_one_frame({XK_a, XK_b, XK_c}, c.gap_ms);
        }
        else
            tap_within_one_frame({XK_Return, XK_a, XK_b, XK_c}, c.gap_ms);
        EXPECT_TRUE(frames_until([] { return question_text() == "abc"; })) << "the box holds " << question_text();
        settle(200);
        EXPECT_EQ(question_text(), "abc");
        WM_TEXT_EDIT_DIALOG* question = new_folder_question();
        ASSERT_NE(question, nullptr);
        remove_popup(manager->current_area, question, true, false);
        settle(200);
    }
}
