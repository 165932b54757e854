/*
 * Tests SPRITE and WM_ANIMATION. A SPRITE copies one frame of a horizontal image strip onto a
 * target image and can save and restore what it covered. WM_ANIMATION is the widget that steps
 * such a sprite through its frames on the frame clock and reports clicks through a callback. The
 * sprite tests draw into a small 12×2 black target and read its pixels back. The widget tests set
 * frame_time directly and set mouse_x, mouse_y and mouse_buttons before each process() call. Each
 * frame is one solid colour, so any pixel shows which frame was copied.
 */
#include "wm_fixture.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "core/error.h"
#include "wm/animation.h"
#include "wm/frame_painter.h"

using namespace wm_test;

namespace
{

// A strip of solid frames, each `frame` pixels wide and `h` high, plus `extra`
// white columns on the right.
void make_strip(IMAGE* strip, const std::vector<ARGB_COLOUR>& colours, INT_S16 frame, INT_S16 h, INT_S16 extra = 0)
{
    // fill_rect takes inclusive corners, so frame i spans columns i*frame to (i+1)*frame-1. With
    // frame 3, three colours and extra 1, the strip is 3*3 + 1 = 10 wide.
    strip->create((INT_S16)(frame * (INT_S16)colours.size() + extra), h);
    for (size_t i = 0; i < colours.size(); i++)
        strip->fill_rect((INT_S16)(i * frame), 0, (INT_S16)((i + 1) * frame - 1), (INT_S16)(h - 1), &colours[i], 0);
    if (extra > 0)
        strip->fill_rect((INT_S16)(colours.size() * frame), 0, (INT_S16)(strip->width - 1), (INT_S16)(h - 1), &WHITE,
                         0);
}

ARGB_COLOUR at(const IMAGE& image, INT_S16 px, INT_S16 py)
{
    // The index uses stride as a count of pixels per row.
    return image.pixels[py * image.stride + px];
}

class SpriteTest : public WM_TEST
{
protected:
    void SetUp() override
    {
        WM_TEST::SetUp();
        drawing_target = &back_buffer;
        // The target is opaque black, so any pixel a sprite did not touch reads 0xFF000000.
        target.create(12, 2);
        ARGB_COLOUR black = 0xFF000000;
        target.clear(&black, 1);
    }
    IMAGE target;
};

TEST_F(SpriteTest, FramesOfATenPixelStripOfThreeAreThreeWideAndTheLastColumnNeverShows)
{
    IMAGE strip;
    make_strip(&strip, {RED, GREEN, BLUE}, 3, 2, 1);   // 10 wide, column 9 white
    SPRITE sprite;
    sprite.init(&target, &strip, 3);
    // 10 columns shared among 3 frames gives 10/3 = 3, rounded down, so column 9 belongs to no
    // frame.
    EXPECT_EQ(3, sprite.frame_width);
    EXPECT_EQ(2, sprite.frame_height);
    EXPECT_EQ(1, sprite.current_frame);

    const ARGB_COLOUR expected[] = {RED, GREEN, BLUE};
    for (INT_S16 frame = 1; frame <= 3; frame++)
    {
        ARGB_COLOUR black = 0xFF000000;
        target.clear(&black, 1);
        // Frames count from 1. At x 4 the 3-wide frame covers columns 4 to 6; every other column
        // must stay black.
        sprite.select_frame(4, 0, frame);
        sprite.draw(false);
        for (INT_S16 px = 0; px < 12; px++)
            for (INT_S16 py = 0; py < 2; py++)
            {
                const ARGB_COLOUR want = (px >= 4 && px < 7) ? expected[frame - 1] : black;
                EXPECT_EQ(want, at(target, px, py)) << "frame " << frame << " at " << px << "," << py;
            }
    }
}

TEST_F(SpriteTest, SelectingAFrameOutsideTheStripChangesNothing)
{
    IMAGE strip;
    make_strip(&strip, {RED, GREEN, BLUE}, 3, 2);
    SPRITE sprite;
    sprite.init(&target, &strip, 3);
    sprite.select_frame(5, 1, 2);
    // 0 and 4 lie just outside 1..3, and -1 and SHRT_MAX are the extremes. None of them may change
    // the frame or the position set by the call above.
    for (INT_S16 bad : {(INT_S16)0, (INT_S16)4, (INT_S16)-1, (INT_S16)SHRT_MAX})
    {
        sprite.select_frame(9, 9, bad);
        EXPECT_EQ(2, sprite.current_frame) << bad;
        EXPECT_EQ(5, sprite.x) << bad;
        EXPECT_EQ(1, sprite.y) << bad;
    }
}

TEST_F(SpriteTest, RestoringTheSavedBackgroundPutsTheTargetBack)
{
    // A target with a different colour in every pixel.
    for (INT_S16 px = 0; px < 12; px++)
        for (INT_S16 py = 0; py < 2; py++)
            target.pixels[py * target.stride + px] = 0xFF000000u | (INT_U32)(px * 16 + py);
    std::vector<ARGB_COLOUR> before(target.pixels, target.pixels + target.stride * 2);

    IMAGE strip;
    make_strip(&strip, {RED, GREEN}, 4, 2);
    SPRITE sprite;
    sprite.init(&target, &strip, 2);
    sprite.select_frame(3, 0, 2);
    // Frame 2 at x 3 covers columns 3 to 6. draw(true) first saves that 4×2 area.
    sprite.draw(true);
    EXPECT_EQ(GREEN, at(target, 3, 0));
    EXPECT_EQ(GREEN, at(target, 6, 1));
    ASSERT_EQ(4, sprite.saved_background.width);

    sprite.restore_background();
    // Restoring also empties the saved image, leaving width 0.
    EXPECT_EQ(0, sprite.saved_background.width);
    EXPECT_EQ(before, std::vector<ARGB_COLOUR>(target.pixels, target.pixels + target.stride * 2));
    // Nothing saved: a second restore leaves the target alone.
    sprite.draw(false);
    sprite.restore_background();
    EXPECT_EQ(GREEN, at(target, 3, 0));
}

TEST_F(SpriteTest, DrawingAPartSavesTheWholeFrameAndCopiesFromInsideTheCurrentFrame)
{
    IMAGE strip;
    make_strip(&strip, {RED, GREEN}, 4, 2);
    // Strip column 6 is column 2 of frame 2, which spans columns 4 to 7.
    strip.fill_rect(6, 0, 6, 1, &BLUE, 0);   // column 2 of frame 2
    SPRITE sprite;
    sprite.init(&target, &strip, 2);
    sprite.select_frame(0, 0, 2);
    // Copies the 1×2 piece at column 2 of the frame to the sprite's own position, so target column
    // 0 turns blue and column 1 stays black. The saved background still covers the whole 4-wide
    // frame.
    sprite.draw_part(2, 0, 1, 2, true);
    EXPECT_EQ(BLUE, at(target, 0, 0));
    EXPECT_EQ(0xFF000000u, at(target, 1, 0));
    EXPECT_EQ(4, sprite.saved_background.width);
}

TEST_F(SpriteTest, MatchesColourLooksOnlyUnderTheFrame)
{
    // One blue pixel at (5,1). A 3-wide frame at x 3 spans columns 3 to 5 and covers it; a frame
    // at x 6 does not.
    target.fill_rect(5, 1, 5, 1, &BLUE, 0);
    IMAGE strip;
    make_strip(&strip, {RED, GREEN}, 3, 2);
    SPRITE sprite;
    sprite.init(&target, &strip, 2);
    struct
    {
        INT_S16 x;
        ARGB_COLOUR colour;
        bool found;
    } cases[] = {
        {3, BLUE, true}, {6, BLUE, false}, {3, 0xFF000000, true}, {3, RED, false}, {9, 0, false},
    };
    for (const auto& c : cases)
    {
        // At x 9 the frame spans columns 9 to 11, all black, so colour 0 is not found there.
        sprite.select_frame(c.x, 0, 1);
        EXPECT_EQ(c.found, sprite.matches_colour(c.colour)) << c.x << " " << std::hex << c.colour;
        EXPECT_EQ(0, sprite.saved_background.width) << "made for the question, emptied again";
    }
}

// A rectangle covers x to x+width-1, so rectangles whose edges only touch do not overlap. The
// extreme cases put the far edge past the 16-bit range, for example 32760 + 20 = 32780.
TEST(SpriteOverlaps, RectanglesMeetOnlyWhenTheyShareAPixel)
{
    struct
    {
        INT_S16 ax, ay, aw, ah, bx, by, bw, bh;
        bool overlap;
    } cases[] = {
        {0, 0, 10, 10, 5, 5, 10, 10, true},
        {0, 0, 10, 10, 10, 0, 10, 10, false},   // touches the right edge
        {0, 0, 10, 10, -10, 0, 10, 10, false},  // touches the left edge
        {0, 0, 10, 10, 0, 10, 10, 10, false},   // touches the bottom
        {0, 0, 10, 10, 0, -10, 10, 10, false},  // touches the top
        {0, 0, 10, 10, 9, 9, 1, 1, true},
        {0, 0, 10, 10, 2, 2, 3, 3, true},       // inside
        // Extremes: 16-bit differences would wrap and answer wrongly.
        {32760, 0, 20, 5, 32767, 0, 10, 5, true},
        {-32768, 0, 10, 5, -32763, 0, 10, 5, true},
        {-32768, 0, 10, 5, 32767, 0, 10, 5, false},
        {0, -32768, 5, 10, 0, 32767, 5, 10, false},
        {0, 32760, 5, 20, 0, 32767, 5, 10, true},
    };
    for (const auto& c : cases)
    {
        SPRITE a, b;
        a.x = c.ax, a.y = c.ay, a.frame_width = c.aw, a.frame_height = c.ah;
        b.x = c.bx, b.y = c.by, b.frame_width = c.bw, b.frame_height = c.bh;
        EXPECT_EQ(c.overlap, SPRITE::overlaps(a, b)) << c.ax << "," << c.ay << " / " << c.bx << "," << c.by;
    }
}

// Writes only the text to stderr, where EXPECT_DEATH looks for its pattern; the title is ignored.
void print_box(const char*, const char* text)
{
    fprintf(stderr, "%s\n", text);
}

TEST(SpriteDeathTest, BadFrameCountsAndMissingStripsAreFatal)
{
    // The threadsafe style runs each death case in a freshly started copy of the test program.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    auto build = [](int which) {
        // The seam is set inside the dying child, so its message reaches that child's stderr.
        marn_seams.message_box = print_box;
        IMAGE strip;
        strip.create(6, 2);
        SPRITE sprite;
        if (which == 0)
            sprite.init(nullptr, &strip, 0);
        else if (which == 1)
            sprite.init(nullptr, &strip, -3);
        else
            sprite.init(nullptr, nullptr, 2);
    };
    EXPECT_DEATH(build(0), "Invalid number of sprite images specified");
    EXPECT_DEATH(build(1), "0028");
    EXPECT_DEATH(build(2), "Unable to allocate memory for sprite image");
}

// ---- The widget -----------------------------------------------------------

class AnimationTest : public WM_TEST
{
protected:
    void SetUp() override
    {
        WM_TEST::SetUp();
        drawing_target = &back_buffer;
        // Four 4×3 frames: red, green, blue and white.
        make_strip(&strip, {RED, GREEN, BLUE, WHITE}, 4, 3);
    }
    void TearDown() override
    {
        delete animation;
        animation = nullptr;
        WM_TEST::TearDown();
    }
    WM_ANIMATION* make(INT_U32 mode = 2, WM_EVENT_CALLBACK callback = nullptr, void* pointer = nullptr)
    {
        // 100 is the frame interval in frame_time units (see the interval test). 7 is the code
        // process() may answer after a click (see the click test).
        animation = new WM_ANIMATION(10, 20, &strip, 4, 100, 1, callback, pointer, 7, mode);
        return animation;
    }
    INT_S16 frame() const { return animation->frame_strip.current_frame; }
    // One update at a frame time.
    ACTION_CODE tick(INT_U32 now)
    {
        frame_time = now;
        // update(false) answers 1 when the frame changed and 0 otherwise.
        return animation->update(false);
    }

    IMAGE strip;
    WM_ANIMATION* animation = nullptr;
};

TEST_F(AnimationTest, ConstructionSizesTheWidgetToOneFrame)
{
    make(1);
    EXPECT_EQ(10, animation->x);
    EXPECT_EQ(20, animation->y);
    EXPECT_EQ(4, animation->width);
    EXPECT_EQ(3, animation->height);
    EXPECT_NE(0u, animation->type_flags & WM_TYPE_ANIMATION);
    EXPECT_EQ(1, animation->running);
    EXPECT_EQ(1, animation->click_mode);
    EXPECT_EQ(-1, animation->click_x);
    EXPECT_FALSE(animation->can_focus());
    EXPECT_EQ(&strip, animation->frame_strip.source);
}

TEST_F(AnimationTest, FramesLoopAndStopAtTheFirstFrameWhenAsked)
{
    make();
    std::vector<INT_S16> seen;
    INT_U32 now = 1000;
    // Each step of 101 exceeds the interval of 100, so every tick moves one frame on: 2, 3, 4,
    // then back to 1.
    for (int i = 0; i < 5; i++, now += 101)
    {
        EXPECT_EQ(1, tick(now));
        seen.push_back(frame());
    }
    EXPECT_EQ((std::vector<INT_S16>{2, 3, 4, 1, 2}), seen);

    // With this flag set, the animation runs on until it reaches frame 1, then stops there and
    // clears the flag: 3, 4, 1, then 1 stays.
    animation->stop_at_first_frame = 1;
    seen.clear();
    for (int i = 0; i < 5; i++, now += 101)
    {
        tick(now);
        seen.push_back(frame());
    }
    EXPECT_EQ((std::vector<INT_S16>{3, 4, 1, 1, 1}), seen);
    EXPECT_EQ(0, animation->running);
    EXPECT_EQ(0, animation->stop_at_first_frame);
}

TEST_F(AnimationTest, TheFrameChangesOnlyAfterMoreThanOneIntervalOrWhenTheClockGoesBack)
{
    make();
    struct
    {
        INT_U32 now;
        ACTION_CODE changed;
        INT_S16 frame;
    } steps[] = {
        {1000, 1, 2},   // the first update changes at once
        {1050, 0, 2}, {1100, 0, 2}, {1101, 1, 3}, {1150, 0, 3},
        {900, 1, 4},    // the clock went back
        {950, 0, 4}, {1001, 1, 1},
    };
    // 1100 is exactly 100 after the change at 1000 and does not advance; 1101 does. A time earlier
    // than the last change counts as a change, and 1001 is 101 after 900.
    for (const auto& s : steps)
    {
        EXPECT_EQ(s.changed, tick(s.now)) << s.now;
        EXPECT_EQ(s.frame, frame()) << s.now;
    }
}

TEST_F(AnimationTest, HiddenOrStoppedAnimationsDoNotAdvance)
{
    make();
    animation->visible = 0;
    // Neither a hidden nor a stopped animation moves, however long it waits. Once running again,
    // the next update changes the frame at once.
    EXPECT_EQ(0, tick(5000));
    animation->visible = 1;
    animation->running = 0;
    EXPECT_EQ(0, tick(6000));
    EXPECT_EQ(1, frame());
    animation->running = 1;
    EXPECT_EQ(1, tick(7000));
    EXPECT_EQ(2, frame());
}

TEST_F(AnimationTest, PaintDrawsTheCurrentFrameCentredWithItsFrameShifted)
{
    make();
    tick(1000);   // frame 2: green
    blacken();
    animation->paint();
    // The frame sits at (10,20), 4 wide and 3 high, so (13,22) is its last pixel and (14,20) lies
    // just beside it.
    EXPECT_EQ(GREEN, pixel(10, 20));
    EXPECT_EQ(GREEN, pixel(13, 22));
    EXPECT_EQ(0xFF000000u, pixel(14, 20));
    EXPECT_EQ(4, animation->frame_strip.saved_background.width) << "refilled at every paint";

    // Wider and taller than a frame: centred, and the frame rectangle moves
    // by the same offset.
    animation->width = 10;
    animation->height = 7;
    animation->frame_side_flags = FRAME_ALL_SIDES;
    animation->frame_style = 3;   // a one-pixel frame
    blacken();
    animation->paint();
    EXPECT_EQ(GREEN, pixel(13 + 1, 22 + 1));
    EXPECT_EQ(0xFF000000u, pixel(12, 21)) << "left of the centred frame";
    EXPECT_NE(0xFF000000u, pixel(13 + 9, 22 + 3)) << "the frame's right side, shifted by the offset";
    EXPECT_EQ(13, animation->frame_strip.x);
    EXPECT_EQ(22, animation->frame_strip.y);
}

struct CLICK_LOG
{
    // Counts callback calls and records where each click was. With delete_it set, the callback
    // deletes the animation it was given.
    int calls = 0;
    std::vector<std::pair<INT_S16, INT_S16>> at;
    bool delete_it = false;
};

ACTION_CODE log_click(WM_SCREEN_OBJECT* object, void* pointer, PTR_INT_CAST value)
{
    CLICK_LOG* log = static_cast<CLICK_LOG*>(pointer);
    WM_ANIMATION* a = static_cast<WM_ANIMATION*>(object);
    log->calls++;
    log->at.emplace_back(a->click_x, a->click_y);
    if (log->delete_it)
    {
        delete a;
        // This value differs from 0 and 7, so the test shows process() returned the callback's
        // answer after the deletion.
        return 9;
    }
    return (ACTION_CODE)value;
}

TEST_F(AnimationTest, ClicksFollowTheClickModeAndTheRepeatFlag)
{
    struct STEP
    {
        INT_S16 mx, my;
        INT_U32 buttons;
    };
    // Press over the widget, hold for a frame, release over it; then press
    // over it and release outside.
    const std::vector<STEP> inside = {{11, 21, 1}, {11, 21, 1}, {12, 22, 0}};
    const std::vector<STEP> outside = {{11, 21, 1}, {40, 40, 1}, {40, 40, 0}};
    struct
    {
        INT_U32 mode;
        INT_U8 repeat;
        const std::vector<STEP>* steps;
        int calls;
    } cases[] = {
        {0, 0, &inside, 1}, {1, 0, &inside, 1}, {2, 0, &inside, 2}, {0, 1, &inside, 2},
        {2, 1, &inside, 3}, {1, 0, &outside, 0}, {0, 0, &outside, 1},
    };
    // Mode 0 calls on the press, even when the release is outside. Mode 1 calls only on a release
    // over the widget. Mode 2 calls on both press and release. repeat_while_held adds one call for
    // the held frame.
    for (const auto& c : cases)
    {
        CLICK_LOG log;
        make(c.mode, log_click, &log);
        animation->repeat_while_held = c.repeat;
        for (const STEP& s : *c.steps)
        {
            mouse_x = s.mx;
            mouse_y = s.my;
            mouse_buttons = s.buttons;
            const ACTION_CODE r = animation->process();
            EXPECT_TRUE(r == 0 || r == 7) << r;
            // click_x and click_y hold a position only while the callback runs; outside it they
            // read -1.
            EXPECT_EQ(-1, animation->click_x);
            EXPECT_EQ(-1, animation->click_y);
        }
        EXPECT_EQ(c.calls, log.calls) << "mode " << c.mode << " repeat " << (int)c.repeat;
        for (const auto& p : log.at)
        {
            // The mouse at (11,21) and (12,22) is at (1,1) and (2,2) within the widget at (10,20).
            EXPECT_TRUE(p.first == 1 || p.first == 2) << "relative to the widget";
            EXPECT_TRUE(p.second == 1 || p.second == 2);
        }
        delete animation;
        animation = nullptr;
    }
}

TEST_F(AnimationTest, ACallbackMayDeleteTheAnimation)
{
    CLICK_LOG log;
    log.delete_it = true;
    make(0, log_click, &log);
    mouse_x = 11;
    mouse_y = 21;
    mouse_buttons = 1;
    EXPECT_EQ(9, animation->process());
    animation = nullptr;   // deleted by the callback
    EXPECT_EQ(1, log.calls);
}

TEST_F(AnimationTest, TheStripCopyOutlivesTheCallersImage)
{
    {
        IMAGE temporary;
        make_strip(&temporary, {BLUE, RED}, 2, 2);
        animation = new WM_ANIMATION(0, 0, &temporary, 2, 50, 1, nullptr, nullptr, 0, 2);
        // The widget keeps its own copy of the strip, so painting after the temporary IMAGE has
        // gone still shows blue.
        animation->keep_strip_copy();
    }
    blacken();
    animation->paint();
    EXPECT_EQ(BLUE, pixel(0, 0));
    EXPECT_EQ(BLUE, pixel(1, 1));
}

}   // namespace
