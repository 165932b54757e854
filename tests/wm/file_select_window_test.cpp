// The file selector in a real window on a private X server, driven by real
// pointer and key input (XTEST) through the event pump, with xclip as the
// other clipboard client: a user chooses a folder and makes new ones.
#include "window_page_fixture.h"
#include "folder_helpers.h"

#include <X11/keysym.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "child_program.h"
#include "menu_support.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/clipboard.h"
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

const char* const xclip = "/usr/bin/xclip";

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
        clipboard_free_text();
        stop_child(offer);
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

    // The new-folder question the chooser shows, or null.
    static WM_TEXT_EDIT_DIALOG* question()
    {
        for (LLIST_NODE* node = popup_list.head; node != nullptr; node = node->next)
        {
            WM_SCREEN_OBJECT* popup = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
            if (popup != nullptr && (popup->type_flags & WM_TYPE_TEXT_EDIT_DIALOG))
                return static_cast<WM_TEXT_EDIT_DIALOG*>(popup);
        }
        return nullptr;
    }

    static std::string field_text(const WM_TEXT_EDIT* field)
    {
        return field->text.text != nullptr ? field->text.text : "";
    }

    // Types the text on the keys, each character seen in the field.
    void type(WM_TEXT_EDIT* field, const std::string& text)
    {
        for (char c : text)
        {
            const size_t before = field_text(field).size();
            tap(c == ' ' ? XK_space : (KeySym)(unsigned char)c);
            ASSERT_TRUE(frames_until([&] { return field_text(field).size() > before; })) << "typing " << c;
        }
    }

    // Another program offers the UTF-8 text; Ctrl+V pastes it into the field.
    // A paste the field refuses (changes false) is waited for a while.
    void paste(WM_TEXT_EDIT* field, const std::string& offered, bool changes = true)
    {
        offer = start_child({xclip, "-selection", "clipboard", "-i", "-quiet"}, offered, false);
        ASSERT_TRUE(frames_until([] { return clipboard_text_length() > 0; })) << "xclip holds no selection";
        const std::string before = field_text(field);
        key(XK_Control_L, true);
        frames(3);
        tap(XK_v);
        bool changed;
        if (changes)
            changed = frames_until([&] { return field_text(field) != before; });
        else
        {
            settle(300);
            changed = field_text(field) != before;
        }
        key(XK_Control_L, false);
        frames(3);
        ASSERT_EQ(changed, changes) << (changes ? "nothing pasted" : "a refused paste changed the field");
    }

    // The entries of the home folder on the disk, in byte order.
    std::vector<std::string> home_entries() const
    {
        const std::set<std::string> names = folder_names(tree.sub("home"));
        return std::vector<std::string>(names.begin(), names.end());
    }

    // The columns of the field's text area where the text is drawn (pixels
    // that are not its background), the cursor's column left out.
    static size_t inked_columns(const WM_TEXT_EDIT* field)
    {
        std::set<INT_S32> columns;
        const INT_S32 left = field->x + field->gap_left, right = field->x + field->width - field->gap_right;
        for (INT_S32 py = field->y + field->gap_top; py < field->y + field->height - field->gap_bottom; py++)
            for (INT_S32 px = left; px < right; px++)
                if (back_buffer.pixels[(size_t)py * back_buffer.stride + px] != field->background_colour)
                    columns.insert(px);
        return columns.size() > 1 ? columns.size() - 1 : 0;
    }

    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};
    CHILD offer;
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

// New Folder as a person works it: the name typed on the keys or pasted from
// another program, then OK. Blanks alone make no folder, nor does a name
// longer than the file system takes, 255 bytes in UTF-8, the form mkdir sees
// (OK stays unavailable, Return does nothing, the question waits for a name);
// a name of another script pasted arrives whole, is drawn, and becomes the
// folder of that name in UTF-8 on the disk, which the chooser enters. A
// pasted name too long for the box (256 bytes of library text, where a
// letter above U+00FF takes five) leaves the box as it was.
TEST_F(FileSelectWindowTest, NewFolderNamesTypedOrPastedMakeTheFolderNamed)
{
    if (access(xclip, X_OK) != 0)
        GTEST_SKIP() << "xclip is not installed";
    // The boxes' letters drawn in a face that has Cyrillic.
    const INT_S16 face = load_mono_face();
    if (face < 0)
        return;
    struct FONT_RESTORE
    {
        INT_U8 font = back_buffer.font;
        ~FONT_RESTORE() { back_buffer.font = font; }
    } restore;
    back_buffer.font = (INT_U8)face;
    FOLDER home;
    ASSERT_TRUE(folder_set_if_directory(&home, tree.sub("home").c_str()));
    // Names at the limit: e-acute is one byte in the box and two on the disk.
    const std::string ascii_255(255, 'n'), ascii_256(256, 'n');
    std::string latin_127_utf8, cyrillic_128_utf8;
    for (int i = 0; i < 127; i++)
        latin_127_utf8 += "\xC3\xA9";
    for (int i = 0; i < 128; i++)
        cyrillic_128_utf8 += "\xD0\x96";
    const struct
    {
        const char* name;
        std::string typed;    // on the keys, or empty
        std::string pasted;   // UTF-8 from xclip, or empty
        std::string shown;    // the field's library text
        std::string made;     // the folder on the disk below home, or empty for none
    } cases[] = {
        {"one blank typed", " ", "", " ", ""},
        {"two blanks typed", "  ", "", "  ", ""},
        {"a Cyrillic name pasted", "", "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0 \xD0\x81\xD0\xB6",
         "\x01,041F,0430,043F,043A,0430\x01 \x01,0401,0436\x01",
         "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0 \xD0\x81\xD0\xB6"},
        {"a b typed", "a b", "", "a b", "a b"},
        {"255 ASCII letters pasted", "", ascii_255, ascii_255, ascii_255},
        {"256 ASCII letters pasted", "", ascii_256, ascii_256, ""},
        {"256 ASCII letters typed", ascii_256, "", ascii_256, ""},
        {"127 e-acute and 1 ASCII pasted", "", latin_127_utf8 + "n", std::string(127, '\xE9') + "n",
         latin_127_utf8 + "n"},
        {"128 e-acute pasted", "", latin_127_utf8 + "\xC3\xA9", std::string(128, '\xE9'), ""},
        {"128 Cyrillic letters pasted, too long for the box", "", cyrillic_128_utf8, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        chooser->open(3, &home, nullptr, nullptr);
        settle();
        const std::vector<std::string> entries_before = home_entries();
        click_object(chooser->new_folder_button);
        WM_TEXT_EDIT_DIALOG* asked = question();
        ASSERT_NE(asked, nullptr) << "no question";
        settle();
        WM_TEXT_EDIT* field = asked->text_edit;
        ASSERT_EQ(focus_object, field);
        if (!c.typed.empty())
        {
            ASSERT_NO_FATAL_FAILURE(type(field, c.typed));
        }
        else
        {
            ASSERT_NO_FATAL_FAILURE(paste(field, c.pasted, !c.shown.empty()));
        }
        settle(100);
        EXPECT_EQ(field_text(field), c.shown);
        if (!c.pasted.empty() && !c.shown.empty())
        {
            // Seven letters ink far more columns than that; blanks ink none.
            EXPECT_GE(inked_columns(field), 20u) << "the pasted letters are not drawn";
        }

        if (c.made.empty())
        {
            EXPECT_FALSE(asked->ok_button->enabled) << "OK for a name that makes no folder";
            click_object(asked->ok_button);
            tap(XK_Return);
            settle(200);
            EXPECT_EQ(question(), asked) << "the question went without a name";
            EXPECT_EQ(field_text(field), c.shown);
            EXPECT_EQ(home_entries(), entries_before) << "a folder was made";
            EXPECT_STREQ(chooser->folder.path, home.path);
            click_object(asked->cancel_button);
            EXPECT_TRUE(frames_until([] { return question() == nullptr; }));
        }
        else
        {
            EXPECT_TRUE(asked->ok_button->enabled);
            click_object(asked->ok_button);
            EXPECT_TRUE(frames_until([] { return question() == nullptr; }));
            const std::string made = tree.sub("home/" + c.made);
            EXPECT_TRUE(is_directory(made.c_str())) << made;
            EXPECT_TRUE(frames_until([&] { return made == chooser->folder.path; })) << chooser->folder.path;
        }
        stop_child(offer);
    }
}

// Return on New Folder and a name typed in the same burst, faster than the
// frames come: the box opens and the letters typed after Return are in it,
// in order, whether a frame saw Return held or not.
TEST_F(FileSelectWindowTest, KeysTypedRightAfterTheKeyThatOpensTheNewFolderBoxGoIntoIt)
{
    ASSERT_NE(chooser->new_folder_button, nullptr);
    auto box_text = [] {
        WM_TEXT_EDIT_DIALOG* asked = question();
        return asked != nullptr && asked->text_edit != nullptr ? field_text(asked->text_edit) : std::string();
    };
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
        EXPECT_TRUE(frames_until([&] { return box_text() == "abc"; })) << "the box holds " << box_text();
        settle(200);
        EXPECT_EQ(box_text(), "abc");
        WM_TEXT_EDIT_DIALOG* asked = question();
        ASSERT_NE(asked, nullptr);
        remove_popup(manager->current_area, asked, true, false);
        settle(200);
    }
}
