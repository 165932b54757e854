// The multi-line edit box in a real window on a private X server: letters,
// Return and the caret keys typed with real XTEST key events through the
// event pump.
#include "window_page_fixture.h"

#include <X11/keysym.h>

#include <cstring>
#include <string>

#include "wm/page_manager.h"
#include "wm/style_set.h"
#include "wm/text_edit_box.h"

namespace
{

WM_TEXT_EDIT_BOX* box = nullptr;
INT_S16 mono_slot = -1;

void build_page(WM_PAGE_MANAGER* manager)
{
    WM_STYLE_SET style;
    style.fg_colour = 0xFF000000;
    style.bg_colour = 0xFFFFFFFF;
    style.font_id = (INT_U8)mono_slot;
    style.font_x_sz = 8;
    style.font_y_sz = 14;
    box = new WM_TEXT_EDIT_BOX(10, 10, 280, 120, "", 500, &style, 2, nullptr, nullptr, 0);
    manager->current_area->add_child(box, false);
}

class TextEditBoxWindowTest : public WINDOW_PAGE_TEST
{
protected:
    void SetUp() override
    {
        if (!open_page_window("Edit box", 300, 200))
            return;
        mono_slot = load_mono_face();
        if (mono_slot < 0)
            return;
        start_page(build_page);
        box->set_focus();
        box->clear_selection();
    }

    void TearDown() override
    {
        manager.reset();
        box = nullptr;
        WINDOW_PAGE_TEST::TearDown();
    }

    static std::string text() { return box->text.text != nullptr ? box->text.text : ""; }

    // Taps a key and runs frames until the text or the caret has changed,
    // then a few more so the box is painted (and laid out) again.
    void press(KeySym keysym)
    {
        const std::string before = text();
        const INT_S16 cursor = box->cursor;
        tap(keysym);
        EXPECT_TRUE(frames_until([&] { return text() != before || box->cursor != cursor; })) << keysym;
        frames(3);
    }
};

}   // namespace

TEST_F(TextEditBoxWindowTest, TypedKeysLandAsTheKeyTableSays)
{
    press(XK_a);
    press(XK_b);
    press(XK_Return);
    EXPECT_EQ(text(), "ab\n") << "one newline per press";
    EXPECT_EQ(box->cursor, 3);
    press(XK_c);
    press(XK_d);
    EXPECT_EQ(text(), "ab\ncd");
    ASSERT_EQ(box->line_count(), 2);

    press(XK_Up);   // from line 1, column 2, to line 0, column 2
    EXPECT_EQ(box->cursor, 2);
    press(XK_x);
    EXPECT_EQ(text(), "abx\ncd");

    press(XK_Down);   // column 3 is past "cd": the end of line 1
    EXPECT_EQ(box->cursor, 6);
    press(XK_y);
    EXPECT_EQ(text(), "abx\ncdy");

    press(XK_Home);
    EXPECT_EQ(box->cursor, 4) << "the start of the line after its newline";
    press(XK_Return);
    EXPECT_EQ(text(), "abx\n\ncdy");
}
