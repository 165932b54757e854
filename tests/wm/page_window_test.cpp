// A page in a real window on a private X server, driven by real X input
// (XTEST): Tab, a right click and a typed key reach the toolkit through the
// event pump.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "../platform/linux/x_test_server.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "wm/frame_dispatch.h"
#include "wm/page_manager.h"
#include "wm/screen_object.h"

namespace
{

// A focusable box that keeps the characters typed while it has the focus.
class TYPING_BOX : public WM_SCREEN_OBJECT
{
public:
    TYPING_BOX(INT_S16 x0, INT_S16 y0) : WM_SCREEN_OBJECT(1, nullptr, nullptr, 0)
    {
        x = x0;
        y = y0;
        width = 40;
        height = 30;
        focusable = 1;
    }
    ACTION_CODE process() override
    {
        if (focus_object == this)
            for (INT_U8 c = KEYBOARD_INFO::key_queue_pop(); c != 0; c = KEYBOARD_INFO::key_queue_pop())
                typed += (char)c;
        return WM_SCREEN_OBJECT::process();
    }
    std::string typed;
};

TYPING_BOX* first_box = nullptr;
TYPING_BOX* second_box = nullptr;
int clicks = 0;

ACTION_CODE count_click(WM_SCREEN_OBJECT*, PTR_INT_CAST, PTR_INT_CAST)
{
    clicks++;
    return 1;
}

void build_boxes(WM_PAGE_MANAGER* manager)
{
    first_box = new TYPING_BOX(10, 10);
    second_box = new TYPING_BOX(100, 10);
    second_box->click_handler = count_click;
    manager->current_area->add_child(first_box, false);
    manager->current_area->add_child(second_box, false);
}

class PageWindowTest : public testing::Test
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
        WINDOW_REQUEST request = {"Page", 200, 100, 0, none, none, none, none, 0, -1, -1};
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
        clicks = 0;
        manager.reset(new WM_PAGE_MANAGER(1, -1));
        manager->request_page(0, build_boxes, nullptr, nullptr, nullptr, 1, 0, nullptr);
        manager->run_frame(1);
        manager->run_frame(1);
    }

    void TearDown() override
    {
        manager.reset();
        set_idle_wait(50);
        close_window();
        if (sender != nullptr)
            XCloseDisplay(sender);
        sender = nullptr;
        server.reset();
        close_display_connection();
    }

    // Pumps and runs frames until the condition holds; false after five seconds.
    bool frames_until(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            pump_events();
            manager->run_frame(1);
        }
        return true;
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

    std::unique_ptr<X_TEST_SERVER> server;
    std::unique_ptr<WM_PAGE_MANAGER> manager;
    Display* sender = nullptr;
    int window_x = 0, window_y = 0;
};

}   // namespace

TEST_F(PageWindowTest, RealTabMovesTheFocusAndWraps)
{
    ASSERT_EQ(focus_object, first_box);
    tap(XK_Tab);
    EXPECT_TRUE(frames_until([] { return focus_object == second_box; }));
    tap(XK_Tab);
    EXPECT_TRUE(frames_until([] { return focus_object == first_box; })) << "Tab on the last wraps to the first";
}

TEST_F(PageWindowTest, RealRightClickReachesTheClickHandler)
{
    XTestFakeMotionEvent(sender, -1, window_x + 110, window_y + 20, CurrentTime);
    XTestFakeButtonEvent(sender, 3, True, CurrentTime);
    XSync(sender, False);
    EXPECT_TRUE(frames_until([] { return clicks == 1; }));
    EXPECT_EQ(focus_object, second_box) << "the press focuses the object";
    XTestFakeButtonEvent(sender, 3, False, CurrentTime);
    XSync(sender, False);
    EXPECT_TRUE(frames_until([] { return clicks == 2; })) << "click mode 2: the release too";
    EXPECT_EQ(pressed_object, nullptr);
}

TEST_F(PageWindowTest, TypedKeyReachesTheFocusedWidget)
{
    ASSERT_EQ(focus_object, first_box);
    tap(XK_a);
    tap(XK_b);
    EXPECT_TRUE(frames_until([] { return first_box->typed == "ab"; })) << first_box->typed;
    EXPECT_EQ(second_box->typed, "");
}
