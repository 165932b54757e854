/*
 * Checks that please_wait_splash opens an X window the size of the image, titled "Please Wait",
 * that shows the image's pixels, and that it opens nothing for a null image. The first test paints
 * four coloured quadrants and runs against a test X server. It then reads the window back with
 * XGetImage and compares every pixel, channel by channel, using the masks of the returned image.
 */
#include "graphics/please_wait.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "graphics/image.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/window.h"
#include "../platform/linux/x_test_server.h"

namespace {

// Four quadrants of distinct colours, so a misplaced or mirrored image shows.
const ARGB_COLOUR QUADRANTS[4] = {make_colour(255, 200, 30, 10), make_colour(255, 10, 180, 40),
                                  make_colour(255, 20, 40, 220), make_colour(255, 250, 250, 90)};

// Bit 0 of the index is the right half and bit 1 the bottom half, so at 300x100 the point (150,
// 50) gets index 3.
ARGB_COLOUR quadrant_colour(int x, int y, int width, int height)
{
    return QUADRANTS[(x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0)];
}

// Masks the pixel and shifts it down to the mask's lowest set bit; for mask 0xFF00 the shift stops
// at 8. A zero mask returns 0 at once, because the loop would never find a set bit.
int channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        shift++;
    return (int)((pixel & mask) >> shift);
}

TEST(PLEASE_WAIT, the_splash_window_shows_the_image_at_its_own_size)
{
    START_X_TEST_SERVER(server);
    const int width = 300, height = 100;
    IMAGE image;
    image.create(width, height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            image.pixels[y * image.stride + x] = quadrant_colour(x, y, width, height);

    ASSERT_TRUE(please_wait_splash(&image));
    ASSERT_NE(nullptr, x_display);
    ASSERT_NE(0u, x_window);
    EXPECT_EQ(width, get_screen_width(0));
    EXPECT_EQ(height, get_screen_height(0));
    // Presenting consumed the dirty rectangle.
    EXPECT_EQ(-1, get_back_buffer(0)->dirty_left);

    XSync(x_display, False);
    XWindowAttributes attributes;
    ASSERT_NE(0, XGetWindowAttributes(x_display, x_window, &attributes));
    EXPECT_EQ(width, attributes.width);
    EXPECT_EQ(height, attributes.height);
    char* title = nullptr;
    ASSERT_NE(0, XFetchName(x_display, x_window, &title));
    EXPECT_STREQ("Please Wait", title);
    XFree(title);

    XImage* shown = XGetImage(x_display, x_window, 0, 0, width, height, AllPlanes, ZPixmap);
    ASSERT_NE(nullptr, shown);
    // A pixel counts as wrong when its red, green or blue differs; alpha is not compared.
    int wrong = 0;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const unsigned long p = XGetPixel(shown, x, y);
            const ARGB_COLOUR want = quadrant_colour(x, y, width, height);
            if (channel(p, shown->red_mask) != colour_red(want) || channel(p, shown->green_mask) != colour_green(want) ||
                channel(p, shown->blue_mask) != colour_blue(want))
                wrong++;
        }
    }
    XDestroyImage(shown);
    EXPECT_EQ(0, wrong);

    close_window_if_open(0);
    EXPECT_FALSE(is_window_open(0));
}

TEST(PLEASE_WAIT, without_an_image_nothing_opens)
{
    EXPECT_FALSE(please_wait_splash(nullptr));
    EXPECT_FALSE(is_window_open(0));
}

} // namespace
