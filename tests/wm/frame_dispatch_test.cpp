#include "wm_fixture.h"

#include "text_fixture.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/dialog.h"
#include "wm/popup_focus.h"
#include "wm/text_edit.h"

using namespace wm_test;

namespace
{

// The page the frames run: three focusable widgets side by side, the first
// answering page_code from process.
int builds = 0;
int leaves = 0;
ACTION_CODE page_code = 0;
ACTION_CODE per_frame_code = 0;
FILL_WIDGET* widgets[3];

void build_three(WM_PAGE_MANAGER* manager)
{
    builds++;
    for (int i = 0; i < 3; i++)
    {
        widgets[i] = new FILL_WIDGET((INT_S16)(i * 20), 0, 10, 10, RED);
        widgets[i]->focusable = 1;
        manager->current_area->add_child(widgets[i], false);
    }
    widgets[0]->process_code = page_code;
}

void build_empty(WM_PAGE_MANAGER*)
{
    builds++;
}

void leave_count()
{
    leaves++;
}

ACTION_CODE per_frame()
{
    return per_frame_code;
}

class FrameDispatchTest : public WM_TEST
{
protected:
    void SetUp() override
    {
        WM_TEST::SetUp();
        builds = leaves = 0;
        page_code = per_frame_code = 0;
    }

    // A manager showing the three-widget page after its first frame.
    void start(INT_S16 areas = 1, PAGE_PROCESS_FUNCTION process = nullptr)
    {
        make_manager(areas);
        manager->request_page(0, build_three, nullptr, nullptr, process, 1, 0, leave_count);
        EXPECT_EQ(manager->run_frame(0), ACTION_APPLY_PAGES) << "the first page comes by itself";
        // The area is hidden while the page is built, so the focus comes with
        // the next frame's lost-focus rule.
        EXPECT_EQ(focus_object, nullptr);
        EXPECT_EQ(manager->run_frame(0), 0);
        builds = 0;
    }

    ACTION_CODE tab(std::set<INT_U32> modifiers = {})
    {
        held = modifiers;
        KEYBOARD_INFO::set_last_keysym(WM_KEY_TAB);
        ACTION_CODE code = manager->run_frame(0);
        held.clear();
        EXPECT_EQ(pending_keysym, 0u) << "Tab is consumed";
        return code;
    }
};

}   // namespace

TEST_F(FrameDispatchTest, FocusKeysMoveThroughTheFocusOrder)
{
    start();
    EXPECT_EQ(focus_object, widgets[0]);
    struct STEP
    {
        const char* name;
        std::set<INT_U32> modifiers;
        int expected;
    };
    const STEP steps[] = {
        {"Tab", {}, 1},
        {"Tab", {}, 2},
        {"Tab on the last wraps", {}, 0},
        {"Shift+Tab on the first wraps", {WM_KEY_SHIFT_L}, 2},
        {"Shift+Tab", {WM_KEY_SHIFT_R}, 1},
        {"Control+Tab with one area: its first object", {WM_KEY_CONTROL_L}, 0},
        {"Tab", {}, 1},
        {"Control+Shift+Tab with one area", {WM_KEY_CONTROL_R, WM_KEY_SHIFT_L}, 0},
    };
    for (const STEP& s : steps)
    {
        SCOPED_TRACE(s.name);
        tab(s.modifiers);
        EXPECT_EQ(focus_object, widgets[s.expected]);
    }
}

TEST_F(FrameDispatchTest, TabWithNoFocusTakesTheFirstAndHiddenObjectsAreSkipped)
{
    start();
    widgets[0]->visible = 0;
    focus_object = nullptr;
    tab();
    EXPECT_EQ(focus_object, widgets[1]);
}

TEST_F(FrameDispatchTest, TabInsideAnOpenDialogCyclesWithinIt)
{
    start();
    FILL_WIDGET* dialog = new FILL_WIDGET(5, 5, 40, 30, GREEN);
    FILL_WIDGET* ok = new FILL_WIDGET(10, 10, 5, 5, BLUE);
    FILL_WIDGET* cancel = new FILL_WIDGET(20, 10, 5, 5, BLUE);
    ok->focusable = cancel->focusable = 1;
    dialog->add_child(ok, false);
    dialog->add_child(cancel, false);
    add_popup(&manager->areas[0], dialog, false);
    tab();
    EXPECT_EQ(focus_object, ok);
    tab();
    EXPECT_EQ(focus_object, cancel);
    tab();
    EXPECT_EQ(focus_object, ok);
    tab({WM_KEY_CONTROL_L});
    EXPECT_EQ(focus_object, ok) << "Control+Tab does nothing while a pop-up shows";
    tab({WM_KEY_CONTROL_L, WM_KEY_SHIFT_L});
    EXPECT_EQ(focus_object, ok);
}

TEST_F(FrameDispatchTest, ControlTabMovesBetweenAreas)
{
    make_manager(3);
    for (INT_S16 a = 0; a < 3; a++)
    {
        manager->request_page(a, build_three, nullptr, nullptr, nullptr, 1, 0, nullptr);
    }
    manager->run_frame(0);
    focus_object = nullptr;
    tab({WM_KEY_CONTROL_L});
    ASSERT_NE(focus_object, nullptr);
    EXPECT_EQ(focus_object->depth, 1) << "from area 0 up to area 1";
    tab({WM_KEY_CONTROL_L});
    EXPECT_EQ(focus_object->depth, 2);
    tab({WM_KEY_CONTROL_L});
    EXPECT_EQ(focus_object->depth, 0) << "wrapping";
    tab({WM_KEY_CONTROL_L, WM_KEY_SHIFT_L});
    EXPECT_EQ(focus_object->depth, 2) << "down from 0 wraps to the last";
}

TEST_F(FrameDispatchTest, CodesAreActedOnAndReturned)
{
    struct CASE
    {
        ACTION_CODE produced;
        ACTION_CODE returned;
        int builds;
        bool popup_survives;
    };
    const CASE cases[] = {
        {0, 0, 0, true},   {1, 1, 0, true},  {-1, -1, 0, true}, {99, 99, 0, true}, {3, 3, 0, true},
        {4, 4, 0, true},   {5, 0, 1, true},  {6, 0, 1, true},   {7, 0, 1, false},  {8, 0, 1, false},
        {9, 0, 0, false},  {10, 10, 0, true}, {33, 0, 1, false}, {34, 0, 1, false}, {35, 0, 1, false},
        {36, 0, 1, false},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.produced);
        start();
        widgets[0]->process_code = c.produced;
        FILL_WIDGET* hint = new FILL_WIDGET(50, 30, 5, 5, BLUE, 0);   // hidden: not modal
        add_popup(&manager->areas[0], hint, false);
        EXPECT_EQ(manager->run_frame(0), c.returned);
        EXPECT_EQ(builds, c.builds);
        EXPECT_EQ(popup_list_contains(hint), c.popup_survives);
        EXPECT_EQ(dirty_list.count, 0) << "a frame ends with the dirty list empty";
        popup_list.clear();
        if (c.popup_survives)
            delete hint;
        delete manager;
        manager = nullptr;
    }
}

TEST_F(FrameDispatchTest, PageFunctionCodeKeepsTheWidgetsFromRunning)
{
    start(1, per_frame);
    per_frame_code = 77;
    widgets[0]->processes = 0;
    EXPECT_EQ(manager->run_frame(0), 77);
    EXPECT_EQ(widgets[0]->processes, 0);
    per_frame_code = 0;
    EXPECT_EQ(manager->run_frame(0), 0);
    EXPECT_EQ(widgets[0]->processes, 1);
}

TEST_F(FrameDispatchTest, PopupCodeIsNeverReplacedByThePageFunction)
{
    start(1, per_frame);
    per_frame_code = 77;
    FILL_WIDGET* menu = new FILL_WIDGET(0, 0, 5, 5, BLUE);
    menu->update_code = 55;
    add_popup(&manager->areas[0], menu, false);
    EXPECT_EQ(manager->run_frame(0), 55);
    menu->update_code = 0;
    EXPECT_EQ(manager->run_frame(0), 77) << "with a pop-up the page function of its area runs";
}

namespace
{
ACTION_CODE request_and_apply(WM_SCREEN_OBJECT*, PTR_INT_CAST apply, PTR_INT_CAST)
{
    page_manager->request_page(0, build_empty, nullptr, nullptr, nullptr, 1, 0, nullptr);
    return apply ? ACTION_APPLY_PAGES : 0;
}
}   // namespace

TEST_F(FrameDispatchTest, ARequestShowsInTheFrameThatReturnsAnApplyCode)
{
    for (PTR_INT_CAST apply : {0, 1})
    {
        SCOPED_TRACE(apply);
        start();
        widgets[1]->click_handler = request_and_apply;
        widgets[1]->click_arg1 = apply;
        mouse_x = 25;
        mouse_y = 5;
        mouse_buttons = 2;
        manager->run_frame(0);
        mouse_buttons = 0;
        EXPECT_EQ(builds, apply ? 1 : 0);
        EXPECT_EQ(manager->areas[0].count, apply ? 2 : 1);
        mouse_x = mouse_y = -1;
        EXPECT_EQ(manager->run_frame(0), 0) << "nothing more without an apply code";
        delete manager;
        manager = nullptr;
    }
}

TEST_F(FrameDispatchTest, SimulatedPointerClicksAndIsRestored)
{
    start();
    widgets[2]->click_handler = request_and_apply;
    widgets[2]->click_arg1 = 1;
    widgets[2]->click_mode = 0;
    mouse_x = 3;
    mouse_y = 40;
    manager->pointer_x = 45;
    manager->pointer_y = 5;
    manager->pointer_button = 1;
    // The simulated button is button 1; the base handler reacts to button 2,
    // so only the position and the button state are checked here.
    manager->run_frame(0);
    EXPECT_EQ(mouse_x, 3);
    EXPECT_EQ(mouse_y, 40);
    EXPECT_EQ(mouse_buttons & 1, 0u);
    EXPECT_EQ(mouse_input_time, (INT_U32)wall_now);
}

TEST_F(FrameDispatchTest, ResizeRebuildsEveryAreaOnceAndInvalidatesTheScreen)
{
    make_manager(2);
    manager->request_page(0, build_three, nullptr, nullptr, nullptr, 1, 0, leave_count);
    manager->request_page(1, build_empty, nullptr, nullptr, nullptr, 1, 0, leave_count);
    manager->run_frame(0);
    builds = leaves = 0;
    back_buffer.create(80, 60);
    manager->run_frame(0);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(leaves, 2);
    EXPECT_EQ(manager->screen_width, 80);
    EXPECT_EQ(manager->screen_height, 60);
    manager->run_frame(0);
    EXPECT_EQ(builds, 2) << "only once";
}

namespace
{
int lost_calls = 0;
void lost_callback(WM_SCREEN_OBJECT*, void*)
{
    lost_calls++;
}
}   // namespace

TEST_F(FrameDispatchTest, LostFocusRule)
{
    // A frame returning 1 keeps a focus object that was not processed.
    start(1, per_frame);
    widgets[1]->set_focus();
    per_frame_code = 1;
    manager->run_frame(0);
    EXPECT_EQ(focus_object, widgets[1]);
    // Any other code moves the focus on.
    per_frame_code = 42;
    manager->run_frame(0);
    EXPECT_EQ(focus_object, widgets[2]);
    // With nothing focusable left the focus is dropped and told so.
    per_frame_code = 0;
    FILL_WIDGET* only = new FILL_WIDGET(0, 30, 5, 5, GREEN);
    only->focusable = 1;
    only->focus_callback = lost_callback;
    manager->areas[0].delete_children(false, true);
    manager->areas[0].add_child(only, false);
    only->set_focus();
    lost_calls = 0;
    manager->areas[0].remove_child(only, false, false);   // no longer in any area
    manager->run_frame(0);
    EXPECT_EQ(focus_object, nullptr);
    EXPECT_EQ(lost_calls, 1);
    delete only;
    EXPECT_EQ(lost_calls, 1);
}

// A hint over the page takes no input: the focus stays where it was, Tab
// and the keys go on below it, and the widgets under it are processed.
TEST_F(FrameDispatchTest, AHintLeavesTheFocusWhereItWas)
{
    start();
    widgets[1]->set_focus();
    fill_default_button_style();
    WM_SCRIPT* hint = new WM_SCRIPT(30, 20, -5, -3, &default_button_style, "hint");
    hint->visible = 1;
    add_popup(&manager->areas[0], hint, false);
    const int processed = widgets[2]->processes;
    manager->run_frame(0);
    manager->run_frame(0);
    EXPECT_EQ(focus_object, widgets[1]) << "the hint moved the focus";
    EXPECT_GT(widgets[2]->processes, processed) << "the page under a hint stands still";
    tab();
    EXPECT_EQ(focus_object, widgets[2]) << "Tab under a hint";
    remove_popup(&manager->areas[0], hint, true, false);
    manager->run_frame(0);
    EXPECT_EQ(focus_object, widgets[2]);
}

// A dialog takes the focus while it shows; when it goes, however it goes,
// the focus is back on the widget that had it. When that widget went
// meanwhile, the fallback chooses (or, without one, the focus order does).
int fallback_calls = 0;
void fall_back_to_last()
{
    fallback_calls++;
    widgets[2]->set_focus();
}

TEST_F(FrameDispatchTest, AClosedPopupGivesTheFocusBack)
{
    enum CLOSE
    {
        REMOVED,
        FINISHED,
        REMOVED_KEPT,
    };
    const struct
    {
        const char* name;
        CLOSE how;
        bool focus_gone;
        bool fallback;
        int expected;   // index of the widget with the focus afterwards
    } cases[] = {
        {"removed and deleted", REMOVED, false, false, 1},
        {"finished in its process", FINISHED, false, false, 1},
        {"removed, not owned", REMOVED_KEPT, false, false, 1},
        {"focus widget deleted, fallback", REMOVED, true, true, 2},
        {"focus widget deleted, no fallback", REMOVED, true, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        start();
        fallback_calls = 0;
        popup_focus_fallback = c.fallback ? fall_back_to_last : nullptr;
        widgets[1]->set_focus();
        FILL_WIDGET* dialog = new FILL_WIDGET(5, 5, 40, 30, GREEN);
        FILL_WIDGET* ok = new FILL_WIDGET(10, 10, 5, 5, BLUE);
        FILL_WIDGET* cancel = new FILL_WIDGET(20, 10, 5, 5, BLUE);
        ok->focusable = cancel->focusable = 1;
        dialog->add_child(ok, false);
        dialog->add_child(cancel, false);
        add_popup(&manager->areas[0], dialog, false);
        manager->run_frame(0);
        EXPECT_EQ(focus_object, ok) << "the dialog takes the focus";
        tab();
        EXPECT_EQ(focus_object, cancel);
        if (c.focus_gone)
        {
            manager->areas[0].remove_child(widgets[1], true, false);
            widgets[1] = nullptr;
        }
        if (c.how == FINISHED)
            dialog->process_code = ACTION_POPUP_FINISHED;
        else
            remove_popup(&manager->areas[0], dialog, c.how == REMOVED, false);
        manager->run_frame(0);
        if (c.how == REMOVED_KEPT)
        {
            dialog->visible = 0;   // no longer shown, not in the page
            manager->run_frame(0);
            delete dialog;
        }
        EXPECT_FALSE(popup_list_contains(dialog));
        EXPECT_EQ(focus_object, widgets[c.expected]);
        EXPECT_EQ(fallback_calls, c.fallback ? 1 : 0);
        manager->run_frame(0);
        EXPECT_EQ(focus_object, widgets[c.expected]) << "and keeps it";
        popup_focus_fallback = nullptr;
        delete manager;
        manager = nullptr;
        focus_object = nullptr;
    }
}

// A dialog over a dialog: closing the upper one returns to the lower one's
// button, closing that returns to the page.
TEST_F(FrameDispatchTest, NestedPopupsGiveTheFocusBackInTurn)
{
    start();
    widgets[2]->set_focus();
    FILL_WIDGET* lower = new FILL_WIDGET(5, 5, 40, 30, GREEN);
    FILL_WIDGET* lower_button = new FILL_WIDGET(10, 10, 5, 5, BLUE);
    FILL_WIDGET* lower_other = new FILL_WIDGET(20, 10, 5, 5, BLUE);
    lower_button->focusable = lower_other->focusable = 1;
    lower->add_child(lower_button, false);
    lower->add_child(lower_other, false);
    add_popup(&manager->areas[0], lower, false);
    manager->run_frame(0);
    tab();
    EXPECT_EQ(focus_object, lower_other);
    FILL_WIDGET* upper = new FILL_WIDGET(8, 8, 30, 20, RED);
    FILL_WIDGET* upper_button = new FILL_WIDGET(12, 12, 5, 5, BLUE);
    upper_button->focusable = 1;
    upper->add_child(upper_button, false);
    add_popup(&manager->areas[0], upper, false);
    manager->run_frame(0);
    EXPECT_EQ(focus_object, upper_button);
    remove_popup(&manager->areas[0], upper, true, false);
    manager->run_frame(0);
    EXPECT_EQ(focus_object, lower_other);
    remove_popup(&manager->areas[0], lower, true, false);
    manager->run_frame(0);
    EXPECT_EQ(focus_object, widgets[2]);
}

TEST_F(FrameDispatchTest, FirstPageFadesInWhenAsked)
{
    make_manager();
    manager->fade_in_first_page = 1;
    manager->transition_duration = 0;
    manager->request_page(0, build_three, nullptr, nullptr, nullptr, 1, 0, nullptr);
    EXPECT_EQ(manager->run_frame(0), ACTION_FADE_IN);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(current_cursor, 0) << "busy during the change, the default afterwards";
}

namespace
{
ACTION_CODE no_click(WM_SCREEN_OBJECT*, PTR_INT_CAST, PTR_INT_CAST)
{
    return 0;
}
}   // namespace

TEST_F(FrameDispatchTest, IdleFrameAddsNoDirtyRectangle)
{
    start();
    for (FILL_WIDGET* widget : widgets)
        widget->click_handler = no_click;
    manager->run_frame(0);
    // One clock read and one ask per key for the whole frame.
    clock_reads = 0;
    held_asks = 0;
    manager->run_frame(0);
    EXPECT_EQ(clock_reads, 1u);
    EXPECT_EQ(held_asks, 1) << "the activation key, asked once for three widgets";
    ARGB_COLOUR marker = 0xFF123456;
    back_buffer.fill_rect(0, 0, W - 1, H - 1, &marker, 0);
    widgets[0]->paints = 0;
    manager->run_frame(0);
    EXPECT_EQ(widgets[0]->paints, 0);
    EXPECT_EQ(pixel(0, 0), marker) << "an idle frame repaints nothing";
}

// ---- Keys over pop-ups ---------------------------------------------------------------

// A page holding an entry field, and a question over it whose OK button has
// the focus. A key press acts once, in the pop-up that was on top when it was
// pressed: the OK handler runs once, however it ends the question, and
// neither the Return that worked OK nor letters typed at the question reach
// the field once it has the focus again.
namespace
{

WM_TEXT_EDIT* page_field = nullptr;
WM_DIALOG* question = nullptr;
int field_returns = 0;
int field_changes = 0;
int ok_calls = 0;

enum OK_ENDING
{
    OK_DELETES_THE_QUESTION,
    OK_CLOSES_WITH_1,
    OK_CLOSES_WITH_2,
    OK_ASKS_ITS_DIALOG_TO_CLOSE,
};
OK_ENDING ok_ending = OK_DELETES_THE_QUESTION;

ACTION_CODE on_page_field(WM_SCREEN_OBJECT* object, void*, PTR_INT_CAST)
{
    if (static_cast<WM_TEXT_EDIT*>(object)->return_pressed)
        field_returns++;
    else
        field_changes++;
    return 0;
}

ACTION_CODE on_ok(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    ok_calls++;
    switch (ok_ending)
    {
    case OK_DELETES_THE_QUESTION:
        remove_popup(&page_manager->areas[0], question, true, false);
        question = nullptr;
        return ACTION_HANDLED;
    case OK_CLOSES_WITH_1:
        question->close(1);
        return ACTION_HANDLED;
    case OK_CLOSES_WITH_2:
        question->close(2);
        return ACTION_HANDLED;
    case OK_ASKS_ITS_DIALOG_TO_CLOSE:
        question->child_close_result = 1;
        return ACTION_CLOSE_DIALOG;
    }
    return 0;
}

WM_STYLE_SET field_style;

void build_field_page(WM_PAGE_MANAGER* manager)
{
    page_field = new WM_TEXT_EDIT(10, 200, 100, 20, "abc", &field_style, on_page_field, nullptr, 0);
    page_field->notify_on_change = 1;
    manager->current_area->add_child(page_field, false);
}

WM_BUTTON* ok_button(WM_EVENT_CALLBACK callback)
{
    WM_BUTTON* button = new WM_BUTTON(1, callback, nullptr, 0);
    ARGB_COLOUR face = 0xFF0000FF;
    button->init(10, 10, 49, 23, "OK", &face, &face, &face, BUTTON_PLAIN, 0xFF, 0xFFFF, 0xFFFF, 1, 1, 1, 1, 0xFFFF,
                 0xFFFF, BUTTON_ON_RELEASE);
    button->focusable = 1;
    return button;
}

class KeysOverAField : public text_test::TEXT_TEST
{
protected:
    void SetUp() override
    {
        TEXT_TEST::SetUp();
        field_returns = field_changes = ok_calls = 0;
        ok_ending = OK_DELETES_THE_QUESTION;
        question = nullptr;
        plain_style(&field_style);
        wm_test::clock_now = 1000;
        manager = new WM_PAGE_MANAGER(1, -1);
        manager->screen_images[0].create(W, H);
        manager->screen_images[0].clear(&text_test::PAPER, 1);
        manager->request_page(0, build_field_page, nullptr, nullptr, nullptr, 1, 0, nullptr);
        frames(2);
        page_field->set_focus();
        frames(1);
    }
    void TearDown() override
    {
        page_field = nullptr;
        question = nullptr;
        TEXT_TEST::TearDown();
    }

    // Frames with these keys held, the clock moving on so that effects end.
    void frames(int count, std::set<INT_U32> keys = {})
    {
        for (int i = 0; i < count; i++)
        {
            wm_test::held = keys;
            manager->run_frame(0);
            wm_test::clock_now += 100;
        }
        wm_test::held.clear();
    }

    // A key press as the pump leaves it: the keysym and its character, each
    // with the modifiers of the key's event.
    static void type(INT_U32 keysym, INT_U8 character)
    {
        KEYBOARD_INFO::set_last_keysym_with_modifiers(keysym, KEY_MODIFIERS_KNOWN);
        if (character != 0)
            KEYBOARD_INFO::key_queue_push_with_modifiers(character, KEY_MODIFIERS_KNOWN);
    }

    // The question with its OK focused, shown by a frame.
    WM_BUTTON* open_question()
    {
        static const DIALOG_EFFECTS no_effects = {0, 100, 100, 0xE0};
        question = new WM_DIALOG(20, 20, 120, 60, nullptr, nullptr, nullptr, nullptr, &no_effects);
        WM_BUTTON* ok = ok_button(on_ok);
        question->add_child(ok, true);
        add_popup(&manager->areas[0], question, false);
        frames(1);
        ok->set_focus();
        frames(1);
        EXPECT_EQ(focus_object, ok);
        return ok;
    }

    // Return pressed in one frame and let go in the next, then frames until
    // the question has gone; the field gets the focus back as a closing
    // pop-up gives it.
    void return_on_ok_until_the_question_goes()
    {
        type(WM_KEY_RETURN, '\n');
        frames(1, {WM_KEY_RETURN});
        frames(1);
        for (int i = 0; i < 50 && count_visible_popups() > 0; i++)
            frames(1);
        ASSERT_EQ(count_visible_popups(), 0);
        if (focus_object != page_field)
            page_field->set_focus();
        frames(12);
    }
};

}   // namespace

TEST_F(KeysOverAField, OneReturnOnTheQuestionsOkRunsOkOnceAndNeverTheField)
{
    const struct
    {
        OK_ENDING ending;
        const char* name;
    } cases[] = {
        {OK_DELETES_THE_QUESTION, "OK deletes the question"},
        {OK_CLOSES_WITH_1, "OK closes the question with 1"},
        {OK_CLOSES_WITH_2, "OK closes the question with 2"},
        {OK_ASKS_ITS_DIALOG_TO_CLOSE, "OK asks its dialog to close"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        field_returns = field_changes = ok_calls = 0;
        ok_ending = c.ending;
        open_question();
        return_on_ok_until_the_question_goes();
        EXPECT_EQ(ok_calls, 1);
        EXPECT_EQ(field_returns, 0) << "the Return acted on the field behind";
        EXPECT_STREQ(page_field->text.text, "abc");
    }
}

TEST_F(KeysOverAField, LettersTypedAtAQuestionWithoutAFieldNeverReachTheFieldBehind)
{
    for (OK_ENDING ending : {OK_DELETES_THE_QUESTION, OK_CLOSES_WITH_1})
    {
        SCOPED_TRACE(ending == OK_DELETES_THE_QUESTION ? "OK deletes the question" : "OK closes it");
        field_returns = field_changes = ok_calls = 0;
        ok_ending = ending;
        open_question();
        for (char letter : std::string("xyz"))
        {
            type((INT_U32)letter, (INT_U8)letter);
            frames(1);
        }
        return_on_ok_until_the_question_goes();
        EXPECT_EQ(ok_calls, 1);
        EXPECT_EQ(field_changes, 0);
        EXPECT_EQ(field_returns, 0);
        EXPECT_STREQ(page_field->text.text, "abc");
        EXPECT_EQ(key_queue_pop(), 0) << "nothing left for whatever comes next";
    }
}

// A page's default button worked by a hot key spends it: the focused field
// beside it does not act on the same press.
TEST_F(KeysOverAField, AButtonWorkedByItsHotKeySpendsIt)
{
    WM_BUTTON* send = ok_button([](WM_SCREEN_OBJECT*, void*, PTR_INT_CAST) -> ACTION_CODE {
        ok_calls++;
        return ACTION_HANDLED;
    });
    send->set_hot_key(WM_KEY_RETURN);
    manager->areas[0].add_child(send, false);
    frames(1);
    ASSERT_EQ(focus_object, page_field);
    type(WM_KEY_RETURN, '\n');
    frames(1, {WM_KEY_RETURN});
    EXPECT_EQ(pending_keysym, 0u) << "spent on the press";
    frames(3);
    EXPECT_EQ(ok_calls, 1);
    EXPECT_EQ(field_returns, 0);
}

// ---- Key taps --------------------------------------------------------------------------

// A key pressed and let go between two frames is never down in a frame's key
// snapshot: only its pending keysym tells of it. A focused button (or one
// with a hot key) acts on such a tap once; a key held across frames, its
// auto-repeats pending every frame, still acts once on its release; a
// Return that a frame has seen before the button took the focus acts on
// nothing.
namespace
{

constexpr INT_U32 KEY_ESCAPE = 65307;
std::vector<INT_U8> tap_calls;   // the button's released byte at each call

ACTION_CODE record_tap(WM_SCREEN_OBJECT* object, void*, PTR_INT_CAST)
{
    tap_calls.push_back(static_cast<WM_BUTTON*>(object)->released);
    return ACTION_HANDLED;
}

WM_BUTTON* tap_button = nullptr;

void build_tap_page(WM_PAGE_MANAGER* manager)
{
    tap_button = ok_button(record_tap);
    manager->current_area->add_child(tap_button, false);
}

class KeyTapTest : public WM_TEST
{
protected:
    void SetUp() override
    {
        WM_TEST::SetUp();
        tap_calls.clear();
        make_manager();
        manager->request_page(0, build_tap_page, nullptr, nullptr, nullptr, 1, 0, nullptr);
        manager->run_frame(0);
        manager->run_frame(0);
        clock_now = 1000;
    }

    // A frame with these keys down in the snapshot.
    void frame(std::set<INT_U32> keys = {})
    {
        held = keys;
        manager->run_frame(0);
        held.clear();
        clock_now += 100;
    }

    // A key press as the pump leaves it; an auto-repeat is no new press.
    static void press(INT_U32 keysym, bool repeat = false)
    {
        KEYBOARD_INFO::set_last_keysym_with_modifiers(keysym, KEY_MODIFIERS_KNOWN);
        if (repeat)
            pending_key_new = 0;
    }
};

}   // namespace

TEST_F(KeyTapTest, AKeyTappedBetweenTwoFramesWorksTheButtonOnce)
{
    struct CASE
    {
        const char* name;
        INT_U8 activation;
        bool focused;
        INT_U32 hot_key;
        INT_U32 key;
        std::vector<INT_U8> calls;
    };
    const CASE cases[] = {
        {"Return on the focused button", BUTTON_ON_RELEASE, true, 0, WM_KEY_RETURN, {1}},
        {"Return on a button without the focus", BUTTON_ON_RELEASE, false, 0, WM_KEY_RETURN, {}},
        {"the hot key, without the focus", BUTTON_ON_RELEASE, false, KEY_ESCAPE, KEY_ESCAPE, {1}},
        {"press and release both call back", BUTTON_ON_PRESS | BUTTON_ON_RELEASE, true, 0, WM_KEY_RETURN, {0, 1}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        tap_calls.clear();
        tap_button->activation = c.activation;
        tap_button->set_hot_key(c.hot_key);
        tap_button->focusable = c.focused ? 1 : 0;
        if (c.focused)
            tap_button->set_focus();
        else
            focus_object = nullptr;
        frame();
        ASSERT_EQ(focus_object == tap_button, c.focused);
        press(c.key);
        frame();
        for (int i = 0; i < 3; i++)
            frame();
        EXPECT_EQ(tap_calls, c.calls);
        EXPECT_EQ(pending_keysym, c.calls.empty() ? c.key : 0u);
        EXPECT_EQ(tap_button->down, 0);
        KEYBOARD_INFO::get_last_keysym();
    }
}

TEST_F(KeyTapTest, EveryTapActsAndAHeldKeyActsOnceOnItsRelease)
{
    tap_button->set_focus();
    frame();
    for (int i = 0; i < 3; i++)
    {
        press(WM_KEY_RETURN);
        frame();
    }
    EXPECT_EQ(tap_calls.size(), 3u) << "one call a tap";

    tap_calls.clear();
    press(WM_KEY_RETURN);
    frame({WM_KEY_RETURN});
    for (int i = 0; i < 10; i++)
    {
        press(WM_KEY_RETURN, true);
        frame({WM_KEY_RETURN});
    }
    EXPECT_TRUE(tap_calls.empty()) << "nothing while held";
    press(WM_KEY_RETURN, true);   // the last repeat, read with the release
    frame();
    frame();
    frame();
    EXPECT_EQ(tap_calls, std::vector<INT_U8>{1});
}

TEST_F(KeyTapTest, AReturnAFrameHasSeenDoesNotWorkAButtonFocusedLater)
{
    focus_object = nullptr;
    press(WM_KEY_RETURN);
    frame();
    EXPECT_EQ(pending_keysym, (INT_U32)WM_KEY_RETURN) << "nothing took it";
    tap_button->set_focus();
    frame();
    frame();
    EXPECT_TRUE(tap_calls.empty());
}
