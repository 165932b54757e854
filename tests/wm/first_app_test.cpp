// The README's first application (tests/programs/first_app.cpp) run as a
// person runs it, on a private X server: once its button shows, a click on the
// button (at a hand's pace, or a quick one whose move, press and release
// arrive together), the window's close button or SIGTERM ends it cleanly (the
// last two only because it sets a close-request hook).
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../installer/installer_session.h"
#include "../platform/linux/x_test_server.h"
#include "running_program.h"
#include "test_support.h"

namespace
{

// 0xRRGGBB of one window pixel; 0xFFFFFFFF when it cannot be read.
unsigned long window_pixel(Display* display, Window window, int x, int y)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0xFFFFFFFF;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

// X errors of windows that go away between two requests are expected here.
int ignore_x_error(Display*, XErrorEvent*)
{
    return 0;
}

enum class ENDING
{
    CLICK,
    QUICK_CLICK,
    CLOSE_BUTTON,
    TERMINATE,
};

} // namespace

TEST(FirstApp, EndsOnItsButtonTheCloseButtonOrSigterm)
{
    // The one beside the tests, or the build of tests/app_project named by
    // MARN_FIRST_APP (scripts/run_tests.sh runs this test on both).
    const char* other = getenv("MARN_FIRST_APP");
    const std::string program = other != nullptr ? other : test_program_folder() + "/first_app";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
    START_X_TEST_SERVER(server);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(ignore_x_error);

    const struct
    {
        const char* what;
        ENDING ending;
    } cases[] = {
        {"a click on the button", ENDING::CLICK},
        {"a quick click on the button", ENDING::QUICK_CLICK},
        {"the window's close button", ENDING::CLOSE_BUTTON},
        {"SIGTERM", ENDING::TERMINATE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TEMP_TREE tree;
        RUNNING_PROGRAM child(program, tree, plain_environment(server.name, tree), tree.sub("output.txt"));
        ASSERT_GT(child.pid, 0);

        // The button's face (200, 200, 200) at its centre says the page is up.
        const Window window = child.window_when(
            display, 320, 200, [&](Window shown) { return window_pixel(display, shown, 160, 100) == 0xC8C8C8; }, 20);
        EXPECT_NE(window, 0u) << "the button never showed: " << tree.read_file("output.txt");

        if (window != 0) {
            switch (c.ending) {
            case ENDING::CLICK:
            case ENDING::QUICK_CLICK: {
                int x = 0, y = 0;
                Window unused;
                XTranslateCoordinates(display, window, DefaultRootWindow(display), 160, 100, &x, &y, &unused);
                // At a person's pace the pointer arrives, then the press, then
                // the release; a tap on a touch screen gives all three at once,
                // here while the page has just shown.
                const auto pause = [&] {
                    if (c.ending == ENDING::QUICK_CLICK)
                        return;
                    XSync(display, False);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                };
                XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
                pause();
                XTestFakeButtonEvent(display, 1, True, CurrentTime);
                pause();
                XTestFakeButtonEvent(display, 1, False, CurrentTime);
                XSync(display, False);
                break;
            }
            case ENDING::CLOSE_BUTTON: {
                // What a window manager sends when its close button is clicked.
                XEvent event = {};
                event.xclient.type = ClientMessage;
                event.xclient.window = window;
                event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
                event.xclient.format = 32;
                event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
                event.xclient.data.l[1] = CurrentTime;
                XSendEvent(display, window, False, NoEventMask, &event);
                XSync(display, False);
                break;
            }
            case ENDING::TERMINATE:
                kill(child.pid, SIGTERM);
                break;
            }
        }
        EXPECT_TRUE(child.wait(20)) << "the program did not end";
        child.stop(0);
        EXPECT_TRUE(child.exited_cleanly()) << "status " << child.status << ": " << tree.read_file("output.txt");
    }
    XCloseDisplay(display);
}
