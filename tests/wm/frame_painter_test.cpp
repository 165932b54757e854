/*
 * Tests for draw_frame and draw_arrow. Each test draws into a 70 by 60 target image, which the
 * painters reach through the global drawing_target, and builds the expected picture in a second
 * image of the same size. That picture comes from straight segments or from the image's own circle
 * and line primitives, and the two images are compared pixel by pixel. SetUp saves the drawing
 * target, the default frame style and the five frame colours, and TearDown puts them back, so a
 * test may change any of them. The object is coloured grey 100, 100, 100, whose shades are the
 * LIGHT and DARK constants.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/image.h"
#include "wm/frame_painter.h"
#include "wm/screen_object.h"

namespace
{

constexpr ARGB_COLOUR BG = 0xFF302010;
constexpr ARGB_COLOUR LIGHT = 0xFF828282;   // 130 % of (100, 100, 100)
constexpr ARGB_COLOUR DARK = 0xFF464646;    // 70 %
constexpr ARGB_COLOUR YELLOW = 0xFF00FFFF;
constexpr ARGB_COLOUR BLACK = 0xFF000000;
constexpr ARGB_COLOUR GREY = 0xFF808080;
constexpr ARGB_COLOUR WHITE = 0xFFFFFFFF;

// A run of pixels for paint to write into the expected image. The ends may come in either order
// because paint takes the minimum and maximum of each pair.
struct SEGMENT
{
    int x1, y1, x2, y2;   // horizontal or vertical, inclusive, any direction
    ARGB_COLOUR colour;
};

class FramePainter : public ::testing::Test
{
protected:
    IMAGE target;
    IMAGE expected;
    // Passed to every draw call. Its colour comes first in the shading order, and its frame_style
    // is what style 1 resolves to when it is set.
    WM_SCREEN_OBJECT object{1, nullptr, nullptr, 0};
    // The caller's colour, passed by address. It only shows through when the object colour and
    // both global frame shades are 0.
    ARGB_COLOUR caller = 0;

    // Globals the painters read, kept here so TearDown can restore them after a test overwrites
    // them.
    IMAGE* saved_target = nullptr;
    INT_U32 saved_style = 0;
    ARGB_COLOUR saved[5] = {};

    void SetUp() override
    {
        saved_target = drawing_target;
        saved_style = default_frame_style;
        saved[0] = frame_base_colour;
        saved[1] = frame_outline_colour;
        saved[2] = frame_middle_colour;
        saved[3] = frame_light_colour;
        saved[4] = frame_dark_colour;
        // Both images share one size and are filled with BG, so any pixel a painter leaves alone
        // already matches, and differences can index both with the same x and y.
        target.create(70, 60);
        target.clear(&BG, 1);
        expected.create(70, 60);
        expected.clear(&BG, 1);
        drawing_target = &target;
        object.colour = make_colour(255, 100, 100, 100);
    }
    void TearDown() override
    {
        drawing_target = saved_target;
        default_frame_style = saved_style;
        frame_base_colour = saved[0];
        frame_outline_colour = saved[1];
        frame_middle_colour = saved[2];
        frame_light_colour = saved[3];
        frame_dark_colour = saved[4];
    }

    // Writes directly into the pixel array with no clipping, so every segment must lie inside 70
    // by 60. Where segments overlap, the later one wins.
    void paint(const std::vector<SEGMENT>& segments)
    {
        for (const SEGMENT& s : segments)
            for (int y = std::min(s.y1, s.y2); y <= std::max(s.y1, s.y2); y++)
                for (int x = std::min(s.x1, s.x2); x <= std::max(s.x1, s.x2); x++)
                    expected.pixels[y * expected.stride + x] = s.colour;
    }
    ARGB_COLOUR at(int x, int y) const { return target.pixels[y * target.stride + x]; }
    // Every pixel that differs from the expected image, as "(x,y) got/want".
    std::string differences() const
    {
        std::string out;
        int shown = 0;
        for (int y = 0; y < target.height; y++)
            for (int x = 0; x < target.width; x++)
            {
                const ARGB_COLOUR got = target.pixels[y * target.stride + x];
                const ARGB_COLOUR want = expected.pixels[y * expected.stride + x];
                if (got != want && shown++ < 12)
                    out += "(" + std::to_string(x) + "," + std::to_string(y) + ") " + std::to_string(got) + "/" +
                           std::to_string(want) + " ";
            }
        return out;
    }
    // The style 6 frame of (10, 20)-(59, 49) with sides 15 in two colours.
    std::vector<SEGMENT> style_6(ARGB_COLOUR tl, ARGB_COLOUR br) const
    {
        // The outer ring is on the rectangle's edge and the inner ring is inset by one. Because
        // the bottom and right segments come last, they own the shared corners: (59, 20) is first
        // painted tl by the top, then br by the right.
        return {{10, 20, 59, 20, tl}, {11, 21, 58, 21, tl}, {10, 20, 10, 49, tl}, {11, 21, 11, 48, tl},
                {10, 49, 59, 49, br}, {11, 48, 58, 48, br}, {59, 20, 59, 49, br}, {58, 21, 58, 48, br}};
    }
};

}   // namespace

TEST_F(FramePainter, StyleSixDrawsTwoShadedRings)
{
    // Sides 15 sets the four low side bits with no pressed or corner bits, so all four sides are
    // drawn square.
    draw_frame(&object, 10, 20, 59, 49, 15, &caller, 6, -1);
    paint(style_6(LIGHT, DARK));
    EXPECT_EQ(differences(), "");
}

TEST_F(FramePainter, PressedBitSwapsLightAndDark)
{
    // 0x800F adds the high bit to the same four sides.
    draw_frame(&object, 10, 20, 59, 49, 0x800F, &caller, 6, -1);
    paint(style_6(DARK, LIGHT));
    EXPECT_EQ(differences(), "");
}

TEST_F(FramePainter, StyleOneMeansTheObjectsStyleThenTheDefault)
{
    // With the object's frame_style unset, style 1 falls through to the default style, which here
    // gives the same two rings as style 6.
    draw_frame(&object, 10, 20, 59, 49, 15, &caller, 1, -1);
    paint(style_6(LIGHT, DARK));
    EXPECT_EQ(differences(), "");

    target.clear(&BG, 1);
    expected.clear(&BG, 1);
    // The object's own style 4 now wins and draws a single ring in the same two shades.
    object.frame_style = 4;
    draw_frame(&object, 10, 20, 59, 49, 15, &caller, 1, -1);
    paint({{10, 20, 59, 20, LIGHT}, {10, 20, 10, 49, LIGHT}, {10, 49, 59, 49, DARK}, {59, 20, 59, 49, DARK}});
    EXPECT_EQ(differences(), "");
}

TEST_F(FramePainter, StylesThatDrawNothing)
{
    // Unknown styles and the all-ones style draw nothing, even with every side and corner bit set.
    for (INT_U32 style : {0u, 10u, 0xFFFFFFFFu})
        draw_frame(&object, 10, 20, 59, 49, 0x80FF, &caller, style, -1);
    // Style 1 resolving to 1 or 0.
    default_frame_style = 1;
    draw_frame(&object, 10, 20, 59, 49, 15, &caller, 1, -1);
    default_frame_style = 0;
    draw_frame(&object, 10, 20, 59, 49, 15, &caller, 1, -1);
    // A style that draws, but with no side or corner bits.
    draw_frame(&object, 10, 20, 59, 49, 0, &caller, 6, -1);
    EXPECT_EQ(differences(), "");
}

TEST_F(FramePainter, RoundedCornersShortenTheSides)
{
    // 0x00FF adds the four corner bits 0x10 to 0x80 to the sides, and radius -1 asks for the
    // computed radius. So the top runs from x1 + r = 20 to x2 - r = 49.
    draw_frame(&object, 10, 20, 59, 49, 0x00FF, &caller, 6, -1);
    // r = min(50 / 3, 30 / 3) = 10. Top, left, the upper arcs, right, bottom,
    // the lower arcs: one arc per ring at the ring's corner.
    paint({{20, 20, 49, 20, LIGHT}, {21, 21, 48, 21, LIGHT}, {10, 39, 10, 30, LIGHT}, {11, 38, 11, 31, LIGHT}});
    // In these calls, quarter mask 1 goes with the top-left corner, 2 with the top-right, 4 with
    // the bottom-left and 8 with the bottom-right.
    for (int k = 0; k < 2; k++)
        expected.draw_circle_quarters((INT_S16)(10 + k), (INT_S16)(20 + k), 10, 1, &LIGHT);
    for (int k = 0; k < 2; k++)
        expected.draw_circle_quarters((INT_S16)(59 - k), (INT_S16)(20 + k), 10, 2, &LIGHT);
    paint({{59, 30, 59, 39, DARK}, {58, 31, 58, 38, DARK}, {49, 49, 20, 49, DARK}, {48, 48, 21, 48, DARK}});
    for (int k = 0; k < 2; k++)
        expected.draw_circle_quarters((INT_S16)(10 + k), (INT_S16)(49 - k), 10, 4, &DARK);
    for (int k = 0; k < 2; k++)
        expected.draw_circle_quarters((INT_S16)(59 - k), (INT_S16)(49 - k), 10, 8, &DARK);
    EXPECT_EQ(differences(), "");
    // The corners themselves stay empty.
    EXPECT_EQ(at(10, 20), BG);
    EXPECT_EQ(at(59, 49), BG);
    EXPECT_NE(at(20, 20), BG);
}

TEST_F(FramePainter, RadiusZeroKeepsFullSidesAndDrawsNoArcs)
{
    // An explicit radius 0 turns the corner bits off in effect: full sides and plain corners, as
    // in style 6.
    draw_frame(&object, 10, 20, 59, 49, 0x00FF, &caller, 6, 0);
    paint(style_6(LIGHT, DARK));
    EXPECT_EQ(differences(), "");
}

TEST_F(FramePainter, CornerBitAloneDrawsOnlyItsArcs)
{
    // Only the top-left corner bit is set, with radius 10. No side is drawn, and the arcs end at
    // (10, 30) and (20, 20), ten pixels from the corner.
    draw_frame(&object, 10, 20, 59, 49, 0x0010, &caller, 6, 10);
    expected.draw_circle_quarters(10, 20, 10, 1, &LIGHT);
    expected.draw_circle_quarters(11, 21, 10, 1, &LIGHT);
    EXPECT_EQ(differences(), "");
    EXPECT_EQ(at(10, 30), LIGHT);
    EXPECT_EQ(at(20, 20), LIGHT);
}

TEST_F(FramePainter, StyleTwoRings)
{
    // Pressed: ring 0 stays dark at top and left, ring 1 is the middle colour,
    // ring 2 is dark at top and left and light at bottom and right.
    draw_frame(&object, 10, 20, 59, 49, 0x800F, &caller, 2, -1);
    paint({{10, 20, 59, 20, DARK},  {11, 21, 58, 21, BLACK}, {12, 22, 57, 22, DARK},
           {10, 20, 10, 49, DARK},  {11, 21, 11, 48, BLACK}, {12, 22, 12, 47, DARK},
           {10, 49, 59, 49, LIGHT}, {11, 48, 58, 48, BLACK}, {12, 47, 57, 47, LIGHT},
           {59, 20, 59, 49, LIGHT}, {58, 21, 58, 48, BLACK}, {57, 22, 57, 47, LIGHT}});
    EXPECT_EQ(differences(), "");

    // Any corner bit: ring 0 dark all round.
    target.clear(&BG, 1);
    // With corner bits and radius 0, ring 0 loses its light and dark split, while ring 2 keeps it.
    draw_frame(&object, 10, 20, 59, 49, 0x001F, &caller, 2, 0);
    EXPECT_EQ(at(30, 20), DARK);
    EXPECT_EQ(at(10, 35), DARK);
    EXPECT_EQ(at(30, 49), DARK);
    EXPECT_EQ(at(59, 35), DARK);
    EXPECT_EQ(at(30, 47), DARK);   // ring 2, not pressed
    EXPECT_EQ(at(30, 22), LIGHT);
}

TEST_F(FramePainter, StyleFiveTopOnly)
{
    // Sides 1 draws the top alone: the outline ring in YELLOW and the light ring inset under it.
    draw_frame(&object, 10, 20, 59, 49, 1, &caller, 5, -1);
    paint({{10, 20, 59, 20, YELLOW}, {11, 21, 58, 21, LIGHT}});
    EXPECT_EQ(differences(), "");
}

TEST_F(FramePainter, StyleThreeWithOneRoundedCorner)
{
    // The pressed bit is the only difference, and the expected picture is the same both times.
    for (INT_U16 sides : {0x002F, 0x802F})
    {
        target.clear(&BG, 1);
        expected.clear(&BG, 1);
        draw_frame(&object, 10, 20, 59, 49, sides, &caller, 3, -1);
        // r = 10: top from x1 to x2 - r, right from y1 + r to y2, the arc between.
        paint({{10, 20, 49, 20, YELLOW}, {10, 49, 10, 20, YELLOW}, {59, 30, 59, 49, YELLOW}, {59, 49, 10, 49, YELLOW}});
        expected.draw_circle_quarters(59, 20, 10, 2, &YELLOW);
        EXPECT_EQ(differences(), "") << sides;
    }
}

TEST_F(FramePainter, ShadesFallBackInOrder)
{
    struct CASE
    {
        const char* what;
        ARGB_COLOUR object, caller, light_global, dark_global, base;
        ARGB_COLOUR light, dark;
    };
    // Scaling mixed gives 130 % of (100, 150, 200) = (130, 195, 260), which is capped at 255, and
    // 70 % = (70, 105, 140). These are the shades in the caller's case.
    const ARGB_COLOUR grey100 = make_colour(255, 100, 100, 100);
    const ARGB_COLOUR mixed = make_colour(255, 100, 150, 200);
    // Each case blanks the sources ahead of the one under test. With all of them 0, the shades
    // fall back to WHITE and GREY.
    const CASE cases[] = {
        {"object colour wins", grey100, mixed, WHITE, GREY, 0, LIGHT, DARK},
        {"frame colours before the caller's", 0, mixed, 0xFF0000FF, 0xFF00FF00, 0, 0xFF0000FF, 0xFF00FF00},
        {"caller's colour", 0, mixed, 0, 0, grey100, make_colour(255, 130, 195, 255), make_colour(255, 70, 105, 140)},
        {"base colour", 0, 0, 0, 0, grey100, LIGHT, DARK},
        {"nothing visible", 0, 0, 0, 0, 0, WHITE, GREY},
    };
    for (const CASE& c : cases)
    {
        target.clear(&BG, 1);
        object.colour = c.object;
        caller = c.caller;
        frame_light_colour = c.light_global;
        frame_dark_colour = c.dark_global;
        frame_base_colour = c.base;
        draw_frame(&object, 10, 20, 59, 49, 15, &caller, 4, -1);
        EXPECT_EQ(at(30, 20), c.light) << c.what;
        EXPECT_EQ(at(10, 30), c.light) << c.what;
        EXPECT_EQ(at(30, 49), c.dark) << c.what;
        EXPECT_EQ(at(59, 30), c.dark) << c.what;
    }
}

TEST_F(FramePainter, InvisibleRingColoursAreLeftOut)
{
    // A colour of 0 counts as invisible, so the outline and middle rings are skipped and their
    // pixels keep BG.
    frame_outline_colour = 0;
    frame_middle_colour = 0;
    for (INT_U32 style : {3u, 5u, 7u, 9u})
        draw_frame(&object, 10, 20, 59, 49, 0x00FF, &caller, style, -1);
    EXPECT_EQ(at(30, 20), BG);   // the outline ring
    EXPECT_EQ(at(30, 21), LIGHT);
    target.clear(&BG, 1);
    draw_frame(&object, 10, 20, 59, 49, 15, &caller, 2, -1);
    EXPECT_EQ(at(30, 20), DARK);
    EXPECT_EQ(at(30, 21), BG);   // the middle ring
    EXPECT_EQ(at(30, 22), LIGHT);
}

TEST_F(FramePainter, NothingOutsideAnUnusableClip)
{
    // A clip of -1 on every edge admits no pixel. The full clip is set again before comparing.
    target.clip_left = target.clip_right = target.clip_top = target.clip_bottom = -1;
    draw_frame(&object, 10, 20, 59, 49, 0x80FF, &caller, 9, -1);
    draw_arrow(&object, 10, 20, 29, 35, &caller, ARROW_UP, -1, -1);
    target.set_clip(0, 0, 69, 59);
    EXPECT_EQ(differences(), "");
}

TEST_F(FramePainter, ArrowsAreFansOfLines)
{
    const ARGB_COLOUR red = 0xFF0000FF;
    draw_arrow(&object, 10, 20, 29, 35, &red, ARROW_UP, -1, -1);
    // ix 6, iy 5, mx 20: eight lines from (16, 30) ... (23, 30) to (20, 25).
    for (INT_S16 x = 16; x <= 23; x++)
        expected.draw_line(x, 30, 20, 25, &red, 1, 1);
    EXPECT_EQ(differences(), "");
    EXPECT_EQ(at(15, 30), BG);
    EXPECT_EQ(at(24, 30), BG);
    EXPECT_EQ(at(20, 24), BG);

    target.clear(&BG, 1);
    expected.clear(&BG, 1);
    // A 3 by 3 box leaves room for one pixel only, at its centre.
    draw_arrow(&object, 0, 0, 2, 2, &red, ARROW_LEFT, -1, -1);
    paint({{1, 1, 1, 1, red}});
    EXPECT_EQ(differences(), "");

    // No room, an unknown direction or an invisible colour: nothing.
    target.clear(&BG, 1);
    expected.clear(&BG, 1);
    const ARGB_COLOUR none = 0;
    draw_arrow(&object, 10, 20, 29, 35, &red, ARROW_RIGHT, -1, 9);
    draw_arrow(&object, 10, 20, 29, 35, &red, 4, -1, -1);
    draw_arrow(&object, 10, 20, 29, 35, &none, ARROW_DOWN, -1, -1);
    EXPECT_EQ(differences(), "");
}

TEST_F(FramePainter, ArrowImageIsDrawnCentredInstead)
{
    const ARGB_COLOUR green = 0xFF00FF00;
    const ARGB_COLOUR red = 0xFF0000FF;
    // While this image has a size, the right arrow is drawn from it, centred in the box, instead
    // of as a fan of red lines.
    right_arrow_image.create(4, 2);
    right_arrow_image.clear(&green, 1);
    draw_arrow(&object, 10, 20, 29, 35, &red, ARROW_RIGHT, -1, -1);
    right_arrow_image.create(-1, -1);
    // At (10 + (19 - 4) / 2, 20 + (15 - 2) / 2) = (17, 26).
    paint({{17, 26, 20, 27, green}});
    EXPECT_EQ(differences(), "");
}
