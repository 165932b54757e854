#include "graphics/image_scale.h"

#include <cstdlib>
#include <limits>

#include "graphics/image.h"
#include "graphics/image_file.h"

INT_U8 fast_image_scaling = 1;

namespace
{

constexpr INT_U32 KEEP = 0xFFFF;

// 16.16 fixed-point nearest neighbour: integer adds and shifts per pixel.
void scale_nearest(const ARGB_COLOUR* source, INT_S32 source_width, INT_S32 source_height,
                   INT_S32 source_stride, ARGB_COLOUR* target, INT_S32 target_width, INT_S32 target_height,
                   INT_S32 target_stride)
{
    const INT_S32 step_x = (INT_S32)(((INT_U32)source_width << 16) / (INT_U32)target_width);
    const INT_S32 step_y = (INT_S32)(((INT_U32)source_height << 16) / (INT_U32)target_height);
    const ARGB_COLOUR* row = source;
    INT_S32 fraction = 0;
    for (INT_S32 y = 0; y < target_height; y++)
    {
        ARGB_COLOUR* out = target + (size_t)y * target_stride;
        INT_S32 p = 0;
        for (INT_S32 x = 0; x < target_width; x++)
        {
            out[x] = row[p >> 16];
            p += step_x;
        }
        fraction += step_y;
        row += (size_t)(fraction >> 16) * source_stride;
        fraction &= 0xFFFF;
    }
}

// The truncated following side; an image without pixels has no ratio to keep.
INT_U32 follow(INT_U32 own, INT_U32 leading, INT_U32 leading_own)
{
    if (leading_own == 0)
        return 0;
    return (INT_U32)((INT_U64)own * leading / leading_own);
}

// own / requested in floating point, with a request of 0 giving what IEEE
// division would (infinity, or NaN for 0 / 0) without dividing by zero.
double ratio(INT_U32 own, INT_U32 requested)
{
    if (requested == 0)
        return own == 0 ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    return (double)own / (double)requested;
}

// Whether create can make an image of this size, checked as the decoders do:
// the stride it rounds the width up to must fit its 16-bit field (an odd 32767
// becomes 32768), and the block, with any extra rows, the decoders' pixel limit
// (30000 x 30000 would be 3.6 GB). A side of 0 makes an empty image.
bool create_can_hold(const IMAGE& image, INT_U32 width, INT_U32 height)
{
    if (width == 0 || height == 0)
        return true;
    if (!image_file_size_fits(width, height, image.alignment))
        return false;
    INT_U64 stride = width;
    if (image.alignment >= 2)
        stride = (width + (INT_U32)image.alignment - 1) / (INT_U32)image.alignment * (INT_U32)image.alignment;
    else if (image.alignment <= 0)
        stride = (width + 1) & ~1u;
    const INT_U64 rows = (INT_U64)height + (INT_U64)(image.extra_rows > 0 ? image.extra_rows : 0);
    return stride * rows <= IMAGE_FILE_MAX_PIXELS;
}

void scale_image(IMAGE* image, INT_U32 width, INT_U32 height, bool smooth, bool retried)
{
    if (image->locked)
        return;
    const INT_U32 old_width = (INT_U32)image->width;
    const INT_U32 old_height = (INT_U32)image->height;

    bool height_follows = false;
    bool width_follows = false;
    if (!image->keep_aspect)
    {
        if (width == KEEP)
            width = old_width;
        if (height == KEEP)
            height = old_height;
    }
    else
    {
        if (width == KEEP)
        {
            width = old_width;
            width_follows = true;
        }
        else if (height == KEEP)
        {
            height = old_height;
            height_follows = true;
        }
        else if (ratio(old_width, width) > ratio(old_height, height))
            height_follows = true;
        else
            width_follows = true;
        if (height == KEEP)
            height = old_height;
    }

    if ((width & 0x8000) || (height & 0x8000))
        return;
    if (image->max_width > 0 && width > image->max_width)
        width = image->max_width;
    if (image->max_height > 0 && height > image->max_height)
        height = image->max_height;

    if (height_follows)
    {
        height = follow(old_height, width, old_width);
        if (image->max_height > 0 && height > image->max_height)
        {
            if (!retried)
            {
                scale_image(image, width, height, !fast_image_scaling, true);
                return;
            }
            // A second breach would recurse for ever on some sizes: lead with
            // the capped side instead, which is where a terminating retry ends.
            height = image->max_height;
            width = follow(old_width, height, old_height);
        }
    }
    else if (width_follows)
    {
        width = follow(old_width, height, old_height);
        if (image->max_width > 0 && width > image->max_width)
        {
            if (!retried)
            {
                scale_image(image, width, height, !fast_image_scaling, true);
                return;
            }
            width = image->max_width;
            height = follow(old_height, width, old_width);
        }
    }

    // A following side too large for the image fields is refused like a
    // negative request rather than wrapped into some other size, and so is a
    // size create cannot hold: sizes come from skins and style sets, and must
    // never end the program there.
    if ((width | height) > 0x7FFF || !create_can_hold(*image, width, height))
        return;

    if (width == old_width && height == old_height)
    {
        if (image->pixels != nullptr)
            image->mark_dirty(image->origin_x, image->origin_y, (INT_S16)(image->origin_x + image->width - 1),
                              (INT_S16)(image->origin_y + image->height - 1));
        return;
    }

    // Take the old block out so create allocates a fresh one instead of freeing
    // it; the old size stays so create still marks the old extent dirty.
    ARGB_COLOUR* old_pixels = image->pixels;
    const INT_S32 old_stride = image->stride;
    const INT_U16 max_width = image->max_width;
    const INT_U16 max_height = image->max_height;
    image->pixels = nullptr;
    image->create((INT_S16)width, (INT_S16)height);
    image->max_width = max_width;
    image->max_height = max_height;

    if (old_pixels != nullptr && image->pixels != nullptr)
    {
        if (smooth)
        {
            C2PassScale<CBilinearFilter> scaler;
            scaler.scale(old_pixels, old_width, (INT_U32)old_stride, old_height, image->pixels,
                         (INT_U32)image->width, (INT_U32)image->stride, (INT_U32)image->height);
        }
        else
            scale_nearest(old_pixels, (INT_S32)old_width, (INT_S32)old_height, old_stride, image->pixels,
                          image->width, image->height, image->stride);
    }
    std::free(old_pixels);
}

} // namespace

void IMAGE::scale(INT_U16 new_width, INT_U16 new_height, bool smooth)
{
    scale_image(this, new_width, new_height, smooth, false);
}
