/*
 * Checks the vertical and horizontal gradient fills and the brightness scaling of IMAGE on small
 * images built by the drawing fixture. Each table case makes a fresh image, sets a clip and makes
 * one call. It then compares every pixel, the dirty rectangle the call marked, and that the
 * picture text names no guard. A gradient colours each row or column by its place in the whole
 * span from its first to its last coordinate, even where that span runs past the clip or the
 * image, so clipping never restretches the colours.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/error.h"
#include "drawing_fixture.h"
#include "graphics/image.h"

using namespace drawing;

namespace
{

// Clip corners handed to set_clip, inclusive, so {1, 1, 1, 1} is one pixel.
struct CLIP
{
    INT_S16 x1, y1, x2, y2;
};

// Equal red, green and blue, opaque unless an alpha is given; used for the gradient's in-between
// shades.
ARGB_COLOUR grey(INT_U8 v, INT_U8 alpha = 255) { return make_colour(alpha, v, v, v); }

// Each case draws into a 3x3 opaque black image; expected holds the nine pixels.
TEST(IMAGE_GRADIENT, colours_each_row_or_column_by_its_place_in_the_whole_gradient)
{
    const ARGB_COLOUR B = BLACK, W = WHITE;
    // Worked numbers from the table: black to white over rows 0 to 2 puts row 1 at 255*1/2 =
    // 127.5, kept as 127 toward the start, and white to black gives 128. Rows -10 to 2 make a span
    // of 12 steps, so row 0 is step 10 (212.5, kept as 212) and row 1 is step 11 (233.75, kept as
    // 233). The full range -32768 to 32767 puts row 0 at step 32768 of 65535, again 127.
    struct CASE
    {
        const char* what;
        // True calls gradient_vertical, which shades by row; false calls gradient_horizontal,
        // which shades by column.
        bool vertical;
        INT_S16 x1, y1, x2, y2;
        // Alpha moves with the colour: transparent white to white over columns 0 to 2 gives column
        // 1 an alpha of 0x7F. Black to blue over columns 0 to 4 gives column 1 a blue of 255/4 =
        // 63.75, kept as 0x3F.
        ARGB_COLOUR start, end;
        // Nonzero blends over the existing pixel, so a row with alpha 127 shows grey(126) on
        // black. 0 stores the colour with its alpha, as the stored-transparent case shows.
        INT_U8 blend;
        CLIP clip;
        std::vector<ARGB_COLOUR> expected;
        // The rectangle the call marks as changed, limited to the clip; CLEAN when the gradient
        // lies wholly outside it.
        RECT dirty;
    } cases[] = {
        {"vertical, black to white", true, 0, 0, 2, 2, BLACK, WHITE, 0, {0, 0, 2, 2},
         {B, B, B, grey(127), grey(127), grey(127), W, W, W}, {0, 0, 2, 2}},
        {"vertical, white to black rounds toward the start", true, 0, 0, 2, 2, WHITE, BLACK, 0, {0, 0, 2, 2},
         {W, W, W, grey(128), grey(128), grey(128), B, B, B}, {0, 0, 2, 2}},
        {"vertical, corners in any order", true, 2, 2, 0, 0, BLACK, WHITE, 0, {0, 0, 2, 2},
         {B, B, B, grey(127), grey(127), grey(127), W, W, W}, {0, 0, 2, 2}},
        {"vertical, top rows above the image keep their place", true, 0, -10, 0, 2, BLACK, WHITE, 0, {0, 0, 2, 2},
         {grey(212), B, B, grey(233), B, B, W, B, B}, {0, 0, 0, 2}},
        {"vertical, clipped to the middle", true, 0, 0, 2, 2, BLACK, WHITE, 0, {1, 1, 1, 1},
         {B, B, B, B, grey(127), B, B, B, B}, {1, 1, 1, 1}},
        {"vertical, one row has the start colour", true, 0, 1, 2, 1, RED, WHITE, 0, {0, 0, 2, 2},
         {B, B, B, RED, RED, RED, B, B, B}, {0, 1, 2, 1}},
        {"vertical, blended from transparent to opaque", true, 0, 0, 0, 2, 0x00FFFFFF, WHITE, 1, {0, 0, 2, 2},
         {B, B, B, grey(126), B, B, W, B, B}, {0, 0, 0, 2}},
        {"vertical, stored transparent", true, 0, 0, 0, 0, 0x00FFFFFF, WHITE, 0, {0, 0, 2, 2},
         {0x00FFFFFF, B, B, B, B, B, B, B, B}, {0, 0, 0, 0}},
        {"vertical, wholly outside the clip", true, 0, 0, 2, 0, BLACK, WHITE, 0, {0, 1, 2, 2},
         {B, B, B, B, B, B, B, B, B}, CLEAN},
        {"vertical, the whole coordinate range", true, -32768, -32768, 32767, 32767, BLACK, WHITE, 0, {0, 0, 2, 2},
         {grey(127), grey(127), grey(127), grey(127), grey(127), grey(127), grey(127), grey(127), grey(127)},
         {0, 0, 2, 2}},
        {"horizontal, black to white", false, 0, 0, 2, 2, BLACK, WHITE, 0, {0, 0, 2, 2},
         {B, grey(127), W, B, grey(127), W, B, grey(127), W}, {0, 0, 2, 2}},
        {"horizontal, left columns beside the image keep their place", false, -10, 0, 2, 0, BLACK, WHITE, 0,
         {0, 0, 2, 2}, {grey(212), grey(233), W, B, B, B, B, B, B}, {0, 0, 2, 0}},
        {"horizontal, one column has the start colour", false, 1, 0, 1, 2, RED, WHITE, 0, {0, 0, 2, 2},
         {B, RED, B, B, RED, B, B, RED, B}, {1, 0, 1, 2}},
        {"horizontal, alpha moves with the colour", false, 0, 0, 2, 0, 0x00FFFFFF, WHITE, 0, {0, 0, 2, 2},
         {0x00FFFFFF, 0x7FFFFFFF, W, B, B, B, B, B, B}, {0, 0, 2, 0}},
        {"horizontal, clipped on the right", false, 0, 0, 4, 0, BLACK, 0xFF0000FF, 0, {0, 0, 1, 2},
         {B, 0xFF00003F, B, B, B, B, B, B, B}, {0, 0, 1, 0}},
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        make(image, 3, 3, BLACK);
        // The clip is set before the call, so only pixels inside it may change.
        image.set_clip(c.clip.x1, c.clip.y1, c.clip.x2, c.clip.y2);
        if (c.vertical)
            image.gradient_vertical(c.x1, c.y1, c.x2, c.y2, &c.start, &c.end, c.blend);
        else
            image.gradient_horizontal(c.x1, c.y1, c.x2, c.y2, &c.start, &c.end, c.blend);
        // Collected row by row, in the same order as expected.
        std::vector<ARGB_COLOUR> got;
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 3; x++)
                got.push_back(at(image, x, y));
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(dirty(image), c.dirty) << c.what;
        EXPECT_EQ(picture(image).find("guard"), std::string::npos) << c.what;
    }
}

// With clip_enabled at 0, each of these calls changes no pixel and marks nothing, brightness
// scaling included.
TEST(IMAGE_GRADIENT, nothing_is_drawn_while_the_clip_is_switched_off)
{
    IMAGE image;
    make(image, 3, 3, BLACK);
    image.clip_enabled = 0;
    const ARGB_COLOUR white = WHITE;
    image.gradient_vertical(0, 0, 2, 2, &white, &white, 0);
    image.gradient_horizontal(0, 0, 2, 2, &white, &white, 0);
    image.scale_brightness(0, 0, 2, 2, 50);
    EXPECT_EQ(picture(image), rows({"...", "...", "..."}));
    EXPECT_EQ(dirty(image), CLEAN);
}

// Every case starts from P (alpha 0x80), checks pixel (0,0) against inside and (2,2) against P. At
// 50 percent the channels 201, 100 and 3 become 100, 50 and 1, dropping the halves. At 1 percent
// they become 198, 99 and 2, because 198.99 and 2.97 both round down.
TEST(IMAGE_DARKEN, scales_the_channels_of_the_clipped_rectangle)
{
    const ARGB_COLOUR P = make_colour(0x80, 201, 100, 3);
    struct CASE
    {
        const char* what;
        INT_S16 x1, y1, x2, y2, percent;
        CLIP clip;
        ARGB_COLOUR inside;
        RECT dirty;
    } cases[] = {
        {"50 halves, rounding down, alpha kept", 0, 0, 1, 1, 50, {0, 0, 2, 2}, make_colour(0x80, 100, 50, 1),
         {0, 0, 1, 1}},
        {"1 percent", 0, 0, 1, 1, 1, {0, 0, 2, 2}, make_colour(0x80, 198, 99, 2), {0, 0, 1, 1}},
        {"100 makes black, alpha kept", 0, 0, 1, 1, 100, {0, 0, 2, 2}, 0x80000000, {0, 0, 1, 1}},
        {"above 100 counts as 100", 0, 0, 1, 1, 32767, {0, 0, 2, 2}, 0x80000000, {0, 0, 1, 1}},
        {"0 changes and marks nothing", 0, 0, 1, 1, 0, {0, 0, 2, 2}, P, CLEAN},
        {"negative changes and marks nothing", 0, 0, 1, 1, -50, {0, 0, 2, 2}, P, CLEAN},
        {"clip narrows it", -5, -5, 1, 1, 50, {1, 1, 2, 2}, P, {1, 1, 1, 1}},
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        make(image, 3, 3, P);
        image.set_clip(c.clip.x1, c.clip.y1, c.clip.x2, c.clip.y2);
        image.scale_brightness(c.x1, c.y1, c.x2, c.y2, c.percent);
        EXPECT_EQ(at(image, 0, 0), c.inside) << c.what;
        EXPECT_EQ(at(image, 2, 2), P) << c.what << ": outside the rectangle";
        EXPECT_EQ(dirty(image), c.dirty) << c.what;
    }
    // The clip case again, looking at the one pixel inside both the clip and the rectangle: (1,1)
    // is halved, while (0,1), inside the rectangle but outside the clip, keeps P.
    IMAGE image;
    make(image, 3, 3, P);
    image.set_clip(1, 1, 1, 1);
    image.scale_brightness(-5, -5, 1, 1, 50);
    EXPECT_EQ(at(image, 1, 1), make_colour(0x80, 100, 50, 1));
    EXPECT_EQ(at(image, 0, 1), P);
}

// Only a call that changed pixels clears the error: percent 0 leaves the stale code, while percent
// 10 resets the code to 0 and the argument to empty.
TEST(IMAGE_DARKEN, clears_the_last_error_once_it_changed_pixels)
{
    IMAGE image;
    make(image, 2, 2, WHITE);
    set_last_error(0x1000, "stale");
    image.scale_brightness(0, 0, 1, 1, 0);
    EXPECT_EQ(last_error_code(), 0x1000) << "nothing changed, nothing cleared";
    image.scale_brightness(0, 0, 1, 1, 10);
    EXPECT_EQ(last_error_code(), 0);
    EXPECT_STREQ(last_error_argument(), "");
}

// Rectangles reach well past the 3x3 image while the clip fields also lie beyond it, and
// guards_intact must still hold after all three calls.
TEST(IMAGE_GRADIENT, clip_fields_past_the_image_never_reach_outside_it)
{
    IMAGE image;
    make_with_wild_clip(image, 3, 3);
    const ARGB_COLOUR white = WHITE, red = RED;
    image.gradient_vertical(0, 0, 10, 10, &white, &red, 0);
    image.gradient_horizontal(0, 0, 10, 10, &white, &red, 1);
    image.scale_brightness(0, 0, 10, 10, 50);
    EXPECT_TRUE(guards_intact(image));
}

} // namespace
