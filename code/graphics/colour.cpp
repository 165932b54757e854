/*
 * Converts ARGB colours to and from fractional AHSL and ACMYK components, parses colour text in
 * four prefixed forms, and adjusts colours by brightness, lightness, contrast and blending.
 * Parsing picks the form from the first character and an optional AHSL or ACMYK tag, reads the
 * numbers with the local readers, then builds the result with make_colour, ahsl_to_colour or
 * acmyk_to_colour. Fractions become bytes through colour_fraction_to_byte, which wraps
 * out-of-range values rather than clamping them. The one mutable global here is
 * opaque_alpha_threshold, read by blend_three_colours.
 */
#include "graphics/colour.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/debug_stream.h"
#include "core/error.h"
#include "core/marn_string.h"

// In blend_three_colours, a weight at or above this copies the colour outright instead of blending
// it.
INT_U8 opaque_alpha_threshold = 250;

namespace
{

// Where darken_colour reports from, in the library's source-path form.
const char COLOUR_SOURCE_PATH[] = "code/colour";

// Wraps rather than clamps: 300.7 truncates to 300 and gives 44, -1.5 truncates to -1 and gives
// 255; infinities and NaN give 0.
INT_U8 low_byte_of_truncated(double v)
{
    if (!std::isfinite(v))
        return 0;
    // fmod is exact for every finite double, so this is the low 8 bits of the
    // truncated value at any magnitude, with two's-complement wrap for negatives.
    double r = std::fmod(std::trunc(v), 256.0);
    if (r < 0)
        r += 256.0;
    return (INT_U8)(int)r;
}

// Clamps to [0, 1]; the negated test sends NaN to 0, which a plain v < 0 test would let through.
double clamp_unit(double v)
{
    if (!(v > 0.0))   // also NaN
        return 0.0;
    return v > 1.0 ? 1.0 : v;
}

double channel_fraction(INT_U8 channel) { return channel / 255.0; }

double min3(double a, double b, double c)
{
    double m = a < b ? a : b;
    return m < c ? m : c;
}

double max3(double a, double b, double c)
{
    double m = a > b ? a : b;
    return m > c ? m : c;
}

// Only the space character counts, so tabs after a tag are left to the number readers, which skip
// any white space themselves.
bool is_blank(char ch) { return ch == ' '; }

// Reads a decimal number the way "%hd" does: leading white space, an optional
// sign, digits; the result keeps the low 16 bits. Values beyond the long range
// saturate first as strtol does, so nothing overflows.
bool read_short(const char** p, INT_S16* value)
{
    const char* s = *p;
    while (std::isspace((unsigned char)*s))
        s++;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    if (!std::isdigit((unsigned char)*s))
        return false;
    INT_U64 magnitude = 0;
    while (std::isdigit((unsigned char)*s))
    {
        if (magnitude <= 0x7FFFFFFFFFFFFFFFull)
            magnitude = magnitude * 10 + (INT_U64)(*s - '0');
        s++;
    }
    INT_S64 v;
    if (negative)
        v = magnitude > 0x8000000000000000ull ? INT64_MIN : (INT_S64)(0 - magnitude);
    else
        v = magnitude > 0x7FFFFFFFFFFFFFFFull ? INT64_MAX : (INT_S64)magnitude;
    *value = (INT_S16)(INT_U16)(INT_U64)v;
    *p = s;
    return true;
}

bool read_double(const char** p, double* value)
{
    char* end = nullptr;
    double v = std::strtod(*p, &end);
    // strtod consumes nothing when no number starts here; the pointer then stays put, so read_list
    // stops at this field.
    if (end == *p)
        return false;
    *value = v;
    *p = end;
    return true;
}

// "%hd,%hd,..." or "%lf,%lf,...": every field that cannot be read, and every one
// after it, stays 0.
template <typename T>
void read_list(const char* p, T* values, int count, bool (*read)(const char**, T*))
{
    for (int i = 0; i < count; i++)
        values[i] = 0;
    // Fields must be separated by a comma with nothing before it: "1 ,2" stops after the first
    // field and leaves the rest 0.
    for (int i = 0; i < count; i++)
    {
        if (i > 0)
        {
            if (*p != ',')
                return;
            p++;
        }
        if (!read(&p, &values[i]))
            return;
    }
}

// The plain "#" number as "%x" reads it: white space, an optional sign and "0x",
// then hexadecimal digits; the low 32 bits are kept. Nothing readable gives 0.
INT_U32 read_hex_word(const char* s)
{
    while (std::isspace((unsigned char)*s))
        s++;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    // The prefix is skipped only when a hex digit follows; otherwise the leading 0 is read as a
    // digit and reading stops at the x.
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && hex_digit_value(s[2]) >= 0)
        s += 2;
    INT_U32 v = 0;
    for (; hex_digit_value(*s) >= 0; s++)
        v = v << 4 | (INT_U32)hex_digit_value(*s);
    // Shifting keeps only the last eight digits, so "123456789" gives 0x23456789; a minus sign
    // negates modulo 2^32.
    return negative ? 0u - v : v;
}

// Component i of a tagged hexadecimal form: the two characters at 2i, read as
// "%hx" reads them (white space skipped, digits up to the first other character).
// A pair cut short by the end of the text uses what is there.
INT_U16 read_hex_pair(const char* s, int index)
{
    // A component starting past the end of the text is 0, and checking each earlier character
    // keeps the scan from passing the terminator. Example: in "FF80", component 0 is 0xFF,
    // component 1 is 0x80, and components 2 and 3 are 0.
    for (int i = 0; i < 2 * index; i++)
        if (s[i] == 0)
            return 0;
    const char* pair = s + 2 * index;
    int i = 0;
    // Leading white space uses up one of the two characters, so " F" gives 0xF.
    while (i < 2 && pair[i] != 0 && std::isspace((unsigned char)pair[i]))
        i++;
    INT_U16 v = 0;
    for (; i < 2 && hex_digit_value(pair[i]) >= 0; i++)
        v = (INT_U16)(v << 4 | hex_digit_value(pair[i]));
    return v;
}

const char* skip_blanks(const char* s)
{
    while (is_blank(*s))
        s++;
    return s;
}

void set_from_fractions(ARGB_COLOUR* out, double a, double r, double g, double b)
{
    *out = make_colour(colour_fraction_to_byte(a), colour_fraction_to_byte(r), colour_fraction_to_byte(g),
                       colour_fraction_to_byte(b));
}

} // namespace

// Scales by 255 and then wraps: 1.0 gives 255, 0.5 gives 127 (127.5 truncated), and 1.01 gives 1
// (257.55 truncated to 257).
INT_U8 colour_fraction_to_byte(double v) { return low_byte_of_truncated(v * 255.0); }

void colour_to_ahsl(const ARGB_COLOUR* c, double* a, double* h, double* s, double* l)
{
    const INT_U8 red = colour_red(*c), green = colour_green(*c), blue = colour_blue(*c);
    const double r = channel_fraction(red), g = channel_fraction(green), b = channel_fraction(blue);
    *a = channel_fraction(colour_alpha(*c));

    const double mx = max3(r, g, b);
    const double mn = min3(r, g, b);
    const double d = mx - mn;
    const double light = (mx + mn) / 2.0;
    *l = light;

    // Saturation is d/(2-2l) in the light half and d/(2l) in the dark half; a lightness of exactly
    // 0 or 1 gets 0, so neither division is by zero.
    if (light <= 0.0 || light >= 1.0)
        *s = 0.0;
    else if (light >= 0.5)
        *s = d / (2.0 - 2.0 * light);
    else
        *s = d / (2.0 * light);

    // The hue branch is chosen by comparing the integer channels, and each branch needs its top
    // channel to beat the next one. A tie passes to the next test: yellow (red and green both 255,
    // blue 0) takes the green branch, 2 + (0 - 1)/1 = 1, then 1/6, which is 60 degrees.
    const INT_U8 top = red > green ? (red > blue ? red : blue) : (green > blue ? green : blue);
    double hue = 0.0;
    if (d != 0.0)
    {
        if (red == top && green != top)
            hue = (g - b) / d;
        else if (green == top && blue != top)
            hue = 2.0 + (b - r) / d;
        else if (blue == top && red != top)
            hue = 4.0 + (r - g) / d;
        hue /= 6.0;
        // Only the red branch can go negative, and never below -1/6, so one pass brings the hue
        // into [0, 1).
        while (hue < 0.0)
            hue += 1.0;
    }
    *h = hue;
}

void ahsl_to_colour(ARGB_COLOUR* out, double a, double h, double s, double l)
{
    h = clamp_unit(h);
    s = clamp_unit(s);
    l = clamp_unit(l);

    // Each channel weight is a triangle over the hue circle that peaks at 2 and is capped at 1
    // below. Example: 60 degrees gives red 1, green 1 and blue 0; 300 degrees gives red 1 and blue
    // 1.
    const double degrees = 360.0 * h;
    double weight[3];   // red, green, blue
    if (degrees < 120.0)
    {
        weight[0] = (120.0 - degrees) / 60.0;
        weight[1] = degrees / 60.0;
        weight[2] = 0.0;
    }
    else if (degrees < 240.0)
    {
        weight[0] = 0.0;
        weight[1] = (240.0 - degrees) / 60.0;
        weight[2] = (degrees - 120.0) / 60.0;
    }
    else
    {
        weight[0] = (degrees - 240.0) / 60.0;
        weight[1] = 0.0;
        weight[2] = (360.0 - degrees) / 60.0;
    }

    double channel[3];
    for (int i = 0; i < 3; i++)
    {
        const double w = weight[i] > 1.0 ? 1.0 : weight[i];
        // t runs from 1-s at weight 0 to 1+s at weight 1. The dark half scales t by l, and the
        // light half mixes it toward white. Example: s 1, l 0.5 and weight 1 give t 2 and a
        // channel of 1.
        const double t = 2.0 * s * w + (1.0 - s);
        channel[i] = l < 0.5 ? l * t : (1.0 - l) * t + 2.0 * l - 1.0;
    }
    set_from_fractions(out, a, channel[0], channel[1], channel[2]);
}

void colour_to_acmyk(const ARGB_COLOUR* c, double* a, double* cyan, double* magenta, double* yellow,
                     double* black)
{
    *a = channel_fraction(colour_alpha(*c));
    const double cp = 1.0 - channel_fraction(colour_red(*c));
    const double mp = 1.0 - channel_fraction(colour_green(*c));
    const double yp = 1.0 - channel_fraction(colour_blue(*c));
    // Black is the smallest complement, so the strongest channel gets 0 in its CMY component.
    // Example: RGB 255,128,0 gives k 0, cyan 0, magenta about 0.498 and yellow 1.
    const double k = min3(cp, mp, yp);
    *black = k;
    if (k >= 1.0)
    {
        // Pure black: the colour components are 0/0; report none.
        *cyan = *magenta = *yellow = 0.0;
        return;
    }
    *cyan = (cp - k) / (1.0 - k);
    *magenta = (mp - k) / (1.0 - k);
    *yellow = (yp - k) / (1.0 - k);
}

void acmyk_to_colour(ARGB_COLOUR* out, double a, double cyan, double magenta, double yellow, double black)
{
    // colour_fraction_to_byte multiplies by 255 itself.
    set_from_fractions(out, a, (1.0 - cyan) * (1.0 - black), (1.0 - magenta) * (1.0 - black),
                       (1.0 - yellow) * (1.0 - black));
}

void parse_colour(ARGB_COLOUR* out, const char* text)
{
    // Null text, or text that does not start with '#', '%', '&' or '@', leaves *out unchanged.
    if (text == nullptr)
        return;
    const char form = text[0];
    if (form != '#' && form != '%' && form != '&' && form != '@')
        return;

    enum
    {
        PLAIN,
        AHSL,
        ACMYK
    } tag = PLAIN;
    const char* p = text + 1;
    if (compare_no_case_n(p, "AHSL", 4) == 0)
    {
        tag = AHSL;
        p += 4;
    }
    else if (compare_no_case_n(p, "ACMYK", 5) == 0)
    {
        tag = ACMYK;
        p += 5;
    }
    p = skip_blanks(p);

    if (form == '#')
    {
        if (tag == PLAIN)
        {
            // The length count stops at seven, and text of at most six characters after the blanks
            // gets opaque alpha: "#FF0000" becomes fully opaque, while "#80FF0000" is left as
            // read.
            ARGB_COLOUR v = colour_red_blue_swapped(read_hex_word(p));
            size_t length = 0;
            while (p[length] != 0 && length <= 6)
                length++;
            if (length <= 6)
                v |= 0xFF000000;
            *out = v;
        }
        else if (tag == AHSL)
        {
            double f[4];
            // Each component is one hex pair scaled to a fraction: "#AHSLFF00FF80" gives alpha 1,
            // hue 0, saturation 1 and lightness about 0.502.
            for (int i = 0; i < 4; i++)
                f[i] = read_hex_pair(p, i) / 255.0;
            ahsl_to_colour(out, f[0], f[1], f[2], f[3]);
        }
        else
        {
            double f[5];
            for (int i = 0; i < 5; i++)
                f[i] = read_hex_pair(p, i) / 255.0;
            acmyk_to_colour(out, f[0], f[1], f[2], f[3], f[4]);
        }
        return;
    }

    if (form == '@')
    {
        double v[5];
        // '@' takes fractions directly; the untagged form reads alpha, red, green and blue.
        read_list(p, v, tag == ACMYK ? 5 : 4, read_double);
        if (tag == PLAIN)
            set_from_fractions(out, v[0], v[1], v[2], v[3]);
        else if (tag == AHSL)
            ahsl_to_colour(out, v[0], v[1], v[2], v[3]);
        else
            acmyk_to_colour(out, v[0], v[1], v[2], v[3], v[4]);
        return;
    }

    // "%" counts in percent, "&" in 0-255.
    INT_S16 v[5];
    read_list(p, v, tag == ACMYK ? 5 : 4, read_short);
    if (tag == PLAIN)
    {
        INT_U8 byte[4];
        for (int i = 0; i < 4; i++)
            byte[i] = form == '%' ? (INT_U8)(v[i] * 255 / 100) : (INT_U8)v[i];
        *out = make_colour(byte[0], byte[1], byte[2], byte[3]);
        return;
    }
    // Tagged forms divide by 100 or 255: "&AHSL 255,0,255,128" gives alpha 1, hue 0, saturation 1
    // and lightness about 0.502.
    const double unit = form == '%' ? 100.0 : 255.0;
    double f[5];
    for (int i = 0; i < 5; i++)
        f[i] = v[i] / unit;
    if (tag == AHSL)
        ahsl_to_colour(out, f[0], f[1], f[2], f[3]);
    else
        acmyk_to_colour(out, f[0], f[1], f[2], f[3], f[4]);
}

void transfer_brightness(ARGB_COLOUR* c, const ARGB_COLOUR* reference)
{
    // Brightness is the integer mean of the channels. The reference's channels move toward white
    // when c is brighter and scale down when it is darker; c keeps its own alpha. own > ref forces
    // ref < 255, so that division is never by zero. Example: own 200, ref 100 and a channel of 100
    // give 100 + 155*100/155 = 200.
    const INT_S32 own = (colour_red(*c) + colour_green(*c) + colour_blue(*c)) / 3;
    const INT_S32 ref = (colour_red(*reference) + colour_green(*reference) + colour_blue(*reference)) / 3;
    INT_S32 x[3] = {colour_red(*reference), colour_green(*reference), colour_blue(*reference)};
    for (INT_S32& v : x)
    {
        if (own > ref)
            v = v + (255 - v) * (own - ref) / (255 - ref);
        else if (ref != 0)
            v = v * own / ref;
        // Both brightnesses 0: the reference's channels stay as they are.
    }
    *c = make_colour(colour_alpha(*c), (INT_U8)x[0], (INT_U8)x[1], (INT_U8)x[2]);
}

INT_U8 separate_colours(ARGB_COLOUR* c, const ARGB_COLOUR* other, INT_U8 test_only)
{
    double oa, oh, os, ol;
    double ca, ch, cs, cl;
    colour_to_ahsl(other, &oa, &oh, &os, &ol);
    colour_to_ahsl(c, &ca, &ch, &cs, &cl);
    // If hue, saturation or lightness differ by 0.2 or more, the colours already count as
    // separate, and 0 leaves c untouched.
    if (std::fabs(oh - ch) >= 0.2 || std::fabs(os - cs) >= 0.2 || std::fabs(ol - cl) >= 0.2)
        return 0;
    // Otherwise c keeps its alpha, hue and saturation, and its lightness becomes the other's moved
    // 0.2 toward the far side: 0.3 gives 0.5, and 0.7 gives 0.5. With test_only, only the 1 is
    // returned.
    const double lightness = ol <= 0.5 ? ol + 0.2 : ol - 0.2;
    if (!test_only)
        ahsl_to_colour(c, ca, ch, cs, lightness);
    return 1;
}

// A channel sum below 384 (mean under 128) counts as dark and gets opaque white; anything else
// gets opaque black.
void contrast_text_colour(ARGB_COLOUR* out, const ARGB_COLOUR* background)
{
    const INT_S32 sum = colour_red(*background) + colour_green(*background) + colour_blue(*background);
    *out = sum < 384 ? 0xFFFFFFFFu : 0xFF000000u;
}

void shade_colour(ARGB_COLOUR* out, const ARGB_COLOUR* in, double amount)
{
    double a, h, s, l;
    colour_to_ahsl(in, &a, &h, &s, &l);
    double lightness;
    // Lightness moves by amount in its own direction unless that would leave [0, 1], and then
    // moves the other way: l 0.9 with amount 0.2 gives 0.7, and l 0.5 gives 0.7.
    if (amount >= 0.0)
        lightness = l <= 1.0 - amount ? l + amount : l - amount;
    else
        lightness = l >= -amount ? l + amount : l - amount;
    ahsl_to_colour(out, channel_fraction(colour_alpha(*out)), h, s, lightness);
}

void darken_colour(ARGB_COLOUR* c, INT_S8 percent)
{
    // An out-of-range percent records an error, reports it and leaves c unchanged; success clears
    // the error.
    if (percent < -100 || percent > 100)
    {
        set_last_error(0x1000, nullptr);
        report_colour_error(c, COLOUR_SOURCE_PATH, __LINE__);
        return;
    }
    INT_S32 x[3] = {colour_red(*c), colour_green(*c), colour_blue(*c)};
    for (INT_S32& v : x)
    {
        // Scales by (100 - percent)/100 with truncation: 50 turns 255 into 127. A negative percent
        // brightens, capped at 255, so -100 turns 200 into 400, stored as 255.
        v = v * (100 - percent) / 100;
        if (v > 255)
            v = 255;
    }
    *c = make_colour(colour_alpha(*c), (INT_U8)x[0], (INT_U8)x[1], (INT_U8)x[2]);
    set_last_error(0, nullptr);
}

void blend_three_colours(ARGB_COLOUR* pixel, const ARGB_COLOUR* for_red, const ARGB_COLOUR* for_green,
                         const ARGB_COLOUR* for_blue)
{
    // The pixel's red, green and blue bytes weight three colours. The first visible colour whose
    // channel is non-zero becomes the base, and later visible ones blend over it, weighted by
    // channel times alpha. The result's alpha is the base's alpha-weighted channel plus the later
    // raw channels, capped at 255. Colours with alpha 0 are ignored, and with no base the pixel
    // becomes 0. Example: r 128 with an opaque red colour gives alpha 128.
    const INT_U32 r = colour_red(*pixel), g = colour_green(*pixel), b = colour_blue(*pixel);
    const bool red_visible = colour_alpha(*for_red) >= 1;
    const bool green_visible = colour_alpha(*for_green) >= 1;
    const bool blue_visible = colour_alpha(*for_blue) >= 1;

    // Blends one colour over the result with its alpha replaced by the weight.
    auto blend_in = [](ARGB_COLOUR* result, const ARGB_COLOUR* colour, INT_U32 weight) {
        if (weight == 0)
            return;
        if (weight >= opaque_alpha_threshold)
            *result = *colour;
        else
            blend_pixel(result, (*colour & 0x00FFFFFF) | weight << 24);
    };
    auto with_alpha = [](ARGB_COLOUR c, INT_U32 acc) {
        return (c & 0x00FFFFFF) | (acc > 255 ? 255u : acc) << 24;
    };

    ARGB_COLOUR result;
    if (r != 0 && red_visible)
    {
        result = *for_red;
        INT_U32 acc = colour_alpha(*for_red) * r / 255;
        if (green_visible)
        {
            blend_in(&result, for_green, g * colour_alpha(*for_green) / 255);
            acc += g;
        }
        if (blue_visible)
        {
            blend_in(&result, for_blue, b * colour_alpha(*for_blue) / 255);
            acc += b;
        }
        result = with_alpha(result, acc);
    }
    else if (g != 0 && green_visible)
    {
        result = *for_green;
        INT_U32 acc = colour_alpha(*for_green) * g / 255;
        if (blue_visible)
        {
            blend_in(&result, for_blue, b * colour_alpha(*for_blue) / 255);
            acc += b;
        }
        result = with_alpha(result, acc);
    }
    else if (b != 0 && blue_visible)
        result = with_alpha(*for_blue, colour_alpha(*for_blue) * b / 255);
    else
        result = 0;
    *pixel = result;
}

void report_colour_error(const ARGB_COLOUR* c, const char* file, int line)
{
    (void)c;
    DEBUG_STREAM* stream = marn_platform_stream();
    // Writes the last error text tagged with file and line, but only when the platform stream
    // exists and has a flag set; the colour itself is never read.
    if (stream != nullptr && stream->flags != 0)
        debug_printf_at(stream, file, line, last_error_text(), 1);
}
