// Buttons, a check box and a pop-up dialog in a real window on a private X
// server, driven by real X input (XTEST) through the event pump.
#include "window_page_fixture.h"

#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "menu_support.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/check_box.h"
#include "wm/confirm.h"
#include "wm/dialog.h"
#include "wm/frame_dispatch.h"
#include "wm/menu.h"
#include "wm/popup_focus.h"
#include "wm/page_manager.h"
#include "wm/style_set.h"

namespace
{

WM_BUTTON* first_button = nullptr;
WM_BUTTON* second_button = nullptr;
WM_CHECK_BOX* check_box = nullptr;
int first_calls = 0;
int second_calls = 0;

ACTION_CODE first_pressed(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    first_calls++;
    return 41;
}

ACTION_CODE second_pressed(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    second_calls++;
    return 42;
}

WM_BUTTON* make_button(INT_U16 x, INT_U16 y, WM_EVENT_CALLBACK callback)
{
    WM_BUTTON* button = new WM_BUTTON(1, callback, nullptr, 0);
    ARGB_COLOUR face = 0xFFC0C0C0;
    button->init(x, y, (INT_S16)(x + 39), (INT_S16)(y + 19), "B", &face, &face, &face, BUTTON_PLAIN, 0xFF, 0xFFFF,
                 0xFFFF, 2, 2, 2, 2, 0xFFFF, 0xFFFF, BUTTON_ON_RELEASE);
    button->focusable = 1;
    return button;
}

void build_page(WM_PAGE_MANAGER* manager)
{
    first_button = make_button(10, 10, first_pressed);
    second_button = make_button(60, 10, second_pressed);
    ARGB_COLOUR face = 0xFFFFFFFF, ink = 0xFF000000;
    check_box = new WM_CHECK_BOX(10, 50, &face, &ink, "Check", 0xFF, 8, 12, nullptr, nullptr, 0, 1);
    manager->current_area->add_child(first_button, false);
    manager->current_area->add_child(second_button, false);
    manager->current_area->add_child(check_box, false);
}

class ButtonWindowTest : public WINDOW_PAGE_TEST
{
protected:
    void SetUp() override
    {
        if (!open_page_window("Buttons", 200, 120))
            return;
        first_calls = second_calls = 0;
        start_page(build_page);
    }

    void TearDown() override
    {
        manager.reset();
        menu_test::restore_default_styles();   // buttons and dialogs fill the default sets
        WINDOW_PAGE_TEST::TearDown();
    }

    // Every frame's code is kept in codes.
    bool frames_until(const std::function<bool()>& done) { return WINDOW_PAGE_TEST::frames_until(done, &codes); }

    std::vector<ACTION_CODE> codes;
};

}   // namespace

TEST_F(ButtonWindowTest, LeftClickCallsOnceOnRelease)
{
    move(70, 20);
    ASSERT_TRUE(frames_until([] { return mouse_x == 70; }));
    button(true);
    ASSERT_TRUE(frames_until([] { return (mouse_buttons & 1) != 0; }));
    for (int i = 0; i < 3; i++)
        codes.push_back(manager->run_frame(1));
    EXPECT_EQ(second_calls, 0) << "nothing on the press";
    EXPECT_EQ(focus_object, second_button);
    codes.clear();
    button(false);
    ASSERT_TRUE(frames_until([] { return second_calls == 1; }));
    EXPECT_EQ(codes.back(), 42) << "run_frame answers the button's code";
    for (int i = 0; i < 3; i++)
        manager->run_frame(1);
    EXPECT_EQ(second_calls, 1);
    EXPECT_EQ(first_calls, 0);
}

TEST_F(ButtonWindowTest, TabThenReturnActivatesTheFocusedButton)
{
    first_button->set_focus();
    ASSERT_EQ(focus_object, first_button);
    key(XK_Tab, true);
    key(XK_Tab, false);
    ASSERT_TRUE(frames_until([] { return focus_object == second_button; }));
    key(XK_Return, true);
    ASSERT_TRUE(frames_until([] { return second_button->down == 1; }));
    key(XK_Return, false);
    EXPECT_TRUE(frames_until([] { return second_calls == 1; }));
    EXPECT_EQ(first_calls, 0);
}

// Return pressed and let go before a frame looks still works the focused
// button once: its press and its release come to the frames in turn. Held
// across frames (the server repeating it), it acts once, on its release.
TEST_F(ButtonWindowTest, ReturnTappedBetweenTwoFramesOrHeldActsOnce)
{
    second_button->set_focus();
    manager->run_frame(1);
    tap(XK_Return);
    XSync(x_display, False);
    pump_events();
    manager->run_frame(1);
    EXPECT_EQ(second_button->down, 1) << "the press, alone";
    EXPECT_EQ(second_calls, 0);
    manager->run_frame(1);
    EXPECT_EQ(second_calls, 1) << "the release, in the next frame";
    frames(5);
    EXPECT_EQ(second_calls, 1);

    key(XK_Return, true);
    ASSERT_TRUE(frames_until([] { return second_button->down == 1; }));
    const auto held_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    while (std::chrono::steady_clock::now() < held_until)
        frames(1);
    EXPECT_EQ(second_calls, 1) << "nothing while held";
    key(XK_Return, false);
    EXPECT_TRUE(frames_until([] { return second_calls == 2; }));
    frames(10);
    EXPECT_EQ(second_calls, 2);
    EXPECT_EQ(first_calls, 0);
}

// Keys typed faster than the frames come act one a frame, in the order
// typed, each on what the keys before it left focused.
TEST_F(ButtonWindowTest, KeysTypedWithinOneFrameActInTurn)
{
    struct CASE
    {
        const char* name;
        std::initializer_list<KeySym> keys;
        int first, second;
    };
    const CASE cases[] = {
        {"Tab then Return works the second button", {XK_Tab, XK_Return}, 0, 1},
        {"Return, Tab, Return work both", {XK_Return, XK_Tab, XK_Return}, 1, 1},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        first_calls = second_calls = 0;
        first_button->set_focus();
        frames(1);
        tap_within_one_frame(c.keys);
        frames(10);
        EXPECT_EQ(first_calls, c.first);
        EXPECT_EQ(second_calls, c.second);
        EXPECT_EQ(focus_object, second_button);
    }
}

// Return pressed again while a frame still saw the first press held: the
// first press ends in between, and each press works the button once.
TEST_F(ButtonWindowTest, ReturnPressedAgainBeforeAFrameSawItGoActsTwice)
{
    struct CASE
    {
        const char* name;
        bool first_seen_held;   // a frame sees the first Return down before the second comes
        int gap_ms;
    };
    const CASE cases[] = {
        {"Tab Return Return typed at once", false, 0},
        {"Tab Return Return 2 ms apart", false, 2},
        {"the second press while a frame saw the first held", true, 2},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        first_calls = second_calls = 0;
        first_button->set_focus();
        frames(2);
        if (c.first_seen_held)
        {
            tap(XK_Tab);
            ASSERT_TRUE(frames_until([] { return focus_object == second_button; }));
            key(XK_Return, true);
            ASSERT_TRUE(frames_until([] { return second_button->down == 1; }));
            frames(2);
            key(XK_Return, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(c.gap_ms));
            key(XK_Return, true);
            XSync(x_display, False);
            frames(3);
            key(XK_Return, false);
        }
        else
            tap_within_one_frame({XK_Tab, XK_Return, XK_Return}, c.gap_ms);
        frames_until([] { return second_calls >= 2; });
        frames(10);
        EXPECT_EQ(second_calls, 2);
        EXPECT_EQ(first_calls, 0);
    }
}

namespace
{

// Pop-up dialogs whose button, worked by Escape, removes its own dialog.
WM_DIALOG* escape_dialogs[2] = {};
WM_BUTTON* escape_buttons[2] = {};
int escape_closes[2] = {};

ACTION_CODE close_escape_dialog(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST which)
{
    escape_closes[which]++;
    remove_popup(&page_manager->areas[0], escape_dialogs[which], true, false);
    escape_dialogs[which] = nullptr;
    escape_buttons[which] = nullptr;
    return ACTION_HANDLED;
}

WM_DIALOG* open_escape_dialog(int which)
{
    static const DIALOG_EFFECTS no_effects = {0, 100, 100, 0xE0};
    escape_dialogs[which] = new WM_DIALOG((INT_S16)(20 + 20 * which), 20, 100, 60, nullptr, nullptr, nullptr,
                                          nullptr, &no_effects);
    WM_BUTTON* close = new WM_BUTTON(1, close_escape_dialog, nullptr, which);
    ARGB_COLOUR face = 0xFFC0C0C0;
    close->init(10, 10, 49, 29, "X", &face, &face, &face, BUTTON_PLAIN, 0xFF, 0xFFFF, 0xFFFF, 2, 2, 2, 2, 0xFFFF,
                0xFFFF, BUTTON_ON_RELEASE);
    close->set_hot_key(XK_Escape);
    escape_dialogs[which]->add_child(close, true);
    escape_buttons[which] = close;
    add_popup(&page_manager->areas[0], escape_dialogs[which], false);
    return escape_dialogs[which];
}

}   // namespace

// Escape typed twice within one frame closes the top pop-up, then the one
// it uncovers. Keys typed after a click that closed the pop-up act on the
// page, in order: the click came first.
TEST_F(ButtonWindowTest, KeysTypedWithinOneFrameFollowThePopupsTheyClose)
{
    escape_closes[0] = escape_closes[1] = 0;
    open_escape_dialog(0);
    frames(2);
    open_escape_dialog(1);
    frames(2);
    tap_within_one_frame({XK_Escape, XK_Escape});
    EXPECT_TRUE(frames_until([] { return escape_dialogs[0] == nullptr && escape_dialogs[1] == nullptr; }));
    frames(5);
    EXPECT_EQ(escape_closes[0], 1);
    EXPECT_EQ(escape_closes[1], 1);

    // The pop-up goes by a click; the keys typed right after it reach the
    // page: F5 works nothing, Return the focused button, Tab moves on, Return
    // works the next.
    first_button->set_focus();
    frames(1);
    open_escape_dialog(0);
    frames(2);
    const int cx = escape_buttons[0]->x + 5, cy = escape_buttons[0]->y + 5;
    move(cx, cy);
    ASSERT_TRUE(frames_until([&] { return mouse_x == cx && mouse_y == cy; }));
    button(true);
    ASSERT_TRUE(frames_until([] { return (mouse_buttons & 1) != 0; }));
    button(false);
    tap_within_one_frame({XK_F5, XK_Return, XK_Tab, XK_Return});
    EXPECT_TRUE(frames_until([] { return escape_dialogs[0] == nullptr; }));
    EXPECT_TRUE(frames_until([] { return second_calls == 1; }));
    frames(8);
    EXPECT_EQ(escape_closes[0], 2);
    EXPECT_EQ(first_calls, 1);
    EXPECT_EQ(second_calls, 1);
    EXPECT_EQ(focus_object, second_button);
}

// A key acts once, where it was pressed: Escape held down closes a pop-up on
// its press, and neither its hold nor its release works the Escape button
// of the page that the pop-up uncovered. Pressed again, it does. Held for a
// second and a half, the server repeats it: its repeats are no new presses
// either.
TEST_F(ButtonWindowTest, AKeyThatClosedAPopupOnItsPressDoesNotWorkThePageBeneath)
{
    first_button->set_hot_key(XK_Escape);
    for (const int held_ms : {0, 1500})
    {
        SCOPED_TRACE(testing::Message() << "held " << held_ms << " ms after the pop-up went");
        escape_closes[0] = 0;
        first_calls = 0;
        open_escape_dialog(0);
        escape_buttons[0]->activation = BUTTON_ON_PRESS;
        frames(2);
        key(XK_Escape, true);
        ASSERT_TRUE(frames_until([] { return escape_dialogs[0] == nullptr; }));
        frames(5);
        const auto held_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(held_ms);
        while (std::chrono::steady_clock::now() < held_until)
            frames(1);
        key(XK_Escape, false);
        frames(5);
        EXPECT_EQ(escape_closes[0], 1);
        EXPECT_EQ(first_calls, 0) << "the Escape that closed the pop-up worked the page too";
        tap(XK_Escape);
        EXPECT_TRUE(frames_until([] { return first_calls == 1; })) << "a new Escape works the page";
        frames(3);
    }
}

// Return held on a focused button while another window takes the keyboard,
// and let go there, works nothing: the button ends its press without acting,
// as the standard toolkits do, whether the window gets the keyboard back
// before the next frame or later. No key stays down.
TEST_F(ButtonWindowTest, AKeyLetGoInAnotherWindowActsNowhere)
{
    Window other = XCreateSimpleWindow(sender, DefaultRootWindow(sender), 300, 300, 50, 50, 0, 0, 0);
    XMapWindow(sender, other);
    XSync(sender, False);
    for (const bool frames_while_away : {false, true})
    {
        SCOPED_TRACE(frames_while_away ? "frames run while the other window has the keyboard"
                                       : "no frame runs while the other window has the keyboard");
        first_calls = second_calls = 0;
        second_button->set_focus();
        XSetInputFocus(sender, x_window, RevertToParent, CurrentTime);
        XSync(sender, False);
        frames(3);
        key(XK_Return, true);
        ASSERT_TRUE(frames_until([] { return second_button->down == 1; }));
        frames(3);
        XSetInputFocus(sender, other, RevertToParent, CurrentTime);
        XSync(sender, False);
        if (frames_while_away)
            frames(10);
        key(XK_Return, false);
        if (frames_while_away)
            frames(10);
        XSetInputFocus(sender, x_window, RevertToParent, CurrentTime);
        XSync(sender, False);
        frames(10);
        EXPECT_EQ(second_calls, 0) << "the key let go elsewhere worked the button";
        EXPECT_FALSE(is_key_down(XK_Return)) << "Return stays down";
        EXPECT_TRUE(frames_until([] { return second_button->down == 0; })) << "the button stays pressed";
        // The next press works it.
        tap(XK_Return);
        EXPECT_TRUE(frames_until([] { return second_calls == 1; }));
        frames(3);
        EXPECT_EQ(first_calls + second_calls, 1);
    }
    XDestroyWindow(sender, other);
    XSync(sender, False);
}

namespace
{

std::vector<PTR_INT_CAST> menu_choices;

ACTION_CODE record_menu_choice(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST value)
{
    menu_choices.push_back(value);
    return ACTION_HANDLED;
}

}   // namespace

// Arrow keys and Return typed faster than the frames come choose in a menu
// the item they choose typed slowly.
TEST_F(ButtonWindowTest, MenuKeysTypedWithinOneFrameChooseAsTypedSlowly)
{
    WM_STYLE_SET button_style, popup_style, item_style;
    button_style.bg_colour = 0xFF808080;
    button_style.fg_colour = 0xFF000000;
    popup_style.bg_colour = 0xFFC0C0C0;
    item_style.bg_colour = 0xFFE0E0E0;
    item_style.fg_colour = 0xFF000000;
    WM_MENU* menu = new WM_MENU(110, 10, 40, 12, "Menu", 0, &button_style, &popup_style, &item_style, &item_style,
                                nullptr, nullptr, nullptr, &menu_test::NO_EFFECTS, nullptr);
    manager->current_area->add_child(menu, false);
    PTR_INT_CAST value = 0;
    for (const char* name : {"Apple", "Banana", "Cherry", "Damson"})
        menu->popup->add_item(name, record_menu_choice, nullptr, value++, false);
    frames(2);
    menu_choices.clear();
    const std::initializer_list<KeySym> keys = {XK_Down, XK_Down, XK_Down, XK_Return};
    for (bool slowly : {true, false})
    {
        SCOPED_TRACE(slowly ? "typed slowly" : "typed within one frame");
        move(120, 15);
        ASSERT_TRUE(frames_until([] { return mouse_x == 120 && mouse_y == 15; }));
        button(true);
        button(false);
        ASSERT_TRUE(frames_until([&] { return menu->popup->visible != 0; }));
        frames(3);
        move(5, 110);   // away from the items
        ASSERT_TRUE(frames_until([] { return mouse_x == 5; }));
        if (slowly)
        {
            for (KeySym keysym : keys)
            {
                tap(keysym);
                frames(3);
            }
        }
        else
            tap_within_one_frame(keys);
        EXPECT_TRUE(frames_until([&] { return menu->popup->visible == 0; }));
        frames(5);
    }
    ASSERT_EQ(menu_choices.size(), 2u);
    EXPECT_EQ(menu_choices[0], 2) << "the first Down switches the keyboard on, two more go down";
    EXPECT_EQ(menu_choices[1], menu_choices[0]);
    EXPECT_EQ(first_calls + second_calls, 0);
}

TEST_F(ButtonWindowTest, ClickOnTheLabelTogglesTheCheckBox)
{
    const int lx = check_box->label->x + 3, ly = check_box->label->y + 4;
    move(lx, ly);
    ASSERT_TRUE(frames_until([&] { return mouse_x == lx; }));
    button(true);
    ASSERT_TRUE(frames_until([] { return (mouse_buttons & 1) != 0; }));
    button(false);
    EXPECT_TRUE(frames_until([] { return check_box->checked == 1; }));
    EXPECT_STREQ(check_box->box->text, "X");
}

TEST_F(ButtonWindowTest, DraggingTheTitleMovesThePopupDialog)
{
    const DIALOG_EFFECTS no_effects = {0, 300, 1000, 0xC0};
    WM_DIALOG* dialog = new WM_DIALOG(40, 40, 100, 60, "Dialog", nullptr, nullptr, nullptr, &no_effects);
    add_popup(&manager->areas[0], dialog, false);
    ASSERT_TRUE(frames_until([&] { return dialog->drawn == 1; }));
    const int tx = dialog->title->x + 10, ty = dialog->title->y + 3;
    move(tx, ty);
    ASSERT_TRUE(frames_until([&] { return mouse_x == tx; }));
    button(true);
    ASSERT_TRUE(frames_until([&] { return dialog->dragging == 1; }));
    move(tx + 20, ty + 10);
    EXPECT_TRUE(frames_until([&] { return dialog->x == 60 && dialog->y == 50; }));
    button(false);
    EXPECT_TRUE(frames_until([&] { return dialog->dragging == 0; }));
    EXPECT_EQ(dialog->x, 60);
    EXPECT_EQ(first_calls + second_calls, 0);
}

namespace
{

// A question a key opens, whose Yes has the focus; Yes closes it.
WM_CONFIRM* question = nullptr;
int questions_opened = 0;
int yes_answers = 0;

ACTION_CODE answer_question(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST value)
{
    if (value == 1)
        yes_answers++;
    question = nullptr;
    return 2;
}

ACTION_CODE open_question(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    questions_opened++;
    question = new WM_CONFIRM(160, 70, "Sure?", 1, answer_question, nullptr, 20, 5, 0, 2, nullptr, nullptr, nullptr, 0);
    add_popup(&page_manager->areas[0], question, false);
    question->buttons[0]->focusable = question->buttons[1]->focusable = 1;
    question->buttons[0]->set_focus();
    return ACTION_HANDLED;
}

}   // namespace

// A person answers a question a key has just opened: the key that opens it
// (Return on the focused button, or Escape, its hot key), then Return on the
// question's focused Yes, whatever the gap between the keys and however long
// each is held. Each key acts once, where it lands.
TEST_F(ButtonWindowTest, TheKeyAfterTheOneThatOpensAQuestionAnswersIt)
{
    if (access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    first_button->event_callback = open_question;
    first_button->set_hot_key(XK_Escape);
    struct CASE
    {
        const char* first;
        int hold_ms;   // 0: both keys at once, as a program types
        int gap_ms;    // from the first key's release to Return's press
    };
    const CASE cases[] = {
        {"Return", 0, 0},     {"Return", 250, 0},  {"Return", 300, 30},  {"Return", 350, 80},
        {"Return", 300, 500}, {"Return", 250, 700}, {"Escape", 0, 0},    {"Escape", 50, 0},
        {"Escape", 250, 50},  {"Escape", 50, 100}, {"Escape", 250, 200}, {"Escape", 50, 300},
        {"Escape", 250, 500},
    };
    auto seconds = [](int ms) { return std::to_string(ms / 1000.0); };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << " held " << c.hold_ms << " ms, Return " << c.gap_ms
                                        << " ms after its release");
        questions_opened = yes_answers = first_calls = second_calls = 0;
        if (std::string(c.first) == "Return")
            first_button->set_focus();
        else
            second_button->set_focus();
        frames(3);
        std::vector<std::string> words;
        if (c.hold_ms == 0)
            words = {"key", "--delay", std::to_string(c.gap_ms), c.first, "Return"};
        else
            words = {"keydown", c.first,          "sleep",  seconds(c.hold_ms), "keyup",  c.first,
                     "sleep",   seconds(c.gap_ms), "keydown", "Return",         "sleep", seconds(c.hold_ms),
                     "keyup",   "Return"};
        ASSERT_TRUE(type_with_xdotool(words, 0, 800));
        EXPECT_EQ(questions_opened, 1);
        EXPECT_EQ(yes_answers, 1) << "the question was not answered";
        EXPECT_TRUE(frames_until([] { return find_input_popup() == nullptr; })) << "the question stays open";
        EXPECT_EQ(second_calls, 0);
        if (question != nullptr)
        {
            remove_popup(&manager->areas[0], question, true, false);
            question = nullptr;
        }
        frames(3);
    }
}

// A key held through a frame that takes long (a callback at work, a slow
// page, a starved process) acts once: its repeats are no new presses,
// whatever the frames do meanwhile.
TEST_F(ButtonWindowTest, AKeyHeldThroughASlowFrameActsOnce)
{
    first_button->set_hot_key(XK_Escape);
    struct CASE
    {
        const char* name;
        KeySym keysym;
        WM_BUTTON** button;
        int* calls;
    };
    const CASE cases[] = {
        {"Return on the focused button", XK_Return, &second_button, &second_calls},
        {"Escape, a hot key", XK_Escape, &first_button, &first_calls},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        first_calls = second_calls = 0;
        second_button->set_focus();
        frames(3);
        const auto pressed = std::chrono::steady_clock::now();
        key(c.keysym, true);
        // A frame that pumps nothing for a second and a half, from the press
        // on: the server repeats the held key meanwhile, and the next pump
        // takes the press and all its repeats at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(frames_until([&] { return (*c.button)->down == 1; }));
        while (std::chrono::steady_clock::now() < pressed + std::chrono::milliseconds(2500))
            frames(1);
        EXPECT_EQ(*c.calls, 0) << "nothing while held";
        key(c.keysym, false);
        EXPECT_TRUE(frames_until([&] { return *c.calls > 0; }));
        const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < settle)
            frames(1);
        EXPECT_EQ(*c.calls, 1);
        EXPECT_EQ(first_calls + second_calls, 1) << "no other button acted";
    }
}
