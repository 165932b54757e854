// The progress bar: filled length and texts, titles, overlay scrolling,
// stepping from blocking work and its failures.
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/event_queue.h"
#include "wm/progress_bar.h"
#include "wm_fixture.h"

using namespace wm_test;

namespace
{

class ProgressBarTest : public WM_TEST
{
protected:
    WM_PROGRESS_BAR* make_bar(INT_S16 w, INT_S16 h, const char* title, INT_S32 range, INT_U8 flags = 0)
    {
        WM_PROGRESS_BAR* bar = new WM_PROGRESS_BAR();
        const ARGB_COLOUR bg = BACKGROUND, fg = WHITE, fill = GREEN;
        bar->init(0, 0, (INT_U16)w, (INT_U16)h, title, range, &bg, &fg, &fill, flags, 0xFF, 8, 8, 2, 2, 2, 2);
        return bar;
    }
};

struct PUMP_COUNTER : MARN_EVENT_CLIENT
{
    void handle_event(EVENT_MESSAGE*) override { deliveries++; }
    int deliveries = 0;
};

}   // namespace

TEST_F(ProgressBarTest, LengthsAndTextsFollowTheTable)
{
    struct CASE
    {
        INT_S32 range, value, d, b;
        INT_S32 length;
        const char* text;
        const char* alternative;
    };
    const CASE cases[] = {
        {100, 50, 200, 2, 101, "50%", "50%"},
        {50, 25, 200, 2, 101, "50%", "50%"},
        {100, 0, 200, 2, 5, "0%", "100%"},
        {0, 0, 200, 2, 200, "100%", "100%"},
        {INT_MAX, INT_MAX / 2, 200, 0, 100, "49%", "50%"},   // 64-bit products
        {INT_MAX, INT_MAX, 200, 0, 201, "100%", "0%"},
    };
    WM_PROGRESS_BAR* bar = make_bar(60, 20, nullptr, 100);
    EXPECT_TRUE(bar->type_flags & WM_TYPE_PROGRESS_BAR);
    EXPECT_FALSE(bar->can_focus());
    for (const CASE& c : cases)
    {
        bar->range = c.range;
        bar->value = c.value;
        char text[32];
        EXPECT_EQ(bar->filled_length(c.d, c.b), c.length) << c.range << " " << c.value;
        bar->percentage_text(text, sizeof text, false);
        EXPECT_STREQ(text, c.text);
        bar->percentage_text(text, sizeof text, true);
        EXPECT_STREQ(text, c.alternative);
    }
    delete bar;
}

TEST_F(ProgressBarTest, AnEmptyTitleMovesTheBarOneGapAndVerticalBarsHaveNone)
{
    const struct
    {
        const char* title;
        INT_U8 flags;
        bool has_title;
        INT_S16 first_fill_column;   // where the bar's box begins (its frame)
    } cases[] = {{nullptr, 0, false, 2}, {"", 0, true, 4}, {"x", PROGRESS_VERTICAL, false, 2}};
    for (const auto& c : cases)
    {
        WM_PROGRESS_BAR* bar = make_bar(60, 20, c.title, 100, c.flags | PROGRESS_NO_BORDER);
        EXPECT_EQ(bar->title != nullptr, c.has_title);
        bar->value = 100;
        blacken();
        drawing_target = &back_buffer;
        back_buffer.set_clip(0, 0, W - 1, H - 1);
        bar->paint();
        EXPECT_EQ(pixel(c.first_fill_column - 1, 10), BACKGROUND);
        EXPECT_NE(pixel(c.first_fill_column, 10), BACKGROUND);
        delete bar;
    }
}

TEST_F(ProgressBarTest, OverlaysScrollByElapsedTimeWrappingAtTheirSize)
{
    WM_PROGRESS_BAR* bar = make_bar(60, 20, nullptr, 100);
    IMAGE overlay;
    overlay.create(40, 4);
    bar->full_image.images[IMAGE_SET_TILED_OVERLAY] = &overlay;
    bar->x_scroll_speed = -6;
    bar->last_x_scroll = 1000;
    clock_now = 1330;
    bar->update(false);
    EXPECT_EQ(bar->full_image.overlay_x, 25);   // back by 55 mod 40 = 15, wrapped
    EXPECT_EQ(bar->full_image.recompose, 1);
    clock_now = 1400;                           // within the interval: no step
    bar->update(false);
    EXPECT_EQ(bar->full_image.overlay_x, 25);
    bar->full_image.images[IMAGE_SET_TILED_OVERLAY] = nullptr;   // not cached: not released
    delete bar;

    WM_PROGRESS_BAR* still = make_bar(60, 20, nullptr, 100);
    dirty_list.count = 0;
    clock_now = 50000;
    still->update(false);
    EXPECT_EQ(dirty_list.count, 0);   // no speed: no redraw
    delete still;
}

TEST_F(ProgressBarTest, StepPumpsAtMostOncePerWallClockSecond)
{
    PUMP_COUNTER counter;
    WM_PROGRESS_BAR* bar = make_bar(60, 20, nullptr, 100);
    progress_pump_second = 0;
    wall_now = 5000;
    for (int i = 0; i < 3; i++)
    {
        post_event(new EVENT_MESSAGE(1), true);
        bar->step();
    }
    EXPECT_EQ(counter.deliveries, 1);
    wall_now = 5001;
    bar->step();
    EXPECT_EQ(counter.deliveries, 3);
    dispatch_event_queue();
    delete bar;
}

TEST_F(ProgressBarTest, ABarOffItsScreenIsFatal)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    auto build = [](INT_U16 x, INT_U16 width) {
        marn_seams.message_box = [](const char*, const char* text) { fprintf(stderr, "%s\n", text); };
        WM_PROGRESS_BAR bar;
        const ARGB_COLOUR c = WHITE;
        bar.init(x, 0, width, 10, "t", 10, &c, &c, &c, 0, 0xFF, 8, 8, -1, -1, -1, -1);
    };
    EXPECT_DEATH(build(10, 60), "Invalid dimensions passed to progress bar constructor");
    EXPECT_DEATH(build(0xFFFF, 10), "0110");
}
