/*
 * Checks page transitions frame by frame. SetUp shows an old page with red and blue halves and
 * then requests a new page with green and white halves, and a test makes per_frame answer a
 * transition code on the next run_frame. transition_frame_hook records, after each drawn frame,
 * the step and the back-buffer colours at (5, 5) in the left half and (40, 5) in the right half.
 * run_code sets the duration and the fake clock's step per read, so the frame count follows from
 * duration over step: 700 ms at 100 ms per read gives seven frames.
 */
#include "wm_fixture.h"

#include "wm/page_transition.h"

using namespace wm_test;

namespace
{

// Two pages, each split in a left and a right half of its own colours.
void build_halves(WM_PAGE_MANAGER* manager, ARGB_COLOUR left, ARGB_COLOUR right)
{
    manager->current_area->add_child(new FILL_WIDGET(0, 0, 32, 48, left), false);
    manager->current_area->add_child(new FILL_WIDGET(32, 0, 32, 48, right), false);
}

void build_old(WM_PAGE_MANAGER* manager)
{
    build_halves(manager, RED, BLUE);
}

void build_new(WM_PAGE_MANAGER* manager)
{
    build_halves(manager, GREEN, WHITE);
}

// Consumed once: per_frame returns it and resets it to 0, so only one frame asks for a transition.
ACTION_CODE next_code = 0;
ACTION_CODE per_frame()
{
    ACTION_CODE code = next_code;
    next_code = 0;
    return code;
}

struct FRAME
{
    INT_U32 step;
    ARGB_COLOUR left;
    ARGB_COLOUR right;
};
std::vector<FRAME> frames;

// (5, 5) lies in the left half (x 0 to 31) and (40, 5) in the right half (x 32 to 63).
void record_frame(INT_U32 step)
{
    frames.push_back(FRAME{step, back_buffer.pixels[5 * back_buffer.stride + 5],
                           back_buffer.pixels[5 * back_buffer.stride + 40]});
}

class PageTransitionTest : public WM_TEST
{
protected:
    void SetUp() override
    {
        WM_TEST::SetUp();
        frames.clear();
        next_code = 0;
        transition_frame_hook = record_frame;
        make_manager();
        manager->request_page(0, build_old, nullptr, nullptr, per_frame, 1, 0, nullptr);
        // Two frames get the old page built and drawn before its red is checked.
        manager->run_frame(0);
        manager->run_frame(0);
        EXPECT_EQ(pixel(5, 5), RED);
        manager->request_page(0, build_new, nullptr, nullptr, per_frame, 1, 0, nullptr);
        // The new page is only requested; the transition starts when a test runs a frame.
        frames.clear();
    }

    void TearDown() override
    {
        // The hook is global, so it is cleared before other tests run.
        transition_frame_hook = nullptr;
        WM_TEST::TearDown();
    }

    // One frame whose page function answers the code; the clock moves on by
    // step_ms at every read.
    ACTION_CODE run_code(ACTION_CODE code, INT_U32 duration, INT_U32 step_ms)
    {
        manager->transition_duration = duration;
        clock_step = step_ms;
        next_code = code;
        return manager->run_frame(0);
    }
};

}   // namespace

TEST_F(PageTransitionTest, CrossFadeRunsUntilTheDurationHasPassed)
{
    EXPECT_EQ(run_code(ACTION_CROSS_FADE, 700, 100), ACTION_CROSS_FADE);
    ASSERT_EQ(frames.size(), 7u) << "e = 100 .. 700";
    // The first step is e * 255 / duration: 100 * 255 / 700 = 36.
    EXPECT_EQ(frames[0].step, 100u * 255 / 700);
    EXPECT_GT(colour_red(frames[0].left), colour_green(frames[0].left)) << "mostly the old screen";
    for (size_t i = 1; i < frames.size(); i++)
        EXPECT_GT(frames[i].step, frames[i - 1].step);
    EXPECT_EQ(frames.back().step, 255u);
    EXPECT_EQ(frames.back().left, GREEN);
    EXPECT_EQ(frames.back().right, WHITE);
    EXPECT_EQ(pixel(5, 5), GREEN);
    EXPECT_EQ(manager->areas[0].count, 2);
}

TEST_F(PageTransitionTest, FadeOutInHalvesTheDurationAndRestoresIt)
{
    run_code(ACTION_FADE_OUT_IN, 700, 100);
    // Each half of 350 ms: e = 100, 200, 300, 400 (limited to 255).
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames[3].step, 255u);
    EXPECT_EQ(frames[3].left, 0xFF000000u) << "black between the halves";
    // The second half restarts at e = 100 over 350 ms: 100 * 255 / 350 = 72.
    EXPECT_EQ(frames[4].step, 100u * 255 / 350);
    EXPECT_EQ(frames.back().left, GREEN);
    // The halved duration is restored after the transition.
    EXPECT_EQ(manager->transition_duration, 700u);
}

TEST_F(PageTransitionTest, PushLeftAtHalfTimeShowsBothHalves)
{
    run_code(29, 700, 350);   // direction 1 (left), variant 2 (push)
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].left, BLUE) << "the old screen's right half on the left";
    EXPECT_EQ(frames[0].right, GREEN) << "the new screen's left half on the right";
    EXPECT_EQ(frames[1].left, GREEN);
    EXPECT_EQ(frames[1].right, WHITE);
    // The clip is back to the full width after the sliding frames.
    EXPECT_EQ(back_buffer.clip_left, 0);
    EXPECT_EQ(back_buffer.clip_right, W - 1);
}

TEST_F(PageTransitionTest, SlideVariantsPlaceTheScreens)
{
    struct CASE
    {
        ACTION_CODE code;
        ARGB_COLOUR left;    // at (5, 5), half time
        ARGB_COLOUR right;   // at (40, 5)
    };
    // dx = 32 at half time.
    const CASE cases[] = {
        {19, RED, GREEN},    // new slides in over the old from the right
        {20, WHITE, BLUE},   // new slides in from the left
        {24, BLUE, WHITE},   // old slides off to the left, uncovering the new
        {25, GREEN, RED},    // old slides off to the right
        {30, WHITE, RED},    // push right
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.code);
        frames.clear();
        run_code(c.code, 700, 350);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].left, c.left);
        EXPECT_EQ(frames[0].right, c.right);
        EXPECT_EQ(pixel(5, 5), GREEN);
        // Back to the old page for the next case.
        manager->request_page(0, build_old, nullptr, nullptr, per_frame, 1, 0, nullptr);
        manager->apply_all_pages(0);
        manager->request_page(0, build_new, nullptr, nullptr, per_frame, 1, 0, nullptr);
    }
}

TEST_F(PageTransitionTest, GreyFadeOfPureRedEndsAtItsGrey)
{
    run_code(ACTION_GREY_OUT, 700, 100);
    ASSERT_FALSE(frames.empty());
    // The last grey frame comes before the new page is applied.
    const FRAME& grey = frames.back();
    // The grey frame's step reaches the duration, 700, where the fades above end at 255.
    EXPECT_EQ(grey.step, 700u);
    // The expected grey of pure red is level 76 on all three channels.
    EXPECT_EQ(grey.left, make_colour(255, 76, 76, 76));
    EXPECT_EQ(pixel(5, 5), GREEN) << "then the new page";
}

TEST_F(PageTransitionTest, ShortDurationsShowTheEndStateAtOnce)
{
    // With durations 0 and 1, every code from ACTION_CROSS_FADE to ACTION_SLIDE_LAST ends on the
    // new page at once, in at most two frames, and the duration stays unchanged.
    for (INT_U32 duration : {0u, 1u})
    {
        for (ACTION_CODE code = ACTION_CROSS_FADE; code <= ACTION_SLIDE_LAST; code++)
        {
            SCOPED_TRACE(testing::Message() << "duration " << duration << " code " << code);
            frames.clear();
            EXPECT_EQ(run_code(code, duration, 100), code);
            ASSERT_FALSE(frames.empty());
            EXPECT_LE(frames.size(), 2u) << "one frame, or one per half";
            EXPECT_EQ(pixel(5, 5), GREEN);
            EXPECT_EQ(pixel(40, 5), WHITE);
            EXPECT_EQ(manager->transition_duration, duration);
            manager->request_page(0, build_old, nullptr, nullptr, per_frame, 1, 0, nullptr);
            manager->apply_all_pages(0);
            EXPECT_EQ(pixel(5, 5), RED);
            manager->request_page(0, build_new, nullptr, nullptr, per_frame, 1, 0, nullptr);
        }
    }
}
