// Operations that change an image's own pixels in place: mirroring, rotation
// into a larger image, and the colour transforms of the transform area.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "graphics/image.h"

// Selects the formula in to_greyscale: nonzero takes the plain mean of red, green and blue, zero
// the 30/59/11 weighting.
INT_U8 greyscale_average = 0;

namespace
{

// Calls op on every pixel of the clip area after marking it dirty; the colour
// transforms use that area whatever clip_enabled says.
template <class OP> void for_each_in_area(IMAGE& image, OP op)
{
    if (image.width < 1 || image.height < 1 || image.pixels == nullptr)
        return;
    const IMAGE_AREA a = image.clip_area();
    if (a.empty())
        return;
    // The whole area, given by inclusive bounds, is marked dirty before any pixel changes; each
    // bound is cast to INT_S16.
    image.mark_dirty((INT_S16)a.left, (INT_S16)a.top, (INT_S16)a.right, (INT_S16)a.bottom);
    const INT_S32 count = a.right - a.left + 1;
    // Area bounds are in the image's own coordinates, so the origin is subtracted. For example,
    // origin (10, 5) and area corner (12, 7) start at row 2, column 2. The row offset is taken in
    // 64 bits before multiplying by stride.
    ARGB_COLOUR* row = image.pixels + (INT_S64)(a.top - image.origin_y) * image.stride + (a.left - image.origin_x);
    for (INT_S32 y = a.top; y <= a.bottom; y++, row += image.stride)
        for (INT_S32 i = 0; i < count; i++)
            op(row[i]);
}

// The pixel array and size taken out of an image that is about to be rebuilt.
struct OLD_PIXELS
{
    ARGB_COLOUR* pixels;
    INT_S32 width, height, stride;
};

// Detaches the pixel array so that create does not touch it; from here only the returned struct
// holds it, and the caller must std::free it once the copy is done.
OLD_PIXELS take_pixels(IMAGE& image)
{
    OLD_PIXELS old = {image.pixels, image.width, image.height, image.stride};
    image.pixels = nullptr;
    image.width = image.height = image.stride = 0;
    return old;
}

} // namespace

// Mirroring and rotation rebuild the image through create, which a locked image
// refuses; such an image is left exactly as it is.

void IMAGE::flip_vertical()
{
    if (locked || pixels == nullptr)
        return;
    const OLD_PIXELS old = take_pixels(*this);
    create((INT_S16)old.width, (INT_S16)old.height);
    // Rows are copied only if create left a non-empty image.
    if (height >= 1)
        for (INT_S32 r = 0; r < height; r++)
        {
            // Destination row r reads source row height - 1 - r. With height 4, row 0 takes row 3
            // and row 3 takes row 0.
            const ARGB_COLOUR* s = old.pixels + (INT_S64)(old.height - 1 - r) * old.stride;
            ARGB_COLOUR* d = pixels + (INT_S64)r * stride;
            for (INT_S32 c = 0; c < width; c++)
                d[c] = s[c];
        }
    std::free(old.pixels);
}

void IMAGE::flip_horizontal()
{
    if (locked || pixels == nullptr)
        return;
    const OLD_PIXELS old = take_pixels(*this);
    create((INT_S16)old.width, (INT_S16)old.height);
    if (height >= 1)
        for (INT_S32 r = 0; r < height; r++)
        {
            const ARGB_COLOUR* s = old.pixels + (INT_S64)r * old.stride;
            ARGB_COLOUR* d = pixels + (INT_S64)r * stride;
            for (INT_S32 c = 0; c < width; c++)
                d[c] = s[old.width - 1 - c];
        }
    std::free(old.pixels);
}

void IMAGE::rotate_radians(FLOAT_32 angle)
{
    // A non-finite angle would give a NaN bounding box, so the image is left unchanged.
    if (locked || pixels == nullptr || !std::isfinite(angle))
        return;
    const FLOAT_32 s = std::sin(angle), c = std::cos(angle);
    const FLOAT_32 w = (FLOAT_32)width, h = (FLOAT_32)height;
    // The four corners of the w by h rectangle, turned about the origin; their bounding box sets
    // the new size. At 90 degrees (s = 1, c = 0), xs is {0, 0, -h, -h} and ys is {0, w, 0, w}, so
    // width and height swap.
    const FLOAT_32 xs[4] = {0.0f, w * c, -h * s, w * c - h * s};
    const FLOAT_32 ys[4] = {0.0f, w * s, h * c, w * s + h * c};
    FLOAT_32 xmin = xs[0], xmax = xs[0], ymin = ys[0], ymax = ys[0];
    for (int i = 1; i < 4; i++)
    {
        xmin = std::fmin(xmin, xs[i]);
        xmax = std::fmax(xmax, xs[i]);
        ymin = std::fmin(ymin, ys[i]);
        ymax = std::fmax(ymax, ys[i]);
    }
    const FLOAT_32 new_width = std::ceil(xmax - xmin), new_height = std::ceil(ymax - ymin);
    // A turned image too large for the 16-bit sizes is refused rather than
    // emptied by a wrapped size.
    if (new_width > (FLOAT_32)INT16_MAX || new_height > (FLOAT_32)INT16_MAX)
        return;

    const OLD_PIXELS old = take_pixels(*this);
    create((INT_S16)new_width, (INT_S16)new_height);
    const ARGB_COLOUR transparent = 0;
    // Every target pixel starts fully transparent, so corners that no source pixel reaches stay
    // transparent.
    fill(&transparent);
    for (INT_S32 y = 0; y < height; y++)
    {
        ARGB_COLOUR* d = pixels + (INT_S64)y * stride;
        // Target pixel (x, y) is shifted by the box minimum, then turned back by the inverse
        // rotation to find its source pixel.
        const FLOAT_32 v = (FLOAT_32)y + ymin;
        for (INT_S32 x = 0; x < width; x++)
        {
            const FLOAT_32 u = (FLOAT_32)x + xmin;
            // Truncation toward zero, as the conversion does.
            const INT_S32 source_x = (INT_S32)(u * c + v * s);
            const INT_S32 source_y = (INT_S32)(v * c - u * s);
            // A position that lands outside the old image keeps the transparent fill.
            if (source_x >= 0 && source_x < old.width && source_y >= 0 && source_y < old.height)
                d[x] = old.pixels[(INT_S64)source_y * old.stride + source_x];
        }
    }
    std::free(old.pixels);
}

void IMAGE::rotate(FLOAT_32 degrees)
{
    rotate_radians((FLOAT_32)(degrees * 3.1415926535898 / 180));
}

void IMAGE::fill_transparent(const ARGB_COLOUR* c, INT_U8 max_alpha)
{
    for_each_in_area(*this, [&](ARGB_COLOUR& p) {
        // Pixels whose alpha is at most max_alpha are replaced. Zero touches only fully
        // transparent pixels; 255 touches every pixel in the area.
        if (colour_alpha(p) <= max_alpha)
            p = *c;
    });
}

void IMAGE::replace_colour(const ARGB_COLOUR* from, const ARGB_COLOUR* to, INT_U8 rgb_only)
{
    if (rgb_only)
        for_each_in_area(*this, [&](ARGB_COLOUR& p) {
            // Only the colour channels are compared and replaced; each pixel keeps its own alpha.
            if ((p & 0x00FFFFFF) == (*from & 0x00FFFFFF))
                p = (p & 0xFF000000) | (*to & 0x00FFFFFF);
        });
    else
        for_each_in_area(*this, [&](ARGB_COLOUR& p) {
            if (p == *from)
                p = *to;
        });
}

void IMAGE::set_alpha(INT_U8 alpha, INT_U8 multiply, INT_U8 visible_only)
{
    const ARGB_COLOUR a = alpha;
    if (multiply)
        for_each_in_area(*this, [a](ARGB_COLOUR& p) { p = (p & 0x00FFFFFF) | ((p >> 24) * a / 255) << 24; });
    else if (visible_only)
        for_each_in_area(*this, [a](ARGB_COLOUR& p) {
            // Fully transparent pixels keep alpha 0.
            if ((p >> 24) != 0)
                p = (p & 0x00FFFFFF) | a << 24;
        });
    else
        for_each_in_area(*this, [a](ARGB_COLOUR& p) { p = (p & 0x00FFFFFF) | a << 24; });
}

void IMAGE::colourise(const ARGB_COLOUR* for_red, const ARGB_COLOUR* for_green, const ARGB_COLOUR* for_blue,
                      INT_U8 keep_alpha)
{
    for_each_in_area(*this, [&](ARGB_COLOUR& p) {
        // The alpha is saved before blending so that keep_alpha can scale the blended alpha by it.
        const ARGB_COLOUR old_alpha = p >> 24;
        blend_three_colours(&p, for_red, for_green, for_blue);
        if (keep_alpha)
            p = (p & 0x00FFFFFF) | ((p >> 24) * old_alpha / 255) << 24;
    });
}

void IMAGE::recolour(const ARGB_COLOUR* c)
{
    for_each_in_area(*this, [c](ARGB_COLOUR& p) { transfer_brightness(&p, c); });
}

void IMAGE::to_greyscale()
{
    if (greyscale_average)
        for_each_in_area(*this, [](ARGB_COLOUR& p) {
            const ARGB_COLOUR g = (colour_red(p) + colour_green(p) + colour_blue(p)) / 3;
            p = (p & 0xFF000000) | g | g << 8 | g << 16;
        });
    else
        for_each_in_area(*this, [](ARGB_COLOUR& p) {
            // The weights sum to 100. Pure red 255 gives 7650 / 100 = 76, where the plain average
            // would give 85.
            const ARGB_COLOUR g = (30 * colour_red(p) + 59 * colour_green(p) + 11 * colour_blue(p)) / 100;
            p = (p & 0xFF000000) | g | g << 8 | g << 16;
        });
}
