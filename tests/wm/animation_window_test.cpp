// The progress dialog's modal run under a real X server: real clicks and a
// real close request end it, while another client watches its animation's
// present-at-once frames reach the window.
#include "window_page_fixture.h"

#include <X11/Xutil.h>

#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <pthread.h>
#include <time.h>

#include "platform/linux/entry.h"
#include "wm/animation.h"
#include "wm/button.h"
#include "wm/frame_dispatch.h"
#include "wm/popup_focus.h"
#include "wm/progress_bar_dialog.h"
#include "wm/style_set.h"
#include "default_styles.h"

namespace
{

constexpr ARGB_COLOUR STRIP_RED = 0xFF0000FF;
constexpr ARGB_COLOUR STRIP_BLUE = 0xFFFF0000;
const DIALOG_EFFECTS no_effects = {0, 300, 1000, 0xC0};

void empty_page(WM_PAGE_MANAGER*)
{
}

class ModalProgressTest : public WINDOW_PAGE_TEST
{
protected:
    void SetUp() override
    {
        if (!open_page_window("Modal", 240, 160))
            return;
        start_page(empty_page);
        strip.create(32, 12);
        strip.fill_rect(0, 0, 15, 11, &STRIP_RED, 0);
        strip.fill_rect(16, 0, 31, 11, &STRIP_BLUE, 0);
        build_dialog();
    }
    // A new dialog with its Stop button (a run closes the dialog it ran); a
    // null effects record gives the default effects.
    void build_dialog(const DIALOG_EFFECTS* effects = &no_effects)
    {
        delete dialog;
        dialog = new WM_PROGRESS_BAR_DIALOG(10, 10, 200, 130, nullptr, nullptr, nullptr, nullptr, effects);
        ARGB_COLOUR colour = 0xFF00FF00;
        dialog->build("Working", 10, &colour, 0, nullptr, 0);
        dialog->attach_animation(&strip, 2, 40);
        stop = new WM_BUTTON(20, 60, 100, 85, &dialog->contents_style_set, "Stop", nullptr, set_dialog_result, dialog, 1,
                             BUTTON_ON_RELEASE);
        dialog->add_child(stop, true);
        stop->set_hot_key(XK_Escape);
        stop->focusable = 1;
    }
    void TearDown() override
    {
        if (watcher.joinable())
            watcher.join();
        delete dialog;
        dialog = nullptr;
        set_close_request_hook(nullptr);
        quit_flag = 0;
        WINDOW_PAGE_TEST::TearDown();
        restore_default_styles();
    }

    // From a second client: watches the animation's corner for a while,
    // recording the strip colours seen, then acts.
    void watch_then(std::function<void(Display*)> act)
    {
        const int ax = dialog->animation->x + 4, ay = dialog->animation->y + 4;
        const Window window = x_window;
        watcher = std::thread([this, ax, ay, window, act] {
            Display* d = XOpenDisplay(nullptr);
            if (d == nullptr)
                return;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
            while (std::chrono::steady_clock::now() < end)
            {
                XImage* image = XGetImage(d, window, ax, ay, 1, 1, AllPlanes, ZPixmap);
                if (image != nullptr)
                {
                    const unsigned long p = XGetPixel(image, 0, 0);
                    XDestroyImage(image);
                    const bool red = ((p >> 16) & 0xFF) > 200 && (p & 0xFF) < 60;
                    const bool blue = (p & 0xFF) > 200 && ((p >> 16) & 0xFF) < 60;
                    if (red)
                        seen_red = true;
                    if (blue)
                        seen_blue = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(7));
            }
            act(d);
            XCloseDisplay(d);
            end_run_unless_done(5);
        });
    }

    // From another thread: should the run miss the input, a quit request
    // ends it after the seconds, so the test fails instead of hanging.
    void end_run_unless_done(int seconds)
    {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!run_done && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!run_done)
            quit_flag = 1;
    }

    // From a typist's thread: the key pressed and let go at once on the
    // typist's connection, which then closes; should the run miss the key, a
    // quit request ends it.
    void tap_and_close(Display* d, KeySym keysym)
    {
        const KeyCode code = XKeysymToKeycode(d, keysym);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        XSync(d, False);
        XCloseDisplay(d);
        end_run_unless_done(4);
    }

    IMAGE strip;
    WM_PROGRESS_BAR_DIALOG* dialog = nullptr;
    WM_BUTTON* stop = nullptr;   // child of the dialog
    std::thread watcher;
    std::atomic<bool> seen_red{false}, seen_blue{false}, run_done{false};
};

TEST_F(ModalProgressTest, AClickOnAResultButtonEndsTheRunWithItsValue)
{
    const int bx = window_x + stop->x + stop->width / 2, by = window_y + stop->y + stop->height / 2;
    watch_then([bx, by](Display* d) {
        XTestFakeMotionEvent(d, -1, bx, by, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
    });
    const INT_U8 result = run_modal_progress_dialog(dialog);
    run_done = true;
    watcher.join();
    EXPECT_EQ(1, result);
    EXPECT_EQ(0, dialog->draggable) << "a modal dialog cannot be dragged";
    EXPECT_TRUE(seen_red) << "frames presented at once while the run waits";
    EXPECT_TRUE(seen_blue);
}

TEST_F(ModalProgressTest, AWindowCloseEndsTheRunWithZero)
{
    set_close_request_hook(accept_close_request);
    const Window window = x_window;
    watch_then([window](Display* d) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, window, False, NoEventMask, &event);
        XSync(d, False);
    });
    const INT_U8 result = run_modal_progress_dialog(dialog);
    run_done = true;
    watcher.join();
    EXPECT_EQ(0, result);
    EXPECT_NE(0, quit_flag);
    EXPECT_TRUE(seen_red);
    EXPECT_TRUE(seen_blue);
}

namespace
{

// The run started from inside a frame: the callback of a page button.
WM_PROGRESS_BAR_DIALOG* dialog_to_run = nullptr;
WM_BUTTON* stop_to_focus = nullptr;
INT_U8 callback_result = 255;

ACTION_CODE run_from_callback(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    if (stop_to_focus != nullptr)
        stop_to_focus->set_focus();
    callback_result = run_modal_progress_dialog(dialog_to_run);
    return ACTION_HANDLED;
}

// Milliseconds of CPU a thread has used.
double thread_cpu_ms(pthread_t thread)
{
    clockid_t clock;
    struct timespec used = {};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &used) != 0)
        return -1;
    return used.tv_sec * 1000.0 + used.tv_nsec / 1e6;
}

}   // namespace

// The keys end the run as a click does: Return on the focused Stop, or
// Escape, Stop's hot key; typed at once or held as a hand holds a key, with
// the run started between two frames of the page or from a callback inside
// one.
TEST_F(ModalProgressTest, StopsReturnAndHotKeyEndTheRunStartedBetweenFramesOrInsideOne)
{
    WM_BUTTON* opener = new WM_BUTTON(200, 130, 235, 155, &dialog->contents_style_set, "Go", nullptr,
                                      run_from_callback, nullptr, 0, BUTTON_ON_RELEASE);
    manager->areas[0].add_child(opener, false);
    frames(2);
    struct CASE
    {
        const char* name;
        KeySym keysym;
        bool focus_stop;
        bool inside_frame;
        int hold_ms;   // 0: pressed and released at once
    };
    const CASE cases[] = {
        {"Return, between frames, at once", XK_Return, true, false, 0},
        {"Return, between frames, held", XK_Return, true, false, 150},
        {"Escape, between frames, at once", XK_Escape, false, false, 0},
        {"Escape, between frames, held", XK_Escape, false, false, 200},
        {"Return, inside a frame, at once", XK_Return, true, true, 0},
        {"Return, inside a frame, held", XK_Return, true, true, 150},
        {"Escape, inside a frame, at once", XK_Escape, false, true, 0},
        {"Escape, inside a frame, held", XK_Escape, false, true, 250},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        build_dialog();
        run_done = false;
        focus_object = nullptr;
        std::thread typist([&] {
            Display* d = XOpenDisplay(nullptr);
            if (d == nullptr)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            const KeyCode code = XKeysymToKeycode(d, c.keysym);
            XTestFakeKeyEvent(d, code, True, CurrentTime);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(c.hold_ms));
            XTestFakeKeyEvent(d, code, False, CurrentTime);
            XSync(d, False);
            XCloseDisplay(d);
            end_run_unless_done(4);
        });
        INT_U8 result = 255;
        if (c.inside_frame)
        {
            dialog_to_run = dialog;
            stop_to_focus = c.focus_stop ? stop : nullptr;
            callback_result = 255;
            const int ox = opener->x + 10, oy = opener->y + 10;
            move(ox, oy);
            frames_until([&] { return mouse_x == ox && mouse_y == oy; });
            button(true);
            frames_until([] { return (mouse_buttons & 1) != 0; });
            button(false);
            frames_until([] { return callback_result != 255; });
            result = callback_result;
        }
        else
        {
            if (c.focus_stop)
                stop->set_focus();
            result = run_modal_progress_dialog(dialog);
        }
        run_done = true;
        typist.join();
        EXPECT_EQ(1, result) << "the key did not end the run";
        EXPECT_EQ(0, quit_flag);
        quit_flag = 0;
        frames(3);
    }
}

namespace
{

WM_SCREEN_OBJECT* page_to_empty = nullptr;
WM_SCREEN_OBJECT* control_to_delete = nullptr;
int fallback_calls = 0;

// Stop's callback: the control that ran the dialog goes, then the run ends.
ACTION_CODE delete_control_then_stop(WM_SCREEN_OBJECT* object, void* dialog, PTR_INT_CAST value)
{
    if (control_to_delete != nullptr)
        page_to_empty->remove_child(control_to_delete, true, false);
    control_to_delete = nullptr;
    return set_dialog_result(object, dialog, value);
}

}   // namespace

// The control that had the focus when the dialog was made goes during the
// run: the focus leaves the dialog (nothing dangles, Stop keeps nothing) and
// the page's way forward chooses.
TEST_F(ModalProgressTest, TheFocusLeavesTheDialogWhenItsControlWentDuringTheRun)
{
    WM_BUTTON* opener = new WM_BUTTON(200, 130, 235, 155, &dialog->contents_style_set, "Go", nullptr, nullptr,
                                      nullptr, 0, BUTTON_ON_RELEASE);
    opener->focusable = 1;
    manager->areas[0].add_child(opener, false);
    frames(2);
    opener->set_focus();
    ASSERT_EQ(focus_object, opener);
    build_dialog();
    stop->event_callback = delete_control_then_stop;
    stop->set_focus();
    page_to_empty = &manager->areas[0];
    control_to_delete = opener;
    fallback_calls = 0;
    popup_focus_fallback = [] { fallback_calls++; };
    std::thread typist([&] {
        Display* d = XOpenDisplay(nullptr);
        if (d == nullptr)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        tap_and_close(d, XK_Return);
    });
    const INT_U8 result = run_modal_progress_dialog(dialog);
    run_done = true;
    typist.join();
    popup_focus_fallback = nullptr;
    EXPECT_EQ(1, result);
    EXPECT_EQ(nullptr, control_to_delete) << "Stop's callback did not run";
    EXPECT_EQ(nullptr, focus_object) << "the focus stayed in the closed dialog";
    EXPECT_EQ(1, fallback_calls);
    frames(3);
}

// While the run waits for a click or a key, keys it does not take (letters
// typed at it) leave it idle: it does not spin, with no effects and once the
// default effects have ended.
TEST_F(ModalProgressTest, TheRunIdlesWhileItWaits)
{
    for (const DIALOG_EFFECTS* effects : {&no_effects, static_cast<const DIALOG_EFFECTS*>(nullptr)})
    {
    SCOPED_TRACE(effects == nullptr ? "default effects" : "no effects");
    build_dialog(effects);
    run_done = false;
    set_idle_wait(50);
    dialog->animation->running = 0;   // no frames of its own to present
    stop->set_focus();
    const pthread_t runner = pthread_self();
    double used_ms = -1;
    std::thread typist([&] {
        Display* d = XOpenDisplay(nullptr);
        if (d == nullptr)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (KeySym letter : {XK_a, XK_b, XK_c, XK_d, XK_e, XK_f, XK_g, XK_h, XK_i, XK_j, XK_k, XK_l, XK_m})
        {
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, letter), True, CurrentTime);
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, letter), False, CurrentTime);
        }
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double before = thread_cpu_ms(runner);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        used_ms = thread_cpu_ms(runner) - before;
        tap_and_close(d, XK_Return);
    });
    const INT_U8 result = run_modal_progress_dialog(dialog);
    run_done = true;
    typist.join();
    EXPECT_EQ(1, result) << "Return on the focused Stop did not end the run";
    EXPECT_GE(used_ms, 0);
    EXPECT_LT(used_ms, 500) << "the run used " << used_ms << " ms of CPU in 1500 ms of waiting";
    frames(3);
    }
}

// The dialog is seen while the run waits, and moves on the window as its
// opening effects move it: a slide from the top brings its lower edge down
// step by step to where it rests, a fade in passes through the colours
// between the page and the dialog; so too when the same dialog is run a
// second time. Watched from a second connection.
TEST_F(ModalProgressTest, TheDialogIsSeenAsItsOpeningEffectsMoveIt)
{
    const ARGB_COLOUR paper = make_colour(255, 32, 64, 96);
    const unsigned long paper_seen = 0x204060;
    manager->screen_images[0].create(240, 160);
    manager->screen_images[0].clear(&paper, 1);
    manager->areas[0].invalidate_screen();
    frames(2);
    const DIALOG_EFFECTS slide = {EFFECT_SLIDE_IN | EFFECT_FROM_TOP | EFFECT_RELATIVE_SCREEN, 600, 1000, 0xC0};
    const DIALOG_EFFECTS fade = {EFFECT_FADE_IN, 600, 1000, 0xC0};
    const int column = 110, rest_bottom = 10 + 130 - 1;   // the dialog rests at (10, 10), 200 x 130
    const struct
    {
        const char* name;
        const DIALOG_EFFECTS* effects;
        bool run_before;   // the same dialog has been run and ended once already
    } cases[] = {
        {"slide", &slide, false},
        {"fade", &fade, false},
        {"slide, run again", &slide, true},
        {"fade, run again", &fade, true},
    };
    for (const auto& c : cases)
    {
        const bool sliding = c.effects == &slide;
        SCOPED_TRACE(c.name);
        build_dialog(c.effects);
        dialog->animation->running = 0;
        if (c.run_before)
        {
            stop->set_focus();
            run_done = false;
            std::thread typist([&] {
                Display* d = XOpenDisplay(nullptr);
                if (d == nullptr)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                tap_and_close(d, XK_Return);
            });
            EXPECT_EQ(1, run_modal_progress_dialog(dialog));
            run_done = true;
            typist.join();
            frames(3);
        }
        run_done = false;
        std::vector<int> bottoms;                  // the dialog's lowest row seen in the column
        std::vector<unsigned long> centre_colours; // the dialog's middle, as seen
        const Window window = x_window;
        watcher = std::thread([&, window] {
            Display* d = XOpenDisplay(nullptr);
            if (d == nullptr)
                return;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
            while (std::chrono::steady_clock::now() < end)
            {
                if (XImage* image = XGetImage(d, window, column, 0, 1, 160, AllPlanes, ZPixmap))
                {
                    int bottom = -1;
                    for (int y = 0; y < 160; y++)
                        if ((XGetPixel(image, 0, y) & 0xFFFFFF) != paper_seen)
                            bottom = y;
                    bottoms.push_back(bottom);
                    centre_colours.push_back(XGetPixel(image, 0, 75) & 0xFFFFFF);
                    XDestroyImage(image);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            XCloseDisplay(d);
            quit_flag = 1;   // ends the run
        });
        const INT_U8 result = run_modal_progress_dialog(dialog);
        run_done = true;
        watcher.join();
        EXPECT_EQ(0, result);
        quit_flag = 0;
        ASSERT_FALSE(bottoms.empty());
        EXPECT_EQ(bottoms.back(), rest_bottom) << "the dialog is not seen whole where it rests";
        const unsigned long final_colour = centre_colours.back();
        EXPECT_NE(final_colour, paper_seen);
        if (sliding)
        {
            std::set<int> between;
            for (size_t i = 0; i < bottoms.size(); i++)
            {
                if (bottoms[i] > 0 && bottoms[i] < rest_bottom)
                    between.insert(bottoms[i]);
                if (i > 0)
                {
                    EXPECT_GE(bottoms[i], bottoms[i - 1]) << "the slide went back up at look " << i;
                }
            }
            EXPECT_GE(between.size(), 3u) << "the slide was not seen moving";
        }
        else
        {
            std::set<unsigned long> blends;
            for (unsigned long colour : centre_colours)
                if (colour != paper_seen && colour != final_colour)
                    blends.insert(colour);
            EXPECT_GE(blends.size(), 2u) << "the fade was not seen";
        }
        frames(3);
    }
}

}   // namespace

namespace
{

std::string hover_heard;
WM_BUTTON* key_button = nullptr;
int key_button_hot_in_run = -1;

void hear_hover(WM_BUTTON*, INT_U8 over, void*, void*)
{
    hover_heard += over ? '1' : '0';
}

// Stop's callback: what the page button shows while the run waits.
ACTION_CODE note_look_then_stop(WM_SCREEN_OBJECT* object, void* dialog, PTR_INT_CAST value)
{
    key_button_hot_in_run = key_button->mouse_over;
    return set_dialog_result(object, dialog, value);
}

}   // namespace

// A page button acting on press, worked by its hot key with the pointer
// elsewhere, runs the dialog from its callback while the key is held: while
// the run waits it shows the focus look no longer (the dialog's is the one
// the user sees), and its hover callback hears one enter as the key went
// down and one leave, not a second enter when the run ends.
TEST_F(ModalProgressTest, AHotKeyHeldIntoTheRunItStartedEndsItsButtonsHoverOnce)
{
    key_button = new WM_BUTTON(200, 130, 235, 155, &dialog->contents_style_set, "Go", nullptr, run_from_callback,
                               nullptr, 0, BUTTON_ON_PRESS);
    key_button->set_hot_key(XK_F2);
    key_button->hover_callback = hear_hover;
    manager->areas[0].add_child(key_button, false);
    move(5, 150);
    ASSERT_TRUE(frames_until([] { return mouse_x == 5 && mouse_y == 150; }));
    dialog_to_run = dialog;
    stop_to_focus = nullptr;
    callback_result = 255;
    stop->event_callback = note_look_then_stop;
    hover_heard.clear();
    key_button_hot_in_run = -1;
    run_done = false;
    std::thread typist([&] {
        Display* d = XOpenDisplay(nullptr);
        if (d == nullptr)
            return;
        const KeyCode f2 = XKeysymToKeycode(d, XK_F2);
        XTestFakeKeyEvent(d, f2, True, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        XTestFakeKeyEvent(d, f2, False, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tap_and_close(d, XK_Escape);
    });
    EXPECT_TRUE(frames_until([] { return callback_result != 255; }));
    run_done = true;
    typist.join();
    frames(5);
    EXPECT_EQ(1, callback_result);
    EXPECT_EQ(0, key_button_hot_in_run) << "the button kept the focus look beside the dialog's";
    EXPECT_EQ("10", hover_heard) << "1: an enter, 0: a leave";
    key_button = nullptr;
}
