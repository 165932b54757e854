/*
 * Checks the in-place transforms of IMAGE: mirroring, rotation and the per-pixel colour rules.
 * Each test builds a small image from letter rows or one colour with the fixture's make, applies
 * one operation, and reads the result back through picture, at and dirty. Locked, empty and
 * non-finite inputs are also checked, to show they leave the pixels as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "drawing_fixture.h"
#include "graphics/image.h"

using namespace drawing;

namespace
{

TEST(IMAGE_MIRROR, flips_rows_or_columns_and_twice_restores)
{
    // Pairs a member-function pointer with the rows expected after one flip, so both directions
    // share one loop body.
    struct CASE
    {
        const char* what;
        void (IMAGE::*flip)();
        std::vector<std::string> expected;
    } cases[] = {
        {"vertical", &IMAGE::flip_vertical, {"WRG", "RGB"}},
        {"horizontal", &IMAGE::flip_horizontal, {"BGR", "GRW"}},
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        make(image, {"RGB", "WRG"});
        // The clip is narrowed and then switched off before the flip; the checks below show that
        // mirroring resets it to the whole 3x2 image (clip_right 2) and switches it back on.
        image.set_clip(1, 1, 1, 1);
        image.clip_enabled = 0;
        (image.*c.flip)();
        EXPECT_EQ(picture(image, false), rows(c.expected)) << c.what;
        EXPECT_EQ(dirty(image), CLEAN) << c.what << ": mirroring marks nothing";
        EXPECT_EQ(image.clip_right, 2) << c.what << ": the clip is the whole image again";
        EXPECT_EQ(image.clip_enabled, 1) << c.what;
        (image.*c.flip)();
        // A second flip in the same direction must restore the original rows.
        EXPECT_EQ(picture(image, false), rows({"RGB", "WRG"})) << c.what;
    }
}

TEST(IMAGE_MIRROR, a_locked_or_empty_image_is_left_unchanged)
{
    void (IMAGE::*operations[])() = {&IMAGE::flip_vertical, &IMAGE::flip_horizontal};
    for (auto operation : operations)
    {
        IMAGE image;
        make(image, {"RGB", "WRG"});
        image.locked = 1;
        // The pointer is kept to show that a locked image is not reallocated, not only that its
        // colours match.
        ARGB_COLOUR* before = image.pixels;
        (image.*operation)();
        EXPECT_EQ(image.pixels, before);
        EXPECT_EQ(picture(image), rows({"RGB", "WRG"}));

        // A default IMAGE has no pixel array; a flip must neither allocate one nor mark anything
        // dirty.
        IMAGE empty;
        (empty.*operation)();
        EXPECT_EQ(empty.pixels, nullptr);
        EXPECT_EQ(dirty(empty), CLEAN);
    }
}

TEST(IMAGE_ROTATE, zero_keeps_size_and_pixels)
{
    IMAGE image;
    make(image, {"RGB", "WRG"});
    // A turn of 0 still builds a new image: the pixels come out the same, but the whole 3x2 area,
    // ending at (2,1), is marked.
    image.rotate(0);
    EXPECT_EQ(picture(image, false), rows({"RGB", "WRG"}));
    EXPECT_EQ(dirty(image), (RECT{0, 0, 2, 1})) << "the new image is filled, which marks it";
}

TEST(IMAGE_ROTATE, a_positive_quarter_turn_is_clockwise)
{
    // A bar with a red left end stands up with the red end on top. Sizes round
    // up and source positions truncate, so an edge may gain a transparent line.
    IMAGE image;
    make(image, {"RWWW"});
    image.rotate(90);
    // Only bounds are checked: the 4x1 bar must become at least 4 rows tall and at most 2 columns
    // wide.
    ASSERT_GE(image.height, 4);
    ASSERT_LE(image.width, 2);
    const std::string got = picture(image, false);
    const std::string first = got.substr(0, got.find('\n'));
    // Searching back from size() - 2 skips a newline in the final position, so the row taken is
    // the last one.
    const std::string last = got.substr(got.rfind('\n', got.size() - 2) + 1);
    EXPECT_NE(first.find('R'), std::string::npos) << got;
    EXPECT_EQ(last.find('R'), std::string::npos) << got;
    EXPECT_NE(last.find('W'), std::string::npos) << got;
}

TEST(IMAGE_ROTATE, a_locked_empty_or_unmeasurable_turn_changes_nothing)
{
    IMAGE locked;
    make(locked, {"RGB", "WRG"});
    locked.locked = 1;
    locked.rotate(45);
    EXPECT_EQ(picture(locked), rows({"RGB", "WRG"}));

    IMAGE image;
    make(image, {"RGB", "WRG"});
    // NAN and INFINITY give no usable angle, so neither call may touch the image.
    image.rotate_radians(NAN);
    image.rotate_radians(INFINITY);
    EXPECT_EQ(picture(image), rows({"RGB", "WRG"}));

    IMAGE empty;
    empty.rotate(30);
    EXPECT_EQ(empty.pixels, nullptr);
}

TEST(IMAGE_COLOUR_TRANSFORMS, change_each_pixel_as_their_rule_says)
{
    // from and to differ in every channel, so replacing only part of the word would show in the
    // result.
    const ARGB_COLOUR from = 0xFF102030, to = 0x40AABBCC;
    const ARGB_COLOUR red = RED, green = GREEN, blue = BLUE, fill = 0xFF123456;
    // In the multiply cases, alpha scales by 128/255: 255 gives 0x80, and 100 (0x64) gives 50
    // (0x32).
    struct CASE
    {
        const char* what;
        std::function<void(IMAGE&)> apply;
        ARGB_COLOUR before, after;
    } cases[] = {
        {"fill_transparent at the limit", [&](IMAGE& i) { i.fill_transparent(&fill, 0x10); }, 0x10FFFFFF, fill},
        {"fill_transparent above the limit", [&](IMAGE& i) { i.fill_transparent(&fill, 0x10); }, 0x11FFFFFF,
         0x11FFFFFF},
        {"replace_colour, whole word", [&](IMAGE& i) { i.replace_colour(&from, &to, 0); }, from, to},
        {"replace_colour, other alpha untouched", [&](IMAGE& i) { i.replace_colour(&from, &to, 0); }, 0x80102030,
         0x80102030},
        {"replace_colour, rgb only keeps alpha", [&](IMAGE& i) { i.replace_colour(&from, &to, 1); }, 0x80102030,
         0x80AABBCC},
        {"set_alpha multiply halves 255", [](IMAGE& i) { i.set_alpha(128, 1, 0); }, 0xFF102030, 0x80102030},
        {"set_alpha multiply halves 100", [](IMAGE& i) { i.set_alpha(128, 1, 1); }, 0x64102030, 0x32102030},
        {"set_alpha visible only skips transparent", [](IMAGE& i) { i.set_alpha(200, 0, 1); }, 0x00102030,
         0x00102030},
        {"set_alpha visible only sets visible", [](IMAGE& i) { i.set_alpha(200, 0, 1); }, 0x01102030, 0xC8102030},
        {"set_alpha plain sets every pixel", [](IMAGE& i) { i.set_alpha(200, 0, 0); }, 0x00102030, 0xC8102030},
        {"colourise maps red to the first colour", [&](IMAGE& i) { i.colourise(&green, &red, &blue, 0); },
         0x800000FF, GREEN},
        {"colourise keeping alpha", [&](IMAGE& i) { i.colourise(&green, &red, &blue, 1); }, 0x800000FF,
         0x8000FF00},
        {"recolour keeps brightness and alpha", [&](IMAGE& i) { i.recolour(&red); }, make_colour(0x80, 200, 200, 200),
         make_colour(0x80, 255, 172, 172)},
        {"to_greyscale weighs the channels", [](IMAGE& i) { i.to_greyscale(); }, 0x800000FF,
         make_colour(0x80, 76, 76, 76)},
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        make(image, 1, 1, c.before);
        c.apply(image);
        EXPECT_EQ(at(image, 0, 0), c.after) << c.what;
        // Every rule marks the lone pixel dirty, even where it keeps its colour, as in the
        // above-the-limit and other-alpha cases.
        EXPECT_EQ(dirty(image), (RECT{0, 0, 0, 0})) << c.what;
    }
}

TEST(IMAGE_COLOUR_TRANSFORMS, greyscale_average_takes_the_plain_mean)
{
    IMAGE image;
    make(image, 1, 1, RED);
    // greyscale_average is a shared setting, so it is cleared before the check can fail, keeping
    // later tests on the weighted rule; red 255 averages to 255 / 3 = 85.
    greyscale_average = 1;
    image.to_greyscale();
    greyscale_average = 0;
    EXPECT_EQ(at(image, 0, 0), make_colour(255, 85, 85, 85));
}

TEST(IMAGE_COLOUR_TRANSFORMS, work_on_the_clip_area_whatever_the_switch)
{
    IMAGE image;
    make(image, 4, 3, BLACK);
    // With the clip switched off, the fill still covers only columns 1 and 2 of row 1: both clip
    // edges are inclusive, as the two W's show.
    image.set_clip(1, 1, 2, 1);
    image.clip_enabled = 0;
    const ARGB_COLOUR white = WHITE;
    image.fill_transparent(&white, 255);
    EXPECT_EQ(picture(image), rows({"....", ".WW.", "...."}));
    EXPECT_EQ(dirty(image), (RECT{1, 1, 2, 1}));

    // A clip of none, or a clip field pushed outside the image, never reaches
    // outside the array.
    reset_dirty(image);
    image.clip_left = -1;
    image.fill_transparent(&white, 255);
    EXPECT_EQ(dirty(image), CLEAN);
    // Edges beyond the image are cut back to it: rows 1 and 2 turn red across all four columns,
    // while row 0 stays black because the clip's top is still 1.
    image.clip_left = 0;
    image.clip_right = 300;
    image.clip_bottom = 300;
    const ARGB_COLOUR red = RED;
    image.fill_transparent(&red, 255);
    EXPECT_EQ(picture(image), rows({"....", "RRRR", "RRRR"}));
}

} // namespace
