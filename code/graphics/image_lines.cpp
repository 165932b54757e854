// Outline primitives: lines of any slope and thickness, the inverted drag box,
// blended box outlines and frames, quarter-circle corner arcs and boxes with
// rounded corners.
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/error.h"
#include "core/utilities.h"
#include "graphics/image.h"

namespace
{

INT_S32 abs32(INT_S32 v) { return v < 0 ? -v : v; }

// The largest integer whose square is at most n (n >= 0).
// floor(sqrt(n)) for 0 <= n < 2^62: the floating root, corrected by one step
// either way, is exact (a double carries every n below 2^53 and rounds the root
// of larger ones by less than one).
INT_S64 isqrt(INT_S64 n)
{
    if (n <= 0)
        return 0;
    INT_S64 r = (INT_S64)std::sqrt((double)n);
    while (r * r > n)
        r--;
    while ((r + 1) * (r + 1) <= n)
        r++;
    return r;
}

// Drawing coordinates beyond the 16-bit range lie outside every image; they are
// pressed onto the range before they reach the 16-bit interface, which only
// shortens parts that could not be drawn anyway.
void line_if_usable(IMAGE& image, INT_S32 x1, INT_S32 y1, INT_S32 x2, INT_S32 y2, const ARGB_COLOUR* c)
{
    image.draw_line(saturate_s16(x1), saturate_s16(y1), saturate_s16(x2), saturate_s16(y2), c, 1, 1);
}

void invert_pixel(ARGB_COLOUR* p, ARGB_COLOUR c) { *p = ((*p ^ c) & 0x00FFFFFF) | 0xFF000000; }

// A box outline limited to the clip: the visible part of the box, and which of
// its sides remain inside the clip.
struct OUTLINE
{
    INT_S32 left, top, right, bottom;
    bool draw_left, draw_right, draw_top, draw_bottom;
};

// Orders the corners and clips the box; sides picks the sides wanted (1 left,
// 2 right, 4 top, 8 bottom). Marks the visible part dirty; false when the box
// lies wholly outside the clip.
bool clip_outline(IMAGE& image, INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_U8 sides, OUTLINE* o)
{
    INT_S32 left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
    INT_S32 top = y1 < y2 ? y1 : y2, bottom = y1 < y2 ? y2 : y1;
    const IMAGE_AREA clip = image.clip_area();
    if (left > clip.right || right < clip.left || top > clip.bottom || bottom < clip.top)
        return false;
    o->draw_left = (sides & 1) && left >= clip.left;
    o->draw_right = (sides & 2) && right <= clip.right;
    o->draw_top = (sides & 4) && top >= clip.top;
    o->draw_bottom = (sides & 8) && bottom <= clip.bottom;
    o->left = left > clip.left ? left : clip.left;
    o->right = right < clip.right ? right : clip.right;
    o->top = top > clip.top ? top : clip.top;
    o->bottom = bottom < clip.bottom ? bottom : clip.bottom;
    image.mark_dirty((INT_S16)o->left, (INT_S16)o->top, (INT_S16)o->right, (INT_S16)o->bottom);
    return true;
}

} // namespace

void IMAGE::draw_line(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* c, INT_S16 thickness,
                      INT_U8 blend)
{
    if (clip_usable())
        draw_line_unchecked(x1, y1, x2, y2, c, thickness, blend);
}

void IMAGE::draw_line_unchecked(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* c,
                                INT_S16 thickness, INT_U8 blend)
{
    if (colour_alpha(*c) == 0)
        report_error(0x03);
    if (pixels == nullptr)
        report_error(0x02);

    INT_S32 ax = x1, ay = y1, bx = x2, by = y2;
    const INT_S32 dx = abs32(bx - ax), dy = abs32(by - ay);
    const bool shallow = dx >= dy;
    if ((shallow && ax > bx) || (!shallow && ay > by))
    {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    mark_dirty(x1, y1, x2, y2);

    if (thickness >= 2)
    {
        const INT_S32 half = thickness / 2;
        const IMAGE_AREA clip = clip_area();
        for (INT_S32 k = 0; k < thickness; k++)
        {
            const INT_S32 offset = k - half;
            if (!clip_usable())
                continue;
            const INT_S16 sx1 = saturate_s16(shallow ? ax : ax + offset),
                          sy1 = saturate_s16(shallow ? ay + offset : ay);
            const INT_S16 sx2 = saturate_s16(shallow ? bx : bx + offset),
                          sy2 = saturate_s16(shallow ? by + offset : by);
            // A stroke wholly beside the clip only marks its extent: walking it
            // would cost a whole line per unit of a huge thickness.
            const INT_S32 low = shallow ? (sy1 < sy2 ? sy1 : sy2) : (sx1 < sx2 ? sx1 : sx2);
            const INT_S32 high = shallow ? (sy1 < sy2 ? sy2 : sy1) : (sx1 < sx2 ? sx2 : sx1);
            if (high < (shallow ? clip.top : clip.left) || low > (shallow ? clip.bottom : clip.right))
                mark_dirty(sx1, sy1, sx2, sy2);
            else
                draw_line_unchecked(sx1, sy1, sx2, sy2, c, 1, blend);
        }
        return;
    }

    const IMAGE_AREA clip = clip_area();
    const INT_S32 main_length = shallow ? dx : dy;
    const INT_S32 cross_length = shallow ? dy : dx;
    const INT_S32 cross_step = shallow ? (by > ay ? 1 : -1) : (bx > ax ? 1 : -1);
    INT_S32 x = ax, y = ay, e = 0;
    for (INT_S32 i = 0; i <= main_length; i++)
    {
        if (e >= main_length && main_length > 0)
        {
            e -= main_length;
            if (shallow)
                y += cross_step;
            else
                x += cross_step;
        }
        if (x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom)
        {
            ARGB_COLOUR* p = pixels + (INT_S64)(y - origin_y) * stride + (x - origin_x);
            if (blend)
                blend_pixel(p, *c);
            else
                *p = *c;
        }
        e += cross_length;
        if (shallow)
            x++;
        else
            y++;
    }
}

void IMAGE::draw_box(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* c)
{
    if (!clip_usable())
        return;
    if (colour_alpha(*c) == 0)
        report_error(0x03);
    if (pixels == nullptr)
        report_error(0x02);

    OUTLINE o;
    if (!clip_outline(*this, x1, y1, x2, y2, 15, &o))
        return;

    ARGB_COLOUR* top_row = pixels + (INT_S64)(o.top - origin_y) * stride - origin_x;
    ARGB_COLOUR* bottom_row = pixels + (INT_S64)(o.bottom - origin_y) * stride - origin_x;
    for (INT_S32 x = o.left; x <= o.right; x++)
    {
        if (o.draw_top)
            invert_pixel(&top_row[x], *c);
        if (o.draw_bottom)
            invert_pixel(&bottom_row[x], *c);
    }
    for (INT_S32 y = o.top; y <= o.bottom; y++)
    {
        ARGB_COLOUR* row = pixels + (INT_S64)(y - origin_y) * stride - origin_x;
        if (o.draw_left)
            invert_pixel(&row[o.left], *c);
        if (o.draw_right)
            invert_pixel(&row[o.right], *c);
    }
}

void IMAGE::draw_box_sides(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* c, INT_U8 sides)
{
    if (!clip_usable())
        return;
    if (colour_alpha(*c) == 0)
        report_error(0x03);
    if (pixels == nullptr)
        report_error(0x02);

    OUTLINE o;
    if (!clip_outline(*this, x1, y1, x2, y2, sides, &o))
        return;

    // The corner pixels belong to the left and right sides.
    ARGB_COLOUR* top_row = pixels + (INT_S64)(o.top - origin_y) * stride - origin_x;
    ARGB_COLOUR* bottom_row = pixels + (INT_S64)(o.bottom - origin_y) * stride - origin_x;
    for (INT_S32 x = o.left + 1; x < o.right; x++)
    {
        if (o.draw_top)
            blend_pixel(&top_row[x], *c);
        if (o.draw_bottom)
            blend_pixel(&bottom_row[x], *c);
    }
    for (INT_S32 y = o.top; y <= o.bottom; y++)
    {
        ARGB_COLOUR* row = pixels + (INT_S64)(y - origin_y) * stride - origin_x;
        if (o.draw_left)
            blend_pixel(&row[o.left], *c);
        if (o.draw_right)
            blend_pixel(&row[o.right], *c);
    }
}

void IMAGE::draw_frame(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* c, INT_S16 thickness,
                       INT_U8 sides)
{
    if (!clip_usable())
        return;
    if (colour_alpha(*c) == 0)
        report_error(0x03);
    if (pixels == nullptr)
        report_error(0x02);
    const INT_S32 left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
    const INT_S32 top = y1 < y2 ? y1 : y2, bottom = y1 < y2 ? y2 : y1;
    if (thickness < 2)
    {
        draw_box_sides((INT_S16)left, (INT_S16)top, (INT_S16)right, (INT_S16)bottom, c, sides);
        return;
    }
    const INT_S32 half = thickness / 2;
    for (INT_S32 k = 0; k < thickness; k++)
        draw_box_sides(saturate_s16(left - half + k), saturate_s16(top - half + k), saturate_s16(right + half - k),
                       saturate_s16(bottom + half - k), c, sides);
}

void IMAGE::draw_circle_quarters(INT_S16 x, INT_S16 y, INT_U16 radius, INT_U8 corner, const ARGB_COLOUR* c)
{
    // Only the first chosen corner counts: +1 means right of or below the corner point.
    INT_S32 toward_x, toward_y;
    if (corner & 1)
        toward_x = 1, toward_y = 1;
    else if (corner & 2)
        toward_x = -1, toward_y = 1;
    else if (corner & 4)
        toward_x = 1, toward_y = -1;
    else if (corner & 8)
        toward_x = -1, toward_y = -1;
    else
        return;

    const INT_S32 r = radius;
    const INT_S64 r_squared = (INT_S64)r * r;   // 65535 squared does not fit 32 bits
    const INT_S32 centre_x = x + toward_x * r, centre_y = y + toward_y * r;
    // The arc lies on the corner point's side of the centre: above it for the
    // top corners, below for the bottom ones.
    const INT_S32 first_column = toward_x > 0 ? x : centre_x;
    INT_S32 start_column = first_column, last_column = first_column + r;
    // An arc wholly outside the clip draws and marks nothing: skip its square
    // roots (a repaint of a small rectangle meets every corner of a frame).
    // Faults the lines would report still go the usual way.
    if (clip_usable() && pixels != nullptr && colour_alpha(*c) != 0)
    {
        const IMAGE_AREA clip = clip_area();
        const INT_S32 top = y < centre_y ? y : centre_y, bottom = y < centre_y ? centre_y : y;
        if (first_column > clip.right || first_column + r < clip.left || top > clip.bottom || bottom < clip.top)
            return;
        // A segment joins two neighbouring columns only, so columns more than
        // one outside the clip add nothing.
        if (clip.left - 1 > first_column)
            start_column = clip.left - 1;
        if (clip.right + 1 < last_column)
            last_column = clip.right + 1;
    }
    INT_S32 previous_x = 0, previous_y = 0;
    for (INT_S32 column = start_column; column <= last_column; column++)
    {
        const INT_S64 d = column - centre_x;
        const INT_S32 rise = (INT_S32)isqrt(r_squared - d * d);
        const INT_S32 row = centre_y - toward_y * rise;
        if (column != start_column)
            line_if_usable(*this, previous_x, previous_y, column, row, c);
        previous_x = column;
        previous_y = row;
    }
}

void IMAGE::draw_rounded_box(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* c, INT_U16 radius,
                             INT_U8 corners)
{
    INT_S32 r = radius;
    if (radius == 0xFFFF)
    {
        const INT_S32 across = (x2 - x1 + 1) / 3, down = (y2 - y1 + 1) / 3;
        r = across < down ? across : down;
        // Corners given the wrong way round would make the radius negative, and
        // as an unsigned radius a huge arc; square corners are drawn instead.
        if (r < 0)
            r = 0;
    }

    line_if_usable(*this, x1 + r, y1, x2 - r, y1, c);
    line_if_usable(*this, x2, y1 + r, x2, y2 - r, c);
    line_if_usable(*this, x2 - r, y2, x1 + r, y2, c);
    line_if_usable(*this, x1, y2 - r, x1, y1 + r, c);

    if (corners & 1)
        draw_circle_quarters(x1, y1, (INT_U16)r, 1, c);
    else
    {
        line_if_usable(*this, x1, y1, x1 + r, y1, c);
        line_if_usable(*this, x1, y1, x1, y1 + r, c);
    }
    if (corners & 2)
        draw_circle_quarters(x2, y1, (INT_U16)r, 2, c);
    else
    {
        line_if_usable(*this, x2 - r, y1, x2, y1, c);
        line_if_usable(*this, x2, y1, x2, y1 + r, c);
    }
    if (corners & 4)
        draw_circle_quarters(x1, y2, (INT_U16)r, 4, c);
    else
    {
        line_if_usable(*this, x1, y2, x1 + r, y2, c);
        line_if_usable(*this, x1, y2 - r, x1, y2, c);
    }
    if (corners & 8)
        draw_circle_quarters(x2, y2, (INT_U16)r, 8, c);
    else
    {
        line_if_usable(*this, x2 - r, y2, x2, y2, c);
        line_if_usable(*this, x2, y2 - r, x2, y2, c);
    }
}
