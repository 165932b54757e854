/*
 * Checks IMAGE::draw_gradient_box on small images: which pixels a rounded box covers for each
 * radius, corner mask and clip, which dirty rectangle it reports, how each colour mode paints, how
 * an out-of-range darkening percent is reported, and that wild clip fields never let it write
 * outside the image. Each case builds a fresh image with the fixture's make, draws once and
 * compares through picture, rows, dirty or at, so nothing carries between cases.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/error.h"
#include "drawing_fixture.h"
#include "graphics/image.h"

using namespace drawing;

namespace
{

const ARGB_COLOUR white = WHITE;
const ARGB_COLOUR black = BLACK;

// Inclusive clip corners for set_clip: {2, 3, 4, 3} lets through a single row of three pixels, as
// the clipped case expects.
struct CLIP
{
    INT_S16 x1, y1, x2, y2;
};

// Every box paints its first colour, white, over a black 9x9 image in mode 0, so 'W' marks a drawn
// pixel and '.' an untouched one. The dirty rectangle covers the whole box cut to the image even
// where the clip stops the drawing, and stays CLEAN when nothing is drawn.
TEST(IMAGE_GRADIENT_BOX, rounds_the_chosen_corners_inside_the_clip_and_marks_the_whole_box)
{
    struct CASE
    {
        const char* what;
        // A radius of -1 picks the size itself (3 for a 9-pixel box, nothing for a 2-pixel one); 0
        // or any other negative value draws nothing. Corner bit 1 rounds the top-left, 8 the
        // bottom-right and 15 all four, as the cases show.
        INT_S16 x1, y1, x2, y2, radius;
        INT_U8 corners;
        CLIP clip;
        std::vector<std::string> expected;
        RECT dirty;
    } cases[] = {
        {"automatic radius 3, every corner", 0, 0, 8, 8, -1, 15, {0, 0, 8, 8},
         {"...WWW...", ".WWWWWWW.", ".WWWWWWW.", "WWWWWWWWW", "WWWWWWWWW", "WWWWWWWWW", ".WWWWWWW.", ".WWWWWWW.",
          "...WWW..."},
         {0, 0, 8, 8}},
        {"top-left only; the others stay square", 0, 0, 8, 8, 3, 1, {0, 0, 8, 8},
         {"...WWWWWW", ".WWWWWWWW", ".WWWWWWWW", "WWWWWWWWW", "WWWWWWWWW", "WWWWWWWWW", "WWWWWWWWW", "WWWWWWWWW",
          "WWWWWWWWW"},
         {0, 0, 8, 8}},
        {"bottom-right only, corners given reversed", 8, 8, 0, 0, 3, 8, {0, 0, 8, 8},
         {"WWWWWWWWW", "WWWWWWWWW", "WWWWWWWWW", "WWWWWWWWW", "WWWWWWWWW", "WWWWWWWWW", "WWWWWWWW.", "WWWWWWWW.",
          "WWWWWW..."},
         {0, 0, 8, 8}},
        {"drawn only inside the clip, the whole box marked", 0, 0, 8, 8, 1, 0, {2, 3, 4, 3},
         {".........", ".........", ".........", "..WWW....", ".........", ".........", ".........", ".........",
          "........."},
         {0, 0, 8, 8}},
        {"straddling the image, marked as far as the image goes", -4, -4, 2, 2, 1, 0, {0, 0, 8, 8},
         {"WWW......", "WWW......", "WWW......", ".........", ".........", ".........", ".........", ".........",
          "........."},
         {0, 0, 2, 2}},
        {"narrower than 3 with the automatic radius: nothing", 0, 0, 1, 8, -1, 15, {0, 0, 8, 8},
         {".........", ".........", ".........", ".........", ".........", ".........", ".........", ".........",
          "........."},
         CLEAN},
        {"radius 0: nothing", 0, 0, 8, 8, 0, 15, {0, 0, 8, 8},
         {".........", ".........", ".........", ".........", ".........", ".........", ".........", ".........",
          "........."},
         CLEAN},
        {"negative radius: nothing", 0, 0, 8, 8, -5, 15, {0, 0, 8, 8},
         {".........", ".........", ".........", ".........", ".........", ".........", ".........", ".........",
          "........."},
         CLEAN},
        {"the whole coordinate range with the largest radius", -32768, -32768, 32767, 32767, 32767, 15, {0, 0, 8, 8},
         {"WWWWWWWWW", "WWWWWWWWW", "WWWWWWWWW", "WWWWWWWWW", "WWWWWWWWW", "WWWWWWWWW", "WWWWWWWWW", "WWWWWWWWW",
          "WWWWWWWWW"},
         {0, 0, 8, 8}},
        {"a corner of the largest radius over the image", 0, 0, 32767, 32767, 32767, 1, {0, 0, 8, 8},
         {".........", ".........", ".........", ".........", ".........", ".........", ".........", ".........",
          "........."},
         {0, 0, 8, 8}},
    };
    // In the last case the whole image lies inside the rounded-off part of a 32767-radius top-left
    // corner: no pixel is painted, yet the image is still marked dirty.
    for (const CASE& c : cases)
    {
        IMAGE image;
        make(image, 9, 9, BLACK);
        // Set before drawing, since only pixels inside the clip may change.
        image.set_clip(c.clip.x1, c.clip.y1, c.clip.x2, c.clip.y2);
        image.draw_gradient_box(c.x1, c.y1, c.x2, c.y2, c.radius, c.corners, &white, &black, 0, 0);
        EXPECT_EQ(picture(image), rows(c.expected)) << c.what;
        EXPECT_EQ(dirty(image), c.dirty) << c.what;
    }
}

// P has alpha 0x80 and unequal channels, so each mode leaves a distinct trace. Blending 0x80FFFFFF
// turns 200, 100, 3 into 226, 177, 128; a three-pixel horizontal gradient has an opaque 0x7F
// middle where the vertical one has 0x80; darkening by 50 halves each channel and keeps alpha;
// -100 doubles them with 200 capped at 255.
TEST(IMAGE_GRADIENT_BOX, each_mode_colours_the_drawn_pixels_as_its_rule_says)
{
    const ARGB_COLOUR P = make_colour(0x80, 200, 100, 3);
    struct CASE
    {
        const char* what;
        INT_S16 x1, y1, x2, y2;
        // Read by mode 3 only in these cases: positive darkens, negative lightens.
        INT_S8 percent;
        INT_S32 mode;
        ARGB_COLOUR c1, c2;
        std::vector<ARGB_COLOUR> expected;   // the 3x3 image, row by row
    } cases[] = {
        {"blended colour", 0, 0, 2, 0, 0, 0, 0x80FFFFFF, 0,
         {make_colour(0x80, 226, 177, 128), make_colour(0x80, 226, 177, 128), make_colour(0x80, 226, 177, 128), P, P,
          P, P, P, P}},
        {"horizontal gradient, opaque", 0, 0, 2, 0, 0, 1, BLACK, 0x00FFFFFF,
         {0xFF000000, 0xFF7F7F7F, 0xFFFFFFFF, P, P, P, P, P, P}},
        {"horizontal gradient over one column has the start colour", 1, 0, 1, 2, 0, 1, RED, WHITE,
         {P, RED, P, P, RED, P, P, RED, P}},
        {"vertical gradient", 0, 0, 0, 2, 0, 2, WHITE, BLACK, {WHITE, P, P, 0xFF808080, P, P, BLACK, P, P}},
        {"vertical gradient over one row has the start colour", 0, 1, 2, 1, 0, 2, RED, WHITE,
         {P, P, P, RED, RED, RED, P, P, P}},
        {"darkening by half keeps alpha", 0, 0, 2, 0, 50, 3, 0, 0,
         {make_colour(0x80, 100, 50, 1), make_colour(0x80, 100, 50, 1), make_colour(0x80, 100, 50, 1), P, P, P, P,
          P, P}},
        {"lightening is capped", 0, 0, 0, 0, -100, 3, 0, 0, {make_colour(0x80, 255, 200, 6), P, P, P, P, P, P, P, P}},
        {"an unknown mode draws nothing", 0, 0, 2, 2, 0, 4, WHITE, WHITE, {P, P, P, P, P, P, P, P, P}},
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        make(image, 3, 3, P);
        // Radius 1 with no corner chosen: every pixel of the box is drawn.
        image.draw_gradient_box(c.x1, c.y1, c.x2, c.y2, 1, 0, &c.c1, &c.c2, c.percent, c.mode);
        std::vector<ARGB_COLOUR> got;
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 3; x++)
                got.push_back(at(image, x, y));
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// A percent of 101 leaves the pixels white and sets last_error_code to 0x1000; the next darkening
// with 50 resets it to 0, so the code reflects only the latest call.
TEST(IMAGE_GRADIENT_BOX, darkening_reports_an_impossible_percent_and_leaves_the_pixels)
{
    IMAGE image;
    make(image, 2, 1, WHITE);
    image.draw_gradient_box(0, 0, 1, 0, 1, 0, &white, &white, 101, 3);
    EXPECT_EQ(last_error_code(), 0x1000);
    EXPECT_EQ(picture(image), rows({"WW"}));
    image.draw_gradient_box(0, 0, 1, 0, 1, 0, &white, &white, 50, 3);
    EXPECT_EQ(last_error_code(), 0) << "a valid darkening clears the last error";
}

// Compared with a stored reference: a vertical red-to-blue box rounded on all four corners, under
// a horizontal white-to-black box that uses the automatic radius on corners 2 and 4 only.
TEST(IMAGE_GRADIENT_BOX, a_larger_rounded_gradient_matches_its_golden_image)
{
    IMAGE image;
    make(image, 24, 16, CLEAR);
    const ARGB_COLOUR top = RED, bottom = BLUE;
    image.draw_gradient_box(1, 1, 22, 14, 6, 1 | 2 | 4 | 8, &top, &bottom, 0, 2);
    image.draw_gradient_box(4, 4, 19, 11, -1, 2 | 4, &white, &black, 0, 1);
    expect_golden(image, "rounded_gradient_box");
}

// Each of modes 0 to 3 draws a box far larger than the 3x3 image, and make_with_wild_clip is rerun
// each round so one mode's result cannot hide another's.
TEST(IMAGE_GRADIENT_BOX, clip_fields_past_the_image_never_reach_outside_it)
{
    IMAGE image;
    for (INT_S32 mode = 0; mode < 4; mode++)
    {
        make_with_wild_clip(image, 3, 3);
        image.draw_gradient_box(0, 0, 10, 10, 2, 15, &white, &black, 50, mode);
        EXPECT_TRUE(guards_intact(image)) << mode;
    }
}

} // namespace
