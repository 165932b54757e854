// Background rectangles: vertical and horizontal gradients, copied or blended,
// and darkening by a percentage.
#include <vector>

#include "core/error.h"
#include "graphics/image.h"

namespace
{

// Orders the corners and limits the rectangle to the clip and to the image,
// marking what is left dirty. False when nothing of it is left.
bool clip_rectangle(IMAGE& image, INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, IMAGE_AREA* given,
                    IMAGE_AREA* clipped)
{
    given->left = x1 < x2 ? x1 : x2;
    given->right = x1 < x2 ? x2 : x1;
    given->top = y1 < y2 ? y1 : y2;
    given->bottom = y1 < y2 ? y2 : y1;
    const IMAGE_AREA clip = image.clip_area();
    clipped->left = given->left > clip.left ? given->left : clip.left;
    clipped->right = given->right < clip.right ? given->right : clip.right;
    clipped->top = given->top > clip.top ? given->top : clip.top;
    clipped->bottom = given->bottom < clip.bottom ? given->bottom : clip.bottom;
    if (clipped->empty())
        return false;
    image.mark_dirty((INT_S16)clipped->left, (INT_S16)clipped->top, (INT_S16)clipped->right,
                     (INT_S16)clipped->bottom);
    return true;
}

// One channel at step i of span steps from start to end, rounded toward zero.
// A span of 0 (a single row or column) has only the start colour.
ARGB_COLOUR channel_at(ARGB_COLOUR start, ARGB_COLOUR end, int shift, INT_S32 i, INT_S32 span)
{
    const INT_S32 s = (INT_S32)((start >> shift) & 0xFF), e = (INT_S32)((end >> shift) & 0xFF);
    const INT_S32 v = span == 0 ? s : s + (e - s) * i / span;
    return (ARGB_COLOUR)(v & 0xFF) << shift;
}

ARGB_COLOUR gradient_colour(ARGB_COLOUR start, ARGB_COLOUR end, INT_S32 i, INT_S32 span)
{
    return channel_at(start, end, 0, i, span) | channel_at(start, end, 8, i, span) |
           channel_at(start, end, 16, i, span) | channel_at(start, end, 24, i, span);
}

// Draws one gradient colour into a pixel: copied, or by the blend rule.
void put(ARGB_COLOUR* p, ARGB_COLOUR colour, INT_U8 blend)
{
    if (blend)
        blend_pixel(p, colour);
    else
        *p = colour;
}

} // namespace

void IMAGE::gradient_vertical(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* top,
                              const ARGB_COLOUR* bottom, INT_U8 blend)
{
    if (!clip_usable())
        return;
    if (pixels == nullptr)
        report_error(0x02);
    IMAGE_AREA given, r;
    if (!clip_rectangle(*this, x1, y1, x2, y2, &given, &r))
        return;

    // Rows keep their place in the whole gradient when its top is clipped off.
    const INT_S32 span = given.bottom - given.top;
    const INT_S32 count = r.right - r.left + 1;
    ARGB_COLOUR* row = pixels + (INT_S64)(r.top - origin_y) * stride + (r.left - origin_x);
    for (INT_S32 y = r.top; y <= r.bottom; y++, row += stride)
    {
        const ARGB_COLOUR colour = gradient_colour(*top, *bottom, y - given.top, span);
        for (INT_S32 i = 0; i < count; i++)
            put(&row[i], colour, blend);
    }
}

void IMAGE::gradient_horizontal(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* left,
                                const ARGB_COLOUR* right, INT_U8 blend)
{
    if (!clip_usable())
        return;
    if (pixels == nullptr)
        report_error(0x02);
    IMAGE_AREA given, r;
    if (!clip_rectangle(*this, x1, y1, x2, y2, &given, &r))
        return;

    // The colour of a column is the same on every row: work it out once.
    const INT_S32 span = given.right - given.left;
    const INT_S32 count = r.right - r.left + 1;
    std::vector<ARGB_COLOUR> colours((size_t)count);
    for (INT_S32 i = 0; i < count; i++)
        colours[(size_t)i] = gradient_colour(*left, *right, r.left + i - given.left, span);
    ARGB_COLOUR* row = pixels + (INT_S64)(r.top - origin_y) * stride + (r.left - origin_x);
    for (INT_S32 y = r.top; y <= r.bottom; y++, row += stride)
        for (INT_S32 i = 0; i < count; i++)
            put(&row[i], colours[(size_t)i], blend);
}

namespace
{

// x / 100 as a multiply and shift, so the darkening loop vectorises; exact for
// every product of a channel and a factor (0 to 255 x 100).
constexpr ARGB_COLOUR divide_by_100(ARGB_COLOUR x) { return (x * 5243) >> 19; }

constexpr bool divide_by_100_exact()
{
    for (ARGB_COLOUR x = 0; x <= 255 * 100; x++)
        if (divide_by_100(x) != x / 100)
            return false;
    return true;
}
static_assert(divide_by_100_exact(), "the reciprocal must match integer division");

} // namespace

void IMAGE::scale_brightness(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 percent)
{
    if (!clip_usable())
        return;
    if (pixels == nullptr)
        report_error(0x02);
    IMAGE_AREA given, r;
    if (percent < 1 || !clip_rectangle(*this, x1, y1, x2, y2, &given, &r))
        return;

    const ARGB_COLOUR factor = (ARGB_COLOUR)(100 - (percent < 100 ? percent : 100));
    const INT_S32 count = r.right - r.left + 1;
    ARGB_COLOUR* row = pixels + (INT_S64)(r.top - origin_y) * stride + (r.left - origin_x);
    for (INT_S32 y = r.top; y <= r.bottom; y++, row += stride)
        for (INT_S32 i = 0; i < count; i++)
        {
            const ARGB_COLOUR p = row[i];
            row[i] = (p & 0xFF000000) | divide_by_100((p & 0xFF) * factor) |
                     divide_by_100(((p >> 8) & 0xFF) * factor) << 8 | divide_by_100(((p >> 16) & 0xFF) * factor) << 16;
        }
    set_last_error(0, nullptr);
}
