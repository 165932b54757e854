// A page in a real window on a private X server, driven by real X input
// (XTEST): Tab, a right click and a typed key reach the toolkit through the
// event pump.
#include "window_page_fixture.h"

#include <X11/keysym.h>

#include <string>

#include "wm/button.h"
#include "wm/frame_dispatch.h"
#include "wm/style_set.h"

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

class PageWindowTest : public WINDOW_PAGE_TEST
{
protected:
    void SetUp() override
    {
        if (!open_page_window("Page", 200, 100))
            return;
        clicks = 0;
        start_page(build_boxes);
    }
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
    move(110, 20);
    button(true, 3);
    EXPECT_TRUE(frames_until([] { return clicks == 1; }));
    EXPECT_EQ(focus_object, second_box) << "the press focuses the object";
    button(false, 3);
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

namespace
{

// A page whose own per-frame function pumps the events twice, as the
// installer's progress display does while it copies files: a click whose
// press and release both arrive during those pumps still reaches the button.
WM_BUTTON* pumped_button = nullptr;
int pumped_releases = 0;

ACTION_CODE count_release(WM_SCREEN_OBJECT* object, void*, PTR_INT_CAST)
{
    if (static_cast<WM_BUTTON*>(object)->released)
        pumped_releases++;
    return 1;
}

void build_pumped_button(WM_PAGE_MANAGER* manager)
{
    pumped_button = new WM_BUTTON(100, 10, 159, 39, &default_dialog_contents_style, "Next", nullptr, count_release,
                                  nullptr, 0, BUTTON_ON_RELEASE);
    manager->current_area->add_child(pumped_button, false);
}

ACTION_CODE pump_twice()
{
    pump_events();
    pump_events();
    return 0;
}

class PumpingPageTest : public WINDOW_PAGE_TEST
{
protected:
    void SetUp() override
    {
        if (!open_page_window("Pumping", 200, 100))
            return;
        pumped_releases = 0;
        manager.reset(new WM_PAGE_MANAGER(1, -1));
        manager->request_page(0, build_pumped_button, nullptr, nullptr, pump_twice, 1, 0, nullptr);
        frames(2);
    }
};

}   // namespace

TEST_F(PumpingPageTest, AClickTakenByAPagesOwnPumpsIsNotLost)
{
    move(120, 20);
    ASSERT_TRUE(frames_until([] { return mouse_x == 120 && mouse_y == 20; }));
    for (int attempt = 0; attempt < 5; attempt++) {
        SCOPED_TRACE(attempt);
        click(1);   // press and release together, both read by the page's pumps
        EXPECT_TRUE(frames_until([&] { return pumped_releases == attempt + 1 && (mouse_buttons & 1) == 0; }));
    }
}
