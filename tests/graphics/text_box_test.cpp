#include "graphics/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/system_text.h"
#include "font_fixture.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "script_texts.h"

namespace {

const ARGB_COLOUR BLACK = make_colour(255, 0, 0, 0);
const ARGB_COLOUR WHITE = make_colour(255, 255, 255, 255);
const ARGB_COLOUR NONE = COLOUR_INVISIBLE;
constexpr INT_S8 SANS = 10;
constexpr int SIZE = 17;
constexpr INT_U32 ALL = 0xFFFFFFFF;

ARGB_COLOUR pixel(const IMAGE& img, int x, int y) { return img.pixels[y * img.stride + x]; }

void reset(IMAGE& img, int width, int height)
{
    img.create((INT_S16)width, (INT_S16)height);
    img.clear(&BLACK, 1);
    img.dirty_left = img.dirty_right = img.dirty_top = img.dirty_bottom = -1;
}

bool same_pixels(const IMAGE& a, const IMAGE& b)
{
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++)
            if (pixel(a, x, y) != pixel(b, x, y))
                return false;
    return true;
}

class TEXT_BOX_TEST : public FONT_DATA_TEST
{
protected:
    void SetUp() override
    {
        FONT_DATA_TEST::SetUp();
        provide_builtin(SANS);
        font_system_start();
        ASSERT_EQ(1, font_loaded(SANS));
    }

    static int tw(const char* s, INT_U32 count = ALL) { return text_width(nullptr, SANS, SIZE, SIZE, s, count, 0); }

    static std::vector<TEXT_LINE> layout(int width, int lines_high, const char* s)
    {
        std::vector<TEXT_LINE> lines(TEXT_BOX_MAX_LINES);
        const INT_S32 n = layout_text_in_box((INT_S16)width, (INT_S16)(lines_high * SIZE), SANS, SIZE, SIZE, s,
                                             lines.data());
        lines.resize((size_t)n);
        return lines;
    }

    static void text_at(IMAGE& img, int x, int y, const char* s, INT_S32 count = -1)
    {
        draw_text(&img, (INT_S16)x, (INT_S16)y, &WHITE, &NONE, &NONE, SANS, SIZE, SIZE, s, 0, count, 0);
    }
    static void box(IMAGE& img, int x1, int y1, int x2, int y2, const char* s, INT_U16 flags)
    {
        draw_text_in_box(&img, (INT_S16)x1, (INT_S16)y1, (INT_S16)x2, (INT_S16)y2, &WHITE, &NONE, &NONE, SANS, SIZE,
                         SIZE, s, flags);
    }
};

TEST_F(TEXT_BOX_TEST, lines_wrap_at_blanks_and_drop_the_blanks_around_the_wrap)
{
    // The blank at the wrap must fit as well, or the line breaks one word earlier.
    const char* s = "   alpha bravo charlie";
    const int width = tw("alpha bravo ") + 1;
    ASSERT_EQ(3u, layout(width - 1, 3, s).size());
    const auto lines = layout(width, 3, s);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(3u, lines[0].start);
    EXPECT_EQ(11u, lines[0].count);
    EXPECT_EQ((INT_U32)tw("alpha bravo"), lines[0].width);
    EXPECT_EQ(0, lines[0].flags);
    EXPECT_STREQ("charlie", s + lines[1].start);
    EXPECT_EQ(7u, lines[1].count);

    // Drawn left and top aligned, each line is exactly its text at the line's place.
    IMAGE drawn, expected;
    reset(drawn, 200, 80);
    reset(expected, 200, 80);
    box(drawn, 5, 5, 5 + width - 1, 5 + 3 * SIZE - 1, s, TEXT_LEFT_JUSTIFY | TEXT_TOP_ALIGN);
    text_at(expected, 5, 5, "alpha bravo");
    text_at(expected, 5, 5 + SIZE, "charlie");
    EXPECT_TRUE(same_pixels(expected, drawn));
    // The whole box is marked dirty.
    EXPECT_EQ(5, drawn.dirty_left);
    EXPECT_EQ(5 + width - 1, drawn.dirty_right);
    EXPECT_EQ(5 + 3 * SIZE - 1, drawn.dirty_bottom);
}

TEST_F(TEXT_BOX_TEST, the_last_line_that_fits_closes_with_an_ellipsis)
{
    const char* s = "alpha bravo charlie delta echo";
    const int width = tw("alpha bravo ") + 1;
    const auto lines = layout(width, 2, s);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(11u, lines[0].count);
    const TEXT_LINE& last = lines[1];
    EXPECT_STREQ("charlie delta echo", s + last.start);
    EXPECT_EQ(TEXT_LINE_ELLIPSIS, last.flags);
    // As many characters as fit together with "...", and not one more.
    const char* rest = s + last.start;
    const int ellipsis = tw("...");
    EXPECT_LE(tw(rest, last.count) + ellipsis, width);
    EXPECT_TRUE(tw(rest, last.count + 1) + ellipsis > width || tw(rest, last.count + 1) >= width);
    EXPECT_EQ((INT_U32)tw(rest, last.count), last.width);

    IMAGE drawn, expected;
    reset(drawn, 200, 60);
    reset(expected, 200, 60);
    box(drawn, 0, 0, width - 1, 2 * SIZE - 1, s, TEXT_LEFT_JUSTIFY | TEXT_TOP_ALIGN);
    text_at(expected, 0, 0, "alpha bravo");
    text_at(expected, 0, SIZE, rest, (INT_S32)last.count);
    text_at(expected, (int)last.width, SIZE, "...");
    EXPECT_TRUE(same_pixels(expected, drawn));
}

TEST_F(TEXT_BOX_TEST, a_rest_that_fits_the_last_line_is_drawn_whole_line_feeds_included)
{
    // The rest after "h", a line feed, is narrower than "...": the last line
    // fits exactly, not with "..." added, and the line feed is a character.
    const char* s = "abcdefgh\n";
    ASSERT_LT(tw("\n"), tw("..."));
    const int width = tw(s);
    const auto lines = layout(width, 1, s);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(ALL, lines[0].count);
    EXPECT_EQ(0, lines[0].flags);
    EXPECT_EQ((INT_U32)width, lines[0].width);

    IMAGE drawn, expected;
    reset(drawn, 200, 30);
    reset(expected, 200, 30);
    box(drawn, 0, 0, width - 1, SIZE - 1, s, TEXT_LEFT_JUSTIFY | TEXT_TOP_ALIGN);
    text_at(expected, 0, 0, s);
    EXPECT_TRUE(same_pixels(expected, drawn));
}

TEST_F(TEXT_BOX_TEST, words_break_after_hyphens_or_get_one)
{
    // A hyphenated word ends its line with its own hyphen.
    const char* hyphenated = "well-known";
    auto lines = layout(tw("well-kn") + 1, 3, hyphenated);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(5u, lines[0].count);
    EXPECT_EQ(0, lines[0].flags);
    EXPECT_STREQ("known", hyphenated + lines[1].start);

    // A word wider than the box breaks where the part and a hyphen still fit:
    // here one character before the last that fits alone, which is narrower
    // than the hyphen.
    const char* word = "mmmmiiiiiiii";
    const int width = tw("mmmmi") + 1;
    ASSERT_LT(tw("i"), tw("-"));
    lines = layout(width, 4, word);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(TEXT_LINE_HYPHEN, lines[0].flags);
    const INT_U32 kept = lines[0].count;
    EXPECT_EQ(3u, kept);
    EXPECT_LT(tw(word, kept) + tw("-"), width);
    EXPECT_GE(tw(word, kept + 1) + tw("-"), width);
    EXPECT_EQ(kept, lines[1].start);

    IMAGE drawn, expected;
    reset(drawn, 200, 80);
    reset(expected, 200, 80);
    const int top = 8;   // below the clip's top: nothing reaches above it
    box(drawn, 0, top, width - 1, top + 4 * SIZE - 1, word, TEXT_LEFT_JUSTIFY | TEXT_TOP_ALIGN);
    text_at(expected, 0, top, word, (INT_S32)kept);
    text_at(expected, tw(word, kept), top, "-");
    EXPECT_EQ(0, memcmp(&expected.pixels[0], &drawn.pixels[0],
                        sizeof(ARGB_COLOUR) * (size_t)((top + SIZE) * expected.stride)));
}

// Runs are wrapped as the characters they stand for: at every width that
// holds the widest word, a paragraph's lines are its words, cut at blanks
// only, without a hyphen.
TEST_F(TEXT_BOX_TEST, paragraphs_in_any_script_break_only_at_blanks)
{
    const std::string texts[] = {
        "Without the written consent of the author nobody may copy, change or pass on this program.",
        text_from_system_text(russian_paragraph()),
    };
    for (const std::string& s : texts) {
        std::vector<INT_U32> codes;
        TEXT_CURSOR all(s.c_str(), 0);
        int widest = 0, word = 0;
        for (INT_U32 code; all.next(&code);) {
            codes.push_back(code);
            word = code == ' ' ? 0 : word + font_glyph(SANS, code, SIZE, SIZE)->advance;
            widest = std::max(widest, word);
        }
        const int full = tw(s.c_str());
        for (int width = widest + tw(" -") + 1; width <= full + 1; width += 3) {
            SCOPED_TRACE(width);
            const auto lines = layout(width, 40, s.c_str());
            std::vector<INT_U32> joined;
            for (const TEXT_LINE& line : lines) {
                EXPECT_EQ(0, line.flags & (TEXT_LINE_HYPHEN | TEXT_LINE_ELLIPSIS));
                if (!joined.empty())
                    joined.push_back(' ');
                TEXT_CURSOR cursor(s.c_str() + line.start, line.flags & TEXT_LINE_HEX);
                INT_U32 code;
                for (INT_U32 k = 0; (line.count == ALL || k < line.count) && cursor.next(&code); k++)
                    joined.push_back(code);
            }
            ASSERT_EQ(codes, joined) << s;
        }
    }
}

TEST_F(TEXT_BOX_TEST, a_character_wider_than_the_box_leaves_lines_empty_until_the_ellipsis)
{
    const int width = tw("W") - 1;
    const auto lines = layout(width, 3, "WWW");
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(0u, lines[0].count);
    EXPECT_EQ(0u, lines[1].count);
    EXPECT_EQ(0u, lines[2].count);
    EXPECT_EQ(TEXT_LINE_ELLIPSIS, lines[2].flags);

    // A character that is wider than the box alone still gets a line of its own.
    const int roomy = tw("W") + 1;
    const auto own = layout(roomy, 3, "WWW");
    ASSERT_EQ(3u, own.size());
    EXPECT_EQ(1u, own[0].count);
    EXPECT_EQ(1u, own[1].count);
}

// Line counts that decide vertical centring.
struct COUNT_CASE
{
    const char* what;
    const char* text;
    int lines_high;
    size_t lines;
};

TEST_F(TEXT_BOX_TEST, line_feeds_make_lines_and_a_final_one_adds_none)
{
    const COUNT_CASE cases[] = {
        {"one line", "abc", 4, 1},
        {"final line feed", "abc\n", 4, 1},
        {"two line feeds", "abc\n\n", 4, 2},
        {"line feed between", "abc\ndef", 4, 2},
        {"line limit", "a\nb\nc\nd\ne", 3, 3},
        {"blank only", "   ", 4, 0},
    };
    for (const COUNT_CASE& c : cases)
        EXPECT_EQ(c.lines, layout(200, c.lines_high, c.text).size()) << c.what;

    // A box lower than one character still holds one line.
    std::vector<TEXT_LINE> lines(TEXT_BOX_MAX_LINES);
    EXPECT_EQ(1, layout_text_in_box(200, 5, SANS, SIZE, SIZE, "a\nb", lines.data()));
}

TEST_F(TEXT_BOX_TEST, lines_are_placed_by_the_alignment_flags)
{
    // Letters that keep within their advance: "f" reaches past it at some sizes.
    const char* s = "ab\ncdeh";
    const int x1 = 10, y1 = 8, x2 = 109, y2 = 8 + 4 * SIZE - 1;
    const int w = x2 - x1 + 1, h = y2 - y1 + 1;
    const int w0 = tw("ab"), w1 = tw("cdeh");
    struct ALIGN_CASE
    {
        const char* what;
        INT_U16 flags;
        int x0, x1, y0;   // where lines 0 and 1 go (line 1 lies one height lower)
    } cases[] = {
        {"left top", TEXT_LEFT_JUSTIFY | TEXT_TOP_ALIGN, x1, x1, y1},
        {"right bottom", TEXT_RIGHT_JUSTIFY | TEXT_BOTTOM_ALIGN, x2 - w0, x2 - w1, y2 - 2 * SIZE},
        {"centred", 0, x1 + (w - w0) / 2, x1 + (w - w1) / 2, y1 + (h - 2 * SIZE) / 2},
        {"left wins over right", TEXT_LEFT_JUSTIFY | TEXT_RIGHT_JUSTIFY | TEXT_TOP_ALIGN, x1, x1, y1},
    };
    for (const ALIGN_CASE& c : cases) {
        IMAGE drawn, expected;
        reset(drawn, 130, 90);
        reset(expected, 130, 90);
        box(drawn, x1, y1, x2, y2, s, c.flags);
        text_at(expected, c.x0, c.y0, "ab");
        text_at(expected, c.x1, c.y0 + SIZE, "cdeh");
        EXPECT_TRUE(same_pixels(expected, drawn)) << c.what;
        if ((c.flags & TEXT_RIGHT_JUSTIFY) != 0 && (c.flags & TEXT_LEFT_JUSTIFY) == 0) {
            for (int y = 0; y < 90; y++)
                EXPECT_EQ(BLACK, pixel(drawn, x2, y)) << "right edge, row " << y;
        }
    }
}

TEST_F(TEXT_BOX_TEST, wide_runs_and_colour_codes_keep_their_meaning_on_every_line)
{
    // The run spans the wrap: the second line starts inside it.
    const char* s = "\x01,0041,0042,0020,0043,0044\x01";
    const int width = tw("AB ") + 1;
    const auto lines = layout(width, 3, s);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(2u, lines[0].count);
    EXPECT_EQ(TEXT_LINE_HEX, lines[1].flags & TEXT_LINE_HEX);

    IMAGE drawn, expected;
    reset(drawn, 100, 60);
    reset(expected, 100, 60);
    const int top = 8;   // below the clip's top: nothing reaches above it
    box(drawn, 0, top, width - 1, top + 3 * SIZE - 1, s, TEXT_LEFT_JUSTIFY | TEXT_TOP_ALIGN);
    text_at(expected, 0, top, "AB");
    text_at(expected, 0, top + SIZE, "CD");
    EXPECT_TRUE(same_pixels(expected, drawn));

    // Colour groups take no room in the layout.
    const char* coloured = "ab\x02" "255,255,0,0\x02" "cd";
    const auto plain = layout(200, 1, "abcd");
    const auto with_codes = layout(200, 1, coloured);
    ASSERT_EQ(1u, with_codes.size());
    EXPECT_EQ(plain[0].width, with_codes[0].width);
    EXPECT_EQ(4u, with_codes[0].count);
}

// The face fits the character cell: a box exactly one line high, clipped
// to its own rows, draws every pixel of capitals with accents (Latin-1 and
// Cyrillic) and of descenders that the line has in open space, whatever the
// alignment.
TEST_F(TEXT_BOX_TEST, accents_over_capitals_stay_inside_a_box_one_line_high)
{
    const char* accented = "\xC0\xC9\xCE\x01" "0401,0419\x01gjp";
    EXPECT_EQ(0, text_overshoot(nullptr, SANS, SIZE));
    for (INT_U16 flags : {(INT_U16)TEXT_TOP_ALIGN, (INT_U16)0, (INT_U16)TEXT_BOTTOM_ALIGN}) {
        IMAGE drawn, expected;
        reset(drawn, 100, 60);
        reset(expected, 100, 60);
        drawn.set_clip(0, 10, 99, (INT_S16)(10 + SIZE - 1));
        box(drawn, 4, 10, 95, 10 + SIZE - 1, accented, TEXT_LEFT_JUSTIFY | flags);
        text_at(expected, 4, 10, accented);
        EXPECT_TRUE(same_pixels(expected, drawn)) << flags;
    }
}

TEST_F(TEXT_BOX_TEST, bad_arguments_draw_nothing)
{
    IMAGE blank, img;
    reset(blank, 60, 40);
    reset(img, 60, 40);
    draw_text_in_box(&img, 0, 0, 59, 39, &WHITE, &NONE, &NONE, 40, SIZE, SIZE, "abc", 0);
    draw_text_in_box(&img, 0, 0, 59, 39, &WHITE, &NONE, &NONE, SANS, 0, SIZE, "abc", 0);
    draw_text_in_box(&img, 0, 0, 59, 39, &WHITE, &NONE, &NONE, SANS, SIZE, 0, "abc", 0);
    draw_text_in_box(&img, 0, 0, 59, 39, &WHITE, &NONE, &NONE, SANS, SIZE, SIZE, "", 0);
    draw_text_in_box(&img, 0, 0, 59, 39, &WHITE, &NONE, &NONE, SANS, SIZE, SIZE, nullptr, 0);
    EXPECT_TRUE(same_pixels(blank, img));
    EXPECT_EQ(-1, img.dirty_left);
    // A box of no width gives nothing but the closing mark's line.
    draw_text_in_box(&img, 30, 0, 29, 39, &WHITE, &NONE, &NONE, SANS, SIZE, SIZE, "abc def", 0);
}

} // namespace
