// The scroll bar: geometry, value and position, held parts, track clicks,
// dragging, keys, the wheel, reporting, its failures, and its painting.
#include <climits>
#include <cstdio>

#include "core/error.h"
#include "style_images.h"
#include "test_support.h"
#include "wm/frame_painter.h"
#include "wm/scroll_bar.h"
#include "wm_fixture.h"

using namespace wm_test;

namespace
{

// Key codes the tests put in pending_keysym; a focused bar takes the pending code on its next
// process call, as the key test checks by expecting zero afterwards.
constexpr INT_U32 KEY_HOME = 65360, KEY_LEFT = 65361, KEY_UP = 65362, KEY_RIGHT = 65363, KEY_DOWN = 65364,
                  KEY_PRIOR = 65365, KEY_NEXT = 65366, KEY_END = 65367;

// Writes bounds and value through the parameter's integer setter, maximum first, then minimum,
// then value; the bar reads all three back from the same parameter.
void set_range(PARAMETER& p, INT_S32 lo, INT_S32 hi, INT_S32 v)
{
    p.set_int(&p.maximum, hi);
    p.set_int(&p.minimum, lo);
    p.set_int(&p.value, v);
}

INT_S32 value_of(const PARAMETER& p)
{
    return p.get_int(&p.value);
}

// Four distinct colours, so a painted pixel tells which part of the bar covered it.
const ARGB_COLOUR TRACK = RED, SLIDER = GREEN, BUTTON = BLUE, ARROW = WHITE;

// Builds a bar from two corners with slider length 10 and button length 15 unless given, the four
// colours above, no change callback and no user pointer; callers own and delete the result.
WM_SCROLLBAR* make_bar(PARAMETER* p, INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_U32 orientation,
                       INT_S16 slider = 10, INT_S16 button = 15, INT_U8 look = 0)
{
    return new WM_SCROLLBAR(x1, y1, x2, y2, slider, button, p, orientation, look, &TRACK, &SLIDER, &BUTTON, &ARROW, 1,
                            nullptr, nullptr, 0);
}

// Record of change callback calls; changed_flag stays -1 until the first call copies the bar's
// value_changed into it.
struct CALLS
{
    int count = 0;
    int changed_flag = -1;
    INT_S32 seen = 0;
};

// Stores what the bar exposes at the moment it reports: the call count, its value_changed flag and
// the parameter value. Returning 7 lets the test see that process passes the callback's code back.
ACTION_CODE record_change(WM_SCREEN_OBJECT* object, void* user_pointer, PTR_INT_CAST)
{
    CALLS* calls = static_cast<CALLS*>(user_pointer);
    WM_SCROLLBAR* bar = static_cast<WM_SCROLLBAR*>(object);
    calls->count++;
    calls->changed_flag = bar->value_changed;
    calls->seen = value_of(*bar->value_source);
    return 7;
}

class ScrollBarTest : public WM_TEST
{
protected:
    // frame_time, wheel_owner and wheel_count are shared by every bar, so each test starts from
    // zero time and no wheel owner, and TearDown clears the wheel again before the base fixture.
    void SetUp() override
    {
        WM_TEST::SetUp();
        frame_time = 0;
        wheel_owner = nullptr;
        wheel_count = 0;
    }
    void TearDown() override
    {
        wheel_owner = nullptr;
        wheel_count = 0;
        WM_TEST::TearDown();
    }
    // Sets the shared mouse state that the next process call reads; down means button 1 held.
    static void mouse(INT_S16 mx, INT_S16 my, bool down)
    {
        mouse_x = mx;
        mouse_y = my;
        mouse_buttons = down ? 1 : 0;
    }
};

}   // namespace

TEST_F(ScrollBarTest, TravelAndStartFollowTheOrientation)
{
    struct CASE
    {
        INT_U32 orientation;
        INT_S16 x1, y1, x2, y2;
        INT_S32 travel, start, track;
    };
    // Orientations 0 and 2 have no buttons; 1 and 3 lose two 15-pixel buttons from the track.
    // Horizontal starts add the slider length, vertical ones do not. Case 1: 60 wide gives track
    // 60 - 30 = 30, travel 30 - 10 = 20 and start 2 + 15 + 10 = 27.
    const CASE cases[] = {
        {0, 2, 3, 41, 12, 40 - 10, 2 + 10, 40},
        {1, 2, 3, 61, 12, 60 - 10 - 30, 2 + 15 + 10, 60 - 30},
        {2, 2, 3, 11, 42, 40 - 10, 3, 40},
        {3, 2, 3, 11, 62, 60 - 10 - 30, 3 + 15, 60 - 30},
    };
    PARAMETER p;
    set_range(p, 0, 100, 0);
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.orientation);
        WM_SCROLLBAR* bar = make_bar(&p, c.x2, c.y2, c.x1, c.y1, c.orientation);   // corners in any order
        // The corners were passed swapped, so x must come out as the smaller of the two.
        EXPECT_EQ(bar->x, c.x1);
        EXPECT_EQ(bar->slider_travel, c.travel);
        EXPECT_EQ(bar->travel_start, c.start);
        EXPECT_EQ(bar->track_length(), c.track);
        EXPECT_TRUE(bar->type_flags & WM_TYPE_SCROLLBAR);
        delete bar;
    }
}

TEST_F(ScrollBarTest, ValuesAndPositionsRoundTrip)
{
    struct CASE
    {
        INT_U32 orientation;
        INT_S32 lo, hi;
        INT_S32 value;
        INT_S32 pos;
    };
    // Bars 0..99 long, slider 10: travel 90, start 10 (horizontal) or 0 (vertical).
    const CASE cases[] = {
        {0, 0, 90, 0, 10},     {0, 0, 90, 90, 100},   {0, 0, 90, 45, 55},  {0, -45, 45, 0, 55},
        {2, 0, 90, 90, 0},     {2, 0, 90, 0, 90},     {2, 0, 90, 30, 60},  {2, 10, 100, 40, 60},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.orientation << " " << c.value);
        PARAMETER p;
        set_range(p, c.lo, c.hi, c.value);
        WM_SCROLLBAR* bar = c.orientation == 0 ? make_bar(&p, 0, 0, 99, 9, 0) : make_bar(&p, 0, 0, 9, 99, 2);
        // Vertical bars put the maximum at the top: in 10..100 the value 40 lies 30 above the
        // minimum, so its position is 0 + 90 - 30 = 60. The inverse must map that position back to
        // the exact value.
        EXPECT_EQ(bar->slider_position(c.value), c.pos);
        EXPECT_EQ(bar->value_at_position(c.pos), c.value);
        delete bar;
    }
}

TEST_F(ScrollBarTest, AHeldLessButtonRepeatsAfterTheDelayThenAtTheInterval)
{
    PARAMETER p;
    set_range(p, 0, 100, 50);
    // Orientation 1 with 15-pixel buttons, so x 5 is inside the less button at 0..14.
    WM_SCROLLBAR* bar = make_bar(&p, 0, 0, 99, 9, 1);
    const struct
    {
        INT_U32 time;
        INT_S32 value;
    } steps[] = {{0, 49}, {300, 49}, {500, 49}, {501, 48}, {561, 48}, {562, 47}, {623, 46}};
    for (const auto& s : steps)
    {
        frame_time = s.time;
        mouse(5, 5, true);
        bar->process();
        EXPECT_EQ(value_of(p), s.value) << s.time;
    }
    EXPECT_EQ(bar->repeat_part, SCROLL_PART_SMALL_DOWN);
    // Releasing clears repeat_part, and no further step comes even after a long wait.
    mouse(5, 5, false);
    bar->process();
    EXPECT_EQ(bar->repeat_part, 0);
    frame_time = 2000;
    bar->process();
    EXPECT_EQ(value_of(p), 46);

    // Held again, then the mouse leaves the bar with the button down.
    mouse(5, 5, true);
    bar->process();
    EXPECT_EQ(value_of(p), 45);
    // y 30 lies outside the bar's rows 0..9; leaving with the button down stops the repeat as a
    // release does, so time passing changes nothing.
    mouse(5, 30, true);
    bar->process();
    EXPECT_EQ(bar->repeat_part, 0);
    frame_time = 4000;
    bar->process();
    EXPECT_EQ(value_of(p), 45);
    delete bar;
}

TEST_F(ScrollBarTest, TrackClicksStepByTheLargeStep)
{
    PARAMETER p;
    set_range(p, 0, 100, 50);
    WM_SCROLLBAR* bar = make_bar(&p, 0, 0, 99, 9, 1);   // T 25, L 60: pos 55, slider 45..54
    // Track clicks step by large_step; the buttons use the small step of 1 seen at the end.
    bar->large_step = 10;
    mouse(30, 5, true);   // between the less button and the slider
    bar->process();
    // A press left of the slider gives one large step down, 50 to 40, and arms the repeat for that
    // track part.
    EXPECT_EQ(value_of(p), 40);
    EXPECT_EQ(bar->repeat_part, SCROLL_PART_LARGE_DOWN);
    mouse(30, 5, false);
    bar->process();
    // With the value at 40 the slider moved to 39..48, so x 80 is still right of it.
    mouse(80, 5, true);   // between the slider and the more button
    bar->process();
    EXPECT_EQ(value_of(p), 50);
    EXPECT_EQ(bar->repeat_part, SCROLL_PART_LARGE_UP);
    // Release first, so the press at x 95 starts anew on the more button, 85..99.
    mouse(95, 5, false);
    bar->process();
    mouse(95, 5, true);   // the more button
    bar->process();
    EXPECT_EQ(value_of(p), 51);
    delete bar;
}

TEST_F(ScrollBarTest, DraggingKeepsThePressOffsetAndPinsPastTheEnds)
{
    PARAMETER p;
    set_range(p, 0, 900, 450);
    WM_SCROLLBAR* bar = make_bar(&p, 0, 0, 99, 9, 0);   // T 10, L 90: pos 55, slider 45..54
    mouse(50, 5, true);
    bar->process();
    EXPECT_EQ(bar->dragging, 1);
    // The offset makes mouse plus offset land one past the slider's pos: 50 + 6 = 56, and (56 -
    // 10) x 900 / 90 = 460.
    EXPECT_EQ(bar->drag_offset, 6);
    EXPECT_EQ(value_of(p), 460);   // pos + 1 already in the press frame
    mouse(-100, 30, true);         // far outside: the drag goes on, pinned
    bar->process();
    EXPECT_EQ(value_of(p), 0);
    mouse(500, 30, true);
    bar->process();
    EXPECT_EQ(value_of(p), 900);
    // After the release the bar no longer follows the mouse: moving to x 20 with no button keeps
    // 900.
    mouse(500, 30, false);
    bar->process();
    EXPECT_EQ(bar->dragging, 0);
    mouse(20, 5, false);
    bar->process();
    EXPECT_EQ(value_of(p), 900);
    delete bar;
}

TEST_F(ScrollBarTest, VerticalKeysMoveTowardsTheMaximumUpwards)
{
    struct CASE
    {
        INT_U32 key;
        bool ctrl;
        INT_S32 value;
    };
    // On a vertical bar Up and Prior raise the value, Down and Next lower it, plain arrows by 1
    // and Control or page keys by large_step 10; Home and End need Control and jump to 100 and 0;
    // Left and Right do nothing, yet every key is consumed.
    const CASE cases[] = {
        {KEY_UP, false, 51},    {KEY_UP, true, 60},     {KEY_DOWN, false, 49}, {KEY_DOWN, true, 40},
        {KEY_PRIOR, false, 60}, {KEY_NEXT, false, 40},  {KEY_HOME, false, 50}, {KEY_HOME, true, 100},
        {KEY_END, false, 50},   {KEY_END, true, 0},     {KEY_LEFT, false, 50}, {KEY_RIGHT, false, 50},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.key << " ctrl " << c.ctrl);
        PARAMETER p;
        set_range(p, 0, 100, 50);
        WM_SCROLLBAR* bar = make_bar(&p, 0, 0, 9, 99, 2);
        bar->large_step = 10;
        // Focus is set and checked so the key goes to this bar; held is cleared so Control from
        // one case does not leak into the next.
        bar->focusable = 1;
        bar->set_focus();
        ASSERT_EQ(focus_object, bar);
        held.clear();
        if (c.ctrl)
            held.insert(WM_KEY_CONTROL_L);
        pending_keysym = c.key;
        bar->process();
        EXPECT_EQ(value_of(p), c.value);
        EXPECT_EQ(pending_keysym, 0u);   // taken whatever it was
        delete bar;
    }
}

TEST_F(ScrollBarTest, TheWheelFollowsTheMouseAndStaysWithItsOwner)
{
    PARAMETER pa, pb;
    set_range(pa, 0, 100, 50);
    set_range(pb, 0, 100, 50);
    WM_SCROLLBAR* a = make_bar(&pa, 0, 0, 9, 40, 2);
    WM_SCROLLBAR* b = make_bar(&pb, 20, 0, 29, 40, 2);
    // Constructing a bar makes it the wheel owner, so b, built last, holds it at first.
    EXPECT_EQ(wheel_owner, b);   // the newest bar
    b->wheel_step = 3;
    wheel_count = 2;
    // a is under the mouse, so it claims the wheel and drops the 2 pending notches; b, processed
    // afterwards, does not take it back.
    mouse(5, 20, false);         // over a
    a->process();
    b->process();
    EXPECT_EQ(wheel_owner, a);
    EXPECT_EQ(wheel_count, 0);   // claiming resets the count
    wheel_count = 2;
    mouse(50, 45, false);        // elsewhere: a keeps the wheel
    b->process();
    a->process();
    // a's own step turns the 2 notches into +2; b's step of 3 plays no part.
    EXPECT_EQ(value_of(pa), 52);
    EXPECT_EQ(value_of(pb), 50);
    mouse(25, 20, false);
    b->process();
    // b claimed the wheel in the frame above; one notch down at its step of 3 takes 50 to 47.
    wheel_count = -1;
    b->process();
    EXPECT_EQ(value_of(pb), 47);
    delete b;
    EXPECT_EQ(wheel_owner, nullptr);   // a later widget at that address must not inherit it
    delete a;
}

TEST_F(ScrollBarTest, ADisabledBarIgnoresInputButReportsOutsideChanges)
{
    PARAMETER p;
    set_range(p, 0, 100, 50);
    CALLS calls;
    // Built directly to pass record_change and the CALLS record as callback and user pointer.
    WM_SCROLLBAR* bar = new WM_SCROLLBAR((INT_S16)0, 0, 99, 9, 10, 15, &p, 1, 0, &TRACK, &SLIDER, &BUTTON, &ARROW, 1,
                                         record_change, &calls, 0);
    bar->enabled = 0;
    mouse(5, 5, true);
    // Disabled, a press on the less button neither moves the value nor calls back, and process
    // returns 0.
    EXPECT_EQ(bar->process(), 0);
    EXPECT_EQ(value_of(p), 50);
    EXPECT_EQ(calls.count, 0);
    // A change made from outside is still reported once: the callback sees value_changed 1 and the
    // new 70, the flag is cleared after it, and process returns the callback's 7.
    p.set_int(&p.value, 70);
    EXPECT_EQ(bar->process(), 7);
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.changed_flag, 1);
    EXPECT_EQ(calls.seen, 70);
    EXPECT_EQ(bar->value_changed, 0);
    EXPECT_EQ(bar->process(), 0);   // reported once
    EXPECT_EQ(calls.count, 1);

    // An own change is reported with value_changed 0.
    bar->enabled = 1;
    // A release frame first, so the next down counts as a new press on the less button.
    mouse(5, 5, false);
    bar->process();
    mouse(5, 5, true);
    EXPECT_EQ(bar->process(), 7);
    EXPECT_EQ(calls.changed_flag, 0);
    // The bar's own step from 70 to 69 reaches the callback with value_changed 0.
    EXPECT_EQ(calls.seen, 69);
    delete bar;
}

TEST_F(ScrollBarTest, SmallBarsAndSlidersAreRaisedWithWarnings)
{
    TEMP_TREE tree;
    // The seam scope collects message boxes in order instead of showing them.
    SEAM_SCOPE scope(tree);
    PARAMETER p;
    set_range(p, 0, 10, 0);
    // Width 3 (x 0..2) and slider 3 are both too small; the constructor raises each to 4 and warns
    // once per raise, slider first.
    WM_SCROLLBAR* bar = make_bar(&p, 0, 0, 2, 20, 2, 3);
    EXPECT_EQ(bar->width, 4);
    EXPECT_EQ(bar->slider_length, 4);
    ASSERT_EQ(SEAM_SCOPE::message_boxes.size(), 2u);
    EXPECT_NE(SEAM_SCOPE::message_boxes[0].find("Slider bar width is invalid"), std::string::npos);
    EXPECT_NE(SEAM_SCOPE::message_boxes[1].find("Scrollbar dimentions are invalid"), std::string::npos);
    EXPECT_NE(SEAM_SCOPE::message_boxes[1].find("0020"), std::string::npos);
    delete bar;
}

namespace
{
void print_box(const char*, const char* text)
{
    fprintf(stderr, "%s\n", text);
}
}   // namespace

TEST_F(ScrollBarTest, BadSourcesAndGeometryAreFatal)
{
    // Each death case runs in a child process; the threadsafe style re-runs the test binary for
    // it.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    auto build = [](int which) {
        // Message boxes go to stderr through print_box, where EXPECT_DEATH matches their text.
        marn_seams.message_box = print_box;
        // Static so the non-capturing lambda can reach it; set_range restores 0..10 for every
        // case.
        static PARAMETER p;
        set_range(p, 0, 10, 0);
        switch (which)
        {
        case 0:
            // Minimum 20 above maximum 10 is rejected as a bad range.
            p.set_int(&p.minimum, 20);
            p.set_int(&p.maximum, 10);
            make_bar(&p, 0, 0, 40, 9, 0);
            break;
        case 1:
            make_bar(&p, 0, 0, 30, 9, 1);   // 31 < 10 + 2 x 15
            break;
        case 2:
            make_bar(nullptr, 0, 0, 40, 9, 0);
            break;
        case 3:
            // A pointer-typed parameter is fatal, as is orientation 7 below.
            p.set_type(POINTER_TYPE);
            make_bar(&p, 0, 0, 40, 9, 0);
            break;
        default:
            make_bar(&p, 0, 0, 40, 9, 7);
        }
    };
    EXPECT_DEATH(build(0), "Srollbar slew values are invalid");
    EXPECT_DEATH(build(1), "0070");
    EXPECT_DEATH(build(2), "The scrollbar slew variable pointer is invalid");
    EXPECT_DEATH(build(3), "Scrollbar slew variable is of the wrong type");
    EXPECT_DEATH(build(4), "Invalid scrollbar type");
}

TEST_F(ScrollBarTest, TheFullIntegerRangeNeitherOverflowsNorLeavesTheTrack)
{
    PARAMETER p;
    set_range(p, INT_MIN, INT_MAX, 0);
    WM_SCROLLBAR* bar = make_bar(&p, 0, 0, 99, 9, 1);
    // Each position must fall in t..t + l even at the extremes of INT_S32, and the two track ends
    // must map back to exactly INT_MIN and INT_MAX.
    const INT_S32 t = bar->travel_start, l = bar->slider_travel;
    for (INT_S32 v : {INT_MIN, -1, 0, 1, INT_MAX})
    {
        const INT_S32 pos = bar->slider_position(v);
        EXPECT_GE(pos, t);
        EXPECT_LE(pos, t + l);
    }
    EXPECT_EQ(bar->value_at_position(t), INT_MIN);
    EXPECT_EQ(bar->value_at_position(t + l), INT_MAX);
    p.set_int(&p.value, INT_MAX);
    bar->small_step = 5;
    bar->large_step = INT_MAX;
    bar->focusable = 1;
    bar->set_focus();
    // Right on this horizontal bar adds small_step 5 to INT_MAX and stays there rather than
    // wrapping.
    pending_keysym = KEY_RIGHT;
    bar->process();
    EXPECT_EQ(value_of(p), INT_MAX);
    // Control Left subtracts large_step INT_MAX from INT_MIN + 3 and stops at INT_MIN.
    held.insert(WM_KEY_CONTROL_L);
    p.set_int(&p.value, INT_MIN + 3);
    pending_keysym = KEY_LEFT;
    bar->process();
    EXPECT_EQ(value_of(p), INT_MIN);
    held.clear();
    // Three notches down at INT_MIN also stop at the minimum.
    wheel_owner = bar;
    wheel_count = -3;
    bar->process();
    EXPECT_EQ(value_of(p), INT_MIN);
    delete bar;
}

TEST_F(ScrollBarTest, AnEmptyRangeOrNoTravelLeavesTheValue)
{
    PARAMETER p;
    set_range(p, 5, 5, 5);
    WM_SCROLLBAR* bar = make_bar(&p, 0, 0, 99, 9, 0);
    EXPECT_EQ(bar->slider_position(5), bar->travel_start);   // at the minimum end
    // Presses at the start, middle and end, each dragged 20 pixels to the right, must all leave
    // the single value 5.
    for (INT_S16 mx : {5, 50, 95})
    {
        mouse(mx, 5, true);
        bar->process();
        mouse(mx + 20, 5, true);
        bar->process();
        mouse(mx, 5, false);
        bar->process();
        EXPECT_EQ(value_of(p), 5);
    }
    delete bar;

    PARAMETER q;
    set_range(q, 0, 100, 40);
    // Slider length 40 in a bar 40 tall leaves no travel; presses inside, on the edge of and below
    // the bar, all while held, keep 40.
    WM_SCROLLBAR* full = make_bar(&q, 0, 0, 9, 39, 2, 40);   // the slider fills the bar
    EXPECT_EQ(full->slider_travel, 0);
    for (INT_S16 my : {0, 20, 39, 60})
    {
        mouse(5, my, true);
        full->process();
    }
    EXPECT_EQ(value_of(q), 40);
    delete full;
}

TEST_F(ScrollBarTest, InvertedBarsWorkOnTheFlippedValue)
{
    PARAMETER p;
    set_range(p, 10, 110, 30);
    WM_SCROLLBAR* bar = make_bar(&p, 0, 0, 9, 99, 2);
    bar->inverted = 1;
    bar->focusable = 1;
    bar->set_focus();
    pending_keysym = KEY_UP;   // towards the maximum of the flipped value
    bar->process();
    // A step up on the flipped value is a step down on the stored one: 30 becomes 29.
    EXPECT_EQ(value_of(p), 29);
    delete bar;
}

// ---- Painting --------------------------------------------------------------------------

namespace
{
// Paints the object into the back buffer with the clip set to the whole buffer.
void paint_now(WM_SCREEN_OBJECT* object)
{
    drawing_target = &back_buffer;
    back_buffer.set_clip(0, 0, (INT_S16)(back_buffer.width - 1), (INT_S16)(back_buffer.height - 1));
    object->paint();
}
}   // namespace

TEST_F(ScrollBarTest, TheFramePainterDrawsTrackSliderSeparatorsOutlineAndFrame)
{
    PARAMETER p;
    set_range(p, 0, 100, 0);
    WM_SCROLLBAR* bar = make_bar(&p, 4, 4, 43, 13, 0);   // T 14, L 30: slider 4..13 at the minimum
    blacken();
    // Rows 0..3 above the bar get a colour nothing else uses, to show painting stays inside.
    ARGB_COLOUR outside = 0xFF123456;
    back_buffer.fill_rect(0, 0, 63, 3, &outside, 0);
    paint_now(bar);
    EXPECT_EQ(pixel(30, 8), TRACK);                  // track inside the outline
    EXPECT_EQ(pixel(9, 8), SLIDER);                  // slider body (columns 6..14)
    EXPECT_EQ(pixel(14, 8), frame_middle_colour);    // separator at pos
    EXPECT_EQ(pixel(5, 8), frame_middle_colour);     // outline one pixel inside
    EXPECT_NE(pixel(4, 8), TRACK);                   // the frame of the bar
    EXPECT_EQ(pixel(20, 3), outside);                // nothing outside the bar
    // Column 44, one past the bar's right edge at 43, is still black from blacken.
    EXPECT_EQ(pixel(44, 8), 0xFF000000u);
    EXPECT_EQ(back_buffer.clip_right, back_buffer.width - 1);   // the caller's clip restored
    delete bar;
}

TEST_F(ScrollBarTest, AnInvisibleMiddleColourLeavesOutLinesInsteadOfFailing)
{
    PARAMETER p;
    set_range(p, 0, 100, 0);
    WM_SCROLLBAR* bar = make_bar(&p, 4, 4, 43, 13, 0);
    const ARGB_COLOUR middle = frame_middle_colour;
    // Middle colour 0 has zero alpha, so outline and separator are left out and the track and
    // slider show at x 5 and 14; the shared colour is restored at the end.
    frame_middle_colour = 0;
    blacken();
    paint_now(bar);
    EXPECT_EQ(pixel(5, 8), TRACK);
    EXPECT_EQ(pixel(14, 8), SLIDER);
    frame_middle_colour = middle;
    delete bar;
}

TEST_F(ScrollBarTest, AHeldButtonIsSunkenWithItsGradientReversed)
{
    PARAMETER p;
    set_range(p, 0, 100, 50);
    // Orientation 1 from x 0 to 63: the less button spans x 0..14 and the more button x 49..63;
    // this look shades each button vertically.
    WM_SCROLLBAR* bar = make_bar(&p, 0, 10, 63, 29, 1, 10, 15, SCROLLBAR_LOOK_VFADING);
    blacken();
    paint_now(bar);
    const ARGB_COLOUR up_top = pixel(4, 14), up_bottom = pixel(4, 25);
    // Marking the less button as the repeating part, as a held press does, makes the painter draw
    // it sunken.
    bar->repeat_part = SCROLL_PART_SMALL_DOWN;
    blacken();
    paint_now(bar);
    const ARGB_COLOUR held_top = pixel(4, 14), held_bottom = pixel(4, 25);
    // Up: from the button colour (blue) at the top to black; held: reversed.
    EXPECT_GT(colour_blue(up_top), colour_blue(up_bottom));
    EXPECT_LT(colour_blue(held_top), colour_blue(held_bottom));
    // The more button is not held and keeps its direction.
    EXPECT_GT(colour_blue(pixel(59, 14)), colour_blue(pixel(59, 25)));
    delete bar;
}

TEST_F(ScrollBarTest, TheSkinIsUsedOnlyWhenCompleteAndShowsTheDownSliderWhileDragging)
{
    // Both skins get bar, bar_over, slider_up and slider_over images, each a solid colour; only sb
    // also gets slider_down.
    STYLE_IMAGE_FOLDER images;
    for (const char* base : {"sa", "sb"})
    {
        images.write_solid(std::string(base) + "_bar", 4, 4, 0xFF000080);
        images.write_solid(std::string(base) + "_bar_over", 4, 4, 0xFF000090);
        images.write_solid(std::string(base) + "_slider_up", 4, 4, 0xFF0000A0);
        images.write_solid(std::string(base) + "_slider_over", 4, 4, 0xFF0000B0);
    }
    images.write_solid("sb_slider_down", 4, 4, 0xFF0000C0);
    PARAMETER p;
    set_range(p, 0, 100, 0);
    WM_SCROLLBAR* bar = make_bar(&p, 4, 4, 43, 13, 0);
    EXPECT_FALSE(bar->load_images(images.path_text, "sa", nullptr));   // no "%s_slider_down"
    blacken();
    paint_now(bar);
    EXPECT_EQ(pixel(30, 8), TRACK);   // the frame painter
    EXPECT_TRUE(bar->load_images(images.path_text, "sb", nullptr));
    blacken();
    paint_now(bar);
    // With the complete sb skin the bar image fills the track and slider_up shows at the slider.
    EXPECT_EQ(pixel(30, 8), 0xFF000080u);
    EXPECT_EQ(pixel(8, 8), 0xFF0000A0u);
    EXPECT_EQ(pixel(43, 4), 0xFF000080u);   // no outline, no frame
    bar->over_slider = 1;
    bar->dragging = 1;
    blacken();
    paint_now(bar);
    EXPECT_EQ(pixel(8, 8), 0xFF0000C0u);    // down wins over highlighted
    // Once dragging ends the highlighted slider shows the over image.
    bar->dragging = 0;
    blacken();
    paint_now(bar);
    EXPECT_EQ(pixel(8, 8), 0xFF0000B0u);

    // A base name too long for the name buffer loads nothing.
    std::string long_name(300, 'a');
    EXPECT_FALSE(bar->load_images(images.path_text, long_name.c_str(), nullptr));
    delete bar;
}
