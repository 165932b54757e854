/*
 * Unit tests for the colour word helpers: channel packing, fraction-to-byte conversion, pixel
 * blending, parsing colour text, AHSL and ACMYK conversions, and several colour operations,
 * including darken_colour's error reporting. Expected words are written as AARRGGBB and passed
 * through aarrggbb before use. Results are compared through hex, so a failure prints both sides in
 * that same order. The error tests use a fixture that holds a temporary tree and seam scope and
 * clears the last error when each test ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/debug_stream.h"
#include "core/error.h"
#include "graphics/colour.h"
#include "test_support.h"

namespace
{

// Colours in tests are written as AARRGGBB, the form people read; the word keeps
// red in the low byte.
ARGB_COLOUR aarrggbb(INT_U32 v) { return colour_red_blue_swapped(v); }

// Swaps red and blue back into AARRGGBB order and prints eight upper-case digits after '#', so
// make_colour(0x80, 0x12, 0x34, 0x56) becomes "#80123456", as checked further down.
std::string hex(ARGB_COLOUR c)
{
    // Sixteen characters hold the '#', eight digits and the terminator with room to spare.
    char text[16];
    snprintf(text, sizeof(text), "#%08X", colour_red_blue_swapped(c));
    return text;
}

// NaN and infinity feed the out-of-range cases of colour_fraction_to_byte, ahsl_to_colour and the
// '@' text form.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

// The packed word 0x11443322 shows the layout: alpha in the top byte, then blue, green, and red in
// the low byte. The blend tests below rely on COLOUR_INVISIBLE being zero and on the threshold of
// 250.
TEST(COLOUR_WORD, channels_sit_where_the_pixel_layout_puts_them)
{
    const ARGB_COLOUR c = make_colour(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(c, 0x11443322u);
    EXPECT_EQ(colour_alpha(c), 0x11);
    EXPECT_EQ(colour_red(c), 0x22);
    EXPECT_EQ(colour_green(c), 0x33);
    EXPECT_EQ(colour_blue(c), 0x44);
    EXPECT_EQ(colour_red_blue_swapped(c), 0x11223344u);
    EXPECT_EQ(COLOUR_INVISIBLE, 0u);
    EXPECT_EQ(opaque_alpha_threshold, 250);
}

// The table expects the fraction times 255, truncated and reduced to its low 8 bits rather than
// clamped. For example, 0.5 gives 127.5, which becomes 127; 2.0 gives 510, whose low byte is 254;
// 257/255 gives 257, whose low byte is 1. Values too large to convert, NaN and both infinities
// give 0.
TEST(COLOUR_WORD, fraction_to_byte_keeps_the_low_bits_and_defines_the_rest)
{
    struct CASE
    {
        double v;
        INT_U8 expected;
    } cases[] = {
        {0.0, 0},         {1.0, 255},     {0.5, 127},     {0.999, 254},
        {2.0, 254},       // 510: not clamped, low 8 bits
        {-1.0 / 255, 255}, // -1 wraps
        {-0.5, 129},      // -127.5 truncates toward zero to -127
        {1e300, 0},       {-1e300, 0},    {NaN, 0},       {INF, 0},
        {-INF, 0},        {257.0 / 255, 1},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(colour_fraction_to_byte(c.v), c.expected) << c.v;
}

// For the first case, 0x80 white over black gives (255*128 + 0*127) >> 8 = 127 per channel, and
// the destination's alpha of 0xFF is kept.
TEST(BLEND_PIXEL, follows_the_blend_rule)
{
    struct CASE
    {
        const char* name;
        ARGB_COLOUR destination, source, expected;
    } cases[] = {
        {"half white over opaque black", aarrggbb(0xFF000000), aarrggbb(0x80FFFFFF), aarrggbb(0xFF7F7F7F)},
        {"alpha 0 leaves the pixel", aarrggbb(0x12345678), aarrggbb(0x00FFFFFF), aarrggbb(0x12345678)},
        {"alpha 250 replaces, alpha included", aarrggbb(0xFF000000), aarrggbb(0xFA102030), aarrggbb(0xFA102030)},
        {"alpha 249 blends and keeps the destination alpha", aarrggbb(0x10000000), aarrggbb(0xF9FFFFFF),
         aarrggbb(0x10F8F8F8)},
        {"channels blend separately", aarrggbb(0x40FF0080), aarrggbb(0x8000FF80), aarrggbb(0x407E7F7F)},
    };
    for (const CASE& c : cases)
    {
        ARGB_COLOUR d = c.destination;
        blend_pixel(&d, c.source);
        EXPECT_EQ(hex(d), hex(c.expected)) << c.name;
    }
}

// Tries all 256 alphas against eight source and eight destination levels, 16384 blends in all.
// ASSERT_EQ stops at the first mismatch so a broken blend reports one line, not thousands.
TEST(BLEND_PIXEL, matches_the_per_channel_formula_for_every_alpha)
{
    const INT_U8 levels[] = {0, 1, 2, 127, 128, 200, 254, 255};
    for (int a = 0; a < 256; a++)
        for (INT_U8 s : levels)
            for (INT_U8 d : levels)
            {
                // Different values per channel so carries between lanes show.
                const ARGB_COLOUR source = make_colour((INT_U8)a, s, (INT_U8)(255 - s), (INT_U8)(s ^ 0x5A));
                const ARGB_COLOUR dest = make_colour(0x33, d, (INT_U8)(d ^ 0xA5), (INT_U8)(255 - d));
                ARGB_COLOUR expected = dest;
                // The reference rule is that alpha 250 and above copies the whole source word,
                // alpha included. Alpha 0 leaves the destination unchanged. Anything between mixes
                // each colour channel and keeps the destination's alpha of 0x33.
                if (a >= 250)
                    expected = source;
                else if (a > 0)
                {
                    // The weights add to 255 but the shift divides by 256. So alpha 249 of 0xFF
                    // over 0x00 gives 255*249 >> 8 = 248 (0xF8), which matches the "alpha 249"
                    // case above.
                    auto mix = [a](int sc, int dc) { return (INT_U8)((sc * a + dc * (255 - a)) >> 8); };
                    expected = make_colour(0x33, mix(colour_red(source), colour_red(dest)),
                                           mix(colour_green(source), colour_green(dest)),
                                           mix(colour_blue(source), colour_blue(dest)));
                }
                ARGB_COLOUR got = dest;
                blend_pixel(&got, source);
                ASSERT_EQ(got, expected) << "alpha " << a << " s " << int(s) << " d " << int(d);
            }
}

// The leading character picks the form. '#' is hexadecimal, '%' is percentages, '&' is byte values
// and '@' is fractions. An AHSL or ACMYK tag may follow in either case. For example, "%50, 50, 50,
// 50" gives 0x7F per component, and "&99999" keeps 99999 mod 65536 = 0x869F, whose low byte 0x9F
// becomes alpha.
TEST(COLOUR_TEXT, parse_colour_reads_every_form)
{
    struct CASE
    {
        const char* text;
        ARGB_COLOUR expected;   // AARRGGBB
    } cases[] = {
        // Plain hexadecimal: six characters or fewer are opaque.
        {"#FF0000", 0xFFFF0000},
        {"#80FF0000", 0x80FF0000},
        {"#FFF", 0xFF000FFF},
        {"#  FF0000", 0xFFFF0000},
        {"#00000000", 0x00000000},
        {"#FF0000  ", 0x00FF0000},   // trailing blanks count towards the length
        {"#ff8000", 0xFFFF8000},
        {"#123456789", 0x23456789},  // the low 32 bits of what "%x" reads
        {"#", 0xFF000000},           // nothing to read counts as 0
        // Tagged hexadecimal, two digits per component.
        {"#AHSL  FF00FFFF", 0xFFFFFFFF},
        {"#ahsl  FF00FFFF", 0xFFFFFFFF},
        {"#AHSLFF00FF80", 0xFFFF0000},
        {"#ACMYKFF00000000", 0xFFFFFFFF},
        {"#ACMYKFFFF000000", 0xFF00FFFF},
        {"#acmykFF000000FF", 0xFF000000},
        {"#AHSLFF", 0xFF000000},      // missing components read as 0
        // Percent.
        {"%100,100,0,0", 0xFFFF0000},
        {"%50, 50, 50, 50", 0x7F7F7F7F},
        {"%AHSL100,0,100,50", 0xFFFF0000},
        {"%ACMYK100,0,100,100,0", 0xFFFF0000},
        {"%-100,0,0,0", 0x01000000},  // -255 keeps its low 8 bits
        // Byte values.
        {"&255,0,255,0", 0xFF00FF00},
        {"& 255 , 1,2,3", 0xFF000000},   // a comma must follow a number directly
        {"&256,257,-1,511", 0x0001FFFF},
        {"&99999,0,0,0", 0x9F000000},    // "%hd" keeps the low 16 bits
        {"&AHSL255,85,255,128", 0xFF00FF00},
        {"&ACMYK255,0,0,255,0", 0xFFFFFF00},
        {"&255,x,1,1", 0xFF000000},      // reading stops at the first bad field
        // Fractions.
        {"@1,0,0,1", 0xFF0000FF},
        {"@0.5,1,1,1", 0x7FFFFFFF},
        {"@AHSL1,0.6666667,1,0.5", 0xFF0000FF},
        {"@ACMYK1,0,1,1,0", 0xFFFF0000},
        {"@nan,inf,-inf,1", 0x000000FF},
        {"@1e300,1,1,1", 0x00FFFFFF},
    };
    for (const CASE& c : cases)
    {
        // Starting from a known word would show a case that failed to write anything.
        ARGB_COLOUR out = 0x12345678;
        parse_colour(&out, c.text);
        EXPECT_EQ(hex(out), hex(aarrggbb(c.expected))) << c.text;
    }
}

// Null, empty text, text without a recognised first character and text where a blank comes before
// it all leave the word exactly as it was.
TEST(COLOUR_TEXT, parse_colour_leaves_the_colour_for_other_texts)
{
    const char* texts[] = {nullptr, "", "FF0000", " #FF0000", "$FF0000", "rgb(1,2,3)"};
    for (const char* text : texts)
    {
        ARGB_COLOUR out = 0x12345678;
        parse_colour(&out, text);
        EXPECT_EQ(out, 0x12345678u) << (text ? text : "(null)");
    }
}

TEST(COLOUR_TEXT, written_text_reads_back_as_the_same_word)
{
    const ARGB_COLOUR words[] = {0x00000000, 0xFFFFFFFF, 0xFF0000FF, 0x80FF0000, 0x01020304, 0x000000FF,
                                 0x00FFFFFF, 0x7F00FF00};
    for (ARGB_COLOUR w : words)
    {
        // Starting from the complement means the check fails if parse_colour writes nothing.
        // Because hex always writes eight digits, words with alpha 0, such as 0x00FFFFFF, keep
        // their alpha instead of being read as opaque.
        ARGB_COLOUR back = ~w;
        parse_colour(&back, hex(w).c_str());
        EXPECT_EQ(back, w) << hex(w);
    }
    EXPECT_EQ(hex(make_colour(0x80, 0x12, 0x34, 0x56)), "#80123456");
}

// Hue, saturation and lightness are fractions of 0..1, with lightness (max + min) / 2 over 255.
// For 0xFF800000, l = 64/255 and s = d / 2l = 1. For 0xFFFF8080, l = 191.5/255 and s = (127/255) /
// (2 - 383/255) = 1. Greys get hue and saturation 0.
TEST(AHSL, colour_to_ahsl_gives_hue_saturation_and_lightness)
{
    struct CASE
    {
        ARGB_COLOUR colour;   // AARRGGBB
        double a, h, s, l;
    } cases[] = {
        {0xFFFF0000, 1, 0, 1, 0.5},
        {0xFF00FF00, 1, 1.0 / 3, 1, 0.5},
        {0xFF0000FF, 1, 2.0 / 3, 1, 0.5},
        {0xFFFFFF00, 1, 1.0 / 6, 1, 0.5},
        {0xFFFF00FF, 1, 5.0 / 6, 1, 0.5},
        {0xFF00FFFF, 1, 0.5, 1, 0.5},
        {0x00808080, 0, 0, 0, 128.0 / 255},
        {0xFFFFFFFF, 1, 0, 0, 1},
        {0x80000000, 128.0 / 255, 0, 0, 0},
        {0xFF800000, 1, 0, 1, 64.0 / 255},        // dark: d / 2l
        {0xFFFF8080, 1, 0, 1, 191.5 / 255},       // light: d / (2 - 2l)
    };
    for (const CASE& c : cases)
    {
        const ARGB_COLOUR word = aarrggbb(c.colour);
        double a, h, s, l;
        colour_to_ahsl(&word, &a, &h, &s, &l);
        EXPECT_NEAR(a, c.a, 1e-9) << hex(word);
        EXPECT_NEAR(h, c.h, 1e-9) << hex(word);
        EXPECT_NEAR(s, c.s, 1e-9) << hex(word);
        EXPECT_NEAR(l, c.l, 1e-9) << hex(word);
    }
}

// Alpha goes through the same byte conversion as colour_fraction_to_byte, so 0.5 gives 0x7F and 2
// gives 510, whose low byte is 0xFE. NaN alpha gives 0, and NaN hue, saturation and lightness give
// black.
TEST(AHSL, ahsl_to_colour_builds_the_word)
{
    struct CASE
    {
        double a, h, s, l;
        ARGB_COLOUR expected;   // AARRGGBB
    } cases[] = {
        {1, 0, 1, 0.5, 0xFFFF0000},
        {1, 1.0 / 3, 1, 0.5, 0xFF00FF00},
        {1, 2.0 / 3, 1, 0.5, 0xFF0000FF},
        {1, 1.5, 1, 0.5, 0xFFFF0000},      // hue above 1 counts as 1
        {1, -3, 1, 0.5, 0xFFFF0000},       // and below 0 as 0
        {1, 0.3, 0.7, 1, 0xFFFFFFFF},      // l = 1 is white
        {1, 0.3, 0.7, 0, 0xFF000000},
        {1, 0.5, 0, 0.5, 0xFF7F7F7F},
        {0.5, 0, 1, 0.25, 0x7F7F0000},
        {1, NaN, NaN, NaN, 0xFF000000},
        {NaN, 0, 1, 0.5, 0x00FF0000},
        {2, 0, 1, 0.5, 0xFEFF0000},        // alpha is not clamped
    };
    for (const CASE& c : cases)
    {
        ARGB_COLOUR out = 0;
        ahsl_to_colour(&out, c.a, c.h, c.s, c.l);
        EXPECT_EQ(hex(out), hex(aarrggbb(c.expected))) << c.a << " " << c.h << " " << c.s << " " << c.l;
    }
}

// Only fully saturated colours, white and black are expected to survive the round trip exactly.
TEST(AHSL, round_trip_keeps_saturated_colours)
{
    const ARGB_COLOUR words[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF,
                                 0xFFFFFFFF, 0xFF000000};
    for (ARGB_COLOUR w : words)
    {
        const ARGB_COLOUR word = aarrggbb(w);
        double a, h, s, l;
        colour_to_ahsl(&word, &a, &h, &s, &l);
        ARGB_COLOUR back = 0;
        ahsl_to_colour(&back, a, h, s, l);
        EXPECT_EQ(hex(back), hex(word));
    }
}

// Each case converts the word to ACMYK and back. Black shows that cyan, magenta and yellow come
// out 0 rather than NaN, with k = 1.
TEST(ACMYK, conversions_both_ways)
{
    struct CASE
    {
        ARGB_COLOUR colour;   // AARRGGBB
        double a, c, m, y, k;
    } cases[] = {
        {0xFFFF0000, 1, 0, 1, 1, 0},
        {0xFF00FFFF, 1, 1, 0, 0, 0},
        {0xFFFFFFFF, 1, 0, 0, 0, 0},
        {0x00000000, 0, 0, 0, 0, 1},   // black: 0/0 reads as 0
        {0xFF000000, 1, 0, 0, 0, 1},
    };
    for (const CASE& c : cases)
    {
        const ARGB_COLOUR word = aarrggbb(c.colour);
        double a, cy, ma, ye, k;
        colour_to_acmyk(&word, &a, &cy, &ma, &ye, &k);
        EXPECT_DOUBLE_EQ(a, c.a) << hex(word);
        EXPECT_DOUBLE_EQ(cy, c.c) << hex(word);
        EXPECT_DOUBLE_EQ(ma, c.m) << hex(word);
        EXPECT_DOUBLE_EQ(ye, c.y) << hex(word);
        EXPECT_DOUBLE_EQ(k, c.k) << hex(word);
        ARGB_COLOUR back = 0x12345678;
        acmyk_to_colour(&back, a, cy, ma, ye, k);
        EXPECT_EQ(hex(back), hex(word));
    }

    // A grey half way: black 0.5 and no colour.
    const ARGB_COLOUR grey = aarrggbb(0xFF808080);
    // For 0x808080, k = 1 - 128/255 = 127/255. The reverse call with k = 0.5 gives 127 per
    // channel, so the two directions differ by one step.
    double a, cy, ma, ye, k;
    colour_to_acmyk(&grey, &a, &cy, &ma, &ye, &k);
    EXPECT_NEAR(k, 127.0 / 255, 1e-12);
    EXPECT_EQ(cy, 0.0);
    ARGB_COLOUR out = 0;
    acmyk_to_colour(&out, 1, 0, 0, 0, 0.5);
    EXPECT_EQ(hex(out), "#FF7F7F7F");
}

// The expected words keep the colour's alpha and take channels shaped like the reference's. Their
// sum lands on or just below the colour's own channel sum. For example, 0xC8 times three is 600,
// while FF, AC, AC sums to 599; and 0x20 times three is 96, while 13, 26, 26 sums to 95.
TEST(COLOUR_OPERATIONS, transfer_brightness)
{
    struct CASE
    {
        const char* name;
        ARGB_COLOUR colour, reference, expected;   // AARRGGBB
    } cases[] = {
        {"brighter than the reference", 0x40C8C8C8, 0xFFFF0000, 0x40FFACAC},
        {"darker than the reference", 0x80202020, 0xFF408080, 0x80132626},
        {"same brightness keeps the reference's channels", 0x11555555, 0xFFFF0000, 0x11FF0000},
        {"both black: the reference's channels", 0x22000000, 0xFF000000, 0x22000000},
        {"white onto black", 0x33FFFFFF, 0xFF000000, 0x33FFFFFF},
    };
    for (const CASE& c : cases)
    {
        ARGB_COLOUR word = aarrggbb(c.colour);
        const ARGB_COLOUR reference = aarrggbb(c.reference);
        transfer_brightness(&word, &reference);
        EXPECT_EQ(hex(word), hex(aarrggbb(c.expected))) << c.name;
    }
}

// In these cases a return of 1 means the colours were judged too close. Hues 0.19 apart count as
// close and 0.2 apart do not. Hue distance is not measured round the circle. test_only reports the
// result without touching the word.
TEST(COLOUR_OPERATIONS, separate_colours)
{
    struct CASE
    {
        const char* name;
        ARGB_COLOUR colour, other;   // AARRGGBB
        INT_U8 test_only;
        INT_U8 expected;
        bool changed;
    } cases[] = {
        {"hues 0.19 apart", 0xFFDCFF00, 0xFFFF0000, 0, 1, true},
        {"hues 0.2 apart", 0xFFCBFF00, 0xFFFF0000, 0, 0, false},
        {"test only reports without changing", 0xFFDCFF00, 0xFFFF0000, 1, 1, false},
        {"hues not taken round the circle", 0xFFFF0013, 0xFFFF1300, 0, 0, false},
        {"lightness far apart", 0xFF000000, 0xFFFFFFFF, 0, 0, false},
        {"two greys close together", 0x80707070, 0xFF808080, 0, 1, true},
    };
    for (const CASE& c : cases)
    {
        ARGB_COLOUR word = aarrggbb(c.colour);
        const ARGB_COLOUR other = aarrggbb(c.other);
        EXPECT_EQ(separate_colours(&word, &other, c.test_only), c.expected) << c.name;
        // The word is compared with its starting value to see whether the call moved it.
        EXPECT_EQ(word != aarrggbb(c.colour), c.changed) << c.name;
        if (c.changed)
        {
            // Moved 0.2 away from the other's lightness, keeping alpha, hue and saturation.
            double a, h, s, l, oa, oh, os, ol, ca, chu, cs, cl;
            const ARGB_COLOUR original = aarrggbb(c.colour);
            colour_to_ahsl(&word, &a, &h, &s, &l);
            colour_to_ahsl(&other, &oa, &oh, &os, &ol);
            colour_to_ahsl(&original, &ca, &chu, &cs, &cl);
            // A moved colour sits 0.2 above the other's lightness when the other is at most 0.5,
            // otherwise 0.2 below, within one byte step.
            EXPECT_NEAR(l, ol <= 0.5 ? ol + 0.2 : ol - 0.2, 1.0 / 255) << c.name;
            EXPECT_EQ(colour_alpha(word), colour_alpha(original)) << c.name;
            EXPECT_NEAR(h, chu, 0.01) << c.name;
        }
    }
    // The example of a dark grey on a slightly darker one: lightness 0.2 above it.
    ARGB_COLOUR grey = aarrggbb(0xFF303030);
    // Lightness 32/255 is about 0.1255. Adding 0.2 gives about 0.3255, and times 255 that
    // truncates to 83, which is 0x53.
    const ARGB_COLOUR background = aarrggbb(0xFF202020);
    EXPECT_EQ(separate_colours(&grey, &background, 0), 1);
    EXPECT_EQ(hex(grey), "#FF535353");
}

// These cases pick white text when red + green + blue is below 384 and black otherwise, whatever
// the alpha. So 0x7F8080 (sum 383) gives white and 0x808080 (sum 384) gives black.
TEST(COLOUR_OPERATIONS, contrast_text_colour)
{
    struct CASE
    {
        ARGB_COLOUR background;   // AARRGGBB
        ARGB_COLOUR expected;
    } cases[] = {
        {0xFF000000, 0xFFFFFFFF}, {0x00FFFFFF, 0xFF000000}, {0xFF7F8080, 0xFFFFFFFF}, // sum 383
        {0xFF808080, 0xFF000000},                                                     // sum 384
        {0xFFFF0000, 0xFFFFFFFF},
    };
    for (const CASE& c : cases)
    {
        const ARGB_COLOUR background = aarrggbb(c.background);
        ARGB_COLOUR out = 0;
        contrast_text_colour(&out, &background);
        EXPECT_EQ(hex(out), hex(aarrggbb(c.expected))) << hex(background);
    }
}

// Positive amounts lighten and negative amounts darken. When the step would pass white or black,
// the cases expect it to go the other way instead. The result keeps the alpha that out already
// held.
TEST(COLOUR_OPERATIONS, shade_colour)
{
    struct CASE
    {
        const char* name;
        ARGB_COLOUR out_before, in;   // AARRGGBB
        double amount;
        ARGB_COLOUR expected;
    } cases[] = {
        {"lighten", 0xFF000000, 0xFF000000, 0.5, 0xFF7F7F7F},
        {"lighten past white turns back", 0xFF000000, 0xFFFFFFFF, 0.25, 0xFFBFBFBF},
        {"darken", 0xFF000000, 0xFFFFFFFF, -0.5, 0xFF7F7F7F},
        {"darken past black turns back", 0xFF000000, 0xFF000000, -0.25, 0xFF3F3F3F},
        {"keeps out's own alpha, not in's", 0x40000000, 0xFFFF0000, 0.0, 0x40FF0000},
    };
    for (const CASE& c : cases)
    {
        ARGB_COLOUR out = aarrggbb(c.out_before);
        const ARGB_COLOUR in = aarrggbb(c.in);
        shade_colour(&out, &in, c.amount);
        EXPECT_EQ(hex(out), hex(aarrggbb(c.expected))) << c.name;
    }
}

// Members are built in declaration order, so the tree exists before the seam scope that is given
// it.
class COLOUR_ERRORS : public ::testing::Test
{
protected:
    COLOUR_ERRORS() : scope(tree) {}
    // Clears the last error so an error set by one test cannot appear in the next.
    ~COLOUR_ERRORS() override { set_last_error(0, nullptr); }
    TEMP_TREE tree;
    SEAM_SCOPE scope;
};

// Positive percentages scale each channel down: at 50%, 0xC8, 0x64 and 0x32 become 0x64, 0x32 and
// 0x19. Negative percentages scale up and stop at 0xFF: at -100%, 0xC8 becomes 0xFF and 0x64
// becomes 0xC8. Alpha is untouched. Values outside -100..100 leave the word unchanged and set
// error 0x1000.
TEST_F(COLOUR_ERRORS, darken_colour_scales_or_refuses)
{
    struct CASE
    {
        INT_S8 percent;
        ARGB_COLOUR colour, expected;   // AARRGGBB
        INT_U16 last_error;
    } cases[] = {
        {50, 0x80C86432, 0x80643219, 0},
        {-100, 0x80C86432, 0x80FFC864, 0},
        {0, 0x80C86432, 0x80C86432, 0},
        {100, 0x80C86432, 0x80000000, 0},
        {101, 0x80C86432, 0x80C86432, 0x1000},
        {-101, 0x80C86432, 0x80C86432, 0x1000},
        {127, 0x80C86432, 0x80C86432, 0x1000},
    };
    for (const CASE& c : cases)
    {
        // A leftover error is set first, so an expected code of 0 proves that a successful call
        // clears it.
        set_last_error(0x55, "left over");
        ARGB_COLOUR word = aarrggbb(c.colour);
        darken_colour(&word, c.percent);
        EXPECT_EQ(hex(word), hex(aarrggbb(c.expected))) << int(c.percent);
        EXPECT_EQ(last_error_code(), c.last_error) << int(c.percent);
    }
}

// The stream's flags are shared state, so they are saved and restored. With no flags nothing
// reaches stdout; with DEBUG_WRITE_TO_CONSOLE the refusal message does.
TEST_F(COLOUR_ERRORS, a_refused_darkening_is_written_to_the_platform_stream_when_it_is_on)
{
    DEBUG_STREAM* stream = marn_platform_stream();
    ASSERT_NE(stream, nullptr);
    const INT_U16 saved = stream->flags;

    ARGB_COLOUR word = 0xFF000000;
    stream->flags = 0;
    testing::internal::CaptureStdout();
    darken_colour(&word, 120);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    stream->flags = DEBUG_WRITE_TO_CONSOLE;
    testing::internal::CaptureStdout();
    darken_colour(&word, 120);
    const std::string written = testing::internal::GetCapturedStdout();
    // The flags are restored before the text is checked, so later tests start from the saved
    // setting.
    stream->flags = saved;
    EXPECT_NE(written.find("Colour darkening percentage was over 100%"), std::string::npos) << written;
}

// The template pixel's red, green and blue channels act as weights for the first, second and third
// colour. A weight of 250 or more for a colour replaces what came before, as in pixel blending. A
// red weight of 0x40 alone gives alpha 0x40, invisible colours add nothing, and a black template
// gives an invisible word.
TEST(COLOUR_OPERATIONS, blend_three_colours)
{
    const ARGB_COLOUR red = aarrggbb(0xFFFF0000), green = aarrggbb(0xFF00FF00), blue = aarrggbb(0xFF0000FF);
    const ARGB_COLOUR faint_green = aarrggbb(0x8000FF00), invisible = aarrggbb(0x00FFFFFF);
    struct CASE
    {
        const char* name;
        ARGB_COLOUR pixel;   // template, AARRGGBB; its alpha plays no part
        const ARGB_COLOUR *for_red, *for_green, *for_blue;
        ARGB_COLOUR expected;
    } cases[] = {
        {"red only gives the first colour", 0x00FF0000, &red, &green, &blue, 0xFFFF0000},
        {"red and green mix", 0x00807F00, &red, &green, &blue, 0xFF7F7E00},
        {"weak red keeps a weak alpha", 0xFF400000, &red, &green, &blue, 0x40FF0000},
        {"green weight at the threshold replaces", 0x0010FA00, &red, &green, &blue, 0xFF00FF00},
        {"green weight uses the colour's alpha", 0x0080FF00, &red, &faint_green, &blue, 0xFF7E7F00},
        {"invisible red falls to green", 0x00FF8000, &invisible, &green, &blue, 0x8000FF00},
        {"green then blue", 0x00008080, &red, &green, &blue, 0xFF007E7F},
        {"blue alone", 0x00000080, &red, &green, &blue, 0x800000FF},
        {"nothing visible", 0xFFFFFFFF, &invisible, &invisible, &invisible, 0x00000000},
        {"black template", 0xFF000000, &red, &green, &blue, 0x00000000},
    };
    for (const CASE& c : cases)
    {
        ARGB_COLOUR pixel = aarrggbb(c.pixel);
        // The template pixel is overwritten by the result.
        blend_three_colours(&pixel, c.for_red, c.for_green, c.for_blue);
        EXPECT_EQ(hex(pixel), hex(aarrggbb(c.expected))) << c.name;
    }
}

} // namespace
