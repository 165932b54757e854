/*
 * Tests draw_shaded by drawing discs, rings and shadows into small images made with the fixture
 * helpers, then checking the painted picture, the dirty rectangle and the caller's colour. Each
 * table case starts from a fresh image and clip, so no case sees pixels or dirty marks left by
 * another. The arguments used throughout are centre x, centre y, radius, colour pointer, percent,
 * mode, thickness and a last flag. With that flag at 0 the edges come out hard. With it at 1 the
 * edge pixels get a weighted colour.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/error.h"
#include "drawing_fixture.h"
#include "graphics/image.h"

using namespace drawing;

namespace
{

// Clip corners are inclusive: {0, 0, 6, 6} covers the whole 7x7 image.
struct CLIP
{
    INT_S16 x1, y1, x2, y2;
};

// The untouched 7x7 black image, expected whenever a case paints no pixel.
const std::vector<std::string> NOTHING = {".......", ".......", ".......", ".......", ".......", ".......", "......."};

// Mode 1 gives a filled disc and mode 0 gives a ring of the given thickness. Mode 2 without
// smoothing paints like a disc. The dirty rectangle is the shape's box cut by the clip: radius 1
// at (3, 3) marks (2, 2)-(4, 4), and the same disc at (0, 0) marks only (0, 0)-(1, 1). An unknown
// mode or an oversized shape still marks its box but paints nothing. Radius 0 or below, or a box
// wholly outside the clip, leaves it CLEAN.
TEST(IMAGE_SHADED, paints_pixels_with_at_least_four_covered_cells_without_smoothing)
{
    struct CASE
    {
        const char* what;
        INT_S16 cx, cy, radius, thickness;
        INT_S32 mode;
        CLIP clip;
        std::vector<std::string> expected;
        RECT dirty;
    } cases[] = {
        {"disc of radius 1", 3, 3, 1, 0, 1, {0, 0, 6, 6},
         {".......", ".......", "...W...", "..WWW..", "...W...", ".......", "......."}, {2, 2, 4, 4}},
        {"a shadow without smoothing is a disc", 3, 3, 1, 0, 2, {0, 0, 6, 6},
         {".......", ".......", "...W...", "..WWW..", "...W...", ".......", "......."}, {2, 2, 4, 4}},
        {"disc of radius 3", 3, 3, 3, 0, 1, {0, 0, 6, 6},
         {"..WWW..", ".WWWWW.", "WWWWWWW", "WWWWWWW", "WWWWWWW", ".WWWWW.", "..WWW.."}, {0, 0, 6, 6}},
        {"ring of radius 3 leaves the middle", 3, 3, 3, 1, 0, {0, 0, 6, 6},
         {"..WWW..", ".WW.WW.", "WW...WW", "W.....W", "WW...WW", ".WW.WW.", "..WWW.."}, {0, 0, 6, 6}},
        {"cut by the image's corner", 0, 0, 1, 0, 1, {0, 0, 6, 6},
         {"WW.....", "W......", ".......", ".......", ".......", ".......", "......."}, {0, 0, 1, 1}},
        {"cut by a smaller clip", 3, 3, 3, 0, 1, {3, 3, 4, 4},
         {".......", ".......", ".......", "...WW..", "...WW..", ".......", "......."}, {3, 3, 4, 4}},
        {"wholly outside the clip", 3, 3, 1, 0, 1, {5, 5, 6, 6}, NOTHING, CLEAN},
        {"radius 0", 3, 3, 0, 0, 1, {0, 0, 6, 6}, NOTHING, CLEAN},
        {"negative radius", 3, 3, -4, 0, 1, {0, 0, 6, 6}, NOTHING, CLEAN},
        {"an unknown mode marks its box only", 3, 3, 1, 0, 5, {0, 0, 6, 6}, NOTHING, {2, 2, 4, 4}},
        {"too large for the grid marks its clamped box only", 3, 3, 300, 1, 1, {0, 0, 6, 6}, NOTHING, {0, 0, 6, 6}},
        {"the largest radius and thickness", 3, 3, 32767, 32767, 0, {0, 0, 6, 6}, NOTHING, {0, 0, 6, 6}},
        {"the largest radius just outside", -32768, -32768, 32767, 0, 1, {0, 0, 6, 6}, NOTHING, CLEAN},
    };
    // A new 7x7 image per case keeps pixels and dirty marks from leaking between cases.
    for (const CASE& c : cases)
    {
        IMAGE image;
        make(image, 7, 7, BLACK);
        image.set_clip(c.clip.x1, c.clip.y1, c.clip.x2, c.clip.y2);
        ARGB_COLOUR colour = WHITE;
        image.draw_shaded(c.cx, c.cy, c.radius, &colour, 50, c.mode, c.thickness, 0);
        EXPECT_EQ(picture(image), rows(c.expected)) << c.what;
        EXPECT_EQ(dirty(image), c.dirty) << c.what;
        // The colour goes in by pointer; draw_shaded must leave the caller's value as it was.
        EXPECT_EQ(colour, WHITE) << c.what;
    }
}

// In the shadow cases percent scales the background channels of the fully covered middle pixel: at
// 50 percent, 200 becomes 100. At -100 it would become 400, which is capped at 255. That middle
// pixel keeps the background alpha 0x80.
TEST(IMAGE_SHADED, smoothing_weighs_the_colour_or_the_darkening_by_ninths)
{
    // A half-transparent grey background, so the shadow cases also show what happens to alpha.
    const ARGB_COLOUR P = make_colour(0x80, 200, 200, 200);
    struct CASE
    {
        const char* what;
        INT_S32 mode;
        ARGB_COLOUR background, colour;
        INT_S16 percent;
        ARGB_COLOUR middle, side, diagonal;   // 9, 6 and 1 covered cells
    } cases[] = {
        {"opaque disc over black", 1, BLACK, WHITE, 0, WHITE, make_colour(255, 169, 169, 169),
         make_colour(255, 27, 27, 27)},
        {"half-transparent disc keeps the blend", 1, BLACK, HALF_WHITE, 0, make_colour(255, 127, 127, 127),
         make_colour(255, 84, 84, 84), make_colour(255, 13, 13, 13)},
        {"shadow of 50 percent", 2, P, WHITE, 50, make_colour(0x80, 100, 100, 100), make_colour(255, 133, 133, 133),
         make_colour(255, 188, 188, 188)},
        {"shadow that lightens is capped", 2, P, WHITE, -100, make_colour(0x80, 255, 255, 255),
         make_colour(255, 236, 236, 236), make_colour(255, 206, 206, 206)},
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        make(image, 3, 3, c.background);
        ARGB_COLOUR colour = c.colour;
        // A radius 1 disc centred in a 3x3 image with smoothing on, so every pixel is at least
        // partly covered and the whole image becomes dirty.
        image.draw_shaded(1, 1, 1, &colour, c.percent, c.mode, 0, 1);
        EXPECT_EQ(at(image, 1, 1), c.middle) << c.what;
        EXPECT_EQ(at(image, 0, 1), c.side) << c.what;
        EXPECT_EQ(at(image, 1, 2), c.side) << c.what;
        EXPECT_EQ(at(image, 0, 0), c.diagonal) << c.what;
        EXPECT_EQ(at(image, 2, 2), c.diagonal) << c.what;
        EXPECT_EQ(dirty(image), (RECT{0, 0, 2, 2})) << c.what;
    }
}

// Percents beyond plus or minus 100 must set error code 0x1000 and paint nothing, including at the
// INT_S16 minimum.
TEST(IMAGE_SHADED, a_shadow_with_an_impossible_percent_reports_and_changes_nothing)
{
    const INT_S16 percents[] = {101, -101, 300, -32768};
    for (INT_S16 percent : percents)
    {
        IMAGE image;
        make(image, 3, 3, WHITE);
        ARGB_COLOUR colour = BLACK;
        // Clears the error first, so a code left by an earlier call cannot make the check pass.
        set_last_error(0, nullptr);
        image.draw_shaded(1, 1, 1, &colour, percent, 2, 0, 1);
        EXPECT_EQ(last_error_code(), 0x1000) << percent;
        EXPECT_EQ(picture(image), rows({"WWW", "WWW", "WWW"})) << percent;
    }
}

TEST(IMAGE_SHADED, a_ring_thicker_than_its_radius_stays_inside_its_box)
{
    IMAGE image;
    make(image, 33, 33, BLACK);
    ARGB_COLOUR colour = WHITE;
    // R = 1 + 15 = 16: the ring's runs toward the centre are far longer than
    // the radius and must stop at the edges of the coverage square.
    image.draw_shaded(16, 16, 1, &colour, 0, 0, 30, 0);
    EXPECT_EQ(picture(image).find("guard"), std::string::npos);
    EXPECT_EQ(at(image, 16, 16), WHITE) << "the runs fill the middle";
    EXPECT_EQ(at(image, 0, 0), BLACK);
    EXPECT_EQ(dirty(image), (RECT{0, 0, 32, 32}));
    // The grid is cleared only as far as a shape uses it; a small disc drawn
    // next must not see cells left over from the ring.
    make(image, 3, 3, BLACK);
    image.draw_shaded(1, 1, 1, &colour, 0, 1, 0, 0);
    EXPECT_EQ(picture(image), rows({".W.", "WWW", ".W."}));
}

// Later shapes draw over earlier ones: the half-green disc lies inside the red ring, and the
// shadow overlaps the blue disc. So the call order is part of what the golden image records.
TEST(IMAGE_SHADED, smooth_shapes_match_their_golden_image)
{
    IMAGE image;
    make(image, 48, 24, 0xFF303030);
    ARGB_COLOUR red = RED, half_green = 0x8000FF00, blue = BLUE, shadow = BLACK;
    image.draw_shaded(11, 11, 10, &red, 0, 0, 2, 1);
    image.draw_shaded(11, 11, 6, &half_green, 0, 1, 0, 1);
    image.draw_shaded(34, 12, 9, &blue, 0, 1, 0, 1);
    image.draw_shaded(38, 15, 6, &shadow, 50, 2, 0, 1);
    expect_golden(image, "smooth_circles");
}

// For each of the three modes, the clip fields are set past a 3x3 image, and the fixture's guards
// around the pixels must come through unchanged.
TEST(IMAGE_SHADED, clip_fields_past_the_image_never_reach_outside_it)
{
    IMAGE image;
    ARGB_COLOUR colour = WHITE;
    for (INT_S32 mode = 0; mode < 3; mode++)
    {
        make_with_wild_clip(image, 3, 3);
        image.draw_shaded(4, 4, 4, &colour, 50, mode, 2, 1);
        EXPECT_TRUE(guards_intact(image)) << mode;
    }
}

} // namespace
