/*
 * Holds a rectangle of ARGB pixel words addressed from an origin. It keeps a clip rectangle that
 * limits drawing and a dirty rectangle that grows to cover every area written. init resets the
 * settings and calls create, which reallocates a zero-filled array only when the size changes and
 * then resets the clip to the whole image. Incoming corners pass through clamped_area, which
 * orders them and clamps them to the image. fill, clear and fill_rect all end in
 * fill_rect_unchecked, which clips, marks the area dirty, then stores or blends the colour row by
 * row.
 */
#include "graphics/image.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <emmintrin.h>

#include "core/error.h"

namespace
{

// Every word and byte offset into a pixel array must fit a signed 32-bit int, so
// drawing code may index with plain ints.
constexpr INT_U64 MAX_PIXEL_BYTES = 0x7FFFFFFF;

// Leaves *a <= *b so callers may pass corners in either order; for example, 7 and 3 become 3 and
// 7.
void order(INT_S32* a, INT_S32* b)
{
    if (*a > *b)
        std::swap(*a, *b);
}

// Whether the colour word lives inside the array being written, in which case it
// must be read again for every pixel.
bool colour_inside(const ARGB_COLOUR* c, const ARGB_COLOUR* pixels, INT_U64 words)
{
    // The test compares integer addresses, because relational comparison of pointers into
    // unrelated arrays is not defined in C++.
    const uintptr_t p = reinterpret_cast<uintptr_t>(c);
    const uintptr_t start = reinterpret_cast<uintptr_t>(pixels);
    return p >= start && p < start + words * sizeof(ARGB_COLOUR);
}

} // namespace

// Field initialisers give a defined state first. init(-1, -1) then runs create with sizes below 1,
// leaving no pixels, an empty clip and clipping enabled.
IMAGE::IMAGE()
    : origin_x(0), origin_y(0), height(0), width(0), stride(0), extra_rows(0), alignment(0), pixels(nullptr),
      locked(0), clip_left(-1), clip_right(-1), clip_top(-1), clip_bottom(-1), clip_enabled(1), keep_aspect(0),
      font(10), char_width(22), char_height(22), dirty_left(-1), dirty_right(-1), dirty_top(-1),
      dirty_bottom(-1), max_width(0), max_height(0), cache_entry(nullptr)
{
    init(-1, -1);
}

IMAGE::~IMAGE()
{
    // Only cleared, not freed: the image points back at the cache entry that contains it and does
    // not own it.
    cache_entry = nullptr;
    free_pixels();
}

void IMAGE::free_pixels()
{
    // std::free of null does nothing, so this may run when no array exists. Resetting the pointer
    // keeps a later call from freeing twice.
    std::free(pixels);
    pixels = nullptr;
}

void IMAGE::init(INT_S16 new_width, INT_S16 new_height)
{
    // Pixels are always owned, so a second init must not leak them.
    free_pixels();
    origin_x = 0;
    origin_y = 0;
    height = 0;
    width = 0;
    stride = 0;
    extra_rows = 0;
    alignment = 0;
    locked = 0;
    keep_aspect = 0;
    font = 10;
    char_width = 22;
    char_height = 22;
    dirty_left = dirty_right = dirty_top = dirty_bottom = -1;
    max_width = 0;
    max_height = 0;
    cache_entry = nullptr;
    // locked and pixels were just reset, so create neither returns early nor takes its same-size
    // shortcut.
    create(new_width, new_height);
}

void IMAGE::set_whole_clip()
{
    // With origin 0 and width and height 0, the corners clamp to -1, which is the empty clip.
    set_clip(origin_x, origin_y, (INT_S16)(origin_x + width - 1), (INT_S16)(origin_y + height - 1));
}

void IMAGE::create(INT_S16 new_width, INT_S16 new_height)
{
    // A locked image keeps its array and size; the request is silently ignored.
    if (locked)
        return;
    max_width = 0;
    max_height = 0;

    // Same size with an array present keeps the existing pixels. It only marks the whole image
    // dirty and resets the clip to it.
    if (new_width == width && new_height == height && pixels != nullptr)
    {
        mark_dirty(origin_x, origin_y, (INT_S16)(origin_x + width - 1), (INT_S16)(origin_y + height - 1));
        set_whole_clip();
        return;
    }

    free_pixels();

    // Sizes below 1 leave no array, and both the dirty and clip rectangles take the empty -1 form.
    if (new_width < 1 || new_height < 1)
    {
        width = height = stride = 0;
        dirty_left = dirty_right = dirty_top = dirty_bottom = -1;
        clip_left = clip_right = clip_top = clip_bottom = -1;
        clip_enabled = 1;
        return;
    }

    // Marked while width and height still hold the old size, so the dirty rectangle covers the old
    // extent as well.
    if (width > 0 && height > 0)
        mark_dirty(origin_x, origin_y, (INT_S16)(origin_x + width - 1), (INT_S16)(origin_y + height - 1));

    // alignment 2 or more rounds the row up to a multiple of alignment, so width 10 with alignment
    // 8 gives 16. alignment 0 or below rounds up to even, so 11 gives 12. alignment 1 keeps the
    // width.
    INT_S32 new_stride = new_width;
    if (alignment >= 2)
        new_stride = (new_width + alignment - 1) / alignment * alignment;
    else if (alignment <= 0)
        new_stride = (new_width + 1) & ~1;

    // A negative extra_rows would make the array shorter than the rows in use.
    const INT_U64 rows = (INT_U64)new_height + (INT_U64)(extra_rows > 0 ? extra_rows : 0);
    // Computed in 64 bits, so the product of rows, stride and word size cannot wrap before the
    // limit check.
    const INT_U64 bytes = rows * (INT_U64)new_stride * sizeof(ARGB_COLOUR);
    ARGB_COLOUR* block = nullptr;
    // A stride above INT16_MAX would not fit the 16-bit stride field. calloc returns zeroed
    // pixels.
    if (new_stride <= INT16_MAX && bytes <= MAX_PIXEL_BYTES)
        block = static_cast<ARGB_COLOUR*>(std::calloc(rows * (INT_U64)new_stride, sizeof(ARGB_COLOUR)));
    if (block == nullptr)
    {
        // Leave a consistent empty image behind before ending.
        width = height = stride = 0;
        clip_left = clip_right = clip_top = clip_bottom = -1;
        report_error(0x20);
    }

    height = new_height;
    width = new_width;
    stride = (INT_S16)new_stride;
    pixels = block;
    // A new or resized image always starts with the clip covering all of it and enabled.
    set_whole_clip();
    clip_enabled = 1;
}

// For example, with origin 0 and width 100, corners (120,5)-(-10,8) order to left -10, right 120,
// then clamp to left 0, right 99.
IMAGE_AREA IMAGE::clamped_area(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2) const
{
    IMAGE_AREA a{x1, y1, x2, y2};
    order(&a.left, &a.right);
    order(&a.top, &a.bottom);
    const auto clamp = [](INT_S32* v, INT_S32 low, INT_S32 high) {
        if (*v < low)
            *v = low;
        if (*v > high)
            *v = high;
    };
    clamp(&a.left, origin_x, origin_x + width - 1);
    clamp(&a.right, origin_x, origin_x + width - 1);
    clamp(&a.top, origin_y, origin_y + height - 1);
    clamp(&a.bottom, origin_y, origin_y + height - 1);
    return a;
}

// Grows the dirty rectangle to the union of itself and the clamped area. A side still at -1 means
// nothing is dirty yet, so it is replaced outright.
void IMAGE::mark_dirty(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2)
{
    const IMAGE_AREA a = clamped_area(x1, y1, x2, y2);
    const INT_S32 left = a.left, right = a.right, top = a.top, bottom = a.bottom;
    if (dirty_left == -1 || dirty_left > left)
        dirty_left = (INT_S16)left;
    if (dirty_right == -1 || dirty_right < right)
        dirty_right = (INT_S16)right;
    if (dirty_top == -1 || dirty_top > top)
        dirty_top = (INT_S16)top;
    if (dirty_bottom == -1 || dirty_bottom < bottom)
        dirty_bottom = (INT_S16)bottom;
}

// Replaces the clip with the clamped area and leaves clip_enabled as it is.
void IMAGE::set_clip(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2)
{
    const IMAGE_AREA a = clamped_area(x1, y1, x2, y2);
    clip_left = (INT_S16)a.left;
    clip_right = (INT_S16)a.right;
    clip_top = (INT_S16)a.top;
    clip_bottom = (INT_S16)a.bottom;
}

// An empty clip, or an area that misses it, leaves the clip empty (all -1). Otherwise the clip
// shrinks to the overlap, so clip 0..99 with area 50..150 gives 50..99.
void IMAGE::intersect_clip(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2)
{
    const IMAGE_AREA a = clamped_area(x1, y1, x2, y2);
    const INT_S32 left = a.left, right = a.right, top = a.top, bottom = a.bottom;
    if (clip_left == -1 || clip_right == -1 || clip_top == -1 || clip_bottom == -1 || right < clip_left ||
        bottom < clip_top || left > clip_right || top > clip_bottom)
    {
        clip_left = clip_right = clip_top = clip_bottom = -1;
        return;
    }
    clip_left = (INT_S16)std::max<INT_S32>(clip_left, left);
    clip_top = (INT_S16)std::max<INT_S32>(clip_top, top);
    clip_right = (INT_S16)std::min<INT_S32>(clip_right, right);
    clip_bottom = (INT_S16)std::min<INT_S32>(clip_bottom, bottom);
}

bool IMAGE::clip_usable() const
{
    return clip_enabled && clip_left != -1 && clip_right != -1 && clip_top != -1 && clip_bottom != -1;
}

// Intersects the clip with the image bounds. An empty clip comes back with right one below left,
// so loops over it run zero times.
IMAGE_AREA IMAGE::clip_area() const
{
    IMAGE_AREA a;
    a.left = std::max<INT_S32>(clip_left, origin_x);
    a.top = std::max<INT_S32>(clip_top, origin_y);
    a.right = std::min<INT_S32>(clip_right, origin_x + width - 1);
    a.bottom = std::min<INT_S32>(clip_bottom, origin_y + height - 1);
    if (clip_left == -1 || clip_right == -1 || clip_top == -1 || clip_bottom == -1)
        a.right = a.left - 1;
    return a;
}

void IMAGE::clear(const ARGB_COLOUR* c, INT_U8 whole)
{
    if (pixels == nullptr)
        return;
    // whole fills every pixel whatever the clip: it widens the clip for one fill, then restores
    // all five clip fields, clip_enabled included.
    if (whole)
    {
        const INT_S16 saved_left = clip_left, saved_right = clip_right;
        const INT_S16 saved_top = clip_top, saved_bottom = clip_bottom;
        const INT_U8 saved_enabled = clip_enabled;
        set_whole_clip();
        clip_enabled = 1;
        fill_rect_unchecked(clip_left, clip_top, clip_right, clip_bottom, c, 0);
        clip_left = saved_left;
        clip_right = saved_right;
        clip_top = saved_top;
        clip_bottom = saved_bottom;
        clip_enabled = saved_enabled;
        return;
    }
    fill(c);
}

void IMAGE::fill(const ARGB_COLOUR* c)
{
    if (pixels == nullptr || !clip_usable())
        return;
    fill_rect_unchecked(clip_left, clip_top, clip_right, clip_bottom, c, 0);
}

// Honours clip_enabled. fill_rect_unchecked checks only for an empty clip and ignores the enabled
// flag.
void IMAGE::fill_rect(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* c, INT_U8 blend)
{
    if (!clip_usable())
        return;
    fill_rect_unchecked(x1, y1, x2, y2, c, blend);
}

// Solid fills are the most common per-frame operation; std::fill_n is not
// vectorised at -O2, so store 16 bytes at a time.
static void fill_words(ARGB_COLOUR* row, INT_S32 count, ARGB_COLOUR colour)
{
    // The colour is repeated in all four 32-bit lanes, so each unaligned store writes four pixels.
    const __m128i four = _mm_set1_epi32((int)colour);
    INT_S32 i = 0;
    // Runs of 16 go first, then 4, then single words; for example, count 23 is one 16-step, one
    // 4-step and 3 single writes.
    for (; i + 16 <= count; i += 16)
    {
        _mm_storeu_si128((__m128i*)(row + i), four);
        _mm_storeu_si128((__m128i*)(row + i + 4), four);
        _mm_storeu_si128((__m128i*)(row + i + 8), four);
        _mm_storeu_si128((__m128i*)(row + i + 12), four);
    }
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128((__m128i*)(row + i), four);
    for (; i < count; i++)
        row[i] = colour;
}

// Clips the rectangle to the clip and then to the image, marks the result dirty, then writes it.
// With blend set and a translucent colour, each pixel is mixed with the colour instead of
// overwritten.
void IMAGE::fill_rect_unchecked(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* c,
                                INT_U8 blend)
{
    if (pixels == nullptr)
        report_error(0x02);
    // A clip of none has no pixels to write into.
    if (clip_left == -1 || clip_right == -1 || clip_top == -1 || clip_bottom == -1)
        return;

    INT_S32 left = x1, right = x2, top = y1, bottom = y2;
    order(&left, &right);
    order(&top, &bottom);
    if (clip_right < left || clip_left > right || clip_bottom < top || clip_top > bottom)
        return;
    left = std::max<INT_S32>(left, clip_left);
    right = std::min<INT_S32>(right, clip_right);
    top = std::max<INT_S32>(top, clip_top);
    bottom = std::min<INT_S32>(bottom, clip_bottom);
    // The clip lies inside the image unless its fields were written directly;
    // never let that reach outside the array.
    left = std::max<INT_S32>(left, origin_x);
    right = std::min<INT_S32>(right, origin_x + width - 1);
    top = std::max<INT_S32>(top, origin_y);
    bottom = std::min<INT_S32>(bottom, origin_y + height - 1);
    if (left > right || top > bottom)
        return;
    mark_dirty((INT_S16)left, (INT_S16)top, (INT_S16)right, (INT_S16)bottom);

    const INT_S32 count = right - left + 1;
    // Coordinates are made relative to the origin. The 64-bit cast keeps row times stride from
    // overflowing int before the pointer addition.
    ARGB_COLOUR* row = pixels + (INT_S64)(top - origin_y) * stride + (left - origin_x);
    const INT_S32 rows = bottom - top + 1;

    // The range tested includes the extra rows past height, since they belong to the same
    // allocation.
    if (colour_inside(c, pixels, (INT_U64)(height + (extra_rows > 0 ? extra_rows : 0)) * (INT_U64)stride))
    {
        for (INT_S32 r = 0; r < rows; r++, row += stride)
            for (INT_S32 i = 0; i < count; i++)
            {
                if (blend)
                    blend_pixel(&row[i], *c);
                else
                    row[i] = *c;
            }
        return;
    }

    const ARGB_COLOUR colour = *c;
    const ARGB_COLOUR alpha = colour >> 24;
    // Without blend, or with alpha at or above opaque_alpha_threshold, the word is stored
    // unchanged, alpha included.
    if (!blend || alpha >= opaque_alpha_threshold)
    {
        for (INT_S32 r = 0; r < rows; r++, row += stride)
            fill_words(row, count, colour);
        return;
    }
    // A fully transparent blend changes nothing.
    if (alpha == 0)
        return;
    // The source's share of each channel is the same for every pixel.
    const ARGB_COLOUR inverse = 255 - alpha;
    // Red and blue sit 16 bits apart, so one multiply scales both. An 8-bit channel times alpha
    // stays below 65536 and cannot spill into the neighbouring channel.
    const ARGB_COLOUR source_rb = (colour & 0x00FF00FF) * alpha;
    const ARGB_COLOUR source_g = (colour & 0x0000FF00) * alpha;
    for (INT_S32 r = 0; r < rows; r++, row += stride)
        for (INT_S32 i = 0; i < count; i++)
        {
            const ARGB_COLOUR d = row[i];
            // Each channel becomes (source*alpha + dest*(255-alpha)) >> 8, and the destination
            // alpha byte is kept. For example, source red 200, dest red 100 and alpha 128 give
            // (25600 + 12700) >> 8 = 149.
            row[i] = (d & 0xFF000000) | (((source_rb + (d & 0x00FF00FF) * inverse) >> 8) & 0x00FF00FF) |
                     (((source_g + (d & 0x0000FF00) * inverse) >> 8) & 0x0000FF00);
        }
}
