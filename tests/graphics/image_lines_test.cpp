/*
 * Checks the outline calls of IMAGE: lines, inverted boxes, boxes with chosen sides, thick frames,
 * quarter arcs and rounded boxes. Most tests are tables: each case makes a fresh black image, sets
 * a clip, makes one call, then compares the fixture's text picture, '.' for black and 'W' for
 * white, and the dirty rectangle. Lines are clipped pixel by pixel but mark their end points
 * clamped to the image, while boxes mark the box clamped to the clip. The last tests check the
 * fatal messages for an invisible colour or an image without pixels, and that clip fields past the
 * image leave its guards intact.
 */
#include <gtest/gtest.h>

#include <functional>

#include "drawing_fixture.h"
#include "graphics/image.h"

using namespace drawing;

namespace
{

const ARGB_COLOUR white = WHITE;
const ARGB_COLOUR half_white = HALF_WHITE;
// Alpha 0, the colour that every outline call here rejects fatally.
const ARGB_COLOUR invisible = 0x00FFFFFF;

struct CLIP
{
    // Clip corners handed to set_clip, inclusive.
    INT_S16 x1, y1, x2, y2;
};

TEST(IMAGE_LINE, draws_the_pixels_of_the_error_term_and_marks_its_end_points)
{
    struct CASE
    {
        const char* what;
        INT_S16 x1, y1, x2, y2, thickness;
        const ARGB_COLOUR* colour;
        // 'g' in the picture is half white blended over black, and 'h' is half white stored with
        // its alpha.
        INT_U8 blend;
        CLIP clip;
        std::vector<std::string> expected;
        // Built from the end points clamped to the image: 0,2 to 20,2 with clip x 2 to 5 draws
        // only x 2 to 5 but marks x 0 to 11, and a line wholly at negative coordinates marks just
        // 0,0.
        RECT dirty;
    } cases[] = {
        {"shallow", 0, 0, 10, 3, 1, &white, 0, {0, 0, 11, 4},
         {"WWWW........", "....WWW.....", ".......WWW..", "..........W.", "............"}, {0, 0, 10, 3}},
        {"shallow reversed draws the same", 10, 3, 0, 0, 1, &white, 0, {0, 0, 11, 4},
         {"WWWW........", "....WWW.....", ".......WWW..", "..........W.", "............"}, {0, 0, 10, 3}},
        {"steep", 1, 0, 2, 4, 1, &white, 0, {0, 0, 11, 4},
         {".W..........", ".W..........", ".W..........", ".W..........", "..W........."}, {1, 0, 2, 4}},
        {"diagonal", 3, 3, 0, 0, 1, &white, 0, {0, 0, 11, 4},
         {"W...........", ".W..........", "..W.........", "...W........", "............"}, {0, 0, 3, 3}},
        {"one point", 5, 2, 5, 2, 1, &white, 0, {0, 0, 11, 4},
         {"............", "............", ".....W......", "............", "............"}, {5, 2, 5, 2}},
        {"thickness 3 covers the rows either side", 0, 2, 9, 2, 3, &white, 0, {0, 0, 11, 4},
         {"............", "WWWWWWWWWW..", "WWWWWWWWWW..", "WWWWWWWWWW..", "............"}, {0, 1, 9, 3}},
        {"thickness 2 adds the row above", 0, 2, 9, 2, 2, &white, 0, {0, 0, 11, 4},
         {"............", "WWWWWWWWWW..", "WWWWWWWWWW..", "............", "............"}, {0, 1, 9, 2}},
        {"steep thickness 3 covers the columns either side", 5, 1, 5, 3, 3, &white, 0, {0, 0, 11, 4},
         {"............", "....WWW.....", "....WWW.....", "....WWW.....", "............"}, {4, 1, 6, 3}},
        {"half alpha blended", 0, 0, 2, 0, 1, &half_white, 1, {0, 0, 11, 4},
         {"ggg.........", "............", "............", "............", "............"}, {0, 0, 2, 0}},
        {"half alpha stored", 0, 0, 2, 0, 1, &half_white, 0, {0, 0, 11, 4},
         {"hhh.........", "............", "............", "............", "............"}, {0, 0, 2, 0}},
        {"clipped pixel by pixel; the end points are marked, limited to the image", 0, 2, 20, 2, 1, &white, 0,
         {2, 1, 5, 3}, {"............", "............", "..WWWW......", "............", "............"},
         {0, 2, 11, 2}},
        {"wholly outside the image still marks its clamped corner", -100, -5, -50, -5, 1, &white, 0,
         {0, 0, 11, 4}, {"............", "............", "............", "............", "............"},
         {0, 0, 0, 0}},
        {"the whole coordinate range", -32768, -32768, 32767, 32767, 1, &white, 0, {0, 0, 11, 4},
         {"W...........", ".W..........", "..W.........", "...W........", "....W......."}, {0, 0, 11, 4}},
        {"a huge thickness", 0, 2, 3, 2, 32767, &white, 0, {0, 0, 11, 4},
         {"WWWW........", "WWWW........", "WWWW........", "WWWW........", "WWWW........"}, {0, 0, 3, 4}},
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        make(image, 12, 5, BLACK);
        image.set_clip(c.clip.x1, c.clip.y1, c.clip.x2, c.clip.y2);
        image.draw_line(c.x1, c.y1, c.x2, c.y2, c.colour, c.thickness, c.blend);
        EXPECT_EQ(picture(image), rows(c.expected)) << c.what;
        EXPECT_EQ(dirty(image), c.dirty) << c.what;
    }
}

// clip_enabled 0 makes draw_line draw and mark nothing, yet draw_line_unchecked still draws the
// whole row.
TEST(IMAGE_LINE, an_unusable_clip_draws_nothing_but_unchecked_lines_still_draw)
{
    IMAGE image;
    make(image, 3, 1, BLACK);
    image.clip_enabled = 0;
    image.draw_line(0, 0, 2, 0, &white, 1, 0);
    EXPECT_EQ(picture(image), rows({"..."}));
    EXPECT_EQ(dirty(image), CLEAN);
    image.draw_line_unchecked(0, 0, 2, 0, &white, 1, 0);
    EXPECT_EQ(picture(image), rows({"WWW"}));
    // A clip of none has no pixels, even for the unchecked call.
    make(image, 3, 1, BLACK);
    image.clip_top = -1;
    image.draw_line_unchecked(0, 0, 2, 0, &white, 1, 0);
    EXPECT_EQ(picture(image), rows({"..."}));
}

// draw_box inverts each pixel of its sides, so a corner, lying on two sides, is inverted twice and
// ends up black again. A side the clip moved inward is dropped: with clip rows 1 to 3, the box 1,0
// to 3,4 loses its top and bottom and keeps columns 1 and 3 over rows 1 to 3. The box clamped to
// the clip is marked even when no side is drawn.
TEST(IMAGE_BOX, inverts_the_unmoved_sides_and_marks_the_clamped_box)
{
    struct CASE
    {
        const char* what;
        INT_S16 x1, y1, x2, y2;
        CLIP clip;
        std::vector<std::string> expected;
        RECT dirty;
    } cases[] = {
        {"corners are inverted twice", 0, 0, 4, 4, {0, 0, 4, 4},
         {".WWW.", "W...W", "W...W", "W...W", ".WWW."}, {0, 0, 4, 4}},
        {"corners in any order", 4, 4, 0, 0, {0, 0, 4, 4},
         {".WWW.", "W...W", "W...W", "W...W", ".WWW."}, {0, 0, 4, 4}},
        {"top and bottom cut by the clip", 1, 0, 3, 4, {0, 1, 4, 3},
         {".....", ".W.W.", ".W.W.", ".W.W.", "....."}, {1, 1, 3, 3}},
        {"every side cut: nothing drawn, the clamped box marked", 0, 0, 4, 4, {1, 1, 3, 3},
         {".....", ".....", ".....", ".....", "....."}, {1, 1, 3, 3}},
        {"wholly outside the clip", 3, 3, 4, 4, {0, 0, 1, 1}, {".....", ".....", ".....", ".....", "....."}, CLEAN},
        {"far outside the image", -32768, -32768, 32767, 32767, {0, 0, 4, 4},
         {".....", ".....", ".....", ".....", "....."}, {0, 0, 4, 4}},
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        make(image, 5, 5, BLACK);
        image.set_clip(c.clip.x1, c.clip.y1, c.clip.x2, c.clip.y2);
        image.draw_box(c.x1, c.y1, c.x2, c.y2, &white);
        EXPECT_EQ(picture(image), rows(c.expected)) << c.what;
        EXPECT_EQ(dirty(image), c.dirty) << c.what;
    }
    // Inverting makes the pixel opaque.
    IMAGE image;
    make(image, 1, 1, 0x00102030);
    // In a 1x1 box the one pixel lies on all four sides, so it is inverted four times: its colour
    // bits return and its alpha becomes 0xFF.
    image.draw_box(0, 0, 0, 0, &white);
    EXPECT_EQ(at(image, 0, 0), 0xFF102030u) << "four inversions of one pixel";
}

// The sides mask uses 1 for left, 4 for top and 8 for bottom, and 15 draws all four. Left and
// right own the corners, so top and bottom run only between them: top alone on 0..4 draws x 1 to
// 3, and left plus bottom on 1..3 gives column 1 and bottom x 2. With the left edge clamped to x
// 1, the left side is dropped and top and bottom start at x 2.
TEST(IMAGE_BOX_SIDES, draws_the_chosen_unmoved_sides_with_corners_on_the_left_and_right)
{
    struct CASE
    {
        const char* what;
        INT_S16 x1, y1, x2, y2;
        INT_U8 sides;
        CLIP clip;
        const ARGB_COLOUR* colour;
        std::vector<std::string> expected;
        RECT dirty;
    } cases[] = {
        {"top only", 0, 0, 4, 4, 4, {0, 0, 4, 4}, &white, {".WWW.", ".....", ".....", ".....", "....."},
         {0, 0, 4, 4}},
        {"all sides", 0, 0, 4, 4, 15, {0, 0, 4, 4}, &white, {"WWWWW", "W...W", "W...W", "W...W", "WWWWW"},
         {0, 0, 4, 4}},
        {"left and bottom", 1, 1, 3, 3, 1 | 8, {0, 0, 4, 4}, &white, {".....", ".W...", ".W...", ".WW..", "....."},
         {1, 1, 3, 3}},
        {"beyond the clip on the left: no left side", 0, 0, 3, 3, 15, {1, 0, 4, 4}, &white,
         {"..WW.", "...W.", "...W.", "..WW.", "....."}, {1, 0, 3, 3}},
        {"blended", 0, 0, 2, 0, 4 | 1, {0, 0, 4, 4}, &half_white, {"gg...", ".....", ".....", ".....", "....."},
         {0, 0, 2, 0}},
        {"wholly outside the clip", 0, 0, 1, 1, 15, {3, 3, 4, 4}, &white,
         {".....", ".....", ".....", ".....", "....."}, CLEAN},
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        make(image, 5, 5, BLACK);
        image.set_clip(c.clip.x1, c.clip.y1, c.clip.x2, c.clip.y2);
        image.draw_box_sides(c.x1, c.y1, c.x2, c.y2, c.colour, c.sides);
        EXPECT_EQ(picture(image), rows(c.expected)) << c.what;
        EXPECT_EQ(dirty(image), c.dirty) << c.what;
    }
}

// On the rectangle 2,2 to 4,4, rings alternate outside then inside: thickness 2 adds the ring at
// 1..5, and thickness 3 adds the ring at 3..3, filling the centre. With only the left side, each
// ring draws its left edge over its own rows: x 1 for rows 1 to 5, x 2 for rows 2 to 4 and x 3 for
// row 3, forming a wedge.
TEST(IMAGE_FRAME, draws_rings_centred_on_the_rectangle)
{
    struct CASE
    {
        const char* what;
        INT_S16 thickness;
        INT_U8 sides;
        std::vector<std::string> expected;
    } cases[] = {
        {"thickness 1 is the outline", 1, 15,
         {".......", ".......", "..WWW..", "..W.W..", "..WWW..", ".......", "......."}},
        {"thickness 2 adds the ring outside", 2, 15,
         {".......", ".WWWWW.", ".WWWWW.", ".WW.WW.", ".WWWWW.", ".WWWWW.", "......."}},
        {"thickness 3 adds the ring inside", 3, 15,
         {".......", ".WWWWW.", ".WWWWW.", ".WWWWW.", ".WWWWW.", ".WWWWW.", "......."}},
        {"thickness 3, left side only", 3, 1,
         {".......", ".W.....", ".WW....", ".WWW...", ".WW....", ".W.....", "......."}},
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        make(image, 7, 7, BLACK);
        image.draw_frame(2, 2, 4, 4, &white, c.thickness, c.sides);
        EXPECT_EQ(picture(image), rows(c.expected)) << c.what;
    }
    IMAGE image;
    make(image, 7, 7, BLACK);
    // Rings from the full coordinate range with thickness 32767 must leave the 7x7 picture all
    // black.
    image.draw_frame(-32768, -32768, 32767, 32767, &white, 32767, 15);
    EXPECT_EQ(picture(image), rows({".......", ".......", ".......", ".......", ".......", ".......", "......."}))
        << "huge rings wholly outside draw nothing";
}

// (x, y) is the outer corner of the quarter, and the arc lies within radius of it: top-left at 0,0
// with radius 3 lights (3,0), (1,1), (2,1), (1,2) and (0,3), one point per column, joined. The
// corner mask uses 1 for top-left, 2 for top-right, 4 for bottom-left and 8 for bottom-right, and
// only the lowest set bit is drawn.
TEST(IMAGE_CORNER_ARC, joins_one_point_per_column_for_the_first_chosen_corner)
{
    struct CASE
    {
        const char* what;
        INT_S16 x, y;
        INT_U16 radius;
        INT_U8 corner;
        std::vector<std::string> expected;
    } cases[] = {
        {"top-left", 0, 0, 3, 1, {"...W.", ".WW..", ".W...", "W....", "....."}},
        {"top-right; only the first chosen bit counts", 4, 0, 3, 2 | 4, {".W...", "..WW.", "...W.", "....W", "....."}},
        {"bottom-left", 0, 4, 3, 4, {".....", "W....", "W....", ".WW..", "...W."}},
        {"bottom-right", 4, 4, 3, 8, {".....", "....W", "....W", "..WW.", ".W..."}},
        {"radius 0 draws nothing", 2, 2, 0, 1, {".....", ".....", ".....", ".....", "....."}},
        {"no corner chosen", 2, 2, 3, 0, {".....", ".....", ".....", ".....", "....."}},
        {"the largest radius stays outside", 0, 0, 65534, 1, {".....", ".....", ".....", ".....", "....."}},
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        make(image, 5, 5, BLACK);
        image.draw_circle_quarters(c.x, c.y, c.radius, c.corner, &white);
        EXPECT_EQ(picture(image), rows(c.expected)) << c.what;
    }
}

// A radius of 0xFFFF asks for an automatic radius. For 0,0 to 6,5 it gives the same corners as
// radius 2, and for reversed corners it gives 0, leaving them square. corners is a mask like the
// arc's, where 1 rounds only the top-left.
TEST(IMAGE_ROUNDED_OUTLINE, rounds_the_chosen_corners)
{
    struct CASE
    {
        const char* what;
        INT_S16 x1, y1, x2, y2;
        INT_U16 radius;
        INT_U8 corners;
        std::vector<std::string> expected;
    } cases[] = {
        {"all corners", 0, 0, 6, 4, 2, 15, {"..WWW..", ".W...W.", "W.....W", ".W...W.", "..WWW.."}},
        {"square corners", 0, 0, 6, 4, 2, 0, {"WWWWWWW", "W.....W", "W.....W", "W.....W", "WWWWWWW"}},
        {"top-left only", 0, 0, 6, 4, 2, 1, {"..WWWWW", ".W....W", "W.....W", "W.....W", "WWWWWWW"}},
        {"automatic radius: a third of the shorter side", 0, 0, 6, 5, 0xFFFF, 15,
         {"..WWW..", ".W...W.", "W.....W", "W.....W", ".W...W.", "..WWW.."}},
        {"automatic radius of reversed corners is 0", 6, 4, 0, 0, 0xFFFF, 15,
         {"WWWWWWW", "W.....W", "W.....W", "W.....W", "WWWWWWW"}},
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        // The height is one more than the larger y, so the bottom edge is the last row and the
        // dirty rectangle must cover the whole image.
        make(image, 7, c.y2 > c.y1 ? c.y2 + 1 : c.y1 + 1, BLACK);
        image.draw_rounded_box(c.x1, c.y1, c.x2, c.y2, &white, c.radius, c.corners);
        EXPECT_EQ(picture(image), rows(c.expected)) << c.what;
        EXPECT_EQ(dirty(image), (RECT{0, 0, 6, (INT_S16)(image.height - 1)})) << c.what;
    }
}

// The invisible colour is rejected even for a line wholly outside the image, and
// draw_line_unchecked on an image that make never filled fails with the no-pixels text.
TEST(IMAGE_OUTLINES, fail_fatally_on_an_invisible_colour_or_an_image_without_pixels)
{
    const std::string invisible_text = "COLOUR_INVISIBLE was passed as an invalid argument";
    const std::string no_pixels_text = "OpenGraphics() not called";
    struct CASE
    {
        const char* what;
        std::function<void(IMAGE&)> call;
        bool empty_image;
        // A reference to one of the two strings above, which outlive the cases array.
        const std::string& message;
    } cases[] = {
        {"line, even wholly outside", [](IMAGE& i) { i.draw_line(-9, -9, -5, -5, &invisible, 1, 1); }, false,
         invisible_text},
        {"box", [](IMAGE& i) { i.draw_box(0, 0, 1, 1, &invisible); }, false, invisible_text},
        {"box sides", [](IMAGE& i) { i.draw_box_sides(0, 0, 1, 1, &invisible, 15); }, false, invisible_text},
        {"frame", [](IMAGE& i) { i.draw_frame(0, 0, 1, 1, &invisible, 3, 15); }, false, invisible_text},
        {"rounded box", [](IMAGE& i) { i.draw_rounded_box(0, 0, 2, 2, &invisible, 1, 15); }, false,
         invisible_text},
        {"corner arc", [](IMAGE& i) { i.draw_circle_quarters(0, 0, 2, 1, &invisible); }, false, invisible_text},
        {"unchecked line without pixels", [](IMAGE& i) { i.draw_line_unchecked(0, 0, 1, 1, &white, 1, 1); }, true,
         no_pixels_text},
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        if (!c.empty_image)
            make(image, 3, 3, BLACK);
        // fatal_text runs the call and returns the fatal text it showed, which must contain the
        // expected message.
        const std::string shown = fatal_text([&] { c.call(image); });
        EXPECT_NE(shown.find(c.message), std::string::npos) << c.what << ": " << shown;
    }
}

// Lines, boxes, frames and rounded boxes reaching far past the 3x3 image, some thick or blended,
// must leave guards_intact true even though the clip fields lie beyond the image.
TEST(IMAGE_OUTLINES, clip_fields_past_the_image_never_reach_outside_it)
{
    IMAGE image;
    make_with_wild_clip(image, 3, 3);
    image.draw_line(0, 0, 40, 40, &white, 5, 1);
    image.draw_line(0, 2, 40, 2, &white, 1, 0);
    image.draw_box(0, 0, 10, 10, &white);
    image.draw_box_sides(0, 0, 10, 10, &white, 15);
    image.draw_frame(1, 1, 10, 10, &white, 4, 15);
    image.draw_rounded_box(0, 0, 10, 10, &white, 4, 15);
    EXPECT_TRUE(guards_intact(image));
}

} // namespace
