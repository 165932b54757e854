#pragma once
// Toolkit tests in a real window on a private X server, driven by real X input
// (XTEST) from a second connection through the event pump. A test's SetUp
// calls open_page_window, then builds its page with start_page; TearDown frees
// the page before the window, the sender and the server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "../platform/linux/x_test_server.h"
#include "child_program.h"
#include "default_styles.h"
#include "core/folder.h"
#include "graphics/font.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "wm/page_manager.h"
#include "wm/screen_object.h"
#include "wm/scroll_bar.h"

class WINDOW_PAGE_TEST : public testing::Test
{
protected:
    // Starts the server, checks the sender for XTEST and opens a focused
    // window with the input state reset. False when the test was skipped or
    // failed on the way: SetUp returns then.
    bool open_page_window(const char* title, INT_U16 width, INT_U16 height)
    {
        open_page_window_steps(title, width, height);
        return !HasFatalFailure() && !IsSkipped();
    }

    // Page 0 of a fresh manager, built and shown by two frames.
    void start_page(PAGE_BUILD_FUNCTION build)
    {
        manager.reset(new WM_PAGE_MANAGER(1, -1));
        manager->request_page(0, build, nullptr, nullptr, nullptr, 1, 0, nullptr);
        manager->run_frame(1);
        manager->run_frame(1);
    }

    // Rows read back from the server need glyphs: starts the font system (shut
    // down again by TearDown) and loads DejaVu Sans Mono as a stand-in face.
    // Its slot, or -1 when the face is missing and the test was skipped: SetUp
    // returns then.
    INT_S16 load_mono_face()
    {
        INT_S16 slot = -1;
        load_mono_face_steps(&slot);
        return slot;
    }

    // A test with globals of its own clears them, then calls this.
    void TearDown() override
    {
        manager.reset();
        // The first button or dialog fills the global default styles.
        restore_default_styles();
        if (fonts_started)
            font_system_shutdown();
        fonts_started = false;
        wheel_owner = nullptr;
        set_idle_wait(50);
        close_window();
        if (sender != nullptr)
            XCloseDisplay(sender);
        sender = nullptr;
        server.reset();
        close_display_connection();
    }

    // Pumps and runs frames until the condition holds; false after five
    // seconds. With codes, every frame's code is kept there.
    bool frames_until(const std::function<bool()>& done, std::vector<ACTION_CODE>* codes = nullptr)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            pump_events();
            const ACTION_CODE code = manager->run_frame(1);
            if (codes != nullptr)
                codes->push_back(code);
        }
        return true;
    }

    void frames(int n)
    {
        for (int i = 0; i < n; i++)
        {
            pump_events();
            manager->run_frame(1);
        }
    }

    // The pointer to a point in window coordinates.
    void move(int px, int py)
    {
        XTestFakeMotionEvent(sender, -1, window_x + px, window_y + py, CurrentTime);
        XSync(sender, False);
    }

    // Presses or releases a button where the pointer is.
    void button(bool down, unsigned int x_button = 1)
    {
        XTestFakeButtonEvent(sender, x_button, down ? True : False, CurrentTime);
        XSync(sender, False);
    }

    // Press and release together: one wheel notch for buttons 4 and 5.
    void click(unsigned int x_button)
    {
        XTestFakeButtonEvent(sender, x_button, True, CurrentTime);
        XTestFakeButtonEvent(sender, x_button, False, CurrentTime);
        XSync(sender, False);
    }

    // Moves onto the point and holds button 1 down, each step seen by a frame.
    void press_at(int px, int py)
    {
        move(px, py);
        ASSERT_TRUE(frames_until([&] { return mouse_x == px && mouse_y == py; }));
        button(true);
        ASSERT_TRUE(frames_until([] { return (mouse_buttons & 1) != 0; }));
    }

    // Lets button 1 go, seen by a frame.
    void release()
    {
        button(false);
        ASSERT_TRUE(frames_until([] { return (mouse_buttons & 1) == 0; }));
    }

    void key(KeySym keysym, bool down)
    {
        XTestFakeKeyEvent(sender, XKeysymToKeycode(sender, keysym), down ? True : False, CurrentTime);
        XSync(sender, False);
    }

    void tap(KeySym keysym)
    {
        key(keysym, true);
        key(keysym, false);
    }

    // Taps the keys in turn, all of them read from the connection before the
    // next pump: one pump takes them, as a slow frame's pump would. With a
    // gap of 0 the taps come as fast as a program types them (xdotool with no
    // delay): a letter typed twice has its second press within the same
    // millisecond as the first one's release.
    void tap_within_one_frame(std::initializer_list<KeySym> keysyms, int gap_ms = 3)
    {
        for (KeySym keysym : keysyms)
        {
            tap(keysym);
            if (gap_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
        }
        XSync(x_display, False);
    }

    // Runs xdotool with the words (as a person's hand, or a program, types)
    // while frames come every frame_gap_ms, and settle_ms more after it ends.
    // False when xdotool is missing or failed.
    bool type_with_xdotool(const std::vector<std::string>& words, int frame_gap_ms = 0, int settle_ms = 500)
    {
        if (access("/usr/bin/xdotool", X_OK) != 0)
            return false;
        std::vector<std::string> command = {"/usr/bin/xdotool"};
        command.insert(command.end(), words.begin(), words.end());
        CHILD typist = start_child(command, "", false);
        int status = -1;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool ended = false;
        while (std::chrono::steady_clock::now() < until)
        {
            if (!ended && waitpid(typist.pid, &status, WNOHANG) == typist.pid)
            {
                ended = true;
                typist.pid = -1;
                until = std::chrono::steady_clock::now() + std::chrono::milliseconds(settle_ms);
            }
            pump_events();
            manager->run_frame(1);
            if (frame_gap_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(frame_gap_ms));
        }
        stop_child(typist);
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::unique_ptr<X_TEST_SERVER> server;
    std::unique_ptr<WM_PAGE_MANAGER> manager;
    Display* sender = nullptr;   // owned: the connection that sends the XTEST input
    int window_x = 0, window_y = 0;   // the window's origin on the root

private:
    void load_mono_face_steps(INT_S16* slot)
    {
        font_system_start();
        fonts_started = true;
        FOLDER faces;
        snprintf(faces.path, sizeof faces.path, "%s", "/usr/share/fonts/truetype/dejavu/");
        *slot = load_font_from_folder("DejaVuSansMono.ttf", "Mono", -1, &faces);
        if (*slot < 0)
            GTEST_SKIP() << "DejaVu Sans Mono is not installed";
    }

    bool fonts_started = false;

    // ASSERT and GTEST_SKIP return from a void function only: see open_page_window.
    void open_page_window_steps(const char* title, INT_U16 width, INT_U16 height)
    {
        server.reset(new X_TEST_SERVER());
        if (!server->ok())
            GTEST_SKIP() << "Xvfb could not be started: " << server->why;
        sender = XOpenDisplay(nullptr);
        ASSERT_NE(sender, nullptr);
        int event_base, error_base, major, minor;
        ASSERT_TRUE(XTestQueryExtension(sender, &event_base, &error_base, &major, &minor));
        const INT_U16 none = 0xFFFF;
        WINDOW_REQUEST request = {title, width, height, 0, none, none, none, none, 0, -1, -1};
        ASSERT_TRUE(open_window(&request, 0));
        XSetInputFocus(x_display, x_window, RevertToParent, CurrentTime);
        XSync(x_display, False);
        Window child;
        XTranslateCoordinates(sender, x_window, DefaultRootWindow(sender), 0, 0, &window_x, &window_y, &child);
        set_idle_wait(10);
        KEYBOARD_INFO::drop_typed_keys();
        mouse_buttons = 0;
        wheel_count = 0;
        wheel_owner = nullptr;
        pump_events();
        focus_object = nullptr;
        pressed_object = nullptr;
    }
};
