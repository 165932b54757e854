// Filled boxes whose chosen corners are rounded: a blended colour, a horizontal
// or vertical gradient, or a darkening of what is already there (the drop shadow
// under buttons and dialogs).
#include "core/error.h"
#include "graphics/image.h"

#include <algorithm>
#include <vector>

namespace
{

// One channel of the gradient at step k of span, rounded toward zero; low 8 bits.
// A single column or row (span 0) has only the start colour.
ARGB_COLOUR gradient_channel(ARGB_COLOUR c1, ARGB_COLOUR c2, int shift, INT_S32 k, INT_S32 span)
{
    const INT_S32 a = (INT_S32)((c1 >> shift) & 0xFF), b = (INT_S32)((c2 >> shift) & 0xFF);
    const INT_S32 v = span == 0 ? a : a + (b - a) * k / span;
    return (ARGB_COLOUR)(v & 0xFF) << shift;
}

ARGB_COLOUR gradient_at(ARGB_COLOUR c1, ARGB_COLOUR c2, INT_S32 k, INT_S32 span)
{
    return 0xFF000000 | gradient_channel(c1, c2, 0, k, span) | gradient_channel(c1, c2, 8, k, span) |
           gradient_channel(c1, c2, 16, k, span);
}

ARGB_COLOUR darken_in_range(ARGB_COLOUR p, INT_S32 percent)
{
    ARGB_COLOUR out = p & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8)
    {
        INT_S32 v = (INT_S32)((p >> shift) & 0xFF) * (100 - percent) / 100;
        if (v > 255)
            v = 255;
        out |= (ARGB_COLOUR)v << shift;
    }
    return out;
}

} // namespace

void IMAGE::draw_gradient_box(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 radius, INT_U8 corners,
                              const ARGB_COLOUR* c1, const ARGB_COLOUR* c2, INT_S8 percent, INT_S32 mode)
{
    if (!clip_usable())
        return;
    if (pixels == nullptr)
        report_error(0x02);

    const INT_S32 left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
    const INT_S32 top = y1 < y2 ? y1 : y2, bottom = y1 < y2 ? y2 : y1;
    INT_S32 r = radius;
    if (radius == -1)
    {
        const INT_S32 across = (right - left + 1) / 3, down = (bottom - top + 1) / 3;
        r = across < down ? across : down;
    }
    if (r <= 0)
        return;
    mark_dirty((INT_S16)left, (INT_S16)top, (INT_S16)right, (INT_S16)bottom);
    if (mode < 0 || mode > 3)
        return;

    // Only pixels inside both the clip and the image are visited.
    const IMAGE_AREA clip = clip_area();
    const INT_S32 clip_l = clip.left, clip_t = clip.top, clip_r = clip.right, clip_b = clip.bottom;
    const INT_S32 from_x = left > clip_l ? left : clip_l, to_x = right < clip_r ? right : clip_r;
    const INT_S32 from_y = top > clip_t ? top : clip_t, to_y = bottom < clip_b ? bottom : clip_b;

    const INT_S64 r_squared = (INT_S64)r * r;
    // A gradient's colour depends on one coordinate only: work it out once per
    // column (horizontal) or per row (vertical) instead of three divisions a pixel.
    std::vector<ARGB_COLOUR> column_colours;
    if (mode == 1 && from_x <= to_x)
    {
        column_colours.resize((size_t)(to_x - from_x + 1));
        for (INT_S32 x = from_x; x <= to_x; x++)
            column_colours[(size_t)(x - from_x)] = gradient_at(*c1, *c2, x - left, right - left);
    }
    const bool percent_valid = percent >= -100 && percent <= 100;
    bool darkened = false;
    for (INT_S32 y = from_y; y <= to_y; y++)
    {
        ARGB_COLOUR* row = pixels + (INT_S64)(y - origin_y) * stride - origin_x;
        const INT_S32 j = y - top;
        const bool upper = j < r, lower = y > bottom - r;
        // Rows clear of both corner bands are drawn whole, without corner tests.
        const bool corner_row = upper || lower;
        const ARGB_COLOUR row_colour = mode == 2 ? gradient_at(*c1, *c2, j, bottom - top) : 0;
        if (!corner_row && (mode == 1 || mode == 2))
        {
            ARGB_COLOUR* p = &row[from_x];
            if (mode == 1)
                std::copy(column_colours.begin(), column_colours.end(), p);
            else
                std::fill(p, p + (to_x - from_x + 1), row_colour);
            continue;
        }
        for (INT_S32 x = from_x; x <= to_x; x++)
        {
            const INT_S32 i = x - left;
            if (corner_row)
            {
                const bool at_left = i < r, at_right = x > right - r;
                INT_S64 dx = -1, dy = 0;
                if ((corners & 1) && at_left && upper)
                    dx = r - i, dy = r - j;
                else if ((corners & 4) && at_left && lower)
                    dx = r - i, dy = r - (bottom - y);
                else if ((corners & 2) && at_right && upper)
                    dx = r - (right - x), dy = r - j;
                else if ((corners & 8) && at_right && lower)
                    dx = r - (right - x), dy = r - (bottom - y);
                // floor(sqrt(d)) < r exactly when d < r squared.
                if (dx >= 0 && dx * dx + dy * dy >= r_squared)
                    continue;
            }
            ARGB_COLOUR* p = &row[x];
            switch (mode)
            {
            case 0:
                blend_pixel(p, *c1);
                break;
            case 1:
                *p = column_colours[(size_t)(x - from_x)];
                break;
            case 2:
                *p = row_colour;
                break;
            default:
                if (percent_valid)
                {
                    *p = darken_in_range(*p, percent);
                    darkened = true;
                }
                else
                    darken_colour(p, percent);   // reports the range error and leaves the pixel
                break;
            }
        }
    }
    if (darkened)
        set_last_error(0, nullptr);
}
