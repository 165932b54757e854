// Buttons, a check box and a pop-up dialog in a real window on a private X
// server, driven by real X input (XTEST) through the event pump.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <memory>

#include "../platform/linux/x_test_server.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/check_box.h"
#include "wm/dialog.h"
#include "wm/frame_dispatch.h"
#include "wm/page_manager.h"
#include "wm/style_set.h"

namespace
{

// Buttons and dialogs fill the global default sets once; put them back, so
// that every test starts from the reset values.
inline void restore_default_styles()
{
    for (WM_STYLE_SET* set : {&default_button_style, &default_dialog_frame_style, &default_dialog_title_style,
                              &default_dialog_contents_style})
        set->reset();
    default_button_style_filled = 0;
    default_dialog_styles_filled = 0;
}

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

class ButtonWindowTest : public testing::Test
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
        const INT_U16 none = 0xFFFF;
        WINDOW_REQUEST request = {"Buttons", 200, 120, 0, none, none, none, none, 0, -1, -1};
        ASSERT_TRUE(open_window(&request, 0));
        XSetInputFocus(x_display, x_window, RevertToParent, CurrentTime);
        XSync(x_display, False);
        Window child;
        XTranslateCoordinates(sender, x_window, DefaultRootWindow(sender), 0, 0, &window_x, &window_y, &child);
        set_idle_wait(10);
        KEYBOARD_INFO::get_last_keysym();
        mouse_buttons = 0;
        pump_events();
        focus_object = nullptr;
        pressed_object = nullptr;
        first_calls = second_calls = 0;
        manager.reset(new WM_PAGE_MANAGER(1, -1));
        manager->request_page(0, build_page, nullptr, nullptr, nullptr, 1, 0, nullptr);
        manager->run_frame(1);
        manager->run_frame(1);
    }

    void TearDown() override
    {
        manager.reset();
        restore_default_styles();
        set_idle_wait(50);
        close_window();
        if (sender != nullptr)
            XCloseDisplay(sender);
        sender = nullptr;
        server.reset();
        close_display_connection();
    }

    // Runs frames until the condition holds; false after five seconds. Every
    // frame's code is kept in codes.
    bool frames_until(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            pump_events();
            codes.push_back(manager->run_frame(1));
        }
        return true;
    }

    void move(int px, int py)
    {
        XTestFakeMotionEvent(sender, -1, window_x + px, window_y + py, CurrentTime);
        XSync(sender, False);
    }

    void button(bool down)
    {
        XTestFakeButtonEvent(sender, 1, down ? True : False, CurrentTime);
        XSync(sender, False);
    }

    void key(KeySym keysym, bool down)
    {
        XTestFakeKeyEvent(sender, XKeysymToKeycode(sender, keysym), down ? True : False, CurrentTime);
        XSync(sender, False);
    }

    std::unique_ptr<X_TEST_SERVER> server;
    std::unique_ptr<WM_PAGE_MANAGER> manager;
    Display* sender = nullptr;
    int window_x = 0, window_y = 0;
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
