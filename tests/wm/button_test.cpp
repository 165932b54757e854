// WM_BUTTON: size rules, the per-frame state machine, hints, drags, idle
// clicks, and the painter's pixels. Headless: no fonts are loaded, so text
// measures one pixel per byte and draws nothing; faces, frames, icons and
// arrows are checked pixel by pixel.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/text.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/style_set.h"
#include "wm_fixture.h"
#include "default_styles.h"

using namespace wm_test;

namespace
{

// Records every call made through record_call, so tests can check how many calls a frame made and
// at which point. answer is the code the callback returns, and delete_button makes the callback
// delete its own button.
struct CALLS
{
    int count = 0;
    // The button's released flag at each call, in order: 0 marks a press or enter call and 1 marks
    // a release or leave call, as AutoActivateTreatsEnteringAsPressAndLeavingAsRelease reads it.
    std::vector<INT_U8> released;
    ACTION_CODE answer = 0;
    bool delete_button = false;
};
// File-wide because record_call is a plain function pointer and make passes it a null data
// pointer, so the callback has no other way to reach the test's state. SetUp and the looping tests
// reset it.
CALLS calls;

// Stands in as the event callback for most buttons. It reads the button's fields before any delete
// and afterwards touches only calls, so it can return its answer even after deleting the button.
ACTION_CODE record_call(WM_SCREEN_OBJECT* object, void*, PTR_INT_CAST)
{
    WM_BUTTON* button = static_cast<WM_BUTTON*>(object);
    calls.count++;
    calls.released.push_back(button->released);
    // The delete comes after released was read. That lets CallbackMayDeleteTheButton check that
    // process() still returns the callback's code once the button is gone.
    if (calls.delete_button)
        delete button;
    return calls.answer;
}

class ButtonTest : public WM_TEST
{
protected:
    // frame_time starts at 1000 so that frame() steps from a known time. For example, the first
    // default frame() sets it to 1016.
    void SetUp() override
    {
        WM_TEST::SetUp();
        calls = CALLS();
        frame_time = 1000;
    }
    // The button may already be null when a test handed it elsewhere or its callback deleted it.
    // The idle-click globals set by the idle-click test are cleared so that a later test cannot
    // inherit a target that is no longer there.
    void TearDown() override
    {
        delete button;
        button = nullptr;
        idle_click_interval = 0;
        idle_click_target = nullptr;
        idle_click_time = 0;
        restore_default_styles();
        WM_TEST::TearDown();
    }

    // A colour-faced button at (10, 10) 20 x 12 with no frame.
    WM_BUTTON* make(INT_U8 activation, WM_EVENT_CALLBACK callback = record_call)
    {
        // The corners (10,10) and (29,21) are inclusive, which makes 20 x 12. A point such as
        // (15,15) is inside and (50,40) is outside. The button is focusable so the key tests can
        // hand it the focus.
        button = new WM_BUTTON(1, callback, nullptr, 0);
        ARGB_COLOUR face = RED, active = GREEN, highlight = BLUE;
        button->init(10, 10, 29, 21, "", &face, &active, &highlight, BUTTON_PLAIN, 0xFF, 0xFFFF, 0xFFFF, 2, 2, 2, 2,
                     0xFFFF, 0xFFFF, activation);
        // With no frame the face fills the whole box. That is why the painting tests can read the
        // face colour at (20,15).
        button->frame_sides = 0;
        button->focusable = 1;
        return button;
    }

    // One frame at a time, ms after the last.
    ACTION_CODE frame(INT_S16 px, INT_S16 py, bool left, INT_U32 ms = 16)
    {
        // Time advances before the pointer is set, so each call looks to process() like a new
        // frame. A test can pass a small ms to land exactly one millisecond past a timer.
        frame_time += ms;
        mouse_x = px;
        mouse_y = py;
        // Only the left button, bit 1, is ever modelled here.
        mouse_buttons = left ? 1 : 0;
        return button->process();
    }

    // Owned by the fixture and deleted in TearDown, unless a test sets it to null first.
    WM_BUTTON* button = nullptr;
};

}   // namespace

// ---- Construction ------------------------------------------------------------------

TEST_F(ButtonTest, EmptyCornersSizeTheButtonToItsText)
{
    // Every gap is 4, so the width is the measured text width plus 8. The height of 16 is the 8
    // given as the text size plus the top and bottom gaps of 4.
    button = new WM_BUTTON(1, nullptr, nullptr, 0);
    button->init(5, 6, 4, 5, "OK", nullptr, nullptr, nullptr, 0, 0xFF, 0xFFFF, 8, 4, 4, 4, 4, 0xFFFF, 0xFFFF, 2);
    // The text is measured with the button's own font id and x size, so the expectation follows
    // whatever the headless measuring gives.
    INT_S32 tw = text_width(drawing_target, button->font_id, (INT_U16)button->font_x_size, 8, "OK", (INT_U32)-1, 0);
    EXPECT_EQ(button->width, tw + 8);
    EXPECT_EQ(button->height, 16);
    EXPECT_EQ(button->x_spacing, 4) << "an unset spacing takes the left gap";
    EXPECT_TRUE(button->type_flags & WM_TYPE_BUTTON);
    EXPECT_STREQ(button->text, "OK");
}

TEST_F(ButtonTest, UnsetGapsTakeTheBorderWidthOfTheOwnFrameStyle)
{
    // The global frame style is restored straight after init and before any EXPECT, so a failing
    // check cannot leave style 6 in place for later tests.
    INT_U32 saved = default_frame_style;
    default_frame_style = 6;
    button = new WM_BUTTON(1, nullptr, nullptr, 0);
    button->init(0, 0, 19, 9, nullptr, nullptr, nullptr, nullptr, 0, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                 0xFFFF, 0xFFFF, 0xFFFF, 2);
    default_frame_style = saved;
    EXPECT_EQ(button->left_gap, 2);
    EXPECT_EQ(button->bottom_gap, 2);
    EXPECT_EQ(button->y_spacing, 2);
    EXPECT_STREQ(button->text, "") << "a null text counts as empty";
}

TEST_F(ButtonTest, StyleSetFillsKindFramesFlagsAndColours)
{
    WM_STYLE_SET style;
    style.ssf = SSF_DRAW_BORDER | SSF_INDENT_BORDER | SSF_HFADING | SSF_LEFT_JUSTIFY_TEXT | SSF_DISABLED;
    style.ssef = SSEF_AUTO_DEPRESS | SSEF_LEFT_ARROW | SSEF_DONT_MASK_CLICK | SSEF_INDENT_WHEN_ACTIVE;
    style.shading_flags = 0x00FF;
    style.bg_colour = RED;
    style.active_colour = 0;
    style.mouse_over_colour = GREEN;
    style.fg_colour = BLUE;
    // The style route of construction takes its kind, frame sides, draw flags and colours from the
    // set, with no init call.
    button = new WM_BUTTON(0, 0, 29, 9, &style, "A", nullptr, nullptr, nullptr, 0, 2);
    EXPECT_EQ(button->kind, BUTTON_AUTO_DEPRESS);
    // This is the shading flags 0x00FF plus the 0x8000 bit, which
    // PressShiftsTheIconAndSinksTheFrame reads as sunken.
    EXPECT_EQ(button->frame_sides, 0x80FF);
    EXPECT_EQ(button->draw_flags, BDF_LEFT_TEXT | BDF_LEFT_ARROW | BDF_HFADING | BDF_FIXED_FRAME | BDF_DONT_MASK_CLICK);
    EXPECT_EQ(button->active_colour, RED) << "an invisible active colour falls back to the face";
    EXPECT_EQ(button->mouse_over_colour, GREEN);
    EXPECT_EQ(button->text_colour, BLUE);
    EXPECT_EQ(button->enabled, 0);
    EXPECT_EQ(button->indent_when_active, 1);
    // After a styled construction the default button style is filled; these checks pin its filled
    // values.
    EXPECT_EQ(default_button_style_filled, 1);
    EXPECT_EQ(default_button_style.ssf, 0x10Bu);
    EXPECT_EQ(default_button_style.bg_colour, 0xFF00D0FFu);
}

TEST_F(ButtonTest, LongStateImageNameIsNotLoaded)
{
    make(2);
    std::string name(250, 'b');
    // Neither name may load anything. The button must then report no image face.
    EXPECT_FALSE(button->load_state_images("/nonexistent", name.c_str(), nullptr));
    EXPECT_FALSE(button->load_state_images("/nonexistent", nullptr, nullptr));
    EXPECT_FALSE(button->has_image_face());
}

// ---- The state machine --------------------------------------------------------------

TEST_F(ButtonTest, ReleaseInsideCallsOnceAndAnswersTheCallbacksCode)
{
    // Each case is {callback answer, menu_item, expected return}. For a plain button an answer of
    // 0 comes back as 1, so {0,0,1} still counts as handled. A menu item passes 0 through
    // unchanged, as {0,1,0} shows, and any non-zero answer always passes through.
    struct CASE
    {
        ACTION_CODE answer;
        INT_U8 menu_item;
        ACTION_CODE expected;
    } cases[] = {{0, 0, 1}, {33, 0, 33}, {0, 1, 0}, {7, 1, 7}};
    for (const CASE& c : cases)
    {
        calls = CALLS();
        calls.answer = c.answer;
        delete button;
        make(BUTTON_ON_RELEASE);
        button->menu_item = c.menu_item;
        EXPECT_EQ(frame(15, 15, false), 0);
        EXPECT_EQ(frame(15, 15, true), 0) << "the press calls nothing";
        EXPECT_EQ(calls.count, 0);
        EXPECT_EQ(frame(15, 15, false), c.expected) << c.answer << " " << (int)c.menu_item;
        EXPECT_EQ(calls.count, 1);
        EXPECT_EQ(calls.released, std::vector<INT_U8>{1});
        EXPECT_EQ(button->released, 0);
        // released was cleared after the call, so an idle frame over the button makes no second
        // call.
        EXPECT_EQ(frame(15, 15, false), 0);
    }
}

TEST_F(ButtonTest, ReleaseOutsideIsNoClickUnlessAskedFor)
{
    // (50,40) lies outside the box. Only the RELEASE_OUTSIDE flag turns letting go there into a
    // call with released 1.
    for (INT_U8 activation : {INT_U8(BUTTON_ON_RELEASE), INT_U8(BUTTON_ON_RELEASE | BUTTON_ON_RELEASE_OUTSIDE)})
    {
        calls = CALLS();
        delete button;
        make(activation);
        frame(15, 15, false);
        frame(15, 15, true);
        EXPECT_EQ(button->down, 1);
        frame(50, 40, true);
        EXPECT_EQ(button->down, 1) << "held outside: still down";
        ACTION_CODE code = frame(50, 40, false);
        EXPECT_EQ(button->down, 0);
        EXPECT_EQ(button->armed, 0);
        if (activation & BUTTON_ON_RELEASE_OUTSIDE)
        {
            EXPECT_EQ(code, 1);
            EXPECT_EQ(calls.released, std::vector<INT_U8>{1});
        }
        else
        {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(calls.count, 0);
        }
    }
}

TEST_F(ButtonTest, PressAndRepeatWhileHeldThenNoRelease)
{
    // Tracing the times: the press returns 1 at once. At +300 ms the return is 0, and at +301 ms
    // the first repeat fires. After that each repeat needs more than 30 ms, so +30 gives 0 and +31
    // gives 1.
    make(BUTTON_ON_PRESS | BUTTON_ON_REPEAT);
    frame(15, 15, false);
    EXPECT_EQ(frame(15, 15, true), 1);
    EXPECT_EQ(calls.count, 1) << "PRESS at once";
    EXPECT_EQ(frame(15, 15, true, 300), 0) << "not later than 300 ms";
    EXPECT_EQ(frame(15, 15, true, 1), 1) << "REPEAT after 300 ms";
    EXPECT_EQ(calls.count, 2);
    EXPECT_EQ(frame(15, 15, true, 30), 0);
    EXPECT_EQ(frame(15, 15, true, 1), 1) << "then every 30 ms";
    EXPECT_EQ(calls.count, 3);
    EXPECT_EQ(frame(15, 15, false), 0);
    EXPECT_EQ(calls.count, 3) << "the release that ends a repeat calls nothing";
}

TEST_F(ButtonTest, KeysActivateTheFocusedButtonAndTheHotKeyAny)
{
    make(BUTTON_ON_RELEASE);
    // Each key's press is offered as the pump offers it, with the key held.
    KEYBOARD_INFO::set_last_keysym(WM_KEY_RETURN);
    // The press frame itself returns 0 in every case. The button acts in the frame after, when the
    // key is no longer held.
    held.insert(WM_KEY_RETURN);
    // The pointer at (-1,-1) is off the button, so only keys can act.
    EXPECT_EQ(frame(-1, -1, false), 0);
    held.clear();
    EXPECT_EQ(frame(-1, -1, false), 0);
    EXPECT_EQ(calls.count, 0) << "an unfocused button ignores Return";
    // Called as a reset before the focused case sets its own keysym.
    KEYBOARD_INFO::get_last_keysym();

    focus_object = button;
    KEYBOARD_INFO::set_last_keysym(WM_KEY_RETURN);
    held.insert(WM_KEY_RETURN);
    EXPECT_EQ(frame(-1, -1, false), 0);
    held.clear();
    EXPECT_EQ(frame(-1, -1, false), 1) << "Return pressed and released at the focused button";
    EXPECT_EQ(calls.count, 1);

    focus_object = nullptr;
    // 65307 is the Escape keysym, bound as a hot key, which works with no focus.
    button->set_hot_key(65307);
    KEYBOARD_INFO::set_last_keysym(65307);
    held.insert(65307);
    frame(-1, -1, false);
    held.clear();
    EXPECT_EQ(frame(-1, -1, false), 1) << "Escape as hot key, without the focus";
    EXPECT_EQ(calls.count, 2);
}

namespace
{
// Counts hover callbacks of every kind, enters and leaves alike.
int hovers = 0;
void count_hover(WM_BUTTON*, INT_U8, void*, void*)
{
    hovers++;
}
}   // namespace

TEST_F(ButtonTest, DisabledButtonAnswersNothing)
{
    make(BUTTON_ON_PRESS | BUTTON_ON_RELEASE);
    hovers = 0;
    button->hover_callback = count_hover;
    button->enabled = 0;
    EXPECT_EQ(frame(15, 15, false), 0);
    EXPECT_EQ(frame(15, 15, true), 0);
    EXPECT_EQ(frame(15, 15, false), 0);
    EXPECT_EQ(calls.count, 0);
    EXPECT_EQ(hovers, 0);
    // The pointer was already inside while the button was disabled. One enabled frame there yields
    // exactly one hover call.
    button->enabled = 1;
    frame(15, 15, false);
    EXPECT_EQ(hovers, 1);
}

TEST_F(ButtonTest, AutoDepressFollowsThePointer)
{
    make(BUTTON_ON_RELEASE);
    // An auto-depress button is down whenever the pointer is over it, with no press needed.
    button->kind = BUTTON_AUTO_DEPRESS;
    frame(15, 15, false);
    EXPECT_EQ(button->down, 1);
    frame(50, 40, false);
    EXPECT_EQ(button->down, 0);
}

TEST_F(ButtonTest, AutoActivateTreatsEnteringAsPressAndLeavingAsRelease)
{
    make(BUTTON_ON_PRESS | BUTTON_ON_RELEASE);
    // Entering calls with released 0 and returns 1. Leaving calls with released 1 and returns 1. A
    // frame that stays inside returns 0.
    button->kind = BUTTON_AUTO_ACTIVATE;
    EXPECT_EQ(frame(50, 40, false), 0);
    EXPECT_EQ(frame(15, 15, false), 1) << "entering presses";
    EXPECT_EQ(button->down, 1);
    EXPECT_EQ(calls.released, std::vector<INT_U8>{0});
    EXPECT_EQ(frame(15, 15, false), 0);
    EXPECT_EQ(frame(50, 40, false), 1) << "leaving releases";
    EXPECT_EQ(calls.released, (std::vector<INT_U8>{0, 1}));
    EXPECT_EQ(button->down, 0);
}

TEST_F(ButtonTest, CallbackMayDeleteTheButton)
{
    make(BUTTON_ON_RELEASE);
    calls.delete_button = true;
    calls.answer = 9;
    frame(15, 15, true);
    // The fixture pointer is cleared so that TearDown does not delete the button a second time.
    // The next lines repeat what frame() does without going through the member.
    WM_BUTTON* gone = button;
    button = nullptr;
    mouse_buttons = 0;
    frame_time += 16;
    // process() is entered while the button is alive. Its callback deletes the button, and
    // process() must still return the callback's 9.
    EXPECT_EQ(gone->process(), 9);
    EXPECT_EQ(calls.count, 1);
}

TEST_F(ButtonTest, SelectedQueryDrivesTheSelectedLook)
{
    make(BUTTON_ON_RELEASE);
    // The answer is static because a lambda that captures nothing is needed to convert to the
    // query's function pointer.
    static bool answer = false;
    button->selected_query = [](WM_BUTTON*, void*) { return answer; };
    answer = true;
    // The query is asked even with the pointer outside, so selected follows it every frame.
    frame(50, 40, false);
    EXPECT_EQ(button->selected, 1);
    answer = false;
    frame(50, 40, false);
    EXPECT_EQ(button->selected, 0);
}

TEST_F(ButtonTest, FlashingFollowsTheTwoSecondBlinkBit)
{
    make(BUTTON_ON_RELEASE);
    button->flash_text.set_from_text(&button->flash_text.value, "Now");
    struct
    {
        INT_U32 ms;
        INT_U8 on;
    } steps[] = {{1000, 0}, {2000, 1}, {3999, 1}, {4000, 0}, {6000, 1}};
    for (const auto& step : steps)
    {
        // As the outer update of a frame has it.
        frame_time = step.ms;
        blink_phase_mask = blink_mask_for_time(step.ms);
        update_refresh = 0;
        button->update(false);
        EXPECT_EQ(button->flash_on, step.on) << step.ms;
    }
    button->flash_text.set_from_text(&button->flash_text.value, "");
    frame_time = 8000;
    blink_phase_mask = blink_mask_for_time(8000);
    button->update(false);
    // By the phase pattern, 8000 falls in phase 4, which would be off. With no flash text,
    // flash_on keeps the 1 it had.
    EXPECT_EQ(button->flash_on, 1) << "an empty flash text stops at the current phase";
}

// ---- Hints --------------------------------------------------------------------------

TEST_F(ButtonTest, HintCaptionReplacedAndRemoved)
{
    make(BUTTON_ON_RELEASE);
    // set_hint is expected to leave default_button_style.visible at 0, which is checked next.
    default_button_style.visible = 1;
    button->set_hint("Tip");
    ASSERT_NE(button->hint, nullptr);
    EXPECT_EQ(default_button_style.visible, 0);
    EXPECT_EQ(button->hint->visible, 0) << "the caption starts hidden";
    EXPECT_EQ(button->hint->owner, button);
    // The caption keeps a pointer back to its button. Setting the text again replaces the caption,
    // and an empty text frees it and leaves hint null.
    EXPECT_EQ(button->hint->not_owned, 1);
    button->set_hint("Other");
    ASSERT_NE(button->hint, nullptr);
    button->set_hint("");
    EXPECT_EQ(button->hint, nullptr);
}

TEST_F(ButtonTest, HintShowsAfterMoreThanOneSecondRestAndPressRestarts)
{
    make(BUTTON_ON_RELEASE);
    button->set_hint("Tip");
    WM_SCRIPT* hint = button->hint;
    frame(15, 15, false);
    EXPECT_FALSE(popup_list_contains(hint));
    // The wait is measured in wall seconds, not frame_time. One second is too short and two are
    // enough.
    wall_now += 1;
    // A one-pixel move within the button does not restart the wait, and the hint appears at the
    // latest pointer x, 16.
    frame(16, 15, false);
    EXPECT_FALSE(popup_list_contains(hint)) << "one second is not enough";
    wall_now += 1;
    frame(16, 15, false);
    ASSERT_TRUE(popup_list_contains(hint));
    EXPECT_EQ(hint->visible, 1);
    EXPECT_EQ(hint->x, 16) << "at the pointer";
    // Only vertical clearance is checked. The hint may lie above or below the button.
    const bool clear_of_button = hint->y + hint->height <= button->y || hint->y >= button->y + button->height;
    EXPECT_TRUE(clear_of_button) << "the hint covers its button: y " << hint->y << ", height " << hint->height;

    frame(16, 15, true);
    EXPECT_FALSE(popup_list_contains(hint)) << "a press hides it and restarts the wait";
    frame(16, 15, false);
    wall_now += 1;
    frame(16, 15, false);
    EXPECT_FALSE(popup_list_contains(hint));
    wall_now += 1;
    frame(16, 15, false);
    EXPECT_TRUE(popup_list_contains(hint));

    button->enabled = 0;
    frame(16, 15, false);
    EXPECT_FALSE(popup_list_contains(hint)) << "a disabled button still hides its hint";
}

// A footer button at the window's bottom right corner: its hint stands above
// the button row, whole inside the window, wherever the pointer rests on it.
TEST_F(ButtonTest, HintStandsAboveItsButtonInsideTheWindow)
{
    // Corners (44,36) and (63,47) place the button in the window's bottom-right corner. The loop
    // rests the pointer near its left end and its right end.
    button = new WM_BUTTON(1, record_call, nullptr, 0);
    ARGB_COLOUR face = RED, active = GREEN, highlight = BLUE;
    button->init(44, 36, 63, 47, "", &face, &active, &highlight, BUTTON_PLAIN, 0xFF, 0xFFFF, 0xFFFF, 2, 2, 2, 2,
                 0xFFFF, 0xFFFF, BUTTON_ON_RELEASE);
    button->set_hint("A hint longer than the corner");
    WM_SCRIPT* hint = button->hint;
    for (INT_S16 px : {45, 62}) {
        SCOPED_TRACE(px);
        frame(px, 46, false);
        wall_now += 2;
        frame(px, 46, false);
        ASSERT_TRUE(popup_list_contains(hint));
        EXPECT_LE(hint->y + hint->height, button->y) << "over the button row";
        EXPECT_GE(hint->x, 0);
        EXPECT_LE(hint->x + hint->width, back_buffer.width) << "cut at the window's edge";
        // The pointer at (-1,-1) is outside the window.
        frame(-1, -1, false);
        EXPECT_FALSE(popup_list_contains(hint)) << "the pointer left the window";
    }
}

// The pointer rests on a button until its hint shows, then moves onto a
// neighbour and clicks there at once: the frame that hides the hint sees the
// motion and the press together, and the click must reach the neighbour.
TEST_F(ButtonTest, AClickGivenWithTheMoveOffAHintedButtonReachesTheButtonUnderThePointer)
{
    make_manager();
    PAGE_AREA& area = manager->areas[0];
    // Its callback is null, so every call counted here comes from the chooser's record_call.
    button = new WM_BUTTON(1, nullptr, nullptr, 0);   // "Install", with a hint
    ARGB_COLOUR face = RED, active = GREEN, highlight = BLUE;
    button->init(10, 10, 29, 21, "", &face, &active, &highlight, BUTTON_PLAIN, 0xFF, 0xFFFF, 0xFFFF, 2, 2, 2, 2,
                 0xFFFF, 0xFFFF, BUTTON_ON_RELEASE);
    button->set_hint("Tip");
    area.add_child(button, false);
    WM_BUTTON* chooser = new WM_BUTTON(1, record_call, nullptr, 0);   // "..."
    chooser->init(40, 10, 59, 21, "", &face, &active, &highlight, BUTTON_PLAIN, 0xFF, 0xFFFF, 0xFFFF, 2, 2, 2, 2,
                  0xFFFF, 0xFFFF, BUTTON_ON_RELEASE);
    area.add_child(chooser, false);
    WM_BUTTON* install = button;
    button = nullptr;   // the area owns both

    // Drives the whole area rather than one button, so both children see the same pointer state in
    // the same frame.
    auto area_frame = [&](INT_S16 px, INT_S16 py, bool left) {
        frame_time += 16;
        mouse_x = px;
        mouse_y = py;
        mouse_buttons = left ? 1 : 0;
        return area.process();
    };
    area_frame(15, 15, false);
    wall_now += 2;
    area_frame(15, 15, false);
    ASSERT_TRUE(popup_list_contains(install->hint)) << "the hint shows";

    area_frame(50, 15, true);   // moved and pressed in one frame
    EXPECT_FALSE(popup_list_contains(install->hint)) << "the pointer left Install";
    area_frame(50, 15, false);
    EXPECT_EQ(calls.count, 1) << "the click on the neighbour was lost";
}

// ---- Dragging -----------------------------------------------------------------------

namespace
{
// The drag event codes in the order the handler received them.
std::vector<INT_S32> drag_log;
ACTION_CODE log_drag(WM_BUTTON*, WM_SCREEN_OBJECT*, INT_S16, INT_S16, INT_S32 event, void*, void*)
{
    drag_log.push_back(event);
    return 0;
}
}   // namespace

TEST_F(ButtonTest, DragEventsStartBackDroppedAndOnItself)
{
    make(0);
    // drag_events 0xF lets all four events through. Activation 0 means no click callback runs. The
    // codes expected below are 1 for the start, then 2, 8 or 4 for the end.
    button->drag_handler = log_drag;
    button->drag_events = 0xF;
    struct CASE
    {
        INT_S16 release_x, release_y;
        std::vector<INT_S32> expected;
    } cases[] = {
        {15, 15, {1, 2}},   // back at the start point
        {17, 15, {1, 8}},   // elsewhere on itself
        {50, 40, {1, 4}},   // on nothing
    };
    make_manager();
    manager->areas[0].add_child(button, false);
    for (const CASE& c : cases)
    {
        drag_log.clear();
        frame(15, 15, false);
        frame(15, 15, true);
        // The press records the start point. Dragging starts only with a later move, here to
        // (20,18).
        EXPECT_EQ(button->drag_x, 15);
        EXPECT_EQ(button->dragging, 0) << "no move yet";
        frame(20, 18, true);
        EXPECT_EQ(button->dragging, 1);
        EXPECT_TRUE(popup_list_contains(button)) << "the ghost is drawn above everything";
        frame(c.release_x, c.release_y, true);
        frame(c.release_x, c.release_y, false);
        // After the drop the button leaves the popup list, and drag_x goes back to -1 as "no
        // drag".
        EXPECT_EQ(drag_log, c.expected) << c.release_x;
        EXPECT_FALSE(popup_list_contains(button));
        EXPECT_EQ(button->drag_x, -1);
        EXPECT_EQ(button->dragging, 0);
    }
    // The button is taken back out of the area before TearDown deletes it.
    manager->areas[0].remove_child(button, false, false);
}

// ---- Idle clicks ---------------------------------------------------------------------

TEST_F(ButtonTest, IdleClickPressesAndReleasesThroughTheSimulatedPointer)
{
    make(BUTTON_ON_RELEASE);
    // With odds of 1 the button always qualifies to be picked.
    button->idle_click_odds = 1;
    make_manager();
    idle_click_interval = 1000;
    wall_now = 5000;
    // Input in an earlier second than now.
    mouse_input_time = 10;
    EXPECT_EQ(frame(-1, -1, false), 0) << "the first step only starts the interval";
    EXPECT_EQ(idle_click_time, frame_time);
    // 1001 ms after the start the interval has passed. The simulated pointer goes to the button's
    // centre: 10 + 20/2 = 20 and 10 + 12/2 = 16.
    EXPECT_EQ(frame(-1, -1, false, 1001), 1) << "after the interval the button is picked";
    EXPECT_EQ(idle_click_target, button);
    EXPECT_EQ(manager->pointer_x, 20);
    EXPECT_EQ(manager->pointer_y, 16);
    EXPECT_EQ(manager->pointer_button, 1);
    EXPECT_EQ(frame(20, 16, true, 100), 0) << "held for the hold time";
    // The release comes 501 ms after the press (100 plus 401). A further 501 ms later the pointer
    // is cleared to -1.
    EXPECT_EQ(frame(20, 16, true, 401), 1) << "then released";
    EXPECT_EQ(manager->pointer_button, 0);
    EXPECT_EQ(frame(20, 16, false, 501), 1) << "and the pointer cleared";
    EXPECT_EQ(manager->pointer_x, -1);
    EXPECT_EQ(idle_click_target, nullptr);
    EXPECT_EQ(idle_click_time, 0u);
}

// ---- Painting -----------------------------------------------------------------------

namespace
{
// Paints the button alone over a black back buffer.
void paint_alone(WM_BUTTON* button)
{
    ARGB_COLOUR black = 0xFF000000;
    back_buffer.clear(&black, 1);
    // The clip covers the whole buffer, so nothing the button paints is cut away.
    back_buffer.set_clip(0, 0, (INT_S16)(back_buffer.width - 1), (INT_S16)(back_buffer.height - 1));
    button->paint();
}

// Blends through IMAGE::draw itself, so the expected pixels match whatever rounding the button's
// painter uses.
ARGB_COLOUR blend_over(ARGB_COLOUR below, ARGB_COLOUR above)
{
    IMAGE target, top;
    target.create(1, 1);
    target.clear(&below, 1);
    top.create(1, 1);
    top.clear(&above, 1);
    top.draw(0, 0, &target, 0);
    return target.pixels[0];
}
}   // namespace

TEST_F(ButtonTest, FaceAndTextColourRules)
{
    make(BUTTON_ON_RELEASE);
    const ARGB_COLOUR YELLOW = 0xFF00FFFF, GREY = 0xFF808080, CYAN = 0xFFFFFF00;
    button->text_colour = WHITE;
    struct CASE
    {
        const char* name;
        ARGB_COLOUR over_colour, highlight, active_text;
        INT_U8 over, selected, down, enabled;
        char mark;
        ARGB_COLOUR face, text;
    } cases[] = {
        {"plain", 0, BLUE, 0, 0, 0, 0, 1, 0, RED, WHITE},
        {"hot, no over colour", 0, BLUE, 0, 1, 0, 0, 1, 0, RED, WHITE},
        {"hot", YELLOW, BLUE, 0, 1, 0, 0, 1, 0, YELLOW, WHITE},
        {"selected", 0, BLUE, CYAN, 0, 1, 0, 1, 0, GREEN, CYAN},
        {"selected with mark", 0, BLUE, CYAN, 0, 1, 0, 1, '*', RED, WHITE},
        {"down", 0, BLUE, 0, 0, 0, 1, 1, 0, BLUE, WHITE},
        {"down, transparent highlight", YELLOW, 0, 0, 1, 0, 1, 1, 0, YELLOW, WHITE},
        {"disabled", 0, BLUE, 0, 0, 0, 0, 0, 0, GREY, 0},
    };
    for (const CASE& c : cases)
    {
        button->mouse_over_colour = c.over_colour;
        button->highlight_colour = c.highlight;
        button->active_text_colour = c.active_text;
        button->mouse_over = c.over;
        button->selected = c.selected;
        button->down = c.down;
        button->enabled = c.enabled;
        button->disabled_colour = GREY;
        button->mark[0] = c.mark;
        paint_alone(button);
        EXPECT_EQ(pixel(20, 15), c.face) << c.name;
        // (9,15) is one pixel left of the button.
        EXPECT_EQ(pixel(9, 15), 0xFF000000u) << c.name << ": nothing outside";
        EXPECT_EQ(button->shown_text_colour(), c.text) << c.name;
    }
    button->enabled = 0;
    button->keep_enabled_look = 1;
    EXPECT_EQ(button->shown_text_colour(), WHITE) << "keep_enabled_look keeps the text colour";
    button->enabled = 1;
    button->selected = 1;
    button->mark[0] = 0;
    // A selected button with no mark uses the active colour as its face, so 0 here leaves the
    // black background showing.
    button->active_colour = 0;
    paint_alone(button);
    EXPECT_EQ(pixel(20, 15), 0xFF000000u) << "a transparent active colour draws no face";
}

// A button disabled while it looked hot (the pointer over it, the focus on
// it, its hot key held) shows the plain face, not the mouse-over one, even
// with no disabled colour of its own: one focus look on the page.
TEST_F(ButtonTest, ADisabledButtonNeverKeepsTheHotLook)
{
    const ARGB_COLOUR YELLOW = 0xFF00FFFF;
    const struct
    {
        const char* name;
        bool pointer, focus, hot_key;
    } cases[] = {
        {"the pointer was over it", true, false, false},
        {"it had the focus", false, true, false},
        {"its hot key was held", false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        delete button;
        make(BUTTON_ON_RELEASE);
        button->mouse_over_colour = YELLOW;
        // With no disabled colour of its own, a disabled button falls back to its plain RED face.
        button->disabled_colour = 0;
        if (c.focus)
            focus_object = button;
        if (c.hot_key)
        {
            button->set_hot_key(65307);
            KEYBOARD_INFO::set_last_keysym(65307);
            held.insert(65307);
        }
        frame(c.pointer ? 15 : -1, c.pointer ? 15 : -1, false);
        paint_alone(button);
        // Held, the key shows the button pressed (its highlight colour).
        ASSERT_EQ(pixel(20, 15), c.hot_key ? BLUE : YELLOW) << "hot before";
        // The focus case is painted YELLOW while mouse_over stays 0, so the focus look comes from
        // the focus alone. The hot-key case shows BLUE, the highlight colour, with mouse_over 1.
        ASSERT_EQ(button->mouse_over, c.focus ? 0 : 1);
        // Disabled as a page disables it, the pointer then moved away and
        // the key let go.
        button->enabled = 0;
        // These flags are cleared by hand, as a page clears them when it disables a button.
        button->down = 0;
        button->armed = 0;
        held.clear();
        KEYBOARD_INFO::get_last_keysym();
        frame(-1, -1, false);
        paint_alone(button);
        EXPECT_EQ(pixel(20, 15), RED) << "the hot look stayed on the disabled button";
        button->enabled = 1;
        frame(-1, -1, false);
        paint_alone(button);
        // Once enabled again, the focus look comes back only while the button still holds the
        // focus.
        EXPECT_EQ(pixel(20, 15), focus_object == button ? YELLOW : RED) << "enabled again, it looks as it is";
        focus_object = nullptr;
        EXPECT_EQ(calls.count, 0);
    }
}

TEST_F(ButtonTest, NullStyleBuildsTheButtonOfAResetSet)
{
    // A default-constructed set is the reference that the null-style button must match field for
    // field and pixel for pixel.
    WM_STYLE_SET reset;
    WM_BUTTON from_reset(10, 10, 29, 21, &reset, "OK", nullptr, nullptr, nullptr, 0, BUTTON_ON_RELEASE);
    button = new WM_BUTTON(10, 10, 29, 21, nullptr, "OK", "hint", record_call, nullptr, 0, BUTTON_ON_RELEASE);
    EXPECT_EQ(button->visible, 1);
    EXPECT_STREQ(button->text, "OK");
    EXPECT_EQ(button->kind, from_reset.kind);
    EXPECT_EQ(button->frame_sides, from_reset.frame_sides);
    EXPECT_EQ(button->draw_flags, from_reset.draw_flags);
    EXPECT_EQ(button->bg_colour, from_reset.bg_colour);
    EXPECT_EQ(button->text_colour, from_reset.text_colour);
    EXPECT_EQ(button->left_gap, from_reset.left_gap);
    EXPECT_EQ(button->enabled, 1);
    EXPECT_NE(button->hint, nullptr);
    const auto painted = [](WM_BUTTON* b) {
        paint_alone(b);
        // The whole back buffer is copied, stride padding included, so any difference anywhere
        // fails the check.
        return std::vector<ARGB_COLOUR>(back_buffer.pixels, back_buffer.pixels + back_buffer.stride * back_buffer.height);
    };
    EXPECT_EQ(painted(button), painted(&from_reset));

    // And it clicks like any other.
    frame(15, 15, false);
    frame(15, 15, true);
    EXPECT_EQ(frame(15, 15, false), 1);
    EXPECT_EQ(calls.count, 1);
}

TEST_F(ButtonTest, PressShiftsTheIconAndSinksTheFrame)
{
    make(BUTTON_ON_RELEASE);
    button->bg_colour = 0;
    button->highlight_colour = 0;
    button->icon.create(2, 2);
    ARGB_COLOUR white = WHITE;
    // The frame gaps of 2 leave [12,27] x [12,19] for the 2 x 2 icon, which therefore covers 18-19
    // x 14-15.
    button->icon.clear(&white, 1);
    // Icon centred in [12, 27] x [12, 19]: corner (12 + 13 / 2, 12 + 5 / 2).
    for (INT_U16 sides : {INT_U16(15), INT_U16(0)})
    {
        button->frame_sides = sides;
        button->down = 0;
        paint_alone(button);
        EXPECT_EQ(pixel(18, 14), WHITE) << sides;
        EXPECT_EQ(button->frame_sides & 0x8000, 0);
        button->down = 1;
        paint_alone(button);
        if (sides != 0)
        {
            // Shifted by one, the icon covers 19-20 x 15-16. So (20,16) turns white and (18,14)
            // does not.
            EXPECT_EQ(pixel(20, 16), WHITE) << "one pixel right and down";
            EXPECT_NE(pixel(18, 14), WHITE);
            EXPECT_EQ(button->frame_sides & 0x8000, 0x8000) << "sunken";
        }
        else
            EXPECT_EQ(pixel(18, 14), WHITE) << "no frame, no shift";
    }
}

TEST_F(ButtonTest, RoundedCornersUseRadiusFiveAtNinetyByThirty)
{
    back_buffer.create(100, 40);
    button = new WM_BUTTON(1, nullptr, nullptr, 0);
    ARGB_COLOUR face = RED;
    button->init(0, 0, 89, 29, "", &face, &face, &face, 0, 0xFF, 0xFFFF, 0xFFFF, 2, 2, 2, 2, 0xFFFF, 0xFFFF, 2);
    // The radius grows with size: 5 at 90 x 30 and 20 at 150 x 150.
    EXPECT_EQ(button->corner_radius(), 5);
    button->frame_sides = 0xF0;
    paint_alone(button);
    EXPECT_EQ(pixel(0, 0), 0xFF000000u) << "the corner is cut";
    EXPECT_EQ(pixel(5, 5), RED);
    EXPECT_EQ(pixel(45, 0), RED);
    button->width = 150;
    button->height = 150;
    EXPECT_EQ(button->corner_radius(), 20);
}

TEST_F(ButtonTest, LeftArrowLiesInTheSquareAtTheLeftEnd)
{
    back_buffer.create(80, 30);
    button = new WM_BUTTON(1, nullptr, nullptr, 0);
    button->init(5, 5, 64, 24, "", nullptr, nullptr, nullptr, 0, 0xFF, 0xFFFF, 0xFFFF, 2, 2, 2, 2, 0xFFFF, 0xFFFF, 2);
    button->frame_sides = 0;
    button->draw_flags = BDF_LEFT_ARROW;
    button->text_colour = WHITE;
    // The button is 60 x 20 at (5,5). With a border of 2 the inner height is 16, so the arrow's
    // square runs from 7 to 22 on both axes.
    ASSERT_EQ(frame_border_width(button, 1), 2);
    paint_alone(button);
    int inside = 0;
    for (int py = 0; py < 30; py++)
        for (int px = 0; px < 80; px++)
            if (pixel((INT_S16)px, (INT_S16)py) != 0xFF000000u)
            {
                EXPECT_TRUE(px >= 7 && px <= 22 && py >= 7 && py <= 22) << px << "," << py;
                inside++;
            }
    EXPECT_GT(inside, 0);
}

TEST_F(ButtonTest, DisabledIconIsFaded)
{
    make(BUTTON_ON_RELEASE);
    button->bg_colour = 0;
    button->icon.create(2, 2);
    ARGB_COLOUR red = RED;
    button->icon.clear(&red, 1);
    button->enabled = 0;
    paint_alone(button);
    // The old background (black) at alpha 208 over the icon.
    ARGB_COLOUR expected = blend_over(RED, 0xD0000000u);
    EXPECT_EQ(pixel(18, 14), expected);
    button->keep_enabled_look = 1;
    paint_alone(button);
    EXPECT_EQ(pixel(18, 14), RED);
}

TEST_F(ButtonTest, DragGhostIsTheButtonSeenThroughTheOldBackground)
{
    make(0);
    button->dragging = 1;
    button->drag_x = 40;
    button->drag_y = 30;
    // The ghost's corner is the drag point plus the offset, 40 - 5 = 35 and 30 - 5 = 25. So
    // (34,24) lies just outside it.
    button->drag_offset_x = -5;
    button->drag_offset_y = -5;
    paint_alone(button);
    EXPECT_EQ(pixel(20, 15), RED) << "the button at home";
    // Old background (black) at alpha 160 over the face.
    EXPECT_EQ(pixel(40, 30), blend_over(RED, 0xA0000000u));
    EXPECT_EQ(pixel(34, 24), 0xFF000000u) << "the ghost is the button's size";
    EXPECT_EQ(ghost_paint_allowed, 1);
    // Painting the ghost moves the button to the drag point for a while, and it must be back at x
    // 10 afterwards.
    EXPECT_EQ(button->x, 10) << "the position is restored";
}
