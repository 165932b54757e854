/*
 * Tests a progress bar dialog in two ways. In a headless back buffer, setters keep value and range
 * in bounds, presenting shows a hidden dialog, the bar and caption are placed by equal gaps, and
 * an attached frame strip advances on the fake ms clock. Under an Xvfb display, the bar is read
 * back from the window to see it grow, presents are detected through the back buffer's dirty
 * rectangle, and event pumping is recorded by the wall-clock second.
 */
#include "wm_fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <memory>

#include "../platform/linux/x_test_server.h"
#include "wm/animation.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/progress_bar.h"
#include "wm/progress_bar_dialog.h"
#include "default_styles.h"

using namespace wm_test;

namespace
{

// Effects block passed to every dialog the tests build.
const DIALOG_EFFECTS no_effects = {0, 300, 1000, 0xC0};

class ProgressDialog : public WM_TEST
{
protected:
    void SetUp() override
    {
        WM_TEST::SetUp();
        back_buffer.create(200, 120);
        make_manager();
    }
    void TearDown() override
    {
        delete dialog;
        dialog = nullptr;
        WM_TEST::TearDown();
        // Styles are put back after each test, since a dialog test may change them for the next.
        restore_default_styles();
    }
    WM_PROGRESS_BAR_DIALOG* make(const char* title, INT_S32 range = 10)
    {
        dialog = new WM_PROGRESS_BAR_DIALOG(10, 10, 160, 90, nullptr, nullptr, nullptr, nullptr, &no_effects);
        ARGB_COLOUR colour = GREEN;
        // A null title builds no caption. The colour is passed by address, and the range bounds
        // later setters.
        dialog->build(title, range, &colour, 0, nullptr, 0);
        return dialog;
    }
    WM_PROGRESS_BAR_DIALOG* dialog = nullptr;
};

TEST_F(ProgressDialog, SettersKeepTheValueWithinItsRange)
{
    make(nullptr);
    ASSERT_NE(nullptr, dialog->bar);
    EXPECT_NE(0u, dialog->type_flags & WM_TYPE_PROGRESS_BAR_DIALOG);
    struct CASE
    {
        const char* what;
        void (*act)(WM_PROGRESS_BAR_DIALOG*);
        INT_S32 value, range;
    };
    // Cases run in order on one dialog, each from the state the last left. Out-of-range positions
    // are ignored, not clamped: 11 and -1 both keep 4. A new range below the value lowers it, and
    // a negative range is ignored.
    const CASE cases[] = {
        {"set 4", [](WM_PROGRESS_BAR_DIALOG* d) { d->set_position(4, false); }, 4, 10},
        {"above range", [](WM_PROGRESS_BAR_DIALOG* d) { d->set_position(11, false); }, 4, 10},
        {"below 0", [](WM_PROGRESS_BAR_DIALOG* d) { d->set_position(-1, false); }, 4, 10},
        {"at range", [](WM_PROGRESS_BAR_DIALOG* d) { d->set_position(10, false); }, 10, 10},
        {"step past range", [](WM_PROGRESS_BAR_DIALOG* d) { d->step_forward(false); }, 10, 10},
        {"range lowers value", [](WM_PROGRESS_BAR_DIALOG* d) { d->set_range(6, false); }, 6, 6},
        {"negative range", [](WM_PROGRESS_BAR_DIALOG* d) { d->set_range(-3, false); }, 6, 6},
        {"range above value", [](WM_PROGRESS_BAR_DIALOG* d) { d->set_range(20, false); }, 6, 20},
        {"to 0", [](WM_PROGRESS_BAR_DIALOG* d) { d->set_position(0, false); }, 0, 20},
        {"step below 0", [](WM_PROGRESS_BAR_DIALOG* d) { d->step_back(false); }, 0, 20},
        {"step forward", [](WM_PROGRESS_BAR_DIALOG* d) { d->step_forward(false); }, 1, 20},
        {"step back", [](WM_PROGRESS_BAR_DIALOG* d) { d->step_back(false); }, 0, 20},
    };
    for (const CASE& c : cases)
    {
        c.act(dialog);
        EXPECT_EQ(c.value, dialog->bar->value) << c.what;
        EXPECT_EQ(c.range, dialog->bar->range) << c.what;
    }
    ARGB_COLOUR a = RED, b = BLUE;
    // With a null second colour, only the first and third reach the bar's background and fill
    // colours.
    dialog->set_bar_colours(&a, nullptr, &b, false);
    EXPECT_EQ(RED, dialog->bar->bg_colour);
    EXPECT_EQ(BLUE, dialog->bar->bar_colour);
}

TEST_F(ProgressDialog, PresentMakesAHiddenDialogVisible)
{
    make("Working");
    dialog->visible = 0;
    dialog->set_position(3, false);
    EXPECT_EQ(0, dialog->visible);
    // Presenting shows and draws the dialog even when the position is ignored, as 99 is here.
    dialog->set_position(99, true);
    EXPECT_EQ(1, dialog->visible);
    EXPECT_EQ(1, dialog->drawn);
    dialog->visible = 0;
    dialog->set_caption_text("Next", true);
    EXPECT_EQ(1, dialog->visible);
    EXPECT_STREQ("Next", dialog->caption->text.value.text);
    // A null text keeps the caption's current text.
    dialog->set_caption_text(nullptr, false);
    EXPECT_STREQ("Next", dialog->caption->text.value.text);
}

TEST_F(ProgressDialog, GapsSplitTheFreeHeight)
{
    // Without a title the bar sits in the middle: G = (CH - F) / 2.
    make(nullptr);
    WM_STYLE_SET s;
    s.copy(&dialog->contents_style_set);
    // 0xFFFF marks an unset font height, in which case the drawing target's character height is
    // used.
    const INT_S32 f = s.font_y_sz != 0xFFFF ? s.font_y_sz : drawing_target->char_height;
    const INT_S32 ch = dialog->client->height;
    EXPECT_EQ(nullptr, dialog->caption);
    EXPECT_EQ(dialog->client->y + (ch - f) / 2, dialog->bar->y);
    delete dialog;
    dialog = nullptr;

    // With one, three equal gaps: G = (CH - 2F) / 3, the bar under the caption.
    make("Title");
    ASSERT_NE(nullptr, dialog->caption);
    // For example, a 60-pixel client with 10-pixel text gives G = 25 without a caption and G = (60
    // - 20) / 3 = 13 with one.
    const INT_S32 g = (ch - 2 * f) / 3;
    // An unset border gap, 0xFFFF, falls back to the frame border width of the shading type.
    const INT_S32 top = s.border_top_gap == 0xFFFF ? frame_style_border_width(s.shading_type) : s.border_top_gap;
    const INT_S32 bottom =
        s.border_bottom_gap == 0xFFFF ? frame_style_border_width(s.shading_type) : s.border_bottom_gap;
    EXPECT_EQ(dialog->client->y, dialog->caption->y);
    EXPECT_EQ(dialog->client->y + top + 2 * g + bottom + f, dialog->bar->y);
}

TEST_F(ProgressDialog, AnimationAdvancesOnTheMsClock)
{
    make(nullptr);
    IMAGE strip;
    strip.create(12, 4);
    // Three 4-pixel frames, red, green and blue, so frame width is the strip's width over the
    // frame count.
    strip.clear(&RED, 1);
    strip.fill_rect(4, 0, 7, 3, &GREEN, 0);
    strip.fill_rect(8, 0, 11, 3, &BLUE, 0);
    clock_now = 1000;
    dialog->attach_animation(&strip, 3, 100);
    ASSERT_NE(nullptr, dialog->animation);
    EXPECT_EQ(4, dialog->animation->width);
    EXPECT_EQ(1, dialog->animation->present_at_once);
    EXPECT_EQ(dialog->client->x, dialog->animation->x);
    // Frames count from 1; attaching at 1000 starts the interval clock there.
    EXPECT_EQ(1, dialog->animation->frame_strip.current_frame);
    dialog->set_position(1, true);   // the first update changes the frame at once
    EXPECT_EQ(2, dialog->animation->frame_strip.current_frame);
    clock_now = 1100;                // exactly one interval is not yet more
    dialog->set_position(2, true);
    EXPECT_EQ(2, dialog->animation->frame_strip.current_frame);
    clock_now = 1101;
    dialog->set_position(2, true);
    EXPECT_EQ(3, dialog->animation->frame_strip.current_frame);
    clock_now = 1300;
    dialog->set_position(3, false);   // without present the animation waits
    EXPECT_EQ(3, dialog->animation->frame_strip.current_frame);
    dialog->step_forward(true);
    // A presenting step after 200 ms moves past the last frame and wraps to frame 1.
    EXPECT_EQ(1, dialog->animation->frame_strip.current_frame);
    // The strip was copied: the caller's image may go.
    EXPECT_NE(&strip, dialog->animation->frame_strip.source);
}

// Under a real X server: presentations counted through the window.
class ProgressDialogWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        server.reset(new X_TEST_SERVER());
        // Without Xvfb the window tests are skipped, not failed.
        if (!server->ok())
            GTEST_SKIP() << "Xvfb could not be started: " << server->why;
        const INT_U16 none = 0xFFFF;
        WINDOW_REQUEST request = {"Progress", 200, 120, 0, none, none, none, none, 0, -1, -1};
        ASSERT_TRUE(open_window(&request, 0));
        XSync(x_display, False);
        // Fake clocks go in before the manager is built, so it reads them from its first frame.
        marn_seams.ms_clock = test_ms_clock;
        marn_seams.wall_clock = test_wall_clock;
        clock_now = 0;
        clock_step = 0;
        wall_now = 2000000;
        manager.reset(new WM_PAGE_MANAGER(1, -1));
        manager->run_frame(1);
    }
    void TearDown() override
    {
        // Teardown undoes setup in reverse: dialog, manager, clock seams, window, then server and
        // display.
        delete dialog;
        dialog = nullptr;
        manager.reset();
        restore_default_styles();
        marn_seams.ms_clock = nullptr;
        marn_seams.wall_clock = nullptr;
        close_window();
        server.reset();
        close_display_connection();
    }
    // Whether the setter presented: a present leaves the back buffer clean.
    bool presented(const std::function<void()>& act)
    {
        // A small dirty rectangle is marked first, so it clears only if act() presents.
        back_buffer.mark_dirty(0, 0, 0, 0);
        act();
        return back_buffer.dirty_left == -1;
    }
    // Green pixels along the bar's middle row in the window.
    int green_in_window()
    {
        // Returns -1 when the window cannot be read. Pixels are split as red in bits 16 to 23,
        // green in 8 to 15 and blue in 0 to 7.
        XImage* image = XGetImage(x_display, x_window, 0, 0, 200, 120, AllPlanes, ZPixmap);
        if (image == nullptr)
            return -1;
        int count = 0;
        const int row = dialog->bar->y + dialog->bar->height / 2;
        for (int px = dialog->bar->x; px < dialog->bar->x + dialog->bar->width; px++)
        {
            unsigned long p = XGetPixel(image, px, row);
            // Strong green with little red or blue counts as bar fill.
            if (((p >> 8) & 0xFF) > 200 && (p & 0xFF) < 60 && ((p >> 16) & 0xFF) < 60)
                count++;
        }
        XDestroyImage(image);
        return count;
    }
    std::unique_ptr<X_TEST_SERVER> server;
    std::unique_ptr<WM_PAGE_MANAGER> manager;
    WM_PROGRESS_BAR_DIALOG* dialog = nullptr;
};

TEST_F(ProgressDialogWindow, BlockingLoopShowsTheBarGrowAndPumpsOncePerSecond)
{
    dialog = new WM_PROGRESS_BAR_DIALOG(10, 10, 180, 80, nullptr, nullptr, nullptr, nullptr, &no_effects);
    ARGB_COLOUR green = 0xFF00FF00;
    dialog->build(nullptr, 10, &green, 1, nullptr, 0);
    int last = green_in_window();
    for (int v = 2; v <= 10; v += 4)
    {
        // Positions 2, 6 and 10 each present, and the green run in the window grows every time.
        EXPECT_TRUE(presented([&] { dialog->set_position(v, true); })) << v;
        int now = green_in_window();
        EXPECT_GT(now, last) << v;
        last = now;
    }
    // Out of range: unchanged, yet presented.
    EXPECT_TRUE(presented([&] { dialog->set_position(11, true); }));
    EXPECT_EQ(10, dialog->bar->value);
    EXPECT_FALSE(presented([&] { dialog->set_position(3, false); }));

    // The events are pumped at most once per clock second.
    progress_pump_second = (INT_U32)wall_now;
    dialog->set_position(4, true);
    EXPECT_EQ((INT_U32)wall_now, progress_pump_second);
    wall_now++;
    dialog->set_position(5, true);
    EXPECT_EQ((INT_U32)wall_now, progress_pump_second);

    // An attached animation presents its own new frames.
    IMAGE strip;
    strip.create(8, 4);
    strip.clear(&green, 1);
    clock_now = 500;
    dialog->attach_animation(&strip, 2, 100);
    // 150 ms after attaching is more than one 100 ms interval, so the update advances and
    // presents. A second update at the same time leaves the frame alone and presents nothing.
    clock_now = 650;
    EXPECT_TRUE(presented([&] { dialog->animation->update(false); }));
    EXPECT_EQ(2, dialog->animation->frame_strip.current_frame);
    EXPECT_FALSE(presented([&] { dialog->animation->update(false); }));
}

}   // namespace
