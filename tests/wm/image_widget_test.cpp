// WM_IMAGE: sizing and fitting the picture, clicks with their position, repeat
// while held and the activation key.
#include <gtest/gtest.h>

#include "wm/image_widget.h"
#include "wm_fixture.h"

using namespace wm_test;

namespace
{

// A click position as record_click reads it from the widget during the callback.
struct CLICK
{
    INT_S16 x, y;
};
// Global because the callback is a plain function with no fixture to write into; SetUp clears it
// for each test.
std::vector<CLICK> clicks;

ACTION_CODE record_click(WM_SCREEN_OBJECT* object, void*, PTR_INT_CAST)
{
    // The callback is only given to WM_IMAGE widgets in these tests, so the cast holds.
    WM_IMAGE* image = static_cast<WM_IMAGE*>(object);
    clicks.push_back({image->click_x, image->click_y});
    return 0;
}

class ImageWidgetTest : public WM_TEST
{
protected:
    void SetUp() override
    {
        WM_TEST::SetUp();
        clicks.clear();
    }
    void TearDown() override
    {
        delete widget;
        WM_TEST::TearDown();
    }

    // Sets the global mouse state for one frame (left true means button 1 held), then runs a
    // single process() call.
    ACTION_CODE frame(INT_S16 px, INT_S16 py, bool left)
    {
        mouse_x = px;
        mouse_y = py;
        mouse_buttons = left ? 1 : 0;
        return widget->process();
    }

    static void fill(IMAGE* image, INT_S16 w, INT_S16 h, ARGB_COLOUR c)
    {
        image->create(w, h);
        image->clear(&c, 1);
    }

    WM_IMAGE* widget = nullptr;
};

}   // namespace

TEST_F(ImageWidgetTest, WidthZeroTakesThePicturesSize)
{
    // With width and height 0, the widget takes the picture's 32 by 16 on paint: it covers 4..35
    // by 4..19, so x 36 stays black.
    widget = new WM_IMAGE(4, 4, 0, 0, 1, nullptr, nullptr, 0, 0);
    fill(&widget->image, 32, 16, RED);
    widget->paint();
    EXPECT_EQ(widget->width, 32);
    EXPECT_EQ(widget->height, 16);
    EXPECT_EQ(pixel(4, 4), RED);
    EXPECT_EQ(pixel(35, 19), RED);
    EXPECT_EQ(pixel(36, 19), 0xFF000000u);
    EXPECT_TRUE(widget->type_flags & WM_TYPE_IMAGE);
}

TEST_F(ImageWidgetTest, EmptyPictureBecomesBlank)
{
    widget = new WM_IMAGE(0, 0, 64, 64, 1, nullptr, nullptr, 0, 0);
    // A zero-size picture is replaced by a blank one of the widget's 64 by 64 that paints nothing
    // visible.
    widget->image.create(0, 0);
    back_buffer.create(64, 64);
    ARGB_COLOUR black = 0xFF000000;
    back_buffer.clear(&black, 1);
    widget->paint();
    EXPECT_EQ(widget->image.width, 64);
    EXPECT_EQ(widget->image.height, 64);
    EXPECT_EQ(pixel(30, 30), 0xFF000000u) << "nothing visible";
}

TEST_F(ImageWidgetTest, PictureKeepingItsAspectIsCentred)
{
    back_buffer.create(120, 60);
    widget = new WM_IMAGE(5, 5, 100, 50, 1, nullptr, nullptr, 0, 0);
    fill(&widget->image, 40, 40, GREEN);
    widget->image.keep_aspect = 1;
    widget->frame_sides = 15;
    widget->paint();
    // The height of 50 limits the square picture, so it becomes 50 by 50 and is centred (100 - 50)
    // / 2 = 25 pixels in from x 5.
    EXPECT_EQ(widget->image.width, 50);
    EXPECT_EQ(widget->image.height, 50);
    EXPECT_EQ(pixel(5 + 25 + 10, 20), GREEN);
    EXPECT_NE(pixel(5 + 24, 20), GREEN);
    EXPECT_NE(pixel(5 + 25, 20), GREEN) << "the frame starts there too";
}

TEST_F(ImageWidgetTest, ReleaseClickGivesThePositionOnlyDuringTheCallback)
{
    widget = new WM_IMAGE(10, 10, 20, 20, 1, record_click, nullptr, 0, IMAGE_ON_RELEASE);
    EXPECT_EQ(frame(15, 17, false), 0);
    EXPECT_EQ(frame(15, 17, true), 0);
    EXPECT_TRUE(clicks.empty()) << "the press calls nothing";
    frame(16, 18, false);
    ASSERT_EQ(clicks.size(), 1u);
    // The release position (16, 18), not the press position, is reported relative to the widget at
    // (10, 10).
    EXPECT_EQ(clicks[0].x, 6);
    EXPECT_EQ(clicks[0].y, 8);
    // After the callback the click position reads -1 again.
    EXPECT_EQ(widget->click_x, -1);
    EXPECT_EQ(widget->click_y, -1);
    // A second frame without the button does not call the callback again.
    frame(16, 18, false);
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(ImageWidgetTest, RepeatsWhileHeld)
{
    widget = new WM_IMAGE(10, 10, 20, 20, 1, record_click, nullptr, 0, IMAGE_ON_PRESS);
    widget->repeat_while_held = 1;
    frame(15, 15, false);
    for (int i = 0; i < 4; i++)
        frame(15, 15, true);
    // With IMAGE_ON_PRESS and repeat, each of the four held frames calls the callback once, the
    // first press included.
    EXPECT_EQ(clicks.size(), 4u);
    frame(15, 15, false);
    EXPECT_EQ(clicks.size(), 4u);
}

TEST_F(ImageWidgetTest, ReturnClicksTheCentreOfTheFocusedImage)
{
    widget = new WM_IMAGE(10, 10, 20, 12, 1, record_click, nullptr, 0, IMAGE_ON_RELEASE);
    widget->focusable = 1;
    widget->set_focus();
    ASSERT_EQ(focus_object, widget);
    held.insert(WM_KEY_RETURN);
    frame(60, 40, false);
    held.clear();
    frame(60, 40, false);
    ASSERT_EQ(clicks.size(), 1u);
    // Return reports the centre of the 20 by 12 widget, (10, 6), with the pointer outside it at
    // (60, 40); with IMAGE_ON_RELEASE the click comes on the frame after Return is let go.
    EXPECT_EQ(clicks[0].x, 10);
    EXPECT_EQ(clicks[0].y, 6);
}

// Return pressed and let go between two frames is never held in a frame's
// snapshot: its pending press clicks the focused picture once.
TEST_F(ImageWidgetTest, ReturnTappedBetweenTwoFramesClicksTheFocusedImageOnce)
{
    for (INT_U8 activation : {IMAGE_ON_RELEASE, IMAGE_ON_PRESS})
    {
        SCOPED_TRACE((int)activation);
        clicks.clear();
        delete widget;
        widget = new WM_IMAGE(10, 10, 20, 12, 1, record_click, nullptr, 0, activation);
        widget->focusable = 1;
        widget->set_focus();
        // Only pending_keysym is set, and no key is held; the first frame spends it and the two
        // frames after it add no click.
        KEYBOARD_INFO::set_last_keysym(WM_KEY_RETURN);
        frame(60, 40, false);
        EXPECT_EQ(pending_keysym, 0u) << "spent";
        frame(60, 40, false);
        frame(60, 40, false);
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_EQ(clicks[0].x, 10);
        EXPECT_EQ(clicks[0].y, 6);
    }
}

TEST_F(ImageWidgetTest, HoverTintsWithoutCallback)
{
    widget = new WM_IMAGE(10, 10, 8, 8, 1, nullptr, nullptr, 0, IMAGE_ON_RELEASE);
    fill(&widget->image, 8, 8, RED);
    widget->highlight_colour = BLUE;
    // With no callback the frames return 0, yet hovering still sets mouse_over.
    EXPECT_EQ(frame(12, 12, false), 0);
    EXPECT_EQ(widget->mouse_over, 1);
    EXPECT_EQ(frame(12, 12, true), 0);
    EXPECT_EQ(frame(12, 12, false), 0);
    widget->paint();
    // The hovered picture paints as highlight_colour over its red pixels.
    EXPECT_EQ(pixel(12, 12), BLUE);
}
