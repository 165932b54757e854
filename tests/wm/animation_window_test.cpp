// The progress dialog's modal run under a real X server: real clicks and a
// real close request end it, while another client watches its animation's
// present-at-once frames reach the window.
#include "window_page_fixture.h"

#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "platform/linux/entry.h"
#include "wm/animation.h"
#include "wm/button.h"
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
        dialog = new WM_PROGRESS_BAR_DIALOG(10, 10, 200, 130, nullptr, nullptr, nullptr, nullptr, &no_effects);
        ARGB_COLOUR colour = 0xFF00FF00;
        dialog->build("Working", 10, &colour, 0, nullptr, 0);
        strip.create(32, 12);
        strip.fill_rect(0, 0, 15, 11, &STRIP_RED, 0);
        strip.fill_rect(16, 0, 31, 11, &STRIP_BLUE, 0);
        dialog->attach_animation(&strip, 2, 40);
        stop = new WM_BUTTON(20, 60, 100, 85, &dialog->contents_style_set, "Stop", nullptr, set_dialog_result, dialog, 1,
                             BUTTON_ON_RELEASE);
        dialog->add_child(stop, true);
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
            // Should the run miss the input, a quit request ends it, so the
            // test fails instead of hanging.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!run_done && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!run_done)
                quit_flag = 1;
        });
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

}   // namespace
