// Copying rectangles between images: the one clipped copy that every blit, grab
// and image copy goes through, and its three thin wrappers.
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/image.h"
#include "platform/linux/back_buffer.h"

namespace
{

// Each mode has its own row loop so that the plain copy and the alpha
// operations carry no blending cost. The loops are written without early exits
// so that the compiler can vectorise them.

void copy_row(ARGB_COLOUR* d, const ARGB_COLOUR* s, INT_S32 count)
{
    // memmove: a copy within one image may overlap itself.
    std::memmove(d, s, (size_t)count * sizeof(ARGB_COLOUR));
}

void mask_row(ARGB_COLOUR* d, const ARGB_COLOUR* s, INT_S32 count)
{
    for (INT_S32 i = 0; i < count; i++)
        d[i] = (d[i] & 0x00FFFFFF) | ((s[i] >> 24) != 0 ? 0xFF000000u : 0u);
}

void multiply_alpha_row(ARGB_COLOUR* d, const ARGB_COLOUR* s, INT_S32 count)
{
    for (INT_S32 i = 0; i < count; i++)
        d[i] = (d[i] & 0x00FFFFFF) | (((s[i] >> 24) * (d[i] >> 24) / 255) << 24);
}

// blend_pixel for a run of pixels, computed for every pixel and then selected.
void blend_run(ARGB_COLOUR* d, const ARGB_COLOUR* s, INT_S32 count, ARGB_COLOUR threshold)
{
    for (INT_S32 i = 0; i < count; i++)
    {
        const ARGB_COLOUR source = s[i];
        const ARGB_COLOUR destination = d[i];
        const ARGB_COLOUR a = source >> 24;
        const ARGB_COLOUR na = 255 - a;
        const ARGB_COLOUR rb = (((source & 0x00FF00FF) * a + (destination & 0x00FF00FF) * na) >> 8) & 0x00FF00FF;
        const ARGB_COLOUR g = (((source & 0x0000FF00) * a + (destination & 0x0000FF00) * na) >> 8) & 0x0000FF00;
        const ARGB_COLOUR blended = (destination & 0xFF000000) | rb | g;
        d[i] = a >= threshold ? source : (a == 0 ? destination : blended);
    }
}

#if defined(__SSE2__)
// Four pixels of blend_run at once. Measured: the compiler's own vectorisation
// of blend_run needs 32-bit multiplies that SSE2 lacks and ran three times
// slower than pixman; every channel product fits 16 bits, so 16-bit lanes do.
void blend_four(ARGB_COLOUR* d, const ARGB_COLOUR* s, ARGB_COLOUR threshold)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i destination = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));

    const __m128i s_lo = _mm_unpacklo_epi8(source, zero), s_hi = _mm_unpackhi_epi8(source, zero);
    const __m128i d_lo = _mm_unpacklo_epi8(destination, zero), d_hi = _mm_unpackhi_epi8(destination, zero);
    // Each pixel's alpha in all four of its 16-bit lanes.
    const __m128i a_lo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s_lo, 0xFF), 0xFF);
    const __m128i a_hi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s_hi, 0xFF), 0xFF);
    const __m128i r_lo = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(s_lo, a_lo), _mm_mullo_epi16(d_lo, _mm_sub_epi16(full, a_lo))), 8);
    const __m128i r_hi = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(s_hi, a_hi), _mm_mullo_epi16(d_hi, _mm_sub_epi16(full, a_hi))), 8);
    const __m128i alpha_mask = _mm_set1_epi32((int)0xFF000000);
    const __m128i blended =
        _mm_or_si128(_mm_andnot_si128(alpha_mask, _mm_packus_epi16(r_lo, r_hi)), _mm_and_si128(alpha_mask, destination));

    const __m128i alpha = _mm_srli_epi32(source, 24);
    const __m128i opaque = _mm_cmpgt_epi32(alpha, _mm_set1_epi32((int)threshold - 1));
    const __m128i clear = _mm_cmpeq_epi32(alpha, zero);
    const __m128i kept = _mm_or_si128(_mm_and_si128(clear, destination), _mm_andnot_si128(clear, blended));
    const __m128i out = _mm_or_si128(_mm_and_si128(opaque, source), _mm_andnot_si128(opaque, kept));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
}
#else
void blend_four(ARGB_COLOUR* d, const ARGB_COLOUR* s, ARGB_COLOUR threshold) { blend_run(d, s, 4, threshold); }
#endif

// Images drawn with blending are mostly wholly opaque or wholly transparent
// with a soft edge between: groups of pixels that are all one or the other are
// copied or skipped, and only mixed groups pay for the blend.
void blend_row(ARGB_COLOUR* d, const ARGB_COLOUR* s, INT_S32 count, ARGB_COLOUR threshold)
{
    INT_S32 i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const ARGB_COLOUR any = s[i] | s[i + 1] | s[i + 2] | s[i + 3];
        const ARGB_COLOUR all = s[i] & s[i + 1] & s[i + 2] & s[i + 3];
        if ((all >> 24) == 255)
            std::memcpy(d + i, s + i, 4 * sizeof(ARGB_COLOUR));
        else if ((any >> 24) != 0)
            blend_four(d + i, s + i, threshold);
    }
    blend_run(d + i, s + i, count - i, threshold);
}

} // namespace

void IMAGE::copy_from(const IMAGE* source, INT_S16 sx, INT_S16 sy, INT_S16 dx, INT_S16 dy, INT_S16 w, INT_S16 h,
                      INT_S32 mode)
{
    if (!clip_usable() || source == nullptr || pixels == nullptr || source->pixels == nullptr || w < 1 || h < 1)
        return;

    // 32-bit arithmetic throughout: 16-bit sums of coordinates and sizes wrap.
    INT_S32 src_x = sx, src_y = sy, dst_x = dx, dst_y = dy, cw = w, ch = h;
    // The clip lies inside the image unless its fields were written directly;
    // the copy never reaches outside the array either way.
    const IMAGE_AREA clip = clip_area();
    const INT_S32 left = clip.left, top = clip.top, right = clip.right, bottom = clip.bottom;

    if (dst_x < left)
    {
        src_x += left - dst_x;
        cw -= left - dst_x;
        dst_x = left;
    }
    if (dst_x >= origin_x + width)
        return;
    if (dst_y < top)
    {
        src_y += top - dst_y;
        ch -= top - dst_y;
        dst_y = top;
    }
    if (dst_y >= origin_y + height)
        return;

    if (src_x < 0)
    {
        cw += src_x;
        dst_x -= src_x;
        src_x = 0;
    }
    if (src_x >= source->width)
        return;
    if (src_y < 0)
    {
        ch += src_y;
        dst_y -= src_y;
        src_y = 0;
    }
    if (src_y >= source->height)
        return;
    if (cw < 1 || ch < 1)
        return;

    if (src_x + cw > source->width)
        cw = source->width - src_x;
    if (src_y + ch > source->height)
        ch = source->height - src_y;
    if (dst_x + cw - 1 > right)
        cw = right + 1 - dst_x;
    if (dst_y + ch - 1 > bottom)
        ch = bottom + 1 - dst_y;
    if (cw < 1 || ch < 1)
        return;

    mark_dirty((INT_S16)dst_x, (INT_S16)dst_y, (INT_S16)(dst_x + cw - 1), (INT_S16)(dst_y + ch - 1));

    const ARGB_COLOUR* s = source->pixels + (INT_S64)src_y * source->stride + src_x;
    ARGB_COLOUR* d = pixels + (INT_S64)(dst_y - origin_y) * stride + (dst_x - origin_x);
    const ARGB_COLOUR threshold = opaque_alpha_threshold;
    for (INT_S32 row = 0; row < ch; row++, s += source->stride, d += stride)
    {
        switch (mode)
        {
        case 1:
            copy_row(d, s, cw);
            break;
        case 2:
            mask_row(d, s, cw);
            break;
        case 3:
            multiply_alpha_row(d, s, cw);
            break;
        default:
            blend_row(d, s, cw, threshold);
            break;
        }
    }
}

void IMAGE::draw(INT_S16 x, INT_S16 y, IMAGE* target, INT_S32 mode)
{
    if (target == nullptr)
        target = get_back_buffer(0);
    if (target == nullptr || target == this)
        return;
    target->copy_from(this, 0, 0, x, y, width, height, mode);
}

void IMAGE::draw_part(INT_S16 dx, INT_S16 dy, INT_S16 sx, INT_S16 sy, INT_S16 w, INT_S16 h, IMAGE* target,
                      INT_S32 mode)
{
    if (target == nullptr)
        target = get_back_buffer(0);
    if (target == nullptr || target == this)
        return;
    target->copy_from(this, sx, sy, dx, dy, w, h, mode);
}

void IMAGE::grab(INT_S16 x, INT_S16 y, IMAGE* source, INT_S32 mode)
{
    if (source == nullptr)
        source = get_back_buffer(0);
    if (source == nullptr || source == this)
        return;
    copy_from(source, x, y, origin_x, origin_y, width, height, mode);
}
