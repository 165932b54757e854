// The frame painter: widget borders as rings of one-pixel lines with optional
// quarter-circle corners, and direction arrows.
#include "wm/frame_painter.h"

#include "core/utilities.h"
#include "graphics/image.h"
#include "graphics/image_set.h"
#include "wm/screen_object.h"

namespace
{

// What a ring is drawn in.
enum RING
{
    // Gets colour 0 for both halves, and with zero alpha line and arc then draw nothing for that
    // ring.
    RING_NONE,
    RING_OUTLINE,        // frame_outline_colour all round
    RING_MIDDLE,         // frame_middle_colour all round
    RING_SHADED,         // light top and left, dark bottom and right; swapped when pressed
    RING_STYLE_2_OUTER,  // dark top and left, light bottom and right; dark all round with corners
};

// Rings from the outside in, for styles 2 to 9.
const RING STYLE_RINGS[8][4] = {
    {RING_STYLE_2_OUTER, RING_MIDDLE, RING_SHADED, RING_NONE},
    {RING_OUTLINE, RING_NONE, RING_NONE, RING_NONE},
    {RING_SHADED, RING_NONE, RING_NONE, RING_NONE},
    {RING_OUTLINE, RING_SHADED, RING_NONE, RING_NONE},
    {RING_SHADED, RING_SHADED, RING_NONE, RING_NONE},
    {RING_OUTLINE, RING_SHADED, RING_SHADED, RING_NONE},
    {RING_SHADED, RING_SHADED, RING_SHADED, RING_NONE},
    {RING_OUTLINE, RING_SHADED, RING_SHADED, RING_SHADED},
};

// The two colours one ring is drawn in: top_left serves the top and left sides and, when rounded,
// the top-left and top-right arcs; bottom_right serves the right and bottom sides and the two
// bottom arcs.
struct RING_COLOURS
{
    ARGB_COLOUR top_left;
    ARGB_COLOUR bottom_right;
};

// One blended line, left out when its colour is invisible: frame colours may
// be unset (a widget's text colour lent as outline colour).
void line(IMAGE* target, INT_S32 x1, INT_S32 y1, INT_S32 x2, INT_S32 y2, ARGB_COLOUR c)
{
    if (colour_alpha(c) == 0)
        return;
    // Callers add and subtract ring indices and radii in 32 bits, so the coordinates are saturated
    // back into the 16-bit range the image takes.
    target->draw_line(saturate_s16(x1), saturate_s16(y1), saturate_s16(x2), saturate_s16(y2), &c, 1, 1);
}

// quarter holds one bit per corner, as draw_frame passes it: 1 top-left, 2 top-right, 4
// bottom-left, 8 bottom-right. A radius of zero or less draws nothing, so a corner size of 0
// leaves only the straight sides.
void arc(IMAGE* target, INT_S32 x, INT_S32 y, INT_S32 radius, INT_U8 quarter, ARGB_COLOUR c)
{
    if (colour_alpha(c) == 0 || radius <= 0)
        return;
    target->draw_circle_quarters(saturate_s16(x), saturate_s16(y), (INT_U16)radius, quarter, &c);
}

}   // namespace

// Style 1 stands for the object's own frame_style, or for default_frame_style when that is 1 too;
// after that only styles 2 to 9 draw anything. sides carries the side and corner bits as well as
// the FRAME_PRESSED and FRAME_CORNERS modes.
void draw_frame(WM_SCREEN_OBJECT* object, INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_U16 sides,
                const ARGB_COLOUR* colour, INT_U32 style, INT_S16 radius)
{
    IMAGE* target = drawing_target;
    if (target == nullptr || object == nullptr)
        return;
    if (style == 1)
        style = object->frame_style != 1 ? object->frame_style : default_frame_style;
    if (style < 2 || style > 9)
        return;
    // Each ring is one pixel wide, so the border width is the ring count. It indexes a four-entry
    // row of STYLE_RINGS and the four-entry colours array, so it must not exceed 4 for styles 2 to
    // 9.
    const INT_S32 rings = frame_style_border_width(style);

    ARGB_COLOUR dark, light;
    frame_shade_colour(object, colour, &dark, &light);
    const bool pressed = (sides & FRAME_PRESSED) != 0;
    const bool rounded = (sides & FRAME_CORNERS) != 0;
    RING_COLOURS colours[4];
    // Example: style 5 selects STYLE_RINGS[3] = {OUTLINE, SHADED}. Ring 0 is the outline colour
    // all round, and ring 1 is light on top and left and dark on bottom and right, or the reverse
    // when pressed.
    for (INT_S32 k = 0; k < rings; k++)
    {
        switch (STYLE_RINGS[style - 2][k])
        {
        case RING_OUTLINE:
            colours[k] = {frame_outline_colour, frame_outline_colour};
            break;
        case RING_MIDDLE:
            colours[k] = {frame_middle_colour, frame_middle_colour};
            break;
        case RING_SHADED:
            colours[k] = pressed ? RING_COLOURS{dark, light} : RING_COLOURS{light, dark};
            break;
        case RING_STYLE_2_OUTER:
            // With corners, the outer ring of style 2 is dark everywhere; with square corners it
            // is dark top and left and light bottom and right. Pressed has no effect on it.
            colours[k] = rounded ? RING_COLOURS{dark, dark} : RING_COLOURS{dark, light};
            break;
        case RING_NONE:
            colours[k] = {0, 0};
            break;
        }
    }

    // Widened so the k and radius offsets cannot wrap 16-bit values.
    const INT_S32 left = x1, top = y1, right = x2, bottom = y2;
    // Ring k is inset k pixels on every side. Bottom and right are drawn after top and left, so
    // where they meet at the top-right and bottom-left corner pixels, the bottom_right colour ends
    // on top.
    if (!rounded)
    {
        if (sides & FRAME_SIDE_TOP)
            for (INT_S32 k = 0; k < rings; k++)
                line(target, left + k, top + k, right - k, top + k, colours[k].top_left);
        if (sides & FRAME_SIDE_LEFT)
            for (INT_S32 k = 0; k < rings; k++)
                line(target, left + k, top + k, left + k, bottom - k, colours[k].top_left);
        if (sides & FRAME_SIDE_BOTTOM)
            for (INT_S32 k = 0; k < rings; k++)
                line(target, left + k, bottom - k, right - k, bottom - k, colours[k].bottom_right);
        if (sides & FRAME_SIDE_RIGHT)
            for (INT_S32 k = 0; k < rings; k++)
                line(target, right - k, top + k, right - k, bottom - k, colours[k].bottom_right);
        return;
    }

    // A radius of -1 asks frame_corner_size for one that suits the rectangle. Any other negative
    // value becomes 0, which turns every arc into a no-op.
    INT_S32 r = radius == -1 ? frame_corner_size(target, x1, y1, x2, y2) : radius;
    if (r < 0)
        r = 0;
    // Only flagged corners shorten the two sides that meet there by r; an unflagged corner gets
    // straight sides running into it.
    const INT_S32 tl = (sides & FRAME_CORNER_TOP_LEFT) ? r : 0;
    const INT_S32 tr = (sides & FRAME_CORNER_TOP_RIGHT) ? r : 0;
    const INT_S32 bl = (sides & FRAME_CORNER_BOTTOM_LEFT) ? r : 0;
    const INT_S32 br = (sides & FRAME_CORNER_BOTTOM_RIGHT) ? r : 0;
    // Each step for every ring before the next step: where steps overlap, the
    // later one ends on top.
    if (sides & FRAME_SIDE_TOP)
        for (INT_S32 k = 0; k < rings; k++)
            line(target, left + k + tl, top + k, right - k - tr, top + k, colours[k].top_left);
    if (sides & FRAME_SIDE_LEFT)
        for (INT_S32 k = 0; k < rings; k++)
            line(target, left + k, bottom - k - bl, left + k, top + k + tl, colours[k].top_left);
    // Every ring's arc has the same radius r and is centred on that ring's corner point, which
    // moves inward by k.
    if (sides & FRAME_CORNER_TOP_LEFT)
        for (INT_S32 k = 0; k < rings; k++)
            arc(target, left + k, top + k, r, 1, colours[k].top_left);
    // The top-right arc uses the top_left colour, so it matches the top side; the bottom-left arc
    // uses bottom_right.
    if (sides & FRAME_CORNER_TOP_RIGHT)
        for (INT_S32 k = 0; k < rings; k++)
            arc(target, right - k, top + k, r, 2, colours[k].top_left);
    if (sides & FRAME_SIDE_RIGHT)
        for (INT_S32 k = 0; k < rings; k++)
            line(target, right - k, top + k + tr, right - k, bottom - k - br, colours[k].bottom_right);
    if (sides & FRAME_SIDE_BOTTOM)
        for (INT_S32 k = 0; k < rings; k++)
            line(target, right - k - br, bottom - k, left + k + bl, bottom - k, colours[k].bottom_right);
    if (sides & FRAME_CORNER_BOTTOM_LEFT)
        for (INT_S32 k = 0; k < rings; k++)
            arc(target, left + k, bottom - k, r, 4, colours[k].bottom_right);
    if (sides & FRAME_CORNER_BOTTOM_RIGHT)
        for (INT_S32 k = 0; k < rings; k++)
            arc(target, right - k, bottom - k, r, 8, colours[k].bottom_right);
}

// The arrow fills the inclusive box x1,y1 to x2,y2. object is not used.
void draw_arrow(WM_SCREEN_OBJECT* object, INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* colour,
                INT_U32 direction, INT_S16 inset_x, INT_S16 inset_y)
{
    (void)object;
    IMAGE* target = drawing_target;
    // images is indexed by direction, so ARROW_UP to ARROW_RIGHT must run 0 to 3 in the array's
    // order; larger values draw nothing.
    if (target == nullptr || direction > ARROW_RIGHT)
        return;
    IMAGE* const images[4] = {&up_arrow_image, &down_arrow_image, &left_arrow_image, &right_arrow_image};
    IMAGE* image = images[direction];
    // A loaded arrow image replaces the drawn triangle and is centred in the box: with x1 0, x2 19
    // and an image 8 pixels wide, x is 0 + (19 - 8) / 2 = 5.
    if (image->width != 0)
    {
        image->draw(saturate_s16((INT_S32)x1 + ((INT_S32)x2 - x1 - image->width) / 2),
                    saturate_s16((INT_S32)y1 + ((INT_S32)y2 - y1 - image->height) / 2), target, 0);
        return;
    }

    // Without a colour, c is 0 and line skips every stroke, so nothing is drawn.
    const ARGB_COLOUR c = colour != nullptr ? *colour : 0;
    const INT_S32 w = (INT_S32)x2 - x1 + 1;
    const INT_S32 h = (INT_S32)y2 - y1 + 1;
    // An inset of -1 takes a third of the box: a width of 12 gives an inset of 4.
    const INT_S32 ix = inset_x == -1 ? w / 3 : inset_x;
    const INT_S32 iy = inset_y == -1 ? h / 3 : inset_y;
    const INT_S32 mx = x1 + w / 2;
    const INT_S32 my = y1 + h / 2;
    switch (direction)
    {
    case ARROW_UP:
        // The triangle is filled by a fan of lines from each base point to the apex. Example: x1
        // 0, x2 11 and ix 4 give base points x 4 to 7 on row y2 - iy, all meeting at the apex (6,
        // y1 + iy).
        for (INT_S32 x = x1 + ix; x <= x2 - ix; x++)
            line(target, x, y2 - iy, mx, y1 + iy, c);
        break;
    case ARROW_DOWN:
        // The apex sits on the lower row y2 - iy, and the base runs along y1 + iy.
        for (INT_S32 x = x1 + ix; x <= x2 - ix; x++)
            line(target, mx, y2 - iy, x, y1 + iy, c);
        break;
    case ARROW_LEFT:
        // The apex is on the left column x1 + ix at the middle row, and the base runs down the
        // column x2 - ix.
        for (INT_S32 y = y1 + iy; y <= y2 - iy; y++)
            line(target, x1 + ix, my, x2 - ix, y, c);
        break;
    case ARROW_RIGHT:
        // Mirrors the left arrow, with its apex at x2 - ix.
        for (INT_S32 y = y1 + iy; y <= y2 - iy; y++)
            line(target, x1 + ix, y, x2 - ix, my, c);
        break;
    }
}
