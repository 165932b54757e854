// WM_CHECK_BOX: geometry, toggling through either button, set_checked and
// hit testing. Headless: text measures one pixel per byte.
#include <gtest/gtest.h>

#include "graphics/text.h"
#include "wm/check_box.h"
#include "wm_fixture.h"
#include "default_styles.h"

using namespace wm_test;

namespace
{

int changes = 0;
ACTION_CODE count_change(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    changes++;
    return 0;
}

class CheckBoxTest : public WM_TEST
{
protected:
    void SetUp() override
    {
        WM_TEST::SetUp();
        changes = 0;
        // The global frame style is saved here so TearDown can put it back, since setting it to 6
        // would otherwise leak into later tests.
        saved_style = default_frame_style;
        default_frame_style = 6;   // border width 2
    }
    void TearDown() override
    {
        // Tests that never call make leave check_box as nullptr, and deleting a null pointer does
        // nothing.
        delete check_box;
        default_frame_style = saved_style;
        restore_default_styles();
        WM_TEST::TearDown();
    }

    WM_CHECK_BOX* make(INT_U16 font_x, INT_U16 font_y, WM_EVENT_CALLBACK callback = count_change)
    {
        ARGB_COLOUR face = WHITE, ink = RED;
        // The check box sits at (4,6) with the label "Go". Headless text is one pixel per byte, so
        // the label's width follows from those two bytes.
        check_box = new WM_CHECK_BOX(4, 6, &face, &ink, "Go", 0xFF, font_x, font_y, callback, nullptr, 0, 1);
        return check_box;
    }

    // Press and release over a point, one frame each.
    ACTION_CODE click(INT_S16 px, INT_S16 py)
    {
        mouse_x = px;
        mouse_y = py;
        // The first frame starts with the button released, so the next frame sees the buttons
        // change from 0 to 1. Only the answer from the last, released frame is returned.
        mouse_buttons = 0;
        check_box->process();
        mouse_buttons = 1;
        check_box->process();
        mouse_buttons = 0;
        return check_box->process();
    }

    WM_CHECK_BOX* check_box = nullptr;
    INT_U32 saved_style = 0;
};

}   // namespace

TEST_F(CheckBoxTest, SizedFromTheFont)
{
    struct
    {
        INT_U16 fx, fy;
        INT_S16 gap, box_w, box_h;
    } cases[] = {{8, 12, 4, 9, 13}, {2, 2, 1, 7, 7}};
    for (const auto& c : cases)
    {
        delete check_box;
        make(c.fx, c.fy);
        EXPECT_EQ(check_box->gap, c.gap) << c.fx;
        // The box sits one pixel in from the check box origin (4,6), at (5,7), whatever the font.
        EXPECT_EQ(check_box->box->x, 5);
        EXPECT_EQ(check_box->box->y, 7);
        EXPECT_EQ(check_box->box->width, c.box_w);
        EXPECT_EQ(check_box->box->height, c.box_h);
        EXPECT_EQ(check_box->label->x, 4 + c.gap + c.box_w);
        EXPECT_EQ(check_box->label->height, c.box_h + 3);
        EXPECT_EQ(check_box->width, c.gap + c.box_w + check_box->label->width);
        EXPECT_EQ(check_box->box->frame_sides, 0x800F);
        EXPECT_EQ(check_box->label->draw_flags, 0x201u);
        EXPECT_TRUE(check_box->type_flags & WM_TYPE_CHECK_BOX);
    }
}

TEST_F(CheckBoxTest, CornersGiveTheBoxTheHeight)
{
    WM_STYLE_SET style;
    style.font_x_sz = 10;
    style.font_y_sz = 12;
    check_box = new WM_CHECK_BOX(100, 50, 300, 69, &style, "Label", nullptr, nullptr, 0);
    EXPECT_EQ(check_box->gap, 5);
    EXPECT_EQ(check_box->box->width, 17);
    EXPECT_EQ(check_box->box->height, 17);
    EXPECT_EQ(check_box->label->width, 176);
    EXPECT_EQ(check_box->label->x, 100 + 5 + 17);
    // After set_size the box widens from 17 to 28 and the label moves from 122 to 135. The check
    // box's own width stays at 5+176+17=198.
    check_box->set_size(100, 30, false);
    EXPECT_EQ(check_box->box->width, 28);
    EXPECT_EQ(check_box->label->x, 100 + 30 + 5);
    EXPECT_EQ(check_box->width, 5 + 176 + 17) << "the check box keeps its own width";
}

TEST_F(CheckBoxTest, LabelAndBoxToggleAlike)
{
    make(8, 12);
    EXPECT_STREQ(check_box->box->text, "") << "an empty box before the first change";
    // With the box at x 5 and 9 wide, x 8 lands inside the box. label_x lands two pixels past the
    // label's left edge. y 10 lies within both, because the box spans 7 to 19.
    const INT_S16 box_x = 8, label_x = (INT_S16)(check_box->label->x + 2), py = 10;
    // A click on the label and a click on the box both toggle the state and fire the callback
    // once. The box text goes from empty to "X", then to " " when unchecked.
    EXPECT_EQ(click(label_x, py), 1);
    EXPECT_EQ(check_box->checked, 1);
    EXPECT_STREQ(check_box->box->text, "X");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(click(box_x, py), 1);
    EXPECT_EQ(check_box->checked, 0);
    EXPECT_STREQ(check_box->box->text, " ");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(check_box->box->selected, 0);
    // The third click checks the box again. The extra process frame is run before reading
    // selected.
    click(box_x, py);
    check_box->process();
    EXPECT_EQ(check_box->box->selected, 1) << "the box is drawn selected while checked";
}

TEST_F(CheckBoxTest, SetCheckedAndNoCallback)
{
    make(8, 12, nullptr);
    // set_checked(2) is stored as 1 and shows "X", the same as a click.
    check_box->set_checked(2);
    EXPECT_EQ(check_box->checked, 1);
    EXPECT_STREQ(check_box->box->text, "X");
    EXPECT_EQ(click(8, 10), 1) << "a click without callback still answers 1";
    EXPECT_EQ(check_box->checked, 0);
}

TEST_F(CheckBoxTest, FindObjectAtAnswersTheCheckBox)
{
    make(8, 12);
    // A point over the label returns the check box itself, not the label child. The point (60,40)
    // lies below the 13-high box and returns nullptr.
    EXPECT_EQ(check_box->find_object_at((INT_S16)(check_box->label->x + 1), 10), check_box);
    EXPECT_EQ(check_box->find_object_at(60, 40), nullptr);
    // The box is the check box's one Tab stop; the check box itself is none.
    EXPECT_FALSE(check_box->can_focus());
    EXPECT_TRUE(check_box->box->can_focus());
    EXPECT_FALSE(check_box->label->can_focus());
    // A disabled box is no longer a Tab stop.
    check_box->box->enabled = 0;
    EXPECT_FALSE(check_box->box->can_focus());
}

// Two check boxes on a page: Tab stops once on each and wraps; Return and
// space tick the focused one, each key press once.
TEST_F(CheckBoxTest, OneTabStopEachAndReturnOrSpaceTicks)
{
    make_manager();
    ARGB_COLOUR face = WHITE, ink = RED;
    WM_CHECK_BOX* boxes[2];
    for (int i = 0; i < 2; i++)
    {
        // The two check boxes are placed 20 pixels apart, at y 2 and y 22, so their 13-high boxes
        // do not overlap.
        boxes[i] = new WM_CHECK_BOX(2, (INT_S16)(2 + 20 * i), &face, &ink, "Go", 0xFF, 8, 12, count_change, nullptr,
                                    0, 1);
        manager->areas[0].add_child(boxes[i], false);
    }
    auto tab = [&] {
        KEYBOARD_INFO::set_last_keysym(WM_KEY_TAB);
        manager->run_frame(0);
    };
    tab();
    EXPECT_EQ(focus_object, boxes[0]->box);
    tab();
    EXPECT_EQ(focus_object, boxes[1]->box) << "one stop per check box";
    tab();
    EXPECT_EQ(focus_object, boxes[0]->box) << "and round again";

    // Keysym 32 is the ASCII space. The following frame brings no new key, so changes stays at 1.
    KEYBOARD_INFO::set_last_keysym(32);
    manager->run_frame(0);
    EXPECT_EQ(boxes[0]->checked, 1) << "space ticks";
    EXPECT_EQ(pending_keysym, 0u) << "and is taken";
    manager->run_frame(0);
    EXPECT_EQ(boxes[0]->checked, 1);
    EXPECT_EQ(changes, 1);

    KEYBOARD_INFO::set_last_keysym(WM_KEY_RETURN);
    // Return is held for one frame and released on the next. After both frames only the focused
    // first box has toggled back, once, and the second box is still unchecked.
    held = {WM_KEY_RETURN};
    manager->run_frame(0);
    held.clear();
    manager->run_frame(0);
    EXPECT_EQ(boxes[0]->checked, 0) << "Return ticks";
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(boxes[1]->checked, 0);
}
