// Rings, discs and disc-shaped shadows, traced at three times the resolution into
// one coverage grid; each pixel is painted by how many of its nine sub-cells the
// shape covers.
#include "core/error.h"
#include "graphics/image.h"

namespace
{

// One byte per sub-cell (0 empty, 1 covered), shared by every call: drawing is
// single-threaded and not re-entrant.
constexpr INT_S64 GRID_BYTES = 0x300000;
INT_U8 coverage_grid[GRID_BYTES];

// Marks cells [from, to] of one grid row or column, limited to the grid: long
// ring runs (a thickness larger than the radius) would otherwise leave it.
void mark_row(INT_S32 size, INT_S32 row, INT_S32 from, INT_S32 to)
{
    if (row < 0 || row >= size)
        return;
    from = from < 0 ? 0 : from;
    to = to >= size ? size - 1 : to;
    for (INT_S32 col = from; col <= to; col++)
        coverage_grid[(INT_S64)row * size + col] = 1;
}

void mark_column(INT_S32 size, INT_S32 col, INT_S32 from, INT_S32 to)
{
    if (col < 0 || col >= size)
        return;
    from = from < 0 ? 0 : from;
    to = to >= size ? size - 1 : to;
    for (INT_S32 row = from; row <= to; row++)
        coverage_grid[(INT_S64)row * size + col] = 1;
}

INT_S32 covered_cells(INT_S32 size, INT_S32 col, INT_S32 row)
{
    const INT_U8* cell = coverage_grid + (INT_S64)row * size + col;
    INT_S32 n = 0;
    for (int j = 0; j < 3; j++, cell += size)
        n += cell[0] + cell[1] + cell[2];
    return n;
}

// The darkening of a partly covered shadow pixel: each channel mixed in ninths
// between itself and its darkened value; the result is opaque.
ARGB_COLOUR darken_partly(ARGB_COLOUR p, INT_S32 n, INT_S32 percent)
{
    ARGB_COLOUR out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const INT_S32 channel = (INT_S32)((p >> shift) & 0xFF);
        INT_S32 dark = channel * (100 - percent) / 100;
        if (dark > 255)
            dark = 255;
        out |= (ARGB_COLOUR)(((dark * n + channel * (9 - n)) / 9) & 0xFF) << shift;
    }
    return out;
}

} // namespace

void IMAGE::draw_shaded(INT_S16 cx, INT_S16 cy, INT_S16 radius, ARGB_COLOUR* c, INT_S16 percent, INT_S32 mode,
                        INT_S16 thickness, INT_U8 smooth)
{
    if (!clip_usable())
        return;
    if (pixels == nullptr)
        report_error(0x02);
    if (radius <= 0)
        return;

    const INT_S32 r = radius + thickness / 2;
    // A thickness of minus twice the radius or more leaves no shape at all.
    if (r < 0)
        return;
    const INT_S32 box_left = cx - r, box_top = cy - r, box_right = cx + r, box_bottom = cy + r;
    const IMAGE_AREA clip = clip_area();
    const INT_S32 clip_l = clip.left, clip_t = clip.top, clip_r = clip.right, clip_b = clip.bottom;
    if (box_right < clip_l || box_left > clip_r || box_bottom < clip_t || box_top > clip_b)
        return;
    const INT_S32 left = box_left > clip_l ? box_left : clip_l;
    const INT_S32 top = box_top > clip_t ? box_top : clip_t;
    const INT_S32 right = box_right < clip_r ? box_right : clip_r;
    const INT_S32 bottom = box_bottom < clip_b ? box_bottom : clip_b;
    const INT_S32 skip_x = left - box_left, skip_y = top - box_top;
    mark_dirty((INT_S16)left, (INT_S16)top, (INT_S16)right, (INT_S16)bottom);

    // 64-bit: the side of the grid square for a 16-bit radius squared overflows 32 bits.
    const INT_S64 size64 = 3 * (2 * (INT_S64)r + 1);
    if (size64 * size64 >= GRID_BYTES)
        return;
    if (mode < 0 || mode > 2)
        return;
    const INT_S32 size = (INT_S32)size64;

    // Only the square in use is ever read, so only it needs clearing.
    for (INT_S64 i = 0; i < size64 * size64; i++)
        coverage_grid[i] = 0;

    // A midpoint circle of 6R half-cells, that is 3R cells, about the centre of
    // the middle pixel's block.
    const INT_S32 centre = 3 * r + 1;
    const INT_S32 run = 3 * (INT_S32)thickness;
    INT_S32 y = 6 * r, e = -6 * r;
    for (INT_S32 x = 0; x <= y; x++)
    {
        const INT_S32 a = x / 2, b = y / 2;
        if (mode != 0)
        {
            if ((x & 1) == 0)
            {
                mark_row(size, centre + b, centre - a, centre + a);
                mark_row(size, centre - b, centre - a, centre + a);
                mark_row(size, centre + a, centre - b, centre + b);
                mark_row(size, centre - a, centre - b, centre + b);
            }
        }
        else if (run > 0)
        {
            mark_column(size, centre + a, centre + b - run + 1, centre + b);
            mark_column(size, centre - a, centre + b - run + 1, centre + b);
            mark_column(size, centre + a, centre - b, centre - b + run - 1);
            mark_column(size, centre - a, centre - b, centre - b + run - 1);
            mark_row(size, centre + a, centre + b - run + 1, centre + b);
            mark_row(size, centre - a, centre + b - run + 1, centre + b);
            mark_row(size, centre + a, centre - b, centre - b + run - 1);
            mark_row(size, centre - a, centre - b, centre - b + run - 1);
        }
        e += x;
        if (e >= 0)
        {
            e -= y;
            y--;
        }
    }

    const ARGB_COLOUR colour = *c;
    const ARGB_COLOUR alpha = colour >> 24;
    const bool shadow = mode == 2 && smooth;
    const bool percent_valid = percent >= -100 && percent <= 100;
    for (INT_S32 j = 0; top + j <= bottom; j++)
    {
        ARGB_COLOUR* row = pixels + (INT_S64)(top + j - origin_y) * stride + (left - origin_x);
        for (INT_S32 i = 0; left + i <= right; i++)
        {
            const INT_S32 n = covered_cells(size, 3 * (skip_x + i), 3 * (skip_y + j));
            if (n == 0)
                continue;
            if (shadow)
            {
                if (n == 9)
                    // The out-of-range case goes through darken_colour as well,
                    // so it reports exactly as the colour utilities do.
                    darken_colour(&row[i], percent_valid ? (INT_S8)percent : (INT_S8)127);
                else if (percent_valid)
                    row[i] = darken_partly(row[i], n, percent);
            }
            else if (!smooth)
            {
                if (n >= 4)
                    blend_pixel(&row[i], colour);
            }
            else if (n == 9)
                blend_pixel(&row[i], colour);
            else
                blend_pixel(&row[i], (colour & 0x00FFFFFF) | ((ARGB_COLOUR)n * alpha / 9) << 24);
        }
    }
}
