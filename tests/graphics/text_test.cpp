/*
 * Checks text measuring and drawing against a FACE_ORACLE, which reads the same face through
 * FreeType on its own. TEXT_TEST loads that face into slot SANS, and its draw() wraps draw_text
 * with white text at (2,2) and SIZE rows, so most tests render into an IMAGE that reset() filled
 * with one colour and whose dirty bounds it set to -1. Results are checked in one of three ways:
 * against pixel positions worked out from oracle glyphs (baseline row = y + SIZE - 1 + descent),
 * against a second rendering through same_pixels, or through the dirty bounds. Widths are checked
 * as sums of oracle advances.
 */
#include "graphics/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "peak_memory.h"
#include "script_texts.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "text_oracle.h"

namespace {

// make_colour takes alpha first, so all of these are opaque.
const ARGB_COLOUR BLACK = make_colour(255, 0, 0, 0);
const ARGB_COLOUR WHITE = make_colour(255, 255, 255, 255);
const ARGB_COLOUR GREY = make_colour(255, 128, 128, 128);
const ARGB_COLOUR RED = make_colour(255, 255, 0, 0);
const ARGB_COLOUR GREEN = make_colour(255, 0, 255, 0);
const ARGB_COLOUR BLUE = make_colour(255, 0, 0, 255);
// Passed as a background or underline colour to leave that part undrawn.
const ARGB_COLOUR NONE = COLOUR_INVISIBLE;

// The slot number that provide_builtin fills in SetUp and that the oracle is told about; SIZE is
// used as both character width and character height.
constexpr INT_S8 SANS = 10;   // DejaVu Sans stands in for the default face
constexpr int SIZE = 17;      // the face fitted into 17 rows

// Rows lie stride pixels apart, not width, so callers must keep x and y inside the image.
ARGB_COLOUR pixel(const IMAGE& img, int x, int y) { return img.pixels[y * img.stride + x]; }

void reset(IMAGE& img, int width, int height, ARGB_COLOUR background)
{
    // Sizes are cast to INT_S16, so the tests keep them small.
    img.create((INT_S16)width, (INT_S16)height);
    img.clear(&background, 1);
    // A dirty_left of -1 after a draw is how tests tell that nothing was drawn.
    img.dirty_left = img.dirty_right = img.dirty_top = img.dirty_bottom = -1;
}

// Compares only the visible width by height, so any stride padding is ignored.
bool same_pixels(const IMAGE& a, const IMAGE& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++)
            if (pixel(a, x, y) != pixel(b, x, y))
                return false;
    return true;
}

// Every test starts with the face loaded in slot SANS and the font system started.
class TEXT_TEST : public FONT_DATA_TEST
{
protected:
    // Built before SetUp runs. It opens its own FreeType library and face, apart from the
    // library's caches.
    FACE_ORACLE oracle{DEJAVU_SANS, SANS};

    void SetUp() override
    {
        // The base fixture sets up first, because provide_builtin and font_system_start come after
        // it.
        FONT_DATA_TEST::SetUp();
        ASSERT_TRUE(oracle.ok());
        provide_builtin(SANS);
        font_system_start();
        // Exactly one face should be loaded once the builtin for SANS has been provided.
        ASSERT_EQ(1, font_loaded(SANS));
    }

    // A square size, so advances match text drawn with SIZE by SIZE.
    int adv(unsigned long code, int size = SIZE) const { return oracle.advance(code, size); }

    // Draws in one style (white text by default) and returns the image.
    void draw(IMAGE& img, const char* s, INT_U16 flags, ARGB_COLOUR text = WHITE, int x = 2, int y = 2,
              ARGB_COLOUR background = NONE, ARGB_COLOUR underline = NONE, INT_S32 count = -1)
    {
        // A count of -1 draws the whole string; background and underline default to NONE, so only
        // glyph pixels change.
        draw_text(&img, (INT_S16)x, (INT_S16)y, &text, &background, &underline, SANS, SIZE, SIZE, s, flags, count,
                  0);
    }
};

// Measuring --------------------------------------------------------------------

struct WIDTH_CASE
{
    // Label printed when a case fails.
    const char* what;
    std::string text;
    // A limit on the number of characters measured; 0xFFFFFFFF means no limit, and codes do not
    // count towards it.
    INT_U32 count;
    // Nonzero makes measuring begin as if already inside a wide run, as the case "text starting
    // inside a run" shows.
    INT_U8 hex;
    // Expected width = the sum of these advances at SIZE, e.g. "count 3" on "Hello" sums H, e and
    // l.
    std::vector<unsigned long> glyphs;   // the characters whose advances make the width
};

TEST_F(TEXT_TEST, widths_are_the_advances_of_the_characters_only)
{
    // Colour, background and run-delimiter bytes add no width; only the characters they leave, or
    // carry as hex groups, are measured.
    const WIDTH_CASE cases[] = {
        {"plain text", "Hello", 0xFFFFFFFF, 0, {'H', 'e', 'l', 'l', 'o'}},
        {"empty text", "", 0xFFFFFFFF, 0, {}},
        {"count 3", "Hello", 3, 0, {'H', 'e', 'l'}},
        {"count 0", "Hello", 0, 0, {}},
        {"text colour code", "A\x02" "255,255,0,0\x02" "B", 0xFFFFFFFF, 0, {'A', 'B'}},
        {"restore code", "A\x02\x02" "B", 0xFFFFFFFF, 0, {'A', 'B'}},
        {"background codes", "A\x03" "255,0,0,255\x03" "B\x03\x03", 0xFFFFFFFF, 0, {'A', 'B'}},
        {"codes do not count", "\x02" "9,9,9,9\x02" "AB\x01,0416\x01", 2, 0, {'A', 'B'}},
        {"wide run", "\x01,0041,0042\x01", 0xFFFFFFFF, 0, {'A', 'B'}},
        {"wide run without commas", "\x01" "00410042\x01" "C", 0xFFFFFFFF, 0, {'A', 'B', 'C'}},
        {"wide character between plain ones", "x\x01,0416\x01y", 0xFFFFFFFF, 0, {'x', 0x0416, 'y'}},
        {"lower-case digits", "\x01,04e2\x01", 0xFFFFFFFF, 0, {0x04E2}},
        {"run left open", "\x01,0041", 0xFFFFFFFF, 0, {'A'}},
        {"text starting inside a run", "0041,0042", 0xFFFFFFFF, 1, {'A', 'B'}},
        {"bytes up to a non-digit are dropped", "\x01" "00G0041\x01", 0xFFFFFFFF, 0, {'A'}},
        {"a group cut by the end", "\x01" "00", 0xFFFFFFFF, 0, {}},
        {"colour group never closed", "A\x02" "1,2,3,4", 0xFFFFFFFF, 0, {'A'}},
        {"0x02 after a group is a character", "\x02" "1,1,1,1\x02\x02" "B", 0xFFFFFFFF, 0, {0x02, 'B'}},
    };
    for (const WIDTH_CASE& c : cases) {
        int expected = 0;
        for (unsigned long code : c.glyphs)
            expected += adv(code);
        // text_width gets no image, so the explicit slot and sizes are the ones used.
        EXPECT_EQ(expected, text_width(nullptr, SANS, SIZE, SIZE, c.text.c_str(), c.count, c.hex)) << c.what;
    }
}

// A comma right after a run is a character: measured, and drawn where the
// same characters written all as one run are drawn.
TEST_F(TEXT_TEST, punctuation_after_a_wide_character_is_measured_and_drawn_once)
{
    // t.library is the text in the library's own encoding; one_run writes the same characters as a
    // single run of hex groups.
    for (const PUNCTUATED_TEXT& t : punctuated_texts()) {
        SCOPED_TRACE(t.utf8);
        int expected_width = 0;
        std::string one_run = "\x01";
        for (unsigned code : t.characters) {
            expected_width += adv(code);
            char group[8];
            // Each code becomes a comma and four hex digits, e.g. 0x0416 gives ",0416".
            snprintf(group, sizeof group, ",%04X", code);
            one_run += group;
        }
        one_run += "\x01";
        // The punctuated form must measure to the sum of the characters' advances, the comma
        // included once.
        EXPECT_EQ(expected_width, text_width(nullptr, SANS, SIZE, SIZE, t.library.c_str(), 0xFFFFFFFF, 0));

        IMAGE drawn, expected;
        reset(drawn, 80, 30, BLACK);
        reset(expected, 80, 30, BLACK);
        // Both images are drawn with identical defaults, so any difference comes from the encoding
        // alone.
        draw(drawn, t.library.c_str(), 0);
        draw(expected, one_run.c_str(), 0);
        EXPECT_TRUE(same_pixels(expected, drawn));
    }
}

// Without a usable font or size, the width is the string's byte count.
TEST_F(TEXT_TEST, widths_fall_back_to_the_byte_length_without_a_usable_font)
{
    // 1 + 1 + 7 + 1 = 10 bytes: 'A', 0x02, "1,2,3,4" and 0x02, with the codes counted as plain
    // bytes.
    const char* s = "A\x02" "1,2,3,4\x02";
    // Slots 50 and 200 hold no face here.
    EXPECT_EQ(10, text_width(nullptr, 50, SIZE, SIZE, s, 0xFFFFFFFF, 0));
    EXPECT_EQ(10, text_width(nullptr, 200, SIZE, SIZE, s, 0xFFFFFFFF, 0));
    EXPECT_EQ(10, text_width(nullptr, SANS, 0, SIZE, s, 0xFFFFFFFF, 0));
    EXPECT_EQ(10, text_width(nullptr, SANS, SIZE, 0, s, 0xFFFFFFFF, 0));
    // Null text measures 0 rather than falling back.
    EXPECT_EQ(0, text_width(nullptr, SANS, SIZE, SIZE, nullptr, 0xFFFFFFFF, 0));

    // 255 and 0xFFFF take the image's font and size.
    IMAGE img;
    img.font = SANS;
    img.char_width = 23;
    img.char_height = 23;
    // Slot 255 and size 0xFFFF take font and size from the image, here 23 by 23.
    EXPECT_EQ(adv('A', 23) + adv('B', 23), text_width(&img, 255, 0xFFFF, 0xFFFF, "AB", 0xFFFFFFFF, 0));
    img.font = 60;
    // The image names slot 60, which holds no face, so "AB" falls back to its 2 bytes.
    EXPECT_EQ(2, text_width(&img, 255, 0xFFFF, 0xFFFF, "AB", 0xFFFFFFFF, 0));
}

// Drawing ----------------------------------------------------------------------

TEST_F(TEXT_TEST, a_glyph_lands_on_the_baseline_and_marks_its_cell_dirty)
{
    // Draws a single 'E' and compares every pixel to where the oracle puts its coverage.
    IMAGE img;
    reset(img, 40, 30, BLACK);
    const int x = 3, y = 4;
    draw(img, "E", 0, WHITE, x, y);

    const ORACLE_GLYPH g = oracle.glyph('E', SIZE, SIZE);
    // The baseline row: with y = 4 and SIZE 17 it is 20 + descent.
    const int baseline = y + SIZE - 1 + oracle.descent(SIZE);
    // Bitmap origin: left is the offset from the pen, top is the rise above the baseline.
    const int gx = x + g.left;
    const int gy = baseline - g.top;
    int full = 0;
    for (int py = 0; py < img.height; py++) {
        for (int px = 0; px < img.width; px++) {
            // at() gives 0 outside the bitmap, so pixels away from the glyph must stay black.
            const int k = g.at(px - gx, py - gy);
            const ARGB_COLOUR p = pixel(img, px, py);
            // Three bands: 0 leaves the background, 250 or more gives the full text colour, and
            // anything else gives white scaled by (255 * k) >> 8, e.g. k = 128 gives 127.
            if (k == 0)
                ASSERT_EQ(BLACK, p) << px << "," << py;
            else if (k >= 250)
                ASSERT_EQ(WHITE, p) << px << "," << py;
            else
                ASSERT_EQ(make_colour(255, (INT_U8)((255 * k) >> 8), (INT_U8)((255 * k) >> 8),
                                      (INT_U8)((255 * k) >> 8)),
                          p)
                    << px << "," << py;
            full += k >= 250;
        }
    }
    // Requires more than ten fully covered pixels, so a missing or shifted glyph cannot pass on
    // black pixels alone.
    EXPECT_GT(full, 10);
    EXPECT_EQ(gy + g.rows, baseline);   // E stands right above the baseline row
    // The dirty box is the character's cell: from x to x plus its advance, and from y to y + SIZE.
    EXPECT_EQ(x, img.dirty_left);
    EXPECT_EQ(x + adv('E'), img.dirty_right);
    EXPECT_EQ(y, img.dirty_top);
    EXPECT_EQ(y + SIZE, img.dirty_bottom);
}

// Pixels inside the clip must match the unclipped rendering; everything else must stay black.
TEST_F(TEXT_TEST, nothing_is_drawn_outside_the_clip)
{
    IMAGE whole;
    reset(whole, 60, 30, BLACK);
    draw(whole, "HH", 0);

    IMAGE clipped;
    reset(clipped, 60, 30, BLACK);
    // The clip's bounds are inclusive, matching in_clip below: columns 8 to 14, rows 8 to 13.
    clipped.set_clip(8, 8, 14, 13);
    draw(clipped, "HH", 0);
    int inside = 0;
    for (int py = 0; py < 30; py++) {
        for (int px = 0; px < 60; px++) {
            const bool in_clip = px >= 8 && px <= 14 && py >= 8 && py <= 13;
            ASSERT_EQ(in_clip ? pixel(whole, px, py) : BLACK, pixel(clipped, px, py)) << px << "," << py;
            inside += in_clip && pixel(clipped, px, py) != BLACK;
        }
    }
    // Proves the clip crosses the glyphs, so the match inside is not a match of empty pixels.
    EXPECT_GT(inside, 0);

    // A clip that is switched off draws nothing at all.
    IMAGE off;
    reset(off, 60, 30, BLACK);
    // With the clip switched off, nothing is drawn and the dirty box stays at -1.
    off.clip_enabled = 0;
    draw(off, "HH", 0);
    IMAGE blank;
    reset(blank, 60, 30, BLACK);
    EXPECT_TRUE(same_pixels(blank, off));
    EXPECT_EQ(-1, off.dirty_left);
}

// Even when a glyph's bitmap reaches the image's last column or row, that column or row is left
// unwritten.
TEST_F(TEXT_TEST, the_last_column_and_row_of_the_image_stay_untouched)
{
    const ORACLE_GLYPH g = oracle.glyph('H', SIZE, SIZE);
    // The glyph's right stem lands on the image's last column.
    const int width = 30;
    // Puts the bitmap's last column on column width - 1: x + left + width - 1 = width - 1. Say
    // width is 10 and left is 1: x = 29 - 9 - 1 = 19.
    const int x = width - 1 - (g.width - 1) - g.left;
    IMAGE img;
    reset(img, width, 30, BLACK);
    draw(img, "H", 0, WHITE, x, 2);
    IMAGE shifted;
    reset(shifted, width, 30, BLACK);
    // The same glyph one column to the left proves the stem really does reach width - 2, so a
    // blank last column is not just a miss.
    draw(shifted, "H", 0, WHITE, x - 1, 2);
    int last = 0, before_last = 0;
    for (int py = 0; py < 30; py++) {
        last += pixel(img, width - 1, py) != BLACK;
        before_last += pixel(shifted, width - 2, py) != BLACK;
    }
    EXPECT_EQ(0, last);
    EXPECT_GT(before_last, 0);

    // The same for the bottom row: the glyph's bottom on the last row.
    const int height = 20;
    // Gives a baseline of y + SIZE - 1 + descent = height, so the H's bottom row falls on height -
    // 1.
    const int y = height - (SIZE - 1 + oracle.descent(SIZE));
    reset(img, 30, height, BLACK);
    draw(img, "H", 0, WHITE, 2, y);
    int bottom = 0, above = 0;
    for (int px = 0; px < 30; px++) {
        bottom += pixel(img, px, height - 1) != BLACK;
        above += pixel(img, px, height - 2) != BLACK;
    }
    EXPECT_EQ(0, bottom);
    EXPECT_GT(above, 0);
}

// A pen that starts past the right edge ends the string before later glyphs are rendered or
// cached.
TEST_F(TEXT_TEST, drawing_stops_once_the_pen_passes_the_right_edge)
{
    IMAGE img;
    // One column narrower than H's advance, so H alone crosses the edge.
    reset(img, adv('H') - 1, 24, BLACK);
    // Caches H first so that it adds no render; an unchanged render count then means Q was never
    // rendered.
    font_glyph(SANS, 'H', SIZE, SIZE);
    const INT_U32 before = glyph_render_count();
    draw(img, "HQ", 0, WHITE, 0, 0);   // H alone crosses the edge
    EXPECT_EQ(before, glyph_render_count());
    EXPECT_NE(nullptr, font_slot(SANS)->glyphs[(unsigned char)'H']);
    // Q was never cached, as it would have been if rendered.
    EXPECT_EQ(nullptr, font_slot(SANS)->glyphs[(unsigned char)'Q']);
    // Measuring still counts every character.
    EXPECT_EQ(adv('H') + adv('Q'), text_width(&img, SANS, SIZE, SIZE, "HQ", 0xFFFFFFFF, 0));
}

// A colour code changes the colour from the next character on; an empty pair goes back to the
// colour the call started with.
TEST_F(TEXT_TEST, colour_codes_switch_the_colour_from_the_next_character)
{
    IMAGE img;
    reset(img, 80, 24, BLACK);
    // Codes are alpha,red,green,blue, so "255,255,0,0" is opaque red.
    const char* s = "A\x02" "255,255,0,0\x02" "B\x02\x02" "C";
    draw(img, s, 0, GREEN, 0, 0);
    const ARGB_COLOUR expected[] = {GREEN, RED, GREEN};
    int pen = 0;
    const char letters[] = "ABC";
    for (int i = 0; i < 3; i++) {
        const ORACLE_GLYPH g = oracle.glyph((unsigned long)letters[i], SIZE, SIZE);
        // y is 0 here, so the glyph's top row is baseline - top.
        const int gy = SIZE - 1 + oracle.descent(SIZE) - g.top;
        int full = 0;
        for (int r = 0; r < g.rows; r++) {
            for (int c = 0; c < g.width; c++) {
                if (g.at(c, r) >= 250) {
                    ASSERT_EQ(expected[i], pixel(img, pen + g.left + c, gy + r)) << letters[i];
                    full++;
                }
            }
        }
        EXPECT_GT(full, 0) << letters[i];
        // Each letter starts at the sum of the oracle advances before it.
        pen += g.advance;
    }
}

// The alpha of the starting colour picks the mode for the whole call; a code's alpha only decides
// it when the start is opaque.
TEST_F(TEXT_TEST, the_starting_alpha_decides_the_strength_of_every_glyph)
{
    // Fully covered pixels: the current colour word whole while the pass started
    // opaque (the alpha of a code included), a blend when it started translucent.
    const ORACLE_GLYPH g = oracle.glyph('E', SIZE, SIZE);
    // Finds the first pixel of the glyph with full coverage, scanning row by row.
    int cx = -1, cy = -1;
    for (int r = 0; r < g.rows && cx < 0; r++)
        for (int c = 0; c < g.width && cx < 0; c++)
            if (g.at(c, r) == 255) {
                cx = g.left + c;
                // The image row for that pixel with y = 0.
                cy = SIZE - 1 + oracle.descent(SIZE) - g.top + r;
            }
    // A face with no fully covered pixel in 'E' would make the cases below meaningless.
    ASSERT_GE(cx, 0);

    struct ALPHA_CASE
    {
        const char* what;
        ARGB_COLOUR start;
        const char* text;
        ARGB_COLOUR expected;
    } cases[] = {
        {"opaque start", RED, "E", RED},
        {"opaque start, translucent code", RED, "\x02" "100,0,0,255\x02" "E", make_colour(100, 0, 0, 255)},
        {"translucent start", make_colour(128, 255, 255, 255), "E", make_colour(255, 127, 127, 127)},
        {"translucent start, opaque code", make_colour(128, 0, 0, 0), "\x02" "255,255,255,255\x02" "E",
         make_colour(255, 127, 127, 127)},
    };
    // Expected results: an opaque start writes the colour word as it is, code alpha included; a
    // translucent start blends over black, and white at alpha 128 gives (255 * 128) >> 8 = 127 in
    // each channel.
    for (const ALPHA_CASE& c : cases) {
        IMAGE img;
        reset(img, 20, 24, BLACK);
        draw(img, c.text, 0, c.start, 0, 0);
        EXPECT_EQ(c.expected, pixel(img, cx, cy)) << c.what;
    }
}

// A background colour fills each character's cell while its alpha is not zero; a code with alpha 0
// switches it off.
TEST_F(TEXT_TEST, backgrounds_fill_each_cell_while_their_alpha_is_not_zero)
{
    IMAGE img;
    reset(img, 60, 30, BLACK);
    draw(img, "\x03" "255,0,0,255\x03" "A\x03" "0,9,9,9\x03" "B", 0, WHITE, 0, 0);
    const int a = adv('A');
    // A's cell, corner to corner, is blue where the glyph does not cover it.
    EXPECT_EQ(BLUE, pixel(img, 0, 0));
    // A's cell reaches its advance column and row SIZE, both inclusive; row SIZE + 1 is black.
    EXPECT_EQ(BLUE, pixel(img, a, SIZE));
    EXPECT_EQ(BLACK, pixel(img, a, SIZE + 1));
    // B's background was switched off by alpha 0.
    EXPECT_EQ(BLACK, pixel(img, a + 1, 0));

    // The background argument of the call fills the cell in the same way as a code.
    reset(img, 60, 30, BLACK);
    draw(img, "A", 0, WHITE, 0, 0, GREEN);
    EXPECT_EQ(GREEN, pixel(img, 0, 0));
    EXPECT_EQ(GREEN, pixel(img, a, 0));
}

// The underline is one row, one below the baseline, across columns 0 to advance - 1.
TEST_F(TEXT_TEST, the_underline_runs_under_each_cell)
{
    IMAGE img;
    reset(img, 60, 30, BLACK);
    draw(img, "o", 0, WHITE, 0, 0, NONE, RED);
    // With y = 0: SIZE + descent = baseline + 1.
    const int row = SIZE + oracle.descent(SIZE);
    for (int px = 0; px < adv('o'); px++)
        EXPECT_EQ(RED, pixel(img, px, row)) << px;
    // The column at the advance itself stays black, unlike the background, which reaches it.
    EXPECT_EQ(BLACK, pixel(img, adv('o'), row));
}

// A run of hex groups draws the same pixels as the plain characters; a wide glyph is rendered once
// and then reused.
TEST_F(TEXT_TEST, wide_runs_draw_the_characters_they_carry)
{
    IMAGE plain, run;
    reset(plain, 60, 24, BLACK);
    reset(run, 60, 24, BLACK);
    draw(plain, "AB", 0);
    draw(run, "\x01,0041,0042\x01", 0);
    EXPECT_TRUE(same_pixels(plain, run));

    IMAGE wide;
    reset(wide, 60, 24, BLACK);
    const INT_U32 before = glyph_render_count();
    draw(wide, "\x01,0416\x01", 0);
    draw(wide, "\x01,0416\x01", 0);
    // Two draws of the same wide character add only one render, so the second one came from the
    // cache.
    EXPECT_EQ(before + 1, glyph_render_count());
    const ORACLE_GLYPH g = oracle.glyph(0x0416, SIZE, SIZE);
    // The glyph's top row with y = 2.
    const int gy = 2 + SIZE - 1 + oracle.descent(SIZE) - g.top;
    int full = 0;
    for (int r = 0; r < g.rows; r++)
        for (int c = 0; c < g.width; c++)
            if (g.at(c, r) >= 250) {
                EXPECT_EQ(WHITE, pixel(wide, 2 + g.left + c, gy + r));
                full++;
            }
    EXPECT_GT(full, 0);
}

// A count limits characters and ignores codes, and the single-character and printf calls draw what
// draw_text would.
TEST_F(TEXT_TEST, counts_and_the_single_character_calls_draw_what_they_say)
{
    IMAGE a, b;
    reset(a, 80, 24, BLACK);
    reset(b, 80, 24, BLACK);
    draw(a, "ABCD", 0, WHITE, 2, 2, NONE, NONE, 3);
    draw(b, "A\x02\x02" "B\x03\x03" "C", 0);
    // Four letters with a count of 3 must equal A, B and C with empty codes between them, so the
    // codes are neither drawn nor counted.
    EXPECT_TRUE(same_pixels(a, b)) << "count 3";

    reset(a, 80, 24, BLACK);
    reset(b, 80, 24, BLACK);
    const ARGB_COLOUR white = WHITE, none = NONE;
    draw_char(&a, 2, 2, &white, &none, &none, SANS, SIZE, SIZE, 'Q', TEXT_SHADOW);
    draw(b, "Q", TEXT_SHADOW);
    // draw_char with a style flag equals the one-letter string with that flag.
    EXPECT_TRUE(same_pixels(a, b)) << "draw_char";

    reset(a, 80, 24, BLACK);
    reset(b, 80, 24, BLACK);
    draw_text_printf(&a, 2, 2, &white, &none, &none, SANS, SIZE, SIZE, "%d-%s", 42, "x");
    draw(b, "42-x", 0);
    EXPECT_TRUE(same_pixels(a, b)) << "draw_text_printf";

    reset(a, 80, 24, BLACK);
    a.font = SANS;
    a.char_width = SIZE;
    a.char_height = SIZE;
    // The default-font call takes its slot and size from the image, which is set to match b.
    draw_text_printf_default_font(&a, 2, 2, &white, &none, "%s", "42-x");
    EXPECT_TRUE(same_pixels(a, b)) << "draw_text_printf_default_font";

    // A printf longer than its buffer is cut, not overrun.
    const std::string long_text(6000, 'i');
    reset(a, 80, 24, BLACK);
    draw_text_printf_no_underline(&a, 0, 0, &white, &none, SANS, SIZE, SIZE, "%s", long_text.c_str());
    // 6000 characters formatted: the call must return, and the dirty box shows that something was
    // drawn.
    EXPECT_NE(-1, a.dirty_left);
}

// The toolkit and installer pass slot -1 and size 0xFFFF for the target's own
// font and size; each stands in for its value alone.
TEST_F(TEXT_TEST, DefaultSlotAndSizesDrawInTheImageFontAndSize)
{
    // Each default stands in only for its own argument, so any mix of defaults and explicit values
    // draws like the explicit call.
    struct DEFAULT_CASE
    {
        const char* what;
        INT_S8 font;
        INT_U16 width;
        INT_U16 height;
    } cases[] = {
        {"all defaults", -1, 0xFFFF, 0xFFFF},
        {"slot only", -1, SIZE, SIZE + 4},
        {"width only", SANS, 0xFFFF, SIZE + 4},
        {"height only", SANS, SIZE, 0xFFFF},
    };
    const ARGB_COLOUR white = WHITE, none = NONE;
    for (const DEFAULT_CASE& c : cases) {
        IMAGE defaults, explicit_args;
        reset(defaults, 80, 40, BLACK);
        reset(explicit_args, 80, 40, BLACK);
        defaults.font = SANS;
        defaults.char_width = SIZE;
        // Height differs from width (SIZE + 4), so a default width that took the height would show
        // in the pixels.
        defaults.char_height = SIZE + 4;
        draw_text(&defaults, 2, 2, &white, &none, &none, c.font, c.width, c.height, "Hg", 0, -1, 0);
        draw_text(&explicit_args, 2, 2, &white, &none, &none, SANS, SIZE, SIZE + 4, "Hg", 0, -1, 0);
        EXPECT_NE(-1, defaults.dirty_left) << c.what;
        int lit = 0;
        for (int y = 0; y < explicit_args.height; y++)
            for (int x = 0; x < explicit_args.width; x++)
                lit += pixel(explicit_args, x, y) != BLACK;
        // More than 20 lit pixels, so same_pixels is not comparing two blank images.
        EXPECT_GT(lit, 20) << c.what;
        EXPECT_TRUE(same_pixels(defaults, explicit_args)) << c.what;
    }
}

// Character sizes come from style sets, up to 32767: above the glyph limit
// nothing is rendered (one such glyph took 1.4 GB), measuring falls back to
// the byte length and drawing draws nothing. The largest size allowed still
// renders. Run in a child to see the peak of the address space.
TEST_F(TEXT_TEST, GlyphSizesAboveTheLimitRenderNothingAndAllocateNothing)
{
    // The largest size that still renders; largest + 1 is over the limit.
    const INT_U16 largest = FONT_MAX_GLYPH_SIZE + 1;
    // Runs in a child process, which gives the exit status, the lambda's result and how much the
    // address space grew.
    const PEAK_RUN run = run_measuring_peak([&] {
        // Over the limit, "WM" measures as its 2 bytes.
        bool ok = text_width(nullptr, SANS, 32767, 32767, "WM", 0xFFFFFFFFu, 0) == 2;
        ok = ok && text_width(nullptr, SANS, largest + 1, SIZE, "WM", 0xFFFFFFFFu, 0) == 2;
        ok = ok && text_width(nullptr, SANS, SIZE, largest + 1, "WM", 0xFFFFFFFFu, 0) == 2;
        const GLYPH* glyph = font_glyph(SANS, 'W', 32767, 32767);
        // The glyph returned for an oversized request exists but is empty: no rows, no bitmap, no
        // advance.
        ok = ok && glyph->rows == 0 && glyph->bitmap_width == 0 && glyph->advance == 0;
        IMAGE img;
        reset(img, 40, 40, BLACK);
        const ARGB_COLOUR white = WHITE, green = GREEN;
        // Green background and underline with TEXT_REFLECT would show any pass that drew.
        draw_text(&img, 0, 0, &white, &green, &green, SANS, 30000, 30000, "W", TEXT_REFLECT, -1, 0);
        draw_text_in_box(&img, 0, 0, 39, 39, &white, &green, &green, SANS, 30000, 30000, "W", 0);
        ok = ok && img.dirty_left == -1 && pixel(img, 20, 20) == BLACK;
        // The largest size allowed renders (about a megabyte of coverage).
        return ok && text_width(nullptr, SANS, largest, largest, "W", 0xFFFFFFFFu, 0) > FONT_MAX_GLYPH_SIZE / 2;
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.result);
    // The growth must stay under SMALL_GROWTH_BYTES even with the glyph at the limit rendered.
    EXPECT_LT(run.growth_bytes, SMALL_GROWTH_BYTES);
}

// Each bad argument must leave the image unchanged and the dirty box at -1.
TEST_F(TEXT_TEST, bad_arguments_draw_nothing)
{
    struct BAD_CASE
    {
        const char* what;
        INT_S8 font;
        INT_U16 width;
        INT_U16 height;
        // Green background and underline and TEXT_REFLECT below, so any cell, underline or
        // reflection would show.
        const char* text;
        INT_S32 count;
    } cases[] = {
        {"empty slot", 40, SIZE, SIZE, "H", -1},
        {"negative slot", -3, SIZE, SIZE, "H", -1},
        {"width 0", SANS, 0, SIZE, "H", -1},
        {"height 0", SANS, SIZE, 0, "H", -1},
        {"size past 16 bits signed", SANS, SIZE, 40000, "H", -1},
        {"empty text", SANS, SIZE, SIZE, "", -1},
        {"null text", SANS, SIZE, SIZE, nullptr, -1},
        {"count 0", SANS, SIZE, SIZE, "H", 0},
        {"a cut wide group", SANS, SIZE, SIZE, "\x01" "00", -1},
    };
    IMAGE blank;
    reset(blank, 40, 40, BLACK);
    for (const BAD_CASE& c : cases) {
        IMAGE img;
        reset(img, 40, 40, BLACK);
        const ARGB_COLOUR white = WHITE, green = GREEN;
        draw_text(&img, 2, 2, &white, &green, &green, c.font, c.width, c.height, c.text, TEXT_REFLECT, c.count, 0);
        EXPECT_TRUE(same_pixels(blank, img)) << c.what;
        EXPECT_EQ(-1, img.dirty_left) << c.what;
    }
}

TEST_F(TEXT_TEST, far_positions_stay_inside_the_image)
{
    // Pen positions at the INT_S16 extremes and just off each edge.
    const INT_S16 places[][2] = {{32000, 5}, {-32768, 5}, {5, -32768}, {5, 32767}, {-30, -30}, {35, 35}, {-5, 38}};
    for (const auto& place : places) {
        IMAGE img;
        reset(img, 40, 40, BLACK);
        // Every pass is drawn (shadow, reflection, background, underline and a wide run) to test
        // each one's clipping.
        draw(img, "Hg\x01,0416\x01", TEXT_SHADOW | TEXT_REFLECT, WHITE, place[0], place[1], GREEN, RED);
        draw(img, "Hg", TEXT_CHISELED | TEXT_REFLECT, WHITE, place[0], place[1]);
        // Only the right and bottom bounds are checked: both must stay within the 40 by 40 image's
        // last index, 39.
        EXPECT_LE(img.dirty_right, 39);
        EXPECT_LE(img.dirty_bottom, 39);
    }
}

// Styles -----------------------------------------------------------------------

// Positions of fully covered pixels of a plain white rendering on black.
std::vector<std::pair<int, int>> covered(const IMAGE& plain)
{
    // Exact WHITE only, so partly covered edge pixels are left out.
    std::vector<std::pair<int, int>> at;
    for (int y = 0; y < plain.height; y++)
        for (int x = 0; x < plain.width; x++)
            if (pixel(plain, x, y) == WHITE)
                at.emplace_back(x, y);
    return at;
}

bool is_covered(const IMAGE& plain, int x, int y)
{
    // Any non-black pixel counts, and anything outside the image counts as uncovered.
    return x >= 0 && y >= 0 && x < plain.width && y < plain.height && pixel(plain, x, y) != BLACK;
}

// The extra pass of each style is drawn at a fixed offset in its own colour, under an exact copy
// of the main pass.
TEST_F(TEXT_TEST, each_style_draws_its_second_pass_where_the_part_places_it)
{
    IMAGE plain;
    reset(plain, 40, 30, BLACK);
    draw(plain, "H", 0);
    const auto mask = covered(plain);
    ASSERT_FALSE(mask.empty());

    struct STYLE_CASE
    {
        const char* what;
        INT_U16 flags;
        ARGB_COLOUR text;
        ARGB_COLOUR background;
        // The extra pass's offset from the main glyph, e.g. (2, 2) for the shadow.
        int dx, dy;                // where the extra pass lies
        ARGB_COLOUR extra;         // a fully covered pixel of the extra pass alone
        ARGB_COLOUR main;          // a fully covered pixel of the main pass
    } cases[] = {
        {"shadow", TEXT_SHADOW, BLACK, WHITE, 2, 2, make_colour(255, 204, 204, 204), BLACK},
        {"inset, dark text", TEXT_INSET, BLACK, GREY, 1, 1, make_colour(255, 177, 177, 177), BLACK},
        {"inset, light text", TEXT_INSET, WHITE, GREY, -1, -1, make_colour(255, 77, 77, 77), WHITE},
        {"shadow wins over inset", TEXT_SHADOW | TEXT_INSET, BLACK, WHITE, 2, 2, make_colour(255, 204, 204, 204),
         BLACK},
    };
    for (const STYLE_CASE& c : cases) {
        IMAGE img;
        reset(img, 40, 30, c.background);
        draw(img, "H", c.flags, c.text);
        int extra = 0;
        // Every fully covered pixel must show the main colour, so the extra pass is drawn first
        // and covered by the main one.
        for (const auto& [x, y] : mask) {
            EXPECT_EQ(c.main, pixel(img, x, y)) << c.what;
            const int ex = x + c.dx, ey = y + c.dy;
            // Only offset pixels outside the plain glyph show the extra pass alone.
            if (!is_covered(plain, ex, ey)) {
                EXPECT_EQ(c.extra, pixel(img, ex, ey)) << c.what << " at " << ex << "," << ey;
                extra++;
            }
        }
        EXPECT_GT(extra, 0) << c.what;
    }

    IMAGE shadow, both;
    reset(shadow, 40, 30, WHITE);
    reset(both, 40, 30, WHITE);
    draw(shadow, "Hg", TEXT_SHADOW, BLACK);
    draw(both, "Hg", TEXT_SHADOW | TEXT_INSET | TEXT_CHISELED, BLACK);
    // With the shadow flag set, the inset and chiseled flags change nothing.
    EXPECT_TRUE(same_pixels(shadow, both));
}

// Chiseled text never paints its own colour: pixels under the glyph get darker, and pixels under a
// copy shifted by (1, 1) get lighter.
TEST_F(TEXT_TEST, chiseled_text_only_shifts_the_lightness_beneath_it)
{
    IMAGE plain;
    reset(plain, 40, 30, BLACK);
    draw(plain, "H", 0);
    IMAGE img;
    reset(img, 40, 30, GREY);
    draw(img, "H", TEXT_CHISELED, RED);
    int darker = 0, lighter = 0;
    for (int y = 0; y < 30; y++) {
        for (int x = 0; x < 40; x++) {
            const ARGB_COLOUR p = pixel(img, x, y);
            // Red text on grey, so any pixel whose channels differ would show the text colour.
            ASSERT_EQ(colour_red(p), colour_green(p)) << "no text colour at " << x << "," << y;
            ASSERT_EQ(colour_red(p), colour_blue(p));
            // Whether the plain glyph moved by (1, 1) covers this pixel.
            const bool offset_covered = x > 0 && y > 0 && is_covered(plain, x - 1, y - 1);
            // Pixels fully covered by the glyph itself but not by the shifted copy must be darker
            // than the grey 128.
            if (pixel(plain, x, y) == WHITE && !offset_covered) {
                EXPECT_LT(colour_red(p), 128) << x << "," << y;
                darker++;
            } else if (offset_covered && pixel(plain, x - 1, y - 1) == WHITE && !is_covered(plain, x, y)) {
                EXPECT_GT(colour_red(p), 128) << x << "," << y;
                lighter++;
            }
        }
    }
    EXPECT_GT(darker, 0);
    EXPECT_GT(lighter, 0);
}

// Below the glyph, after a gap of 1 + 2 * -descent rows, a mirror image fades towards what was the
// glyph's top.
TEST_F(TEXT_TEST, a_reflection_fades_below_the_glyph_after_the_gap)
{
    IMAGE img;
    reset(img, 40, 2 * SIZE + 8, BLACK);
    draw(img, "H", TEXT_REFLECT, WHITE, 2, 0);
    const ORACLE_GLYPH g = oracle.glyph('H', SIZE, SIZE);
    const int d = oracle.descent(SIZE);
    // The gap size depends on a negative descent.
    ASSERT_LT(d, 0);
    // With y = 0 the baseline row is SIZE - 1 + d, and the glyph's last row is just above it.
    const int last_row = SIZE - 2 + d;   // H ends right above the baseline row
    // Say d = -3: the last row is 12, rows 13 to 19 stay empty, and the reflection starts at row
    // 20.
    const int gap = 1 + 2 * -d;
    const int gx = 2 + g.left;
    auto row_lit = [&](int row) {
        int lit = 0;
        for (int x = 0; x < 40; x++)
            lit += pixel(img, x, row) != BLACK;
        return lit;
    };
    EXPECT_GT(row_lit(last_row), 0);
    for (int row = last_row + 1; row <= last_row + gap; row++)
        EXPECT_EQ(0, row_lit(row)) << "gap row " << row;
    // The first reflected row mirrors the glyph's last row at a third of its strength.
    const int first = last_row + gap + 1;
    for (int c = 0; c < g.width; c++) {
        const int k = g.at(c, g.rows - 1);
        // For the first reflected row this reduces to k / 3, e.g. k = 255 gives 85, and (255 * 85)
        // >> 8 = 84.
        const int faded = (k * g.rows / g.rows) / 3;
        const INT_U8 v = (INT_U8)((255 * faded) >> 8);
        EXPECT_EQ(make_colour(255, v, v, v), pixel(img, gx + c, first)) << c;
    }
    // It fades out towards the glyph's top.
    EXPECT_EQ(0, row_lit(first + g.rows + 1));
    EXPECT_EQ(2, img.dirty_left);
    // The dirty box covers the reflection too, down to 2 * SIZE.
    EXPECT_EQ(2 * SIZE, img.dirty_bottom);
}

// The face fits the character cell: capitals with accents (Latin-1 and
// Cyrillic) start on or below the cell's first row and descenders end on or
// above its last, at every size; text_overshoot is 0. Drawn with the clip at
// the cell's rows, "ÀÉÎ Ё" keeps every pixel it has in open space.
TEST_F(TEXT_TEST, accents_over_capitals_stay_inside_the_cell)
{
    // Capitals with marks above them (Latin-1 and Cyrillic); deep holds letters that reach below
    // the baseline.
    const unsigned long tall[] = {0xC0, 0xC9, 0xCE, 0xD5, 0xDC, 0xC5, 0x401, 0x419};
    const unsigned long deep[] = {'g', 'j', 'p', 'y', 0xC7, 0x104, 0x446};
    for (int size : {12, SIZE, 22, 30}) {
        // The baseline row's offset in the cell; a top no greater than this keeps the glyph's
        // first row at or below the cell's first row.
        const int above_baseline = size - 1 + oracle.descent(size);
        for (unsigned long code : tall)
            EXPECT_LE(oracle.glyph(code, size, size).top, above_baseline) << size << " " << code;
        for (unsigned long code : deep) {
            const ORACLE_GLYPH g = oracle.glyph(code, size, size);
            // The glyph's last row lies at above_baseline - top + rows - 1, which must stay at or
            // above size - 1.
            EXPECT_LE(above_baseline + g.rows - g.top, size) << size << " " << code;
        }
        EXPECT_EQ(0, text_overshoot(nullptr, SANS, (INT_U16)size)) << size;
    }
    // Slot 60 holds no face, so it gives 0 as well.
    EXPECT_EQ(0, text_overshoot(nullptr, 60, SIZE)) << "no face";
    IMAGE defaults;
    defaults.font = SANS;
    defaults.char_height = SIZE;
    // Slot 255 and size 0xFFFF take the image's font and height.
    EXPECT_EQ(text_overshoot(nullptr, SANS, SIZE), text_overshoot(&defaults, 255, 0xFFFF));

    // Latin-1 bytes for three accented capitals, then a wide run carrying 0x0401, then descenders.
    const char* text = "\xC0\xC9\xCE \x01" "0401\x01 gjpy";
    IMAGE open_space, boxed, plain;
    reset(open_space, 160, 60, BLACK);
    reset(boxed, 160, 60, BLACK);
    reset(plain, 160, 60, BLACK);
    draw(open_space, text, 0, WHITE, 2, 20);
    // The clip covers exactly the cell's SIZE rows, starting at y = 20.
    boxed.set_clip(0, 20, 159, (INT_S16)(20 + SIZE - 1));
    draw(boxed, text, 0, WHITE, 2, 20);
    // Identical pixels mean the text drew nothing outside its cell.
    EXPECT_TRUE(same_pixels(open_space, boxed));
    draw(plain, "AEI", 0, WHITE, 2, 20);
    auto top_row = [](const IMAGE& img) {
        for (int y = 0; y < img.height; y++)
            for (int x = 0; x < img.width; x++)
                if (pixel(img, x, y) != BLACK)
                    return y;
        return -1;
    };
    // The accents must rise at least two rows above the plain capitals' top, so marks were drawn
    // and not cut off.
    EXPECT_GE(top_row(plain) - top_row(boxed), 2) << "rows of accent above the capitals";
    EXPECT_GE(top_row(boxed), 20) << "inside the cell";
}

} // namespace
