// The on-screen keyboard dialog in a real window on a private X server: a
// person clicks its keys with the mouse (real XTEST events through the event
// pump) and the text arrives in the field that opened it.
#include "window_page_fixture.h"

#include <cstring>
#include <string>

#include "menu_support.h"
#include "wm/button.h"
#include "wm/dialog.h"
#include "wm/frame_dispatch.h"
#include "wm/keyboard.h"
#include "wm/page_manager.h"
#include "wm/style_set.h"
#include "wm/text_edit.h"

namespace
{

WM_TEXT_EDIT* field = nullptr;

void build_page(WM_PAGE_MANAGER* manager)
{
    WM_STYLE_SET style;
    style.fg_colour = 0xFF000000;
    style.bg_colour = 0xFFFFFFFF;
    field = new WM_TEXT_EDIT(10, 10, 200, 40, "", &style, nullptr, nullptr, 0);
    manager->current_area->add_child(field, false);
}

std::string text_of(const WM_TEXT_EDIT* edit)
{
    return edit != nullptr && edit->text.text != nullptr ? edit->text.text : "";
}

class KeyboardWindowTest : public WINDOW_PAGE_TEST
{
protected:
    void SetUp() override
    {
        saved_mode = keyboard_mode;
        keyboard_mode = 1;
        keyboard_dialog = nullptr;
        if (!open_page_window("Keyboard", 480, 320))
            return;
        // The pointer starts away from the field and from where the dialog opens.
        move(470, 310);
        start_page(build_page);
        ASSERT_NE(field, nullptr);
    }

    void TearDown() override
    {
        manager.reset();
        field = nullptr;
        keyboard_mode = saved_mode;
        EXPECT_EQ(keyboard_dialog, nullptr);
        keyboard_dialog = nullptr;
        menu_test::restore_default_styles();   // keys and dialogs fill the default sets
        WINDOW_PAGE_TEST::TearDown();
    }

    // Clicks button 1 on the point as a person does, each step seen by a frame.
    void click_at(int px, int py)
    {
        ASSERT_NO_FATAL_FAILURE(press_at(px, py));
        frames(1);
        ASSERT_NO_FATAL_FAILURE(release());
        frames(3);
    }

    // The visible key showing the label, looked up in the keyboard's grid.
    static WM_BUTTON* find_key(const char* label)
    {
        WM_KEYBOARD* keyboard = keyboard_dialog != nullptr ? keyboard_dialog->keyboard : nullptr;
        if (keyboard == nullptr)
            return nullptr;
        for (INT_S32 row = 0; row < keyboard->layout->row_count; row++)
            for (INT_S16 column = 0; column < 15; column++)
            {
                WM_BUTTON* key = keyboard->key_at(row, column);
                if (key != nullptr && key->visible && key->text != nullptr && strcmp(key->text, label) == 0)
                    return key;
            }
        return nullptr;
    }
    void click_key(const char* label)
    {
        SCOPED_TRACE(label);
        WM_BUTTON* key = find_key(label);
        ASSERT_NE(key, nullptr);
        ASSERT_GT(key->width, 2);
        ASSERT_GT(key->height, 2);
        click_at(key->x + key->width / 2, key->y + key->height / 2);
    }

    INT_U8 saved_mode = 0;
};

}   // namespace

TEST_F(KeyboardWindowTest, ClickedKeysShiftHIAndEnterLeaveHiInTheField)
{
    click_at(field->x + 20, field->y + field->height / 2);
    ASSERT_NE(keyboard_dialog, nullptr) << "a click on the field opens the keyboard";
    WM_KEYBOARD_DIALOG* dialog = keyboard_dialog;
    ASSERT_TRUE(frames_until([&] { return dialog->drawn == 1; }));
    frames(20);   // any opening effect settles before keys are aimed at
    ASSERT_TRUE(popup_list_contains(dialog));

    click_key("SHIFT");
    EXPECT_EQ(dialog->keyboard->shift, 1);
    // The keys now show the shifted plane: a person clicks the "H" they see.
    click_key("H");
    EXPECT_EQ(dialog->keyboard->shift, 0) << "SHIFT lasts one character";
    click_key("i");
    // The keys type into the dialog's own field; the field behind waits.
    EXPECT_EQ(text_of(dialog->text_edit), "Hi");
    EXPECT_EQ(text_of(field), "");
    click_key("Enter");
    ASSERT_TRUE(frames_until([] { return keyboard_dialog == nullptr && popup_list.count == 0; }));
    frames(3);
    EXPECT_EQ(text_of(field), "Hi");
}

TEST_F(KeyboardWindowTest, ClickedCloseDropsWhatWasTyped)
{
    click_at(field->x + 20, field->y + field->height / 2);
    ASSERT_NE(keyboard_dialog, nullptr);
    WM_KEYBOARD_DIALOG* dialog = keyboard_dialog;
    ASSERT_TRUE(frames_until([&] { return dialog->drawn == 1; }));
    frames(20);
    click_key("x");
    EXPECT_EQ(text_of(dialog->text_edit), "x");
    WM_BUTTON* close = dialog->close_button;
    click_at(close->x + close->width / 2, close->y + close->height / 2);
    ASSERT_TRUE(frames_until([] { return keyboard_dialog == nullptr && popup_list.count == 0; }));
    EXPECT_EQ(text_of(field), "");
}
