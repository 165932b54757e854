#pragma once
// The 32-bit colour word, its conversions to and from AHSL and ACMYK, the colour
// texts of style sets and configuration files, and the small colour operations
// the drawing code and the widgets share.
#include "core/types.h"

// Red in bits 0-7, green 8-15, blue 16-23, alpha 24-31 (the image pixel layout).
// Alpha 0 is invisible, 255 opaque.
typedef INT_U32 ARGB_COLOUR;

constexpr ARGB_COLOUR COLOUR_INVISIBLE = 0;

// Blends at or above this alpha replace the destination, alpha included. The
// library never changes it.
extern INT_U8 opaque_alpha_threshold;   // 250

// Channel access; the word is never reinterpreted as bytes, so the layout holds
// on any byte order.
inline INT_U8 colour_red(ARGB_COLOUR c) { return (INT_U8)(c & 0xFF); }
inline INT_U8 colour_green(ARGB_COLOUR c) { return (INT_U8)((c >> 8) & 0xFF); }
inline INT_U8 colour_blue(ARGB_COLOUR c) { return (INT_U8)((c >> 16) & 0xFF); }
inline INT_U8 colour_alpha(ARGB_COLOUR c) { return (INT_U8)(c >> 24); }
inline ARGB_COLOUR make_colour(INT_U8 alpha, INT_U8 red, INT_U8 green, INT_U8 blue)
{
    return (ARGB_COLOUR)red | (ARGB_COLOUR)green << 8 | (ARGB_COLOUR)blue << 16 | (ARGB_COLOUR)alpha << 24;
}

// The word with red and blue exchanged: alpha, red, green, blue from the most
// significant byte down. Colour texts ("#%08X") and stored colours use this form.
inline ARGB_COLOUR colour_red_blue_swapped(ARGB_COLOUR c)
{
    return (c & 0xFF00FF00) | (c & 0xFF) << 16 | ((c >> 16) & 0xFF);
}

// The blend rule every blending operation shares. With a = the source's alpha:
// a = 0 leaves the destination; a below opaque_alpha_threshold makes each of red,
// green and blue (S * a + D * (255 - a)) >> 8 and keeps the destination's alpha;
// otherwise the destination becomes the source word.
inline void blend_pixel(ARGB_COLOUR* destination, ARGB_COLOUR source)
{
    const ARGB_COLOUR a = source >> 24;
    if (a == 0)
        return;
    if (a >= opaque_alpha_threshold)
    {
        *destination = source;
        return;
    }
    const ARGB_COLOUR d = *destination;
    const ARGB_COLOUR na = 255 - a;
    // Red and blue share one multiply: each product sum stays below 65536, so the
    // two 16-bit lanes never carry into each other.
    const ARGB_COLOUR rb = (((source & 0x00FF00FF) * a + (d & 0x00FF00FF) * na) >> 8) & 0x00FF00FF;
    const ARGB_COLOUR g = (((source & 0x0000FF00) * a + (d & 0x0000FF00) * na) >> 8) & 0x0000FF00;
    *destination = (d & 0xFF000000) | rb | g;
}

// Byte channels convert to doubles as channel / 255. A double v converts back to
// a byte as the low 8 bits of v * 255 truncated toward zero (not clamped); NaN and
// infinities give 0.
INT_U8 colour_fraction_to_byte(double v);

// a, h, s, l each in [0, 1]; h is a fraction of a turn (0 red, 1/3 green, 2/3 blue).
void colour_to_ahsl(const ARGB_COLOUR* c, double* a, double* h, double* s, double* l);
// h, s and l are clamped into [0, 1] (NaN counts as 0); a is used as given.
void ahsl_to_colour(ARGB_COLOUR* out, double a, double h, double s, double l);
// Black gives cyan, magenta and yellow 0.
void colour_to_acmyk(const ARGB_COLOUR* c, double* a, double* cyan, double* magenta, double* yellow,
                     double* black);
void acmyk_to_colour(ARGB_COLOUR* out, double a, double cyan, double magenta, double yellow, double black);

// Sets *out from a colour text: "#AARRGGBB" (6 characters or fewer: opaque),
// "#AHSL" / "#ACMYK" with two hexadecimal digits per component, and the lists
// "%..." (percent), "&..." (0-255) and "@..." (fractions), each plain (alpha, red,
// green, blue) or tagged AHSL / ACMYK. Leaves *out unchanged for a null text or
// one that begins with none of "#%&@". Unreadable list fields count as 0.
void parse_colour(ARGB_COLOUR* out, const char* text);

// Gives c the reference's colour at c's own brightness, keeping c's alpha.
void transfer_brightness(ARGB_COLOUR* c, const ARGB_COLOUR* reference);
// 1 when the two colours are too close to tell apart (hue, saturation and
// lightness each less than 0.2 apart); c then gets a lightness 0.2 away from
// other's unless test_only is set. 0 otherwise, c unchanged.
INT_U8 separate_colours(ARGB_COLOUR* c, const ARGB_COLOUR* other, INT_U8 test_only);
// Opaque white on dark backgrounds, opaque black on light ones.
void contrast_text_colour(ARGB_COLOUR* out, const ARGB_COLOUR* background);
// Lightens (amount > 0) or darkens (amount < 0) by a lightness difference; the
// result keeps out's own alpha.
void shade_colour(ARGB_COLOUR* out, const ARGB_COLOUR* in, double amount);
// Scales red, green and blue by (100 - percent) / 100, capped at 255. A percent
// outside -100..100 sets last error 0x1000, reports it and leaves c unchanged;
// otherwise the last error is cleared.
void darken_colour(ARGB_COLOUR* c, INT_S8 percent);
// Replaces a template pixel by the mixture of the three colours its red, green
// and blue values call for.
void blend_three_colours(ARGB_COLOUR* pixel, const ARGB_COLOUR* for_red, const ARGB_COLOUR* for_green,
                         const ARGB_COLOUR* for_blue);
// Writes the last-error text with the location to "MARN Platform" when that
// stream has output switched on. The colour is not used.
void report_colour_error(const ARGB_COLOUR* c, const char* file, int line);
