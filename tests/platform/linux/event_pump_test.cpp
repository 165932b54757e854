// The input state and the event pump: the queue and button rules on their
// own, then real X events (XTEST, client messages, selections) through a
// private Xvfb into the input state.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <clocale>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/seams.h"
#include "environment_scope.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/clipboard.h"
#include "platform/linux/entry.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "x_test_server.h"

namespace {

constexpr INT_U16 none = 0xFFFF;

std::string drain_queue()
{
    std::string text;
    for (INT_U8 c = KEYBOARD_INFO::key_queue_pop(); c != 0; c = KEYBOARD_INFO::key_queue_pop())
        text += static_cast<char>(c);
    return text;
}

// The queue is process-wide: every test leaves it as the global user made it.
class KeyQueueTest : public ::testing::Test
{
protected:
    void SetUp() override { KEYBOARD_INFO::set_key_queue_size(10); }
    void TearDown() override
    {
        KEYBOARD_INFO::set_key_queue_size(10);
        drain_queue();
    }
};

TEST_F(KeyQueueTest, CodesBecomeCharacters)
{
    struct CASE
    {
        INT_U32 code;
        const char* queued;
    };
    const CASE cases[] = {
        {'a', "a"},
        {0xE9, "\xE9"},
        {0xFFFFFFE9, "\xE9"},   // a negative character widened
        {0xFFFFFF80, "\x80"},
        {0x100, "?"},
        {0xFFFFFF7F, "?"},
        {0, ""},                // nothing to queue
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.code);
        KEYBOARD_INFO::key_queue_push(c.code);
        EXPECT_EQ(drain_queue(), c.queued);
    }
}

TEST_F(KeyQueueTest, FullQueueKeepsTheOlderCharacters)
{
    KEYBOARD_INFO::set_key_queue_size(3);
    for (char c : std::string("abcd"))
        KEYBOARD_INFO::key_queue_push(static_cast<INT_U8>(c));
    EXPECT_EQ(key_queue_last, 2);
    EXPECT_EQ(drain_queue(), "abc");
    EXPECT_EQ(KEYBOARD_INFO::key_queue_pop(), 0);
}

TEST_F(KeyQueueTest, ResizingRules)
{
    INT_U8* buffer = key_queue;
    KEYBOARD_INFO::key_queue_push('x');
    // The current size only empties the queue.
    KEYBOARD_INFO::set_key_queue_size(10);
    EXPECT_EQ(key_queue, buffer);
    EXPECT_EQ(key_queue_last, -1);
    KEYBOARD_INFO::key_queue_push('y');
    KEYBOARD_INFO::set_key_queue_size(-4);
    EXPECT_EQ(key_queue_size, 10);
    EXPECT_EQ(drain_queue(), "y");
    // Zero leaves no buffer: typed keys are dropped.
    KEYBOARD_INFO::set_key_queue_size(0);
    EXPECT_EQ(key_queue, nullptr);
    KEYBOARD_INFO::key_queue_push('z');
    EXPECT_EQ(KEYBOARD_INFO::key_queue_pop(), 0);
    KEYBOARD_INFO::set_key_queue_size(4);
    EXPECT_EQ(key_queue_size, 4);
    EXPECT_EQ(key_queue_last, -1);
}

TEST_F(KeyQueueTest, UsersKeepTheQueueAlive)
{
    INT_U16 users = key_queue_users;
    ASSERT_GE(users, 1);   // the global user
    {
        KEYBOARD_INFO widget;
        EXPECT_EQ(key_queue_users, users + 1);
    }
    EXPECT_EQ(key_queue_users, users);
    EXPECT_NE(key_queue, nullptr);
}

TEST_F(KeyQueueTest, KeysymIsConsumedOnce)
{
    KEYBOARD_INFO::set_last_keysym(XK_Tab);
    EXPECT_EQ(pending_keysym, static_cast<INT_U32>(XK_Tab));
    EXPECT_EQ(KEYBOARD_INFO::get_last_keysym(), static_cast<INT_U32>(XK_Tab));
    EXPECT_EQ(KEYBOARD_INFO::get_last_keysym(), 0u);
}

// Each character keeps the modifiers of its key event through the queue; a
// character or keysym a widget pushes has none known. Dropping the typed keys
// consumes the keysym and empties the queue.
TEST_F(KeyQueueTest, ModifiersTravelWithTheirCharacterAndKeysym)
{
    const INT_U32 control = KEY_MODIFIERS_KNOWN | KEY_MODIFIER_CONTROL;
    KEYBOARD_INFO::key_queue_push_with_modifiers('a', control);
    KEYBOARD_INFO::key_queue_push('b');
    KEYBOARD_INFO::key_queue_push_with_modifiers('C', KEY_MODIFIERS_KNOWN | KEY_MODIFIER_SHIFT);
    EXPECT_EQ(KEYBOARD_INFO::key_queue_pop(), 'a');
    EXPECT_EQ(KEYBOARD_INFO::popped_key_modifiers(), control);
    EXPECT_EQ(KEYBOARD_INFO::key_queue_pop(), 'b');
    EXPECT_EQ(KEYBOARD_INFO::popped_key_modifiers(), 0u);
    EXPECT_EQ(KEYBOARD_INFO::key_queue_pop(), 'C');
    EXPECT_EQ(popped_key_modifiers(), KEY_MODIFIERS_KNOWN | KEY_MODIFIER_SHIFT);
    EXPECT_EQ(KEYBOARD_INFO::key_queue_pop(), 0);
    EXPECT_EQ(KEYBOARD_INFO::popped_key_modifiers(), 0u);

    KEYBOARD_INFO::set_last_keysym_with_modifiers(XK_Left, control);
    EXPECT_EQ(pending_key_modifiers, control);
    KEYBOARD_INFO::set_last_keysym(XK_Right);
    EXPECT_EQ(pending_key_modifiers, 0u);
    KEYBOARD_INFO::set_last_keysym_with_modifiers(XK_Left, control);
    EXPECT_EQ(KEYBOARD_INFO::get_last_keysym(), static_cast<INT_U32>(XK_Left));
    EXPECT_EQ(pending_key_modifiers, 0u) << "consumed with its keysym";

    KEYBOARD_INFO::key_queue_push('x');
    KEYBOARD_INFO::key_queue_push('y');
    KEYBOARD_INFO::set_last_keysym(XK_Return);
    drop_typed_keys();
    EXPECT_EQ(pending_keysym, 0u);
    EXPECT_EQ(KEYBOARD_INFO::key_queue_pop(), 0);
    EXPECT_EQ(key_queue_size, 10) << "the buffer stays";
}

// Widgets call the queue, keysym and button operations as free functions.
TEST_F(KeyQueueTest, FreeFunctionFormsActOnTheSameState)
{
    set_key_queue_size(3);
    EXPECT_EQ(key_queue_size, 3);
    const char typed[] = {'a', static_cast<char>(0xE9), 'c', 'd'};
    for (char c : typed)
        key_queue_push(static_cast<INT_U32>(c));   // a negative char counts as Latin-1
    EXPECT_EQ(key_queue_pop(), 'a');
    EXPECT_EQ(KEYBOARD_INFO::key_queue_pop(), 0xE9);
    EXPECT_EQ(key_queue_pop(), 'c');
    EXPECT_EQ(key_queue_pop(), 0);

    set_last_keysym(XK_Return);
    EXPECT_EQ(pending_keysym, static_cast<INT_U32>(XK_Return));
    EXPECT_EQ(get_last_keysym(), static_cast<INT_U32>(XK_Return));
    EXPECT_EQ(get_last_keysym(), 0u);

    INT_U32 saved = mouse_buttons;
    mouse_buttons = 0;
    set_mouse_button(1, true);
    set_mouse_button(3, true);
    EXPECT_EQ(mouse_buttons, 5u);
    set_mouse_button(1, false);
    EXPECT_EQ(mouse_buttons, 4u);
    mouse_buttons = saved;
}

// A fixed clock for the button times.
INT_U32 fake_ms = 0;
time_t fake_seconds = 0;
INT_U32 fake_ms_clock() { return fake_ms; }
time_t fake_wall_clock() { return fake_seconds; }

class MouseButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = marn_seams;
        marn_seams.ms_clock = fake_ms_clock;
        marn_seams.wall_clock = fake_wall_clock;
        mouse_buttons = 0;
        double_click = 0;
    }
    void TearDown() override
    {
        marn_seams = saved;
        mouse_buttons = 0;
    }
    MARN_SEAMS saved;
};

TEST_F(MouseButtonTest, DoubleClickNeedsLessThanTheDoubleClickTime)
{
    struct CASE
    {
        INT_U32 gap_ms;
        INT_U8 double_click;
    };
    const CASE cases[] = {{999, 1}, {1000, 0}, {1, 1}, {5000, 0}};
    fake_ms = 100000;
    MOUSE_INFO::set_mouse_button(1, true);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.gap_ms);
        fake_ms += c.gap_ms;
        MOUSE_INFO::set_mouse_button(1, true);
        EXPECT_EQ(double_click, c.double_click);
        // Other buttons leave the flag alone.
        MOUSE_INFO::set_mouse_button(2, true);
        MOUSE_INFO::set_mouse_button(2, false);
        EXPECT_EQ(double_click, c.double_click);
    }
}

TEST_F(MouseButtonTest, BitsAndTimes)
{
    struct CASE
    {
        INT_U16 button;
        bool pressed;
        INT_U32 mask_after;
    };
    const CASE cases[] = {
        {1, true, 0x1}, {3, true, 0x5}, {2, true, 0x7}, {1, false, 0x6},
        {32, true, 0x80000006}, {33, true, 0x80000006}, {0, true, 0x80000006},
        {3, false, 0x80000002}, {32, false, 0x2}, {2, false, 0x0},
    };
    fake_seconds = 1000;
    MOUSE_INFO::set_mouse_button(0, true);   // only the times
    EXPECT_EQ(mouse_buttons, 0u);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.button);
        fake_seconds += 3;
        MOUSE_INFO::set_mouse_button(c.button, c.pressed);
        EXPECT_EQ(mouse_buttons, c.mask_after);
        EXPECT_EQ(mouse_input_time, static_cast<INT_U32>(fake_seconds));
        EXPECT_EQ(button_time, static_cast<INT_U32>(fake_seconds));
        EXPECT_EQ(button_interval, 3u);
    }
    fake_seconds = 2000;
    MOUSE_INFO::set_mouse_button(1, true);
    fake_seconds = 2007;
    MOUSE_INFO::set_mouse_button(1, false);
    EXPECT_EQ(button1_press_time, 2000u);
    EXPECT_EQ(button1_release_time, 2007u);
    EXPECT_EQ(get_last_input_time(), 2007u);
    KEYBOARD_INFO::set_last_keysym(XK_a);
    KEYBOARD_INFO::get_last_keysym();
    EXPECT_EQ(get_last_key_time(), 2007u);
}

TEST(MouseInfoTest, KnowsThreeButtons)
{
    MOUSE_INFO info;
    EXPECT_EQ(mouse_button_total, 3);
    EXPECT_EQ(mouse_button_count(), 3);
}

struct LINE_EDIT
{
    std::vector<INT_S32> events;
    int answers_left = 1000;   // false once it reaches 0
};

bool record_line_event(INT_S32 event, char*, PTR_INT_CAST user_value)
{
    LINE_EDIT* edit = reinterpret_cast<LINE_EDIT*>(user_value);
    edit->events.push_back(event);
    return --edit->answers_left > 0;
}

TEST_F(KeyQueueTest, LineInputWithoutWaiting)
{
    struct CASE
    {
        const char* name;
        const char* start;
        const char* typed;
        std::vector<INT_S32> results;
        const char* line;
        std::vector<INT_S32> events;
    };
    const CASE cases[] = {
        {"nothing typed", "", "", {3}, "", {}},
        {"characters one per call", "", "ab", {4, 4, 3}, "ab", {1, 1}},
        {"backspace", "xy", "\b", {4}, "x", {1}},
        {"backspace on an empty line changes nothing", "", "\b", {4}, "", {}},
        {"control characters are ignored", "", "\a", {4}, "", {}},
        {"line feed ends the line", "q", "\n", {2}, "q", {1}},
        {"full line takes no more", "abc", "d", {4}, "abc", {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[4] = {};
        strcpy(buffer, c.start);
        INT_S16 length = static_cast<INT_S16>(strlen(c.start));
        for (const char* p = c.typed; *p; ++p)
            KEYBOARD_INFO::key_queue_push(static_cast<INT_U8>(*p));
        LINE_EDIT edit;
        std::vector<INT_S32> results;
        for (size_t i = 0; i < c.results.size(); ++i)
            results.push_back(read_line_input(false, &length, buffer, 4, record_line_event,
                                              reinterpret_cast<PTR_INT_CAST>(&edit)));
        EXPECT_EQ(results, c.results);
        EXPECT_STREQ(buffer, c.line);
        EXPECT_EQ(length, static_cast<INT_S16>(strlen(c.line)));
        EXPECT_EQ(edit.events, c.events);
        drain_queue();
    }
}

TEST_F(KeyQueueTest, LineInputWaiting)
{
    char buffer[16] = {};
    INT_S16 length = 0;
    for (char c : std::string("hi\bo\n"))
        KEYBOARD_INFO::key_queue_push(static_cast<INT_U8>(c));
    LINE_EDIT edit;
    EXPECT_EQ(read_line_input(true, &length, buffer, 16, record_line_event, reinterpret_cast<PTR_INT_CAST>(&edit)),
              LINE_INPUT_DONE);
    EXPECT_STREQ(buffer, "ho");
    EXPECT_EQ(length, 2);
    EXPECT_EQ(edit.events, (std::vector<INT_S32>{1, 1, 1, 1, 1}));

    // The callback stops the editing, also while it waits for input.
    LINE_EDIT refusing;
    refusing.answers_left = 1;
    EXPECT_EQ(read_line_input(true, &length, buffer, 16, record_line_event,
                              reinterpret_cast<PTR_INT_CAST>(&refusing)),
              LINE_INPUT_CANCELLED);
    EXPECT_EQ(refusing.events, (std::vector<INT_S32>{0}));
    KEYBOARD_INFO::key_queue_push('!');
    refusing = LINE_EDIT();
    refusing.answers_left = 1;
    EXPECT_EQ(read_line_input(true, &length, buffer, 16, record_line_event,
                              reinterpret_cast<PTR_INT_CAST>(&refusing)),
              LINE_INPUT_CANCELLED);
    EXPECT_STREQ(buffer, "ho!");
}

TEST(PumpWithoutWindowTest, ReturnsAtOnceAndKeepsTheState)
{
    activity_flag = 1;
    set_idle_wait(5000);
    auto start = std::chrono::steady_clock::now();
    pump_events();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(activity_flag, 1);
    EXPECT_FALSE(is_key_down(XK_a));
    EXPECT_STREQ(key_name_text(XK_a, false), "");
    set_idle_wait(50);
    activity_flag = 0;
}

// A private server with the library's window (200 x 100) focused, and a second
// connection that sends input as another client would.
class PumpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.reset(new X_TEST_SERVER());
        if (!server->ok())
            GTEST_SKIP() << "Xvfb could not be started: " << server->why;
        sender = XOpenDisplay(nullptr);
        ASSERT_NE(sender, nullptr);
        int event_base, error_base, major, minor;
        ASSERT_TRUE(XTestQueryExtension(sender, &event_base, &error_base, &major, &minor));
        WINDOW_REQUEST request = {"Input", 200, 100, 0, none, none, none, none, 0, -1, -1};
        ASSERT_TRUE(open_window(&request, 0));
        XSetInputFocus(x_display, x_window, RevertToParent, CurrentTime);
        XSync(x_display, False);
        Window child;
        XTranslateCoordinates(sender, x_window, DefaultRootWindow(sender), 0, 0, &window_x, &window_y, &child);
        set_idle_wait(10);
        KEYBOARD_INFO::set_key_queue_size(10);
        drain_queue();
        KEYBOARD_INFO::drop_typed_keys();
        mouse_buttons = 0;
        wheel_count = 0;
        // The map's exposure and anything else queued so far.
        pump_events();
    }

    void TearDown() override
    {
        set_idle_wait(50);
        set_close_request_hook(nullptr);
        quit_flag = 0;
        clipboard_free_text();
        if (sender != nullptr)
            XCloseDisplay(sender);
        sender = nullptr;
        server.reset();
    }

    // Pumps until the condition holds; false after five seconds.
    bool pump_until(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            pump_events();
        }
        return true;
    }

    void key(KeySym keysym, bool down)
    {
        XTestFakeKeyEvent(sender, XKeysymToKeycode(sender, keysym), down ? True : False, CurrentTime);
        XSync(sender, False);
    }

    void tap(KeySym keysym, KeySym modifier = NoSymbol)
    {
        if (modifier != NoSymbol)
            key(modifier, true);
        key(keysym, true);
        key(keysym, false);
        if (modifier != NoSymbol)
            key(modifier, false);
    }

    // Taps the keys a few milliseconds apart (a release and a press of one
    // key at the same time are the server's auto-repeat), all read from the
    // connection before the next pump.
    void tap_before_one_pump(std::initializer_list<KeySym> keysyms)
    {
        for (KeySym keysym : keysyms) {
            tap(keysym);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        XSync(x_display, False);
    }

    void move_to(int x, int y)
    {
        XTestFakeMotionEvent(sender, -1, window_x + x, window_y + y, CurrentTime);
        XSync(sender, False);
    }

    void button(unsigned int number, bool down)
    {
        XTestFakeButtonEvent(sender, number, down ? True : False, CurrentTime);
        XSync(sender, False);
    }

    void send_close_request(long first_value)
    {
        XEvent event;
        memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = x_window;
        event.xclient.message_type = XInternAtom(sender, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = first_value;
        XSendEvent(sender, x_window, False, NoEventMask, &event);
        XSync(sender, False);
    }

    std::unique_ptr<X_TEST_SERVER> server;
    Display* sender = nullptr;
    int window_x = 0, window_y = 0;
};

TEST_F(PumpTest, KeyPressesReachTheQueueAndTheKeysym)
{
    struct CASE
    {
        const char* name;
        KeySym keysym;
        KeySym modifier;
        const char* queued;
        KeySym last;
        INT_U32 modifiers;   // recorded with the keysym and the character
    };
    const INT_U32 known = KEY_MODIFIERS_KNOWN;
    const CASE cases[] = {
        {"plain", XK_a, NoSymbol, "a", XK_a, known},
        {"Control is cleared from the text", XK_a, XK_Control_L, "a", XK_a, known | KEY_MODIFIER_CONTROL},
        {"Shift reaches the text, not the keysym", XK_b, XK_Shift_L, "B", XK_b, known | KEY_MODIFIER_SHIFT},
        {"carriage return becomes line feed", XK_Return, NoSymbol, "\n", XK_Return, known},
        {"a key without text queues nothing", XK_F5, NoSymbol, "", XK_F5, known},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Pressed and released, modifier too, before one pump: the snapshot
        // shows nothing held, the event's state still says what was.
        tap(c.keysym, c.modifier);
        ASSERT_TRUE(pump_until([&] { return pending_keysym == c.keysym; }));
        pump_events();
        EXPECT_EQ(pending_key_modifiers, c.modifiers);
        std::string queued;
        const INT_U8 first = KEYBOARD_INFO::key_queue_pop();
        if (first != 0) {
            queued += static_cast<char>(first);
            EXPECT_EQ(KEYBOARD_INFO::popped_key_modifiers(), c.modifiers);
        }
        EXPECT_EQ(queued + drain_queue(), c.queued);
        EXPECT_EQ(KEYBOARD_INFO::get_last_keysym(), static_cast<INT_U32>(c.keysym));
    }
}

// Keys typed before one pump come to the frames in the order typed, one step
// as each frame begins: a key that types no letter alone, its release before
// anything typed after it; letters in a row together. A press nothing spent
// expires at the first frame after its release, with the letters nothing took.
TEST_F(PumpTest, KeysTypedBeforeOnePumpComeToTheFramesInTheOrderTyped)
{
    // A frame has run: from now on the frames take the keys.
    begin_input_frame();
    end_input_frame();
    tap_before_one_pump({XK_Tab, XK_Return, XK_a, XK_b, XK_BackSpace, XK_c});
    pump_events();
    struct STEP
    {
        KeySym pending;
        bool is_new;
        bool down;
        const char* queued;
    };
    // What each frame is offered as it begins.
    const STEP steps[] = {
        {XK_Tab, true, true, "\t"},     {XK_Tab, false, false, ""},       {XK_Return, true, true, "\n"},
        {XK_Return, false, false, ""},  {XK_b, true, false, "ab"},        {XK_BackSpace, true, true, "\b"},
        {XK_BackSpace, false, false, ""}, {XK_c, true, false, "c"},      {NoSymbol, false, false, ""},
    };
    for (const STEP& step : steps) {
        SCOPED_TRACE(step.pending != NoSymbol ? XKeysymToString(step.pending) : "none");
        begin_input_frame();
        EXPECT_EQ(pending_keysym, static_cast<INT_U32>(step.pending));
        EXPECT_EQ(pending_key_new, step.is_new ? 1 : 0);
        if (step.pending != NoSymbol) {
            EXPECT_EQ(is_key_down(static_cast<INT_U32>(step.pending)), step.down);
        }
        EXPECT_EQ(drain_queue(), step.queued);
        mark_input_seen();
        end_input_frame();
        pump_events();
    }

    // Letters the frame's widgets did not take are gone at the next frame;
    // dropping the typed keys drops the presses still waiting, not the
    // releases of the keys down.
    tap_before_one_pump({XK_x, XK_y});
    key(XK_Escape, true);
    tap(XK_F5);
    XSync(x_display, False);
    pump_events();
    begin_input_frame();
    EXPECT_EQ(pending_keysym, static_cast<INT_U32>(XK_y));
    end_input_frame();
    begin_input_frame();
    EXPECT_EQ(pending_keysym, static_cast<INT_U32>(XK_Escape));
    EXPECT_EQ(drain_queue(), "\x1b") << "x and y went";
    EXPECT_TRUE(is_key_down(XK_Escape));
    KEYBOARD_INFO::drop_typed_keys();
    end_input_frame();
    key(XK_Escape, false);
    pump_events();
    for (int i = 0; i < 3; ++i) {
        begin_input_frame();
        EXPECT_NE(pending_keysym, static_cast<INT_U32>(XK_F5)) << "F5 was dropped with the typed keys";
        end_input_frame();
        pump_events();
    }
    EXPECT_FALSE(is_key_down(XK_Escape)) << "its release still came";
}

// A program that runs no frames has a step at every pump, and the letters
// wait in the queue until it reads them: the line editor gets every one.
TEST_F(PumpTest, AProgramWithoutFramesTakesAStepEveryPump)
{
    tap_before_one_pump({XK_h, XK_i, XK_Tab, XK_Return});
    pump_events();
    EXPECT_EQ(pending_keysym, static_cast<INT_U32>(XK_i));
    pump_events();
    EXPECT_EQ(pending_keysym, static_cast<INT_U32>(XK_Tab));
    pump_events();
    pump_events();
    EXPECT_EQ(pending_keysym, static_cast<INT_U32>(XK_Return));
    EXPECT_EQ(drain_queue(), "hi\t\n");

    char line[16] = {};
    INT_S16 length = 0;
    tap_before_one_pump({XK_o, XK_k, XK_Return});
    EXPECT_EQ(read_line_input(true, &length, line, sizeof line, nullptr, 0), LINE_INPUT_DONE);
    EXPECT_STREQ(line, "ok");
}

// A program that ran frames and then waits for keys in a loop of its own
// (pumps, reading the keysyms and the character queue between them) gets
// every key in the order typed, letters and keys alike, and the line editor
// gets its line; a loop that reads only the keysyms while more letters wait
// than the queue holds idles instead of spinning.
TEST_F(PumpTest, AProgramThatRanFramesGetsTheKeysInALoopOfItsOwn)
{
    set_idle_wait(50);
    begin_input_frame();
    mark_input_seen();
    end_input_frame();
    tap_before_one_pump({XK_h, XK_i, XK_space});
    tap(XK_b, XK_Shift_L);
    tap_before_one_pump({XK_o, XK_b, XK_Tab, XK_Return, XK_Escape});
    std::string text;
    std::vector<INT_U32> keys;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (keys.size() < 3 && std::chrono::steady_clock::now() < until) {
        pump_events();
        const INT_U32 keysym = KEYBOARD_INFO::get_last_keysym();
        if (keysym == XK_Tab || keysym == XK_Return || keysym == XK_Escape)
            keys.push_back(keysym);
        text += drain_queue();
    }
    EXPECT_EQ(text, "hi Bob\t\n\x1b");
    EXPECT_EQ(keys, (std::vector<INT_U32>{XK_Tab, XK_Return, XK_Escape}));

    char line[16] = {};
    INT_S16 length = 0;
    tap_before_one_pump({XK_o, XK_k, XK_Return});
    EXPECT_EQ(read_line_input(true, &length, line, sizeof line, nullptr, 0), LINE_INPUT_DONE);
    EXPECT_STREQ(line, "ok");

    // Fifteen letters and a loop that never empties the queue: ten fit, the
    // others wait for room that never comes.
    tap_before_one_pump({XK_a, XK_b, XK_c, XK_d, XK_e, XK_f, XK_g, XK_h, XK_i, XK_j, XK_k, XK_l, XK_m, XK_n, XK_o});
    int pumps = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < start + std::chrono::seconds(1)) {
        pump_events();
        KEYBOARD_INFO::get_last_keysym();
        ++pumps;
    }
    EXPECT_LT(pumps, 200) << "the loop spins while letters wait";
    EXPECT_EQ(drain_queue(), "abcdefghij");
}

// A loop that pumps without reading the keys (a progress display between
// frames) leaves them to the frames that follow, all of them in order, and
// idles meanwhile.
TEST_F(PumpTest, ALoopThatReadsNoKeysLeavesThemToTheFramesAndIdles)
{
    set_idle_wait(50);
    begin_input_frame();
    mark_input_seen();
    end_input_frame();
    tap_before_one_pump({XK_Tab, XK_a, XK_Return});
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 6; ++i)
        pump_events();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200)) << "the loop spins";
    std::vector<INT_U32> keys;
    std::string text;
    for (int frame = 0; frame < 10; ++frame) {
        begin_input_frame();
        if (pending_keysym != 0)
            keys.push_back(KEYBOARD_INFO::get_last_keysym());
        text += drain_queue();
        mark_input_seen();
        end_input_frame();
        pump_events();
    }
    EXPECT_EQ(keys, (std::vector<INT_U32>{XK_Tab, XK_a, XK_Return}));
    EXPECT_EQ(text, "\ta\n");
}

// The line editor waiting for a key ends on a quit request, the window's
// close button or SIGTERM, as the main loop does.
TEST_F(PumpTest, ReadLineInputEndsOnAQuitRequest)
{
    const Atom delete_window = XInternAtom(sender, "WM_DELETE_WINDOW", False);
    set_close_request_hook(accept_close_request);
    for (const bool terminate : {false, true}) {
        SCOPED_TRACE(terminate ? "SIGTERM" : "the close button");
        quit_flag = 0;
        std::atomic<bool> returned{false};
        std::thread requester([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (terminate)
                signal_handler(SIGTERM);
            else
                send_close_request(static_cast<long>(delete_window));
            // A loop that ignores the request is ended by a line, so that the
            // test fails rather than hangs.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!returned && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!returned)
                tap(XK_Return);
        });
        char line[16] = {};
        INT_S16 length = 0;
        const INT_S32 result = read_line_input(true, &length, line, sizeof line, nullptr, 0);
        returned = true;
        requester.join();
        EXPECT_EQ(result, LINE_INPUT_QUIT);
        EXPECT_EQ(quit_flag, 1);
    }
    quit_flag = 0;
}

// A window that closes takes its input with it: a key still held, the press
// it offered, the letters queued, a button held and the frames' way of taking
// keys are gone, so the next window (a test after this one, a program's next
// window) starts afresh and its pumps take the keys until it runs frames.
TEST_F(PumpTest, ClosingTheWindowForgetsItsInput)
{
    begin_input_frame();
    end_input_frame();
    key(XK_Return, true);
    tap(XK_a);
    move_to(20, 20);
    button(1, true);
    XSync(x_display, False);
    pump_events();
    begin_input_frame();
    ASSERT_TRUE(is_key_down(XK_Return));
    ASSERT_EQ(pending_keysym, static_cast<INT_U32>(XK_Return));
    end_input_frame();
    ASSERT_NE(mouse_buttons, 0u);

    close_window();
    EXPECT_EQ(pending_keysym, 0u);
    EXPECT_EQ(key_queue_last, -1);
    EXPECT_EQ(mouse_buttons, 0u);
    EXPECT_EQ(mouse_x, -1);
    WINDOW_REQUEST request = {"Input again", 200, 100, 0, none, none, none, none, 0, -1, -1};
    ASSERT_TRUE(open_window(&request, 0));
    XSetInputFocus(x_display, x_window, RevertToParent, CurrentTime);
    XSync(x_display, False);
    pump_events();
    EXPECT_FALSE(is_key_down(XK_Return)) << "a key of the old window stays down";
    key(XK_Return, false);
    button(1, false);
    tap_before_one_pump({XK_x});
    pump_events();
    EXPECT_EQ(pending_keysym, static_cast<INT_U32>(XK_x)) << "no frame has run in the new window: the pump takes it";
    EXPECT_EQ(drain_queue(), "x");
}

TEST_F(PumpTest, KeyDownFollowsTheSnapshotAndTheFocus)
{
    key(XK_space, true);
    ASSERT_TRUE(pump_until([] { return pending_keysym == XK_space; }));
    pump_events();
    EXPECT_TRUE(is_key_down(XK_space));
    EXPECT_FALSE(is_key_down(XK_a));
    // Without the focus (and the pointer elsewhere) a windowed program sees no
    // key down; the focus, like the keys, is as the last pump saw it.
    move_to(400, 300);
    XSetInputFocus(x_display, PointerRoot, RevertToParent, CurrentTime);
    XSync(x_display, False);
    pump_events();
    EXPECT_FALSE(is_key_down(XK_space));
    XSetInputFocus(x_display, x_window, RevertToParent, CurrentTime);
    XSync(x_display, False);
    pump_events();
    EXPECT_TRUE(is_key_down(XK_space));
    key(XK_space, false);
    pump_events();
    EXPECT_FALSE(is_key_down(XK_space));

    EXPECT_STREQ(key_name_text(XK_a, false), "a");
    EXPECT_STREQ(key_name_text(XK_a, true), "A");
    EXPECT_EQ(key_name_char(XK_A, false), 'a');
    EXPECT_STREQ(key_name_text(XK_Return, true), "Return");
}

// Without a window manager the focus follows the pointer (PointerRoot): the
// keys typed reach the window while the pointer is inside it, and the pointer
// leaving the window leaves no position behind.
TEST_F(PumpTest, KeysAndPointerFollowThePointerUnderPointerRootFocus)
{
    XSetInputFocus(x_display, PointerRoot, RevertToParent, CurrentTime);
    XSync(x_display, False);
    move_to(50, 40);
    ASSERT_TRUE(pump_until([] { return mouse_x == 50 && mouse_y == 40; }));
    key(XK_Return, true);
    ASSERT_TRUE(pump_until([] { return pending_keysym == XK_Return; }));
    pump_events();
    EXPECT_TRUE(is_key_down(XK_Return)) << "inside the window";

    move_to(400, 300);   // outside the 200 x 100 window
    ASSERT_TRUE(pump_until([] { return mouse_x == -1 && mouse_y == -1; })) << "the position stays after leaving";
    EXPECT_FALSE(is_key_down(XK_Return)) << "the keys go elsewhere now";
    key(XK_Return, false);
    pump_events();
    XSetInputFocus(x_display, x_window, RevertToParent, CurrentTime);
    XSync(x_display, False);
}

// A press and its release already queued together: one pump shows the button
// down, the next shows it up, so the frame in between sees the click.
TEST_F(PumpTest, QuickClickIsSeenDownByOnePump)
{
    move_to(30, 40);
    ASSERT_TRUE(pump_until([] { return mouse_x == 30 && mouse_y == 40; }));
    for (unsigned int x_button : {1u, 3u}) {
        SCOPED_TRACE(x_button);
        button(x_button, true);
        button(x_button, false);
        ASSERT_TRUE(pump_until([] { return mouse_buttons != 0; }));
        pump_events();
        EXPECT_EQ(mouse_buttons, 0u);
    }
}

// A frame's own pump after its widgets looked (the cursor change at the
// frame's end) takes the press of a quick click: the first pump after the
// frame still shows the button down, so the next frame sees the press. A
// program that runs no further frame gets the release from the pump after.
TEST_F(PumpTest, APressTakenLateInAFrameWaitsForTheNextFrame)
{
    move_to(30, 40);
    ASSERT_TRUE(pump_until([] { return mouse_x == 30 && mouse_y == 40; }));
    struct CASE
    {
        unsigned int x_button;
        bool next_frame;
    };
    for (const CASE& c : {CASE{1, true}, CASE{3, true}, CASE{1, false}}) {
        SCOPED_TRACE(testing::Message() << "X button " << c.x_button << (c.next_frame ? ", a frame" : ", no frame"));
        begin_input_frame();
        mark_input_seen();
        move_to(60, 50);
        button(c.x_button, true);
        button(c.x_button, false);
        ASSERT_TRUE(pump_until([] { return mouse_buttons != 0; }));
        EXPECT_EQ(mouse_x, 60);
        end_input_frame();
        pump_events();
        EXPECT_NE(mouse_buttons, 0u) << "the release was taken before any frame saw the press";
        if (c.next_frame) {
            begin_input_frame();
            mark_input_seen();
            end_input_frame();
        }
        pump_events();
        EXPECT_EQ(mouse_buttons, 0u);
        move_to(30, 40);
        ASSERT_TRUE(pump_until([] { return mouse_x == 30; }));
    }
}

TEST_F(PumpTest, MouseEventsReachTheButtonsAndTheWheel)
{
    move_to(30, 40);
    ASSERT_TRUE(pump_until([] { return mouse_x == 30 && mouse_y == 40; }));

    struct CASE
    {
        unsigned int x_button;
        INT_U32 mask_down;
        INT_S32 wheel;
    };
    const CASE cases[] = {
        {1, 0x1, 0},   // left
        {2, 0x4, 0},   // middle is library button 3
        {3, 0x2, 0},   // right is library button 2
        {4, 0x0, 1},   // wheel up
        {5, 0x0, -1},  // wheel down
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.x_button);
        wheel_count = 0;
        button(c.x_button, true);
        ASSERT_TRUE(pump_until([&] { return mouse_buttons == c.mask_down && wheel_count == c.wheel; }));
        button(c.x_button, false);
        ASSERT_TRUE(pump_until([] { return mouse_buttons == 0; }));
        pump_events();
        EXPECT_EQ(wheel_count, c.wheel);
    }

    // A warp moves the real pointer and counts as input that was shown.
    activity_flag = 0;
    mouse_input_time = 0;
    warp_pointer(5, 6);
    EXPECT_EQ(mouse_x, 5);
    EXPECT_EQ(mouse_y, 6);
    EXPECT_EQ(activity_flag, 1);
    EXPECT_NE(mouse_input_time, 0u);
    Window root, child;
    int root_x, root_y, x, y;
    unsigned int mask;
    XSync(x_display, False);
    ASSERT_TRUE(XQueryPointer(sender, x_window, &root, &child, &root_x, &root_y, &x, &y, &mask));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);

    // A button held while the pointer leaves the window counts as released.
    button(1, true);
    ASSERT_TRUE(pump_until([] { return mouse_buttons == 1; }));
    move_to(250, 40);
    ASSERT_TRUE(pump_until([] { return mouse_x == -1; }));
    EXPECT_EQ(mouse_y, -1);
    EXPECT_EQ(mouse_buttons, 0u);
    button(1, false);
}

bool close_hook_answer = false;
std::vector<INT_S32> close_hook_calls;
bool recording_close_hook(INT_S32 request)
{
    close_hook_calls.push_back(request);
    return close_hook_answer;
}

TEST_F(PumpTest, CloseRequestReachesTheHook)
{
    const Atom delete_window = XInternAtom(sender, "WM_DELETE_WINDOW", False);
    close_hook_calls.clear();
    set_close_request_hook(recording_close_hook);
    // Another protocol is not a close request.
    send_close_request(static_cast<long>(XInternAtom(sender, "WM_TAKE_FOCUS", False)));
    pump_events();
    EXPECT_TRUE(close_hook_calls.empty());

    struct CASE
    {
        bool answer;
        INT_U8 quit;
    };
    for (const CASE& c : {CASE{true, 1}, CASE{false, 0}}) {
        close_hook_answer = c.answer;
        quit_flag = 1 - c.quit;
        size_t calls = close_hook_calls.size();
        send_close_request(static_cast<long>(delete_window));
        ASSERT_TRUE(pump_until([&] { return close_hook_calls.size() > calls; }));
        EXPECT_EQ(close_hook_calls.back(), 0);
        EXPECT_EQ(quit_flag, c.quit);
    }
    // Without a hook the program goes on.
    set_close_request_hook(nullptr);
    quit_flag = 1;
    send_close_request(static_cast<long>(delete_window));
    ASSERT_TRUE(pump_until([] { return quit_flag == 0; }));
}

TEST_F(PumpTest, ExposureMarksTheBackBuffer)
{
    back_buffer.dirty_left = back_buffer.dirty_right = back_buffer.dirty_top = back_buffer.dirty_bottom = -1;
    XClearArea(sender, x_window, 3, 4, 5, 6, True);
    XSync(sender, False);
    ASSERT_TRUE(pump_until([] { return back_buffer.dirty_left != -1; }));
    EXPECT_EQ(back_buffer.dirty_left, 3);
    EXPECT_EQ(back_buffer.dirty_top, 4);
    EXPECT_EQ(back_buffer.dirty_right, 7);
    EXPECT_EQ(back_buffer.dirty_bottom, 9);
}

TEST_F(PumpTest, IdleWaitOnlyWhenNothingWasShown)
{
    using std::chrono::milliseconds;
    struct CASE
    {
        INT_U32 idle_wait;
        INT_U8 activity;
        bool waits;
    };
    const CASE cases[] = {{0, 0, false}, {3000, 1, false}, {400, 0, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.idle_wait);
        set_idle_wait(c.idle_wait);
        activity_flag = c.activity;
        auto start = std::chrono::steady_clock::now();
        pump_events();
        auto taken = std::chrono::steady_clock::now() - start;
        if (c.waits)
            EXPECT_GE(taken, milliseconds(350));
        else
            EXPECT_LT(taken, milliseconds(1500));
        EXPECT_EQ(activity_flag, 0);
    }
}

// Asks for CLIPBOARD in the target and returns the property the answer named
// (None when refused), with its type and bytes.
struct SELECTION_ANSWER
{
    Atom property = None;
    Atom type = None;
    std::vector<unsigned char> bytes;
    int format = 0;
};

TEST_F(PumpTest, ClipboardRequestsAreAnswered)
{
    Window requestor = XCreateSimpleWindow(sender, DefaultRootWindow(sender), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(sender, "CLIPBOARD", False);
    const Atom transfer = XInternAtom(sender, "TRANSFER", False);
    auto ask = [&](Atom target) {
        SELECTION_ANSWER answer;
        XConvertSelection(sender, clipboard, target, transfer, requestor, CurrentTime);
        XSync(sender, False);
        XEvent event;
        bool answered = pump_until([&] { return XCheckTypedWindowEvent(sender, requestor, SelectionNotify, &event); });
        EXPECT_TRUE(answered);
        if (!answered)
            return answer;
        EXPECT_EQ(event.xselection.target, target);
        answer.property = event.xselection.property;
        if (answer.property == None)
            return answer;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(sender, requestor, answer.property, 0, 1024, True, AnyPropertyType, &answer.type,
                           &answer.format, &items, &after, &data);
        size_t unit = answer.format == 32 ? sizeof(long) : answer.format / 8;
        if (data != nullptr) {
            answer.bytes.assign(data, data + items * unit);
            XFree(data);
        }
        return answer;
    };

    clipboard_set_text("abc");
    XSetSelectionOwner(x_display, clipboard_atom, x_window, CurrentTime);
    XSync(x_display, False);

    // TEXT comes in the form that holds the text, named by its type.
    const char* text_targets[][2] = {{"UTF8_STRING", "UTF8_STRING"}, {"TEXT", "STRING"},
                                     {"COMPOUND_TEXT", "COMPOUND_TEXT"}, {"STRING", "STRING"}};
    for (const auto& names : text_targets) {
        SCOPED_TRACE(names[0]);
        Atom target = XInternAtom(sender, names[0], False);
        SELECTION_ANSWER answer = ask(target);
        EXPECT_EQ(answer.property, transfer);
        EXPECT_EQ(answer.type, XInternAtom(sender, names[1], False));
        EXPECT_EQ(answer.format, 8);
        // The text alone: a terminating zero would reach the other program's paste.
        EXPECT_EQ(std::string(answer.bytes.begin(), answer.bytes.end()), "abc");
    }

    SELECTION_ANSWER targets = ask(XInternAtom(sender, "TARGETS", False));
    EXPECT_EQ(targets.property, transfer);
    EXPECT_EQ(targets.type, XA_ATOM);
    ASSERT_EQ(targets.bytes.size(), 5 * sizeof(long));
    const long* atoms = reinterpret_cast<const long*>(targets.bytes.data());
    const char* offered[] = {"TEXT", "COMPOUND_TEXT", "UTF8_STRING", "STRING", "TARGETS"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<Atom>(atoms[i]), XInternAtom(sender, offered[i], False)) << offered[i];

    // Other targets are refused, not left unanswered.
    EXPECT_EQ(ask(XA_PIXMAP).property, static_cast<Atom>(None));

    // Another program taking the clipboard ends the held text.
    XSetSelectionOwner(sender, clipboard, requestor, CurrentTime);
    XSync(sender, False);
    ASSERT_TRUE(pump_until([] { return clipboard_held_text() == nullptr; }));
    XDestroyWindow(sender, requestor);
}

// A pointer grab by another program (a panel's menu, a window manager's
// drag) sends the window crossings of mode NotifyGrab and NotifyUngrab; the
// pointer has not moved, so the position and the widget under it stay.
TEST_F(PumpTest, CrossingsOfAnotherProgramsGrabDoNotMoveThePointer)
{
    move_to(50, 40);
    ASSERT_TRUE(pump_until([] { return mouse_x == 50 && mouse_y == 40; }));
    // The library's connection reads every event the grab made before the
    // answer to its own round trip.
    auto take_crossings = [&] {
        XSync(sender, False);
        XSync(x_display, False);
        pump_events();
    };
    Window other = XCreateSimpleWindow(sender, DefaultRootWindow(sender), 300, 200, 50, 50, 0, 0, 0);
    XMapWindow(sender, other);
    XSync(sender, False);
    ASSERT_EQ(XGrabPointer(sender, other, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                           CurrentTime),
              GrabSuccess);
    take_crossings();
    EXPECT_EQ(mouse_x, 50) << "the grab's LeaveNotify";
    EXPECT_EQ(mouse_y, 40);
    XUngrabPointer(sender, CurrentTime);
    take_crossings();
    EXPECT_EQ(mouse_x, 50) << "the ungrab's EnterNotify";
    EXPECT_EQ(mouse_y, 40);

    // A real leave still counts.
    move_to(400, 300);
    ASSERT_TRUE(pump_until([] { return mouse_x == -1 && mouse_y == -1; }));
    XDestroyWindow(sender, other);
    XSync(sender, False);
}

// Typing under a French or Russian layout, in the C locale and in a UTF-8
// locale (an application may set its own): every Latin-1 letter arrives as its
// one byte, a letter past U+00FF types nothing, the keysym is kept either way.
class LayoutTypingTest : public PumpTest, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        previous_locale = setlocale(LC_CTYPE, nullptr);
        ASSERT_NE(setlocale(LC_CTYPE, GetParam()), nullptr) << GetParam();
        PumpTest::SetUp();
    }
    void TearDown() override
    {
        PumpTest::TearDown();
        setlocale(LC_CTYPE, previous_locale.c_str());
    }

    // Types a keysym the layout lacks on a spare key, as xdotool does.
    void type_on_spare_key(KeySym keysym)
    {
        const KeyCode spare = map_spare_key(sender, keysym);
        ASSERT_NE(spare, 0) << "no spare key code";
        XTestFakeKeyEvent(sender, spare, True, CurrentTime);
        XTestFakeKeyEvent(sender, spare, False, CurrentTime);
        XSync(sender, False);
        const bool seen = pump_until([&] { return pending_keysym == keysym; });
        clear_spare_key(sender, spare);
        ASSERT_TRUE(seen);
    }

    std::string previous_locale;
};

TEST_P(LayoutTypingTest, LatinOneLettersTypeTheirByteAndOthersNothing)
{
    ASSERT_EQ(set_keyboard_layout("fr"), 0) << "setxkbmap";
    XSync(sender, False);   // takes the new map's notice
    struct CASE
    {
        KeySym keysym;
        bool on_the_layout;   // else typed on a spare key
        const char* queued;
    };
    const CASE cases[] = {
        {XK_eacute, true, "\xE9"},
        {XK_egrave, true, "\xE8"},
        {XK_ccedilla, true, "\xE7"},
        {XK_agrave, true, "\xE0"},
        {XK_ugrave, true, "\xF9"},
        {XK_a, true, "a"},
        {XK_Eacute, false, "\xC9"},
        {XK_ydiaeresis, false, "\xFF"},
        {0x10000C0, false, "\xC0"},     // U+00C0 as a Unicode keysym
        {XK_Cyrillic_io, false, ""},    // past U+00FF: nothing
        {0x1000416, false, ""},         // U+0416 as a Unicode keysym
        {XK_EuroSign, false, ""},
    };
    for (const CASE& c : cases) {
        // Xlib makes (and never frees) the name of a Unicode keysym.
        SCOPED_TRACE(c.keysym >= 0x1000000 ? "unicode keysym" : XKeysymToString(c.keysym));
        if (c.on_the_layout) {
            const KeyCode code = XKeysymToKeycode(sender, c.keysym);
            ASSERT_NE(code, 0) << "not on the French layout";
            XTestFakeKeyEvent(sender, code, True, CurrentTime);
            XTestFakeKeyEvent(sender, code, False, CurrentTime);
            XSync(sender, False);
            ASSERT_TRUE(pump_until([&] { return pending_keysym == c.keysym; }));
        } else {
            type_on_spare_key(c.keysym);
        }
        pump_events();
        EXPECT_EQ(drain_queue(), c.queued);
        KEYBOARD_INFO::get_last_keysym();
    }

    // The Russian layout's letters type nothing; their keys are still seen.
    ASSERT_EQ(set_keyboard_layout("ru"), 0) << "setxkbmap";
    XSync(sender, False);
    const KeyCode letter = XKeysymToKeycode(sender, XK_Cyrillic_ze);
    ASSERT_NE(letter, 0);
    XTestFakeKeyEvent(sender, letter, True, CurrentTime);
    XTestFakeKeyEvent(sender, letter, False, CurrentTime);
    XSync(sender, False);
    ASSERT_TRUE(pump_until([] { return pending_keysym != 0; }));
    pump_events();
    EXPECT_EQ(drain_queue(), "");
}

INSTANTIATE_TEST_SUITE_P(Locales, LayoutTypingTest, ::testing::Values("C", "C.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[1] == 0 ? "C" : "Utf8");
                         });

// Dead keys and Compose sequences, composed by the input method: Xlib's own
// (the compose tables of the locale) when XMODIFIERS names none, names it, or
// names a server that is not running. A keycode is bound to dead_circumflex,
// dead_diaeresis and Multi_key as xmodmap binds them; every composed
// character up to U+00FF arrives as its one byte, one past it types nothing.
struct COMPOSE_SETTING
{
    const char* locale;
    const char* modifiers;   // XMODIFIERS, null: unset
    const char* name;
};

class ComposeTypingTest : public PumpTest, public ::testing::WithParamInterface<COMPOSE_SETTING>
{
protected:
    void SetUp() override
    {
        previous_locale = setlocale(LC_CTYPE, nullptr);
        ASSERT_NE(setlocale(LC_CTYPE, GetParam().locale), nullptr) << GetParam().locale;
        environment.set("XMODIFIERS", GetParam().modifiers);
        // No user's compose file: the locale's tables alone.
        environment.set("XCOMPOSEFILE", nullptr);
        environment.set("HOME", MARN_TEST_DATA);
        PumpTest::SetUp();
    }
    void TearDown() override
    {
        for (KeyCode code : bound)
            if (sender != nullptr)
                clear_spare_key(sender, code);
        PumpTest::TearDown();
        setlocale(LC_CTYPE, previous_locale.c_str());
    }

    // The key code of a keysym, bound to a spare key when the layout lacks it.
    KeyCode code_of(KeySym keysym)
    {
        KeyCode code = XKeysymToKeycode(sender, keysym);
        if (code == 0) {
            code = map_spare_key(sender, keysym);
            if (code != 0)
                bound.push_back(code);
        }
        return code;
    }

    std::string previous_locale;
    ENVIRONMENT_SCOPE environment;
    std::vector<KeyCode> bound;
};

TEST_P(ComposeTypingTest, DeadKeysAndComposeSequencesTypeTheComposedByte)
{
    struct CASE
    {
        const char* name;
        std::vector<KeySym> keys;   // an upper-case letter is typed with Shift
        const char* queued;
    };
    const CASE cases[] = {
        {"circumflex e", {XK_dead_circumflex, XK_e}, "\xEA"},
        {"circumflex E", {XK_dead_circumflex, XK_E}, "\xCA"},
        {"circumflex u", {XK_dead_circumflex, XK_u}, "\xFB"},
        {"diaeresis y", {XK_dead_diaeresis, XK_y}, "\xFF"},
        {"circumflex space", {XK_dead_circumflex, XK_space}, "^"},
        {"Compose comma c", {XK_Multi_key, XK_comma, XK_c}, "\xE7"},
        {"Compose o c", {XK_Multi_key, XK_o, XK_c}, "\xA9"},
        {"Compose o e: past U+00FF or no sequence, nothing", {XK_Multi_key, XK_o, XK_e}, ""},
        // Keys that are no character act, once, whatever is pending; so does
        // a letter that breaks off a dead key's sequence, the dead key dropped.
        {"circumflex Escape", {XK_dead_circumflex, XK_Escape}, "\x1B"},
        {"circumflex Return", {XK_dead_circumflex, XK_Return}, "\n"},
        {"circumflex Tab", {XK_dead_circumflex, XK_Tab}, "\t"},
        {"circumflex BackSpace", {XK_dead_circumflex, XK_BackSpace}, "\b"},
        {"diaeresis Delete", {XK_dead_diaeresis, XK_Delete}, "\x7F"},
        {"circumflex q: the letter alone", {XK_dead_circumflex, XK_q}, "q"},
        {"circumflex Q: the letter alone", {XK_dead_circumflex, XK_Q}, "Q"},
        {"circumflex Escape e: nothing left pending", {XK_dead_circumflex, XK_Escape, XK_e}, "\x1B" "e"},
        {"Compose o then circumflex q", {XK_Multi_key, XK_o, XK_c, XK_dead_circumflex, XK_q}, "\xA9q"},
        {"a plain letter after them", {XK_e}, "e"},
    };
    const KeyCode shift = XKeysymToKeycode(sender, XK_Shift_L);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        for (KeySym keysym : c.keys) {
            const bool upper = keysym >= XK_A && keysym <= XK_Z;
            const KeyCode code = code_of(upper ? keysym + (XK_a - XK_A) : keysym);
            ASSERT_NE(code, 0) << XKeysymToString(keysym);
            if (upper)
                XTestFakeKeyEvent(sender, shift, True, CurrentTime);
            XTestFakeKeyEvent(sender, code, True, CurrentTime);
            XTestFakeKeyEvent(sender, code, False, CurrentTime);
            if (upper)
                XTestFakeKeyEvent(sender, shift, False, CurrentTime);
        }
        // A marker key ends the case: everything before it has been pumped.
        const KeyCode marker = XKeysymToKeycode(sender, XK_F5);
        XTestFakeKeyEvent(sender, marker, True, CurrentTime);
        XTestFakeKeyEvent(sender, marker, False, CurrentTime);
        XSync(sender, False);
        ASSERT_TRUE(pump_until([] { return pending_keysym == XK_F5; }));
        EXPECT_EQ(drain_queue(), c.queued);
        KEYBOARD_INFO::get_last_keysym();
    }
}

INSTANTIATE_TEST_SUITE_P(InputMethods, ComposeTypingTest,
                         ::testing::Values(COMPOSE_SETTING{"C", nullptr, "C"},
                                           COMPOSE_SETTING{"C.UTF-8", nullptr, "Utf8"},
                                           COMPOSE_SETTING{"C", "@im=none", "CBuiltIn"},
                                           COMPOSE_SETTING{"C.UTF-8", "@im=absent", "Utf8AbsentServer"}),
                         [](const ::testing::TestParamInfo<COMPOSE_SETTING>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
