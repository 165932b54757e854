// WM_DIALOG: layout, dragging, close codes, alpha drawing and shading; and the
// open, close and drag effects on the clock seam.
#include <gtest/gtest.h>

#include <cstring>

#include "wm/button.h"
#include "wm/caption.h"
#include "wm/dialog.h"
#include "wm/style_set.h"
#include "wm_fixture.h"
#include "default_styles.h"

using namespace wm_test;

namespace
{

// The 0xC0 is the alpha a drag fades to, as LiveAndOutlineDrags checks. Zero flags mean no opening
// fade or slide.
const DIALOG_EFFECTS NO_EFFECTS = {0, 300, 1000, 0xC0};

class DialogTest : public WM_TEST
{
protected:
    // Each owned dialog is removed from the pop-up list before it is deleted. The globals that
    // tests change are then reset for the next test.
    void TearDown() override
    {
        for (WM_DIALOG* dialog : owned)
        {
            popup_list.remove(dialog);
            delete dialog;
        }
        dialog_live_drag = 1;
        dialog_shade_greyscale = 0;
        dialog_shade_darken = 0;
        dialogs_draggable = 1;
        restore_default_styles();
        WM_TEST::TearDown();
    }

    WM_DIALOG* keep(WM_DIALOG* dialog)
    {
        owned.push_back(dialog);
        return dialog;
    }

    // A frame set with every gap unset and frame style 4 (border width 1).
    static void plain_frame(WM_STYLE_SET* set)
    {
        set->shading_type = 4;
        set->bg_colour = 0xFFC0C0C0;
        set->ssf = 0;
    }

    // One update through the clock seam at the given time.
    ACTION_CODE update_at(WM_DIALOG* dialog, INT_U32 ms)
    {
        clock_now = ms;
        update_refresh = 1;
        return dialog->update(false);
    }

    // Sets the mouse state and runs one process call. left = false is a release.
    ACTION_CODE press(WM_DIALOG* dialog, INT_S16 px, INT_S16 py, bool left)
    {
        mouse_x = px;
        mouse_y = py;
        mouse_buttons = left ? 1 : 0;
        return dialog->process();
    }

    std::vector<WM_DIALOG*> owned;
};

}   // namespace

// ---- Layout ------------------------------------------------------------------------------

TEST_F(DialogTest, CentredOnTheScreen)
{
    back_buffer.create(640, 480);
    // Centred on 640 by 480: (640 - 200) / 2 = 220 and (480 - 100) / 2 = 190.
    WM_DIALOG* dialog = keep(new WM_DIALOG(-1, -1, 200, 100, nullptr, nullptr, nullptr, nullptr, &NO_EFFECTS));
    EXPECT_EQ(dialog->x, 220);
    EXPECT_EQ(dialog->y, 190);
    EXPECT_TRUE(dialog->type_flags & WM_TYPE_DIALOG);
    EXPECT_EQ(dialog->can_focus(), false);
}

TEST_F(DialogTest, UnsetGapsGiveBorderWidthAndClientBelowTheTitle)
{
    back_buffer.create(640, 480);
    WM_STYLE_SET frame, title;
    plain_frame(&frame);
    title.font_y_sz = 14;
    title.border_top_gap = title.border_bottom_gap = 1;
    WM_DIALOG* dialog = keep(new WM_DIALOG(100, 50, 200, 100, "Title", &frame, &title, nullptr, &NO_EFFECTS));
    EXPECT_EQ(dialog->frame_style_set.border_left_gap, 1);
    EXPECT_EQ(dialog->frame_style_set.cell_top_gap, 1);
    EXPECT_EQ(dialog->frame_style_set.cell_left_gap, 0);
    ASSERT_NE(dialog->title, nullptr);
    // The title is 16 high: the 14 font height plus its 1-pixel top and bottom gaps.
    ASSERT_EQ(dialog->title->height, 16);
    EXPECT_EQ(dialog->client->width, 198);
    // The client is 200 - 2 = 198 wide and starts at 1 + 16 + 1 = 18 below the top. That leaves
    // 100 - 18 - 1 = 81 rows.
    EXPECT_EQ(dialog->client->height, 81);
    EXPECT_EQ(dialog->client->x - dialog->x, 1);
    EXPECT_EQ(dialog->client->y - dialog->y, 18);
    EXPECT_EQ(dialog->top_inset(), 18);
    EXPECT_STREQ(dialog->get_title_text(), "Title");
    dialog->set_title("Other");
    EXPECT_STREQ(dialog->get_title_text(), "Other");
}

TEST_F(DialogTest, NoTitleLeavesTheClientRightBelowTheTopGap)
{
    WM_STYLE_SET frame;
    plain_frame(&frame);
    WM_DIALOG* dialog = keep(new WM_DIALOG(5, 5, 40, 30, nullptr, &frame, nullptr, nullptr, &NO_EFFECTS));
    EXPECT_STREQ(dialog->get_title_text(), "");
    EXPECT_EQ(dialog->title, nullptr);
    // Without a title, the client starts below the 1-pixel top gap (5 + 1) and is 30 - 2 = 28
    // high.
    EXPECT_EQ(dialog->client->y, 6);
    EXPECT_EQ(dialog->client->height, 28);
    EXPECT_EQ(dialog->item_grid(), nullptr);
}

TEST_F(DialogTest, ColourOverridesSkipTransparentColours)
{
    const ARGB_COLOUR frame_bg = RED, transparent_title = 0x00FFFFFF, title_fg = GREEN, highlight = BLUE;
    // Slot 0 sets the frame background, 2 the title background, 3 the title foreground and 6 the
    // contents highlight. A null slot, or a colour with zero alpha like slot 2, leaves the
    // default.
    const ARGB_COLOUR* colours[8] = {&frame_bg, nullptr, &transparent_title, &title_fg,
                                     nullptr,   nullptr, &highlight,         nullptr};
    WM_DIALOG* dialog = keep(WM_DIALOG::construct_with_colours(0, 0, 40, 30, "T", colours, 1, &NO_EFFECTS));
    EXPECT_EQ(dialog->frame_style_set.bg_colour, RED);
    EXPECT_EQ(dialog->title_style_set.bg_colour, default_dialog_title_style.bg_colour);
    EXPECT_EQ(dialog->title_style_set.fg_colour, GREEN);
    EXPECT_EQ(dialog->contents_style_set.highlight_colour, BLUE);
    EXPECT_EQ(dialog->contents_style_set.bg_colour, default_dialog_contents_style.bg_colour);
    EXPECT_EQ(default_dialog_contents_style.border_left_gap, 4);
    EXPECT_EQ(default_dialog_title_style.bg_colour, 0xFF0000FFu) << "red";
}

// ---- Dragging and input -------------------------------------------------------------------

TEST_F(DialogTest, DragStartsOnTitleOrFreeSpotOnly)
{
    WM_STYLE_SET frame, title;
    plain_frame(&frame);
    title.font_y_sz = 6;
    WM_DIALOG* dialog = keep(new WM_DIALOG(4, 4, 50, 36, "T", &frame, &title, nullptr, &NO_EFFECTS));
    WM_BUTTON* button = new WM_BUTTON(1, nullptr, nullptr, 0);
    button->init(0, 0, 9, 9, "", nullptr, nullptr, nullptr, 0, 0xFF, 0xFFFF, 0xFFFF, 1, 1, 1, 1, 0xFFFF, 0xFFFF, 2);
    dialog->add_child(button, true);
    ASSERT_TRUE(dialog->client->in_children(button));
    const INT_S16 bx = (INT_S16)(button->x + 2), by = (INT_S16)(button->y + 2);
    struct CASE
    {
        const char* name;
        INT_S16 px, py;
        INT_U8 draggable;
        INT_U8 drags;
    } cases[] = {
        {"title", 10, 6, 1, 1},
        {"free spot", 45, 35, 1, 1},
        {"client button", bx, by, 1, 0},
        {"outside", 60, 45, 1, 0},
        {"title, not draggable", 10, 6, 0, 0},
    };
    // Each case releases, presses and releases again, so a drag can start only on the fresh press,
    // and always ends on the release.
    for (const CASE& c : cases)
    {
        dialog->draggable = c.draggable;
        press(dialog, c.px, c.py, false);
        press(dialog, c.px, c.py, true);
        EXPECT_EQ(dialog->dragging, c.drags) << c.name;
        press(dialog, c.px, c.py, false);
        EXPECT_EQ(dialog->dragging, 0);
    }
}

TEST_F(DialogTest, LiveAndOutlineDrags)
{
    WM_STYLE_SET frame;
    plain_frame(&frame);
    for (INT_U8 live : {INT_U8(1), INT_U8(0)})
    {
        dialog_live_drag = live;
        WM_DIALOG* dialog = keep(new WM_DIALOG(4, 4, 20, 16, nullptr, &frame, nullptr, nullptr, &NO_EFFECTS));
        press(dialog, 10, 10, false);
        press(dialog, 10, 10, true);
        ASSERT_EQ(dialog->dragging, 1);
        EXPECT_EQ(dialog->target_alpha, 0xC0) << "fades to the dragging alpha";
        // The mouse moved by (10, 5), so the final place is (14, 9). A live drag moves the dialog
        // at once, and an outline drag moves only the outline until the release.
        press(dialog, 20, 15, true);
        if (live)
            EXPECT_EQ(dialog->x, 14) << "moves with the mouse";
        else
        {
            EXPECT_EQ(dialog->x, 4) << "stays until the release";
            EXPECT_EQ(dialog->drag_outline_x, 14);
            EXPECT_NE(pixel(16, 9), 0xFF000000u) << "the outline";
            EXPECT_EQ(pixel(6, 4), 0xFF000000u) << "drawn twice at the start: gone";
        }
        press(dialog, 20, 15, false);
        EXPECT_EQ(dialog->x, 14);
        EXPECT_EQ(dialog->y, 9);
        // After the release the dialog fades back to full alpha.
        EXPECT_EQ(dialog->target_alpha, 255);
    }
}

TEST_F(DialogTest, ChildCloseCodesCloseTheDialog)
{
    struct
    {
        ACTION_CODE child, answer;
    } cases[] = {{35, 6}, {33, 5}, {2, 0}, {17, 17}};
    for (const auto& c : cases)
    {
        WM_DIALOG* dialog = keep(new WM_DIALOG(0, 0, 30, 20, nullptr, nullptr, nullptr, nullptr, &NO_EFFECTS));
        FILL_WIDGET* child = new FILL_WIDGET(2, 2, 5, 5, RED);
        child->process_code = c.child;
        dialog->add_child(child, true);
        EXPECT_EQ(press(dialog, -1, -1, false), c.answer) << c.child;
        if (c.child != 17)
        {
            EXPECT_EQ(dialog->target_alpha, 0) << "closing";
            update_at(dialog, 1000);
            EXPECT_EQ(dialog->visible, 0) << "with result 0 the dialog ends hidden";
        }
        else
            EXPECT_EQ(dialog->target_alpha, 255);
    }
}

// ---- Drawing ------------------------------------------------------------------------------

TEST_F(DialogTest, AlphaDrawIsBlendedOverTheBackground)
{
    make_manager();
    WM_STYLE_SET frame;
    plain_frame(&frame);
    frame.bg_colour = RED;
    WM_DIALOG* dialog = keep(new WM_DIALOG(10, 10, 20, 16, nullptr, &frame, nullptr, nullptr, &NO_EFFECTS));
    add_popup(&manager->areas[0], dialog, false);
    dialog->drawn = 1;
    dialog->alpha = dialog->target_alpha = 128;
    dialog->invalidate();
    manager->redraw();
    IMAGE one, top;
    one.create(1, 1);
    // The expected pixel comes from blending a 1 by 1 half-alpha RED over BACKGROUND with
    // IMAGE::draw, so the check uses the library's own blend.
    ARGB_COLOUR background = BACKGROUND, face = (RED & 0x00FFFFFF) | 0x80000000u;
    one.clear(&background, 1);
    top.create(1, 1);
    top.clear(&face, 1);
    top.draw(0, 0, &one, 0);
    EXPECT_EQ(pixel(20, 18), one.pixels[0]);
    EXPECT_EQ(pixel(5, 5), BACKGROUND);

    dialog->alpha = dialog->target_alpha = 255;
    dialog->invalidate();
    manager->redraw();
    EXPECT_EQ(pixel(20, 18), RED);
    popup_list.remove(dialog);
}

TEST_F(DialogTest, GreyscaleShadingBehindAPopupDialog)
{
    make_manager();
    FILL_WIDGET* page = new FILL_WIDGET(0, 0, W, H, RED);
    manager->areas[0].add_child(page, false);
    dialog_shade_greyscale = 1;
    WM_DIALOG* dialog = keep(new WM_DIALOG(30, 20, 10, 10, nullptr, nullptr, nullptr, nullptr, &NO_EFFECTS));
    add_popup(&manager->areas[0], dialog, false);
    manager->areas[0].invalidate();
    manager->redraw();
    const ARGB_COLOUR grey = pixel(2, 2);
    EXPECT_NE(grey, RED);
    // Outside the dialog, the page's red is replaced by a grey with three equal channels.
    EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF) << "grey";
    EXPECT_EQ(grey & 0xFF, (grey >> 16) & 0xFF);
    popup_list.remove(dialog);
}

// ---- Effects ------------------------------------------------------------------------------

TEST_F(DialogTest, DefaultTimelineSlidesDownOnAlternateUpdates)
{
    back_buffer.create(640, 480);
    WM_DIALOG* dialog = keep(new WM_DIALOG(10, 100, 100, 80, nullptr, nullptr, nullptr, nullptr, nullptr));
    // Default effects start the dialog one height above the screen (-80). It slides down over the
    // 300 ms open delay, stepping only on every other update, so each time is updated twice.
    EXPECT_EQ(dialog->y, -80);
    EXPECT_EQ(dialog->alpha, 255) << "appears without fading";
    EXPECT_EQ(dialog->get_y(), 100) << "the resting place";
    EXPECT_EQ(update_at(dialog, 1000), 1) << "the first step starts the clock";
    EXPECT_EQ(dialog->y, -80);
    EXPECT_EQ(update_at(dialog, 1150), 0) << "no step on the second update";
    EXPECT_EQ(dialog->y, -80);
    EXPECT_EQ(update_at(dialog, 1150), 1);
    // Half way at 1150: -80 + (100 - -80) / 2 = 10.
    EXPECT_EQ(dialog->y, 10);
    update_at(dialog, 1300);
    EXPECT_EQ(update_at(dialog, 1300), 1);
    EXPECT_EQ(dialog->y, 100);
    EXPECT_EQ(update_at(dialog, 1400), 0);
    EXPECT_EQ(update_at(dialog, 1400), 0) << "at rest";
    EXPECT_EQ(dialog->visible, 1);
}

TEST_F(DialogTest, FadeInAloneIsLinear)
{
    const DIALOG_EFFECTS fade_in = {0x1, 300, 1000, 0xC0};
    WM_DIALOG* dialog = keep(new WM_DIALOG(0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr, &fade_in));
    EXPECT_EQ(dialog->alpha, 0);
    update_at(dialog, 1000);
    update_at(dialog, 1150);
    update_at(dialog, 1150);
    // Half of the 300 ms fade: 255 * 150 / 300 = 127.5, truncated to 127.
    EXPECT_EQ(dialog->alpha, 127);
    update_at(dialog, 1300);
    update_at(dialog, 1300);
    EXPECT_EQ(dialog->alpha, 255);
    WM_DIALOG* plain = keep(new WM_DIALOG(0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr, &NO_EFFECTS));
    EXPECT_EQ(plain->alpha, 255);
}

namespace
{
// Counts COUNTED_DIALOG destructions, so a test can see that the pop-up list deleted the dialog.
int dialogs_deleted = 0;
class COUNTED_DIALOG : public WM_DIALOG
{
public:
    using WM_DIALOG::WM_DIALOG;
    ~COUNTED_DIALOG() override { dialogs_deleted++; }
};
}   // namespace

TEST_F(DialogTest, CloseWithResultIsFinishedAndDeletedByThePopupList)
{
    back_buffer.create(640, 480);
    make_manager();
    dialogs_deleted = 0;
    COUNTED_DIALOG* dialog = new COUNTED_DIALOG(10, 100, 100, 80, nullptr, nullptr, nullptr, nullptr, nullptr);
    add_popup(&manager->areas[0], dialog, false);
    dialog->skip_effects = 0;
    clock_now = 1000;
    // Closing during the opening slide first snaps to the slide's end, then slides out opaque to
    // one height above the screen.
    dialog->close(1);
    EXPECT_EQ(dialog->x, 10) << "an opening slide jumps to its end";
    EXPECT_EQ(dialog->y, 100);
    EXPECT_EQ(dialog->alpha, 255) << "slides out opaque";
    EXPECT_EQ(dialog->slide_end_y, -80);
    dialog->close(1);
    EXPECT_EQ(dialog->slide_end_y, -80) << "close during a closing slide does nothing";
    dialog->move_to(20, 100);
    EXPECT_EQ(dialog->get_x(), 20) << "moving a closing slide moves its rest";
    EXPECT_EQ(dialog->slide_end_x, 10) << "measured against the screen: the off-place x stays";
    // Updated twice per step, since slides advance on every other update. The loop stops once the
    // pop-up list has deleted the dialog.
    for (INT_U32 t = 1000; t <= 1400 && dialogs_deleted == 0; t += 50)
    {
        clock_now = t;
        update_refresh = 1;
        manager->areas[0].update(true);
        update_refresh = 1;
        manager->areas[0].update(true);
    }
    EXPECT_EQ(dialogs_deleted, 1);
    EXPECT_EQ(popup_list.count, 0u);
}

TEST_F(DialogTest, CloseWithoutResultEndsHidden)
{
    back_buffer.create(640, 480);
    WM_DIALOG* dialog = keep(new WM_DIALOG(10, 100, 100, 80, nullptr, nullptr, nullptr, nullptr, nullptr));
    dialog->close(0);
    for (INT_U32 t = 1000; t <= 1400 && dialog->visible; t += 50)
        EXPECT_NE(update_at(dialog, t), 4) << t;
    EXPECT_EQ(dialog->visible, 0);
    EXPECT_EQ(dialog->x, 10);
    EXPECT_EQ(dialog->y, 100) << "back at its resting place";
}

TEST_F(DialogTest, SkipEffectsClosesAtOnce)
{
    WM_DIALOG* dialog = keep(new WM_DIALOG(10, 10, 20, 20, nullptr, nullptr, nullptr, nullptr, nullptr));
    const DIALOG_EFFECTS fades = {0x2F, 300, 1000, 0xC0};
    dialog->effects = fades;
    dialog->skip_effects = 1;
    dialog->close(1);
    EXPECT_EQ(dialog->alpha, 0);
    EXPECT_EQ(dialog->y, dialog->slide_end_y) << "no slide";
    EXPECT_EQ(update_at(dialog, 1000), 4);
    EXPECT_EQ(dialog->visible, 0);
}

TEST_F(DialogTest, MoveDuringAClosingSlideShiftsASelfRelativeOffPlace)
{
    const DIALOG_EFFECTS self = {0x20 | 0x40, 300, 1000, 0xC0};
    WM_DIALOG* dialog = keep(new WM_DIALOG(10, 100, 40, 30, nullptr, nullptr, nullptr, nullptr, &self));
    dialog->close(1);
    // Measured against the dialog itself, the slide ends one height above it: 100 - 30 = 70.
    // Moving the dialog by (5, 10) shifts that end by the same amount.
    EXPECT_EQ(dialog->slide_end_y, 70);
    dialog->move_to(15, 110);
    EXPECT_EQ(dialog->slide_end_x, 15);
    EXPECT_EQ(dialog->slide_end_y, 80);
    EXPECT_EQ(dialog->get_y(), 110);
}

// A slide measured against the dialog itself starts one dialog size away from
// the resting place; resized while it runs, the start keeps one new size away
// on its own side, and the slide goes on from there to the resting place.
TEST_F(DialogTest, ResizingDuringASelfRelativeSlideKeepsTheOffPlaceOneSizeAway)
{
    struct CASE
    {
        const char* side;
        INT_U16 flag;
        INT_S16 start_x, start_y;   // after the resize to 60 x 50
    };
    // After resizing to 60 by 50, the start lies one new size away from (100, 100): 40 to the
    // left, 50 above, 160 to the right or 150 below. Half way on the left is (40 + 100) / 2 = 70.
    const CASE cases[] = {
        {"left", 0x80, 40, 100},
        {"top", 0x40, 100, 50},
        {"right", 0x200, 160, 100},
        {"bottom", 0x100, 100, 150},
    };
    for (const CASE& c : cases)
    {
        const DIALOG_EFFECTS self = {(INT_U16)(0x10 | c.flag), 300, 1000, 0xC0};
        WM_DIALOG* dialog = keep(new WM_DIALOG(100, 100, 40, 30, nullptr, nullptr, nullptr, nullptr, &self));
        ASSERT_EQ(update_at(dialog, 1000), 1) << c.side;   // the clock starts
        dialog->set_size(60, 50, false);
        EXPECT_EQ(dialog->slide_start_x, c.start_x) << c.side;
        EXPECT_EQ(dialog->slide_start_y, c.start_y) << c.side;
        EXPECT_EQ(dialog->slide_end_x, 100) << c.side;
        EXPECT_EQ(dialog->slide_end_y, 100) << c.side;
        update_at(dialog, 1150);
        ASSERT_EQ(update_at(dialog, 1150), 1) << c.side;
        EXPECT_EQ(dialog->x, (c.start_x + 100) / 2) << c.side << ": half way";
        EXPECT_EQ(dialog->y, (c.start_y + 100) / 2) << c.side << ": half way";
        update_at(dialog, 1300);
        update_at(dialog, 1300);
        EXPECT_EQ(dialog->x, 100) << c.side;
        EXPECT_EQ(dialog->y, 100) << c.side;
    }
}

TEST_F(DialogTest, DraggingFadeTruncatesTowardZero)
{
    const DIALOG_EFFECTS fade_down = {0x4, 300, 1000, 0xC0};
    WM_DIALOG* dialog = keep(new WM_DIALOG(0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr, &fade_down));
    ASSERT_EQ(dialog->alpha, 255);
    // Fades from 255 to 192 over the 1000 ms display delay. At 500 ms: 255 - 63 / 2 = 223.5, and
    // the change of -31.5 truncates toward zero to give 224.
    dialog->start_fade(192);
    EXPECT_EQ(dialog->effect_duration, 1000u);
    update_at(dialog, 2000);
    update_at(dialog, 2500);
    update_at(dialog, 2500);
    EXPECT_EQ(dialog->alpha, 224);
}

TEST_F(DialogTest, EffectsText)
{
    // The flags are printed as four hex digits and the alpha as two.
    EXPECT_STREQ(WM_DIALOG::effects_to_text(&default_dialog_effects),
                 "Flags: 0x047C, Open Delay: 300, Displaying Delay 1000, Alpha 0xC0");
}

TEST_F(DialogTest, LongDurationsAndAWrappingClockKeepTheSlideLinear)
{
    back_buffer.create(640, 480);
    struct
    {
        const char* name;
        INT_U32 open_delay;
        INT_U32 start, now;
        INT_S16 y;
    } cases[] = {
        {"10^8 ms at half time", 100000000, 1000, 1000 + 50000000, 10},
        {"start just before the wrap", 300, 0xFFFFFF9Cu, 0xFFFFFFF0u, -30},
        {"across the wrap", 300, 0xFFFFFF9Cu, 50, 10},
    };
    for (const auto& c : cases)
    {
        // 0x047C matches the default effect flags that EffectsText prints.
        const DIALOG_EFFECTS slow = {0x047C, c.open_delay, 1000, 0xC0};
        WM_DIALOG* dialog = keep(new WM_DIALOG(10, 100, 100, 80, nullptr, nullptr, nullptr, nullptr, &slow));
        update_at(dialog, c.start);
        update_at(dialog, c.now);
        update_at(dialog, c.now);
        EXPECT_EQ(dialog->y, c.y) << c.name;
    }
}

// A child's callback may delete the dialog it sits in: the dialog's process
// (and a floating menu's, which goes on after it) touches nothing afterwards
// (checked under ASan).
TEST_F(DialogTest, ButtonCallbackDeletingItsDialogIsSafe)
{
    WM_STYLE_SET frame;
    plain_frame(&frame);
    WM_DIALOG* dialog = new WM_DIALOG(4, 4, 50, 36, nullptr, &frame, nullptr, nullptr, &NO_EFFECTS);
    // Static, because the captureless lambda can't capture a local counter.
    static int calls;
    calls = 0;
    WM_BUTTON* button = new WM_BUTTON(
        1,
        [](WM_SCREEN_OBJECT*, void* owner, PTR_INT_CAST) -> ACTION_CODE {
            ++calls;
            delete static_cast<WM_DIALOG*>(owner);
            return ACTION_HANDLED;
        },
        dialog, 0);
    button->init(0, 0, 9, 9, "", nullptr, nullptr, nullptr, 0, 0xFF, 0xFFFF, 0xFFFF, 1, 1, 1, 1, 0xFFFF, 0xFFFF, 2);
    dialog->add_child(button, true);
    const INT_S16 bx = (INT_S16)(button->x + 2), by = (INT_S16)(button->y + 2);
    // The press arms the button and the release runs the callback, which deletes the dialog. The
    // release's answer must still come back as ACTION_HANDLED.
    press(dialog, bx, by, true);
    EXPECT_EQ(ACTION_HANDLED, press(dialog, bx, by, false));
    EXPECT_EQ(1, calls);
}

// Closed before its first frame: the first drawing must not open it again
// (the opening effect of a first draw), so the close finishes and the pop-up
// list deletes it — with effects and without.
TEST_F(DialogTest, ClosedBeforeItsFirstFrameFinishes)
{
    back_buffer.create(640, 480);
    make_manager();
    for (const DIALOG_EFFECTS* effects : {&NO_EFFECTS, static_cast<const DIALOG_EFFECTS*>(nullptr)})
    {
        dialogs_deleted = 0;
        COUNTED_DIALOG* dialog = new COUNTED_DIALOG(10, 100, 100, 80, nullptr, nullptr, nullptr, nullptr, effects);
        add_popup(&manager->areas[0], dialog, false);
        clock_now = 1000;
        dialog->close(1);
        // Frames run every 50 ms for up to 2 seconds, until the pop-up list has deleted the
        // dialog.
        for (INT_U32 t = 1000; t <= 3000 && dialogs_deleted == 0; t += 50)
        {
            clock_now = t;
            manager->run_frame(1);
        }
        EXPECT_EQ(1, dialogs_deleted) << (effects != nullptr ? "no effects" : "default effects");
        EXPECT_EQ(0u, popup_list.count);
    }
}
