#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/folder.h"
#include "core/system_text.h"
#include "graphics/text.h"
#include "script_texts.h"
#include "text_fixture.h"
#include "wm/scroll_bar.h"
#include "wm/text_window.h"

using namespace text_test;

namespace
{

// Rows from the oldest, each cut at its length.
std::vector<std::string> rows_of(const WM_TEXT_WIN* win)
{
    std::vector<std::string> rows;
    const INT_S32 oldest = win->screen_count >= win->capacity ? win->screen_head : 0;
    for (INT_S32 j = 0; j < win->screen_count; j++)
    {
        const TEXT_WIN_ROW& row = win->screen_buffer[(oldest + j) % win->capacity];
        rows.push_back(row.text != nullptr ? std::string(row.text, row.length) : std::string("<null>"));
    }
    return rows;
}

// Lines from the oldest.
std::vector<std::string> lines_of(const WM_TEXT_WIN* win)
{
    std::vector<std::string> lines;
    const INT_S32 oldest = win->data_count >= win->capacity ? win->data_head : 0;
    for (INT_S32 j = 0; j < win->data_count; j++)
        lines.push_back(win->data_buffer[(oldest + j) % win->capacity].text);
    return lines;
}

int callback_calls = 0;
std::string seen_link;
INT_U8 seen_left = 0, seen_right = 0;

ACTION_CODE on_link(WM_SCREEN_OBJECT* object, void*, PTR_INT_CAST)
{
    WM_TEXT_WIN* win = static_cast<WM_TEXT_WIN*>(object);
    callback_calls++;
    seen_link = win->clicked_link != nullptr ? win->clicked_link : "<null>";
    seen_left = win->left_click;
    seen_right = win->right_click;
    return 7;
}

class TextWindow : public TEXT_TEST
{
protected:
    void SetUp() override
    {
        TEXT_TEST::SetUp();
        plain_style(&style);
        bar_style.reset();
        callback_calls = 0;
        seen_link.clear();
    }
    void TearDown() override
    {
        delete win;
        win = nullptr;
        TEXT_TEST::TearDown();
    }

    // At (10, 10), width w: the usable width is w - 2 (gaps 0, one pixel per byte).
    WM_TEXT_WIN* make(INT_S16 w, INT_S16 h, INT_S16 capacity, INT_U8 selectable = 0,
                      WM_EVENT_CALLBACK callback = nullptr)
    {
        delete win;
        win = new WM_TEXT_WIN(10, 10, (INT_S16)(10 + w - 1), (INT_S16)(10 + h - 1), &style, &bar_style, capacity,
                              selectable, callback, nullptr, 0);
        return win;
    }

    void add(const char* text, const char* link = nullptr)
    {
        const ARGB_COLOUR c = INK;
        ASSERT_TRUE(win->add_text(text, link, &c, 0, 1)) << text;
    }

    void frame(INT_S16 mx, INT_S16 my, INT_U32 buttons)
    {
        mouse_x = mx;
        mouse_y = my;
        mouse_buttons = buttons;
        codes.push_back(win->process());
    }

    WM_STYLE_SET style;
    WM_STYLE_SET bar_style;
    WM_TEXT_WIN* win = nullptr;
    std::vector<ACTION_CODE> codes;
};

}   // namespace

// ---- Content -------------------------------------------------------------------------

TEST_F(TextWindow, AddTextSplitsAtEveryLineBreak)
{
    const struct
    {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\ntwo", {"one", "two"}},
        {"one\r\ntwo", {"one", "", "two"}},
        {"one\n", {"one", ""}},
        {"one\rtwo", {"one", "two"}},
        {"", {""}},
        {"\n\n", {"", "", ""}},
    };
    for (const auto& c : cases)
    {
        make(200, 100, 20);
        add(c.text);
        EXPECT_EQ(lines_of(win), c.lines) << c.text;
        EXPECT_EQ(rows_of(win), c.lines) << c.text;
    }
}

TEST_F(TextWindow, RefusesNullTextAndWindowsWithoutRings)
{
    const ARGB_COLOUR c = INK;
    make(200, 100, 5);
    EXPECT_FALSE(win->add_text(nullptr, nullptr, &c, 0, 1));
    for (INT_S16 capacity : {0, -3})
    {
        make(200, 100, capacity);
        EXPECT_EQ(win->data_buffer, nullptr);
        EXPECT_FALSE(win->add_text("text", nullptr, &c, 0, 1));
        frame(20, 20, 1);
        frame(20, 20, 0);
        win->paint();
        char buffer[8] = "x";
        win->copy_selection(buffer, 8);
        EXPECT_STREQ(buffer, "");
    }
}

TEST_F(TextWindow, FullRingDropsTheOldestLine)
{
    make(200, 100, 3);
    for (const char* t : {"a", "b", "c", "d"})
        add(t);
    EXPECT_EQ(lines_of(win), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(rows_of(win), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(win->data_head, 1);
    EXPECT_EQ(win->screen_head, 1);
}

TEST_F(TextWindow, ManyLineBreaksNeedNoRecursion)
{
    make(200, 100, 10);
    std::string text(100000, '\n');
    text += "last";
    add(text.c_str());
    EXPECT_EQ(win->data_count, 10);
    EXPECT_EQ(lines_of(win).back(), "last");
}

TEST_F(TextWindow, WrapsAtTheLastFittingSpace)
{
    // Usable width 10: the first 9 bytes fit, the tenth does not.
    const struct
    {
        const char* what;
        const char* text;
        std::vector<std::string> rows;
    } cases[] = {
        {"last fitting space", "hello world foo", {"hello", "world foo"}},
        {"overflow at a space", "abcdefghi jkl", {"abcdefghi", "jkl"}},
        {"word cut", "abcdefghijklmnop", {"abcdefghi", "jklmnop"}},
        {"path cut after its last fitting slash", "ab/cd/efghijk", {"ab/cd/", "efghijk"}},
        {"a blank before a path first", "to ab/cdefghijk", {"to", "ab/", "cdefghijk"}},
        {"a leading slash is no cut", "/abcdefghijk", {"/abcdefgh", "ijk"}},
        {"a slash that does not fit", "abcdefghi/jk", {"abcdefghi", "/jk"}},
        {"spaces skipped", "abcdefgh   xyz", {"abcdefgh ", "xyz"}},
        {"exactly the width", "abcdefghij", {"abcdefghij"}},
        {"fits", "abcdefghi", {"abcdefghi"}},
    };
    for (const auto& c : cases)
    {
        make(12, 200, 20);
        add(c.text);
        EXPECT_EQ(rows_of(win), c.rows) << c.what;
    }
}

TEST_F(TextWindow, WindowNarrowerThanACharacterTakesOnePerRow)
{
    for (INT_S16 w : {2, 1, -5})
    {
        make(w, 200, 20);
        add("abc");
        EXPECT_EQ(rows_of(win), (std::vector<std::string>{"a", "b", "c"})) << w;
    }
}

TEST_F(TextWindow, ZeroFontHeightCountsAsTheDefault)
{
    style.font_y_sz = 0;
    make(100, 52, 20);
    EXPECT_EQ(win->row_pitch(), back_buffer.char_height);
    EXPECT_EQ(win->last_visible_row, 50 / back_buffer.char_height - 1);
}

TEST_F(TextWindow, TooLowForARowShowsNone)
{
    make(100, 5, 20);
    EXPECT_EQ(win->last_visible_row, -1);
    add("one");
    ASSERT_NE(win->scroll_bar, nullptr) << "no row fits, so every row is beyond the page";
    win->paint();
}

TEST_F(TextWindow, ScrollBarComesAtTwoRowsBeyondThePage)
{
    make(100, 52, 20);   // (52 - 2) / 10 = 5 rows
    ASSERT_EQ(win->last_visible_row, 4);
    for (int i = 0; i < 5; i++)
        add("row");
    EXPECT_EQ(win->scroll_bar, nullptr);
    add("row");
    ASSERT_NE(win->scroll_bar, nullptr);
    WM_SCROLLBAR* bar = win->scroll_bar;
    const INT_S32 t = bar->track_length();
    EXPECT_DOUBLE_EQ(win->slider_scale, (t - 15) / ((20 - 4) - 1.0));
    EXPECT_EQ(bar->slider_length, (INT_S32)(t - win->slider_scale));
    EXPECT_EQ(bar->x, 10 + 100 - 1 - 15);
    EXPECT_EQ(bar->y, 13);
    EXPECT_EQ(win->scroll_position.get_maximum(), 1);
    INT_S16 previous = bar->slider_length;
    for (int i = 0; i < 30; i++)
    {
        add("row");
        EXPECT_LE(bar->slider_length, previous);
        EXPECT_GE(bar->slider_length, bar->width);
        previous = bar->slider_length;
    }
    // A full ring leaves the button width (less a truncated rounding error).
    EXPECT_GE(bar->slider_length, 14);
    EXPECT_LE(bar->slider_length, 15);
    EXPECT_EQ(win->scroll_position.get_maximum(), 20 - 1 - 4);
}

TEST_F(TextWindow, KeepTopStaysOnTheFirstRows)
{
    for (INT_U8 keep : {0, 1})
    {
        make(100, 52, 40);
        win->keep_top = keep;
        for (int i = 0; i < 12; i++)
            add(std::to_string(i).c_str());
        const INT_S32 value = win->scroll_position.get_int(&win->scroll_position.value);
        if (keep)
        {
            EXPECT_EQ(value, 12 - 1 - 4);
            EXPECT_EQ(win->first_visible_row(), 0);
        }
        else
        {
            EXPECT_EQ(value, 0);
            EXPECT_EQ(win->first_visible_row(), 12 - 5);
        }
    }
}

TEST_F(TextWindow, ResizeRewrapsAndRebuildsTheScrollBar)
{
    make(60, 52, 40);
    add("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp");
    const size_t wide_rows = rows_of(win).size();
    EXPECT_EQ(win->scroll_bar, nullptr);
    win->set_size(20, 52, true);
    EXPECT_GT(rows_of(win).size(), wide_rows);
    ASSERT_NE(win->scroll_bar, nullptr);
    // The rows were wrapped with the bar's width kept free: 20 - 2 - 15 = 3.
    for (const std::string& row : rows_of(win))
        EXPECT_LE(row.size(), 3u) << row;
    win->set_size(300, 52, true);
    EXPECT_EQ(win->scroll_bar, nullptr);
    EXPECT_EQ(rows_of(win).size(), 1u);
}

// ---- Files -------------------------------------------------------------------------------

TEST_F(TextWindow, LoadFileReadsOutsideBytesSafely)
{
    const std::string long_line(1500, 'x');
    const struct
    {
        const char* what;
        std::string bytes;
        bool result;
        std::vector<std::string> lines;
    } cases[] = {
        {"long line whole", long_line + "\n", true, {long_line}},
        {"endless line in bounded lines", std::string(TEXT_WIN_JOINED_LINE + 1500, 'y'), true,
         {std::string(TEXT_WIN_JOINED_LINE + 1023 - TEXT_WIN_JOINED_LINE % 1023, 'y'),
          std::string(1500 - 1023 + TEXT_WIN_JOINED_LINE % 1023, 'y')}},
        {"CR LF", "one\r\ntwo\r\n", true, {"one", "two"}},
        {"NUL byte", std::string("ab\0cd\nef\n", 9), true, {"ab", "ef"}},
        {"invalid UTF-8", "a\xC3\x28" "b\xFF\n", true, {"a\xC3\x28" "b\xFF"}},
        {"empty file", "", false, {}},
    };
    FOLDER folder;
    snprintf(folder.path, sizeof folder.path, "%s", tree.sub("files").c_str());
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string name = "f" + std::to_string(n++) + ".txt";
        tree.write_file("files/" + name, c.bytes);
        make(200, 100, 100);
        const ARGB_COLOUR ink = INK;
        EXPECT_EQ(win->load_file(&folder, name.c_str(), &ink), c.result) << c.what;
        EXPECT_EQ(lines_of(win), c.lines) << c.what;
    }
    const ARGB_COLOUR ink = INK;
    EXPECT_FALSE(win->load_file(&folder, "missing.txt", &ink));
}

TEST_F(TextWindow, HugeFileKeepsOnlyTheRing)
{
    std::string bytes;
    bytes.reserve(21u << 20);
    int n = 0;
    while (bytes.size() < (20u << 20))
        bytes += "line " + std::to_string(n++) + " of a file that is far larger than the ring\n";
    tree.write_file("files/huge.txt", bytes);
    FOLDER folder;
    snprintf(folder.path, sizeof folder.path, "%s", tree.sub("files").c_str());
    make(300, 100, 50);
    const ARGB_COLOUR ink = INK;
    ASSERT_TRUE(win->load_file(&folder, "huge.txt", &ink));
    EXPECT_EQ(win->data_count, 50);
    EXPECT_EQ(lines_of(win).back(), "line " + std::to_string(n - 1) + " of a file that is far larger than the ring");
}

// ---- Mouse ---------------------------------------------------------------------------------

TEST_F(TextWindow, LinkedRowFiresOnceOnRelease)
{
    style.ssf = SSF_TOP_ALIGN_TEXT;
    make(100, 52, 20, 0, on_link);
    add("linked", "http://example.org/");
    add("plain");
    frame(13, 15, 1);
    frame(13, 15, 1);
    EXPECT_EQ(callback_calls, 0) << "nothing on the press";
    frame(13, 15, 0);
    EXPECT_EQ(callback_calls, 1);
    EXPECT_EQ(codes.back(), 7);
    EXPECT_EQ(seen_link, "http://example.org/");
    EXPECT_EQ(seen_left, 1);
    EXPECT_EQ(win->clicked_link, nullptr);
    frame(13, 15, 0);
    EXPECT_EQ(callback_calls, 1);

    frame(13, 25, 1);
    frame(13, 25, 0);
    EXPECT_EQ(callback_calls, 1) << "an unlinked row calls nothing";
}

// A click takes the row drawn under it: centred and bottom-aligned rows lie
// lower than the window's top, and the blank band around them holds no row.
TEST_F(TextWindow, ClicksTakeTheRowDrawnUnderThem)
{
    // 100 x 52 at (10, 10), rows 10 high, two rows: o = 52 - 20 (bottom), 16 (centred).
    const struct
    {
        const char* what;
        INT_U32 ssf;
        int first_row_y;   // top of the first drawn row
    } cases[] = {
        {"top", SSF_TOP_ALIGN_TEXT, 10},
        {"centred", 0, 10 + 16},
        {"bottom", SSF_BOTTOM_ALIGN_TEXT, 10 + 32},
    };
    for (const auto& c : cases)
    {
        style.ssf = c.ssf;
        make(100, 52, 20, 0, on_link);
        add("first", "L0");
        add("second", "L1");
        const struct
        {
            int py;
            const char* link;   // null: no call
        } clicks[] = {
            {c.first_row_y, "L0"},
            {c.first_row_y + 9, "L0"},
            {c.first_row_y + 10, "L1"},
            {c.first_row_y + 19, "L1"},
            {c.first_row_y - 1, nullptr},
            {c.first_row_y + 20, nullptr},
        };
        for (const auto& k : clicks)
        {
            if (k.py <= 10 || k.py >= 61)
                continue;   // outside the text area
            callback_calls = 0;
            seen_link.clear();
            frame(20, (INT_S16)k.py, 1);
            frame(20, (INT_S16)k.py, 0);
            if (k.link == nullptr)
                EXPECT_EQ(callback_calls, 0) << c.what << " at " << k.py << ": " << seen_link;
            else
            {
                EXPECT_EQ(callback_calls, 1) << c.what << " at " << k.py;
                EXPECT_EQ(seen_link, k.link) << c.what << " at " << k.py;
            }
        }
    }
}

// In a wrapped ring the slot below the last shown row is the oldest line,
// which is not on the screen: a click there fires nothing, and a drag there
// selects nothing.
TEST_F(TextWindow, BelowTheLastShownRowOfAWrappedRingIsNoRow)
{
    style.ssf = SSF_TOP_ALIGN_TEXT;
    make(100, 52, 6, 1, on_link);   // five rows shown (10..59), 60 lies below them
    ASSERT_EQ(win->last_visible_row, 4);
    for (int i = 0; i < 8; i++)
        add(("line " + std::to_string(i)).c_str(), ("L" + std::to_string(i)).c_str());
    frame(20, 55, 1);
    frame(20, 55, 0);
    EXPECT_EQ(seen_link, "L7") << "the last shown row";
    callback_calls = 0;
    frame(20, 60, 1);
    frame(20, 60, 0);
    EXPECT_EQ(callback_calls, 0) << seen_link;
    EXPECT_EQ(win->row_at(60), -1);

    // A press there starts no selection.
    frame(20, 60, 1);
    frame(30, 60, 1);
    EXPECT_FALSE(win->has_selection());
    frame(30, 60, 0);
}

TEST_F(TextWindow, RightReleaseFiresWhileButtonOneIsHeld)
{
    style.ssf = SSF_TOP_ALIGN_TEXT;
    make(100, 52, 20, 0, on_link);
    add("linked", "L");
    frame(13, 15, 3);
    frame(13, 15, 1);
    EXPECT_EQ(callback_calls, 1);
    EXPECT_EQ(seen_right, 1);
    EXPECT_EQ(seen_left, 0);
}

TEST_F(TextWindow, ReleaseOutsideTheTextAreaIsDropped)
{
    style.ssf = SSF_TOP_ALIGN_TEXT;
    make(100, 52, 20, 0, on_link);
    add("linked", "L");
    frame(13, 15, 1);
    frame(200, 200, 0);
    frame(13, 15, 0);
    EXPECT_EQ(callback_calls, 0);
    frame(200, 200, 2);
    frame(200, 200, 0);
    frame(13, 15, 0);
    EXPECT_EQ(callback_calls, 0) << "nor a right release outside";
}

TEST_F(TextWindow, SelectableClicksAndDrags)
{
    style.ssf = SSF_TOP_ALIGN_TEXT;
    make(100, 52, 20, 1, on_link);
    add("0123456789", "L0");
    add("abcdefghij", "L1");
    add("ABCDEFGHIJ", "L2");
    // Same pixel: a click.
    frame(15, 25, 1);
    frame(15, 25, 0);
    EXPECT_EQ(callback_calls, 1);
    EXPECT_EQ(seen_link, "L1");

    // Press on row 1 column 5, drag back to row 0 column 2: the ends swap.
    frame(15, 25, 1);
    frame(12, 15, 1);
    EXPECT_EQ(win->anchor_row, 1);
    EXPECT_EQ(win->anchor_column, 5);
    EXPECT_EQ(win->selection_start_row, 0);
    EXPECT_EQ(win->selection_start_column, 2);
    EXPECT_EQ(win->selection_end_row, 1);
    EXPECT_EQ(win->selection_end_column, 5);
    frame(18, 35, 1);
    EXPECT_EQ(win->selection_start_row, 1);
    EXPECT_EQ(win->selection_start_column, 5);
    EXPECT_EQ(win->selection_end_row, 2);
    EXPECT_EQ(win->selection_end_column, 8);
    frame(18, 35, 0);
    EXPECT_EQ(callback_calls, 1) << "a release elsewhere ends the selection only";
    char buffer[64];
    win->copy_selection(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "fghij ABCDEFGHI ");

    // The next click clears it.
    frame(30, 15, 1);
    frame(30, 15, 0);
    EXPECT_FALSE(win->has_selection());
    EXPECT_EQ(callback_calls, 2);
}

TEST_F(TextWindow, DraggingNearTheEdgesScrolls)
{
    style.ssf = SSF_TOP_ALIGN_TEXT;
    make(100, 52, 50, 1);
    for (int i = 0; i < 20; i++)
        add(("row " + std::to_string(i)).c_str());
    ASSERT_EQ(win->scroll_position.get_int(&win->scroll_position.value), 0);
    frame(15, 35, 1);
    frame(16, 12, 1);
    frame(16, 12, 1);
    frame(16, 12, 1);
    EXPECT_EQ(win->scroll_position.get_int(&win->scroll_position.value), 3);
    frame(16, 55, 1);
    EXPECT_EQ(win->scroll_position.get_int(&win->scroll_position.value), 2);
    frame(16, 55, 0);
}

TEST_F(TextWindow, CopySelection)
{
    make(100, 52, 20, 1);
    add("abcdef");
    add("ghij");
    add("klmnop");
    const struct
    {
        INT_S16 start_row, start_column, end_row, end_column, size;
        const char* expected;
    } cases[] = {
        {0, 1, 0, 3, 64, "bcd "},
        {0, 4, 2, 1, 64, "ef ghij kl "},
        {0, 0, 2, 5, 5, "abcd"},
        {0, 0, 0, 5, 7, "abcdef"},
        {1, 0, 1, 40, 64, "ghij "},
        {0, 0, 0, 5, 1, ""},
        {-1, -1, -1, -1, 64, ""},
    };
    for (const auto& c : cases)
    {
        win->selection_start_row = c.start_row;
        win->selection_start_column = c.start_column;
        win->selection_end_row = c.end_row;
        win->selection_end_column = c.end_column;
        char buffer[64];
        memset(buffer, 'z', sizeof buffer);
        win->copy_selection(buffer, c.size);
        EXPECT_STREQ(buffer, c.expected) << c.start_row << "," << c.start_column << " size " << c.size;
    }
    char untouched = 'z';
    win->copy_selection(&untouched, 0);
    EXPECT_EQ(untouched, 'z');
    win->copy_selection(nullptr, 10);
}

// ---- Painting (real glyphs) -------------------------------------------------------------

namespace
{

class TextWindowPaint : public TEXT_FONT_TEST
{
protected:
    void TearDown() override
    {
        delete win;
        win = nullptr;
        TEXT_FONT_TEST::TearDown();
    }

    // DejaVu Sans Mono 9 x 16 at (20, 20), 200 x 102, gaps 1, rows of the given texts.
    void make(INT_U32 ssf, const std::vector<const char*>& texts)
    {
        WM_STYLE_SET style, bar;
        plain_style(&style, 9, 16);
        style.font_id = (INT_U8)MONO;
        style.ssf = ssf;
        style.border_left_gap = style.border_right_gap = style.border_top_gap = style.border_bottom_gap = 1;
        delete win;
        win = new WM_TEXT_WIN(20, 20, 219, 121, &style, &bar, 20, 1, nullptr, nullptr, 0);
        const ARGB_COLOUR ink = INK;
        for (const char* t : texts)
            win->add_text(t, nullptr, &ink, 0, 1);
        back_buffer.clear(&PAPER, 1);
        back_buffer.set_clip(0, 0, W - 1, H - 1);
    }

    // First and last rows holding ink of the window's colour.
    std::pair<int, int> ink_rows() const
    {
        int first = -1, last = -1;
        for (int py = 0; py < H; py++)
            for (int px = 0; px < W; px++)
                if (pixel((INT_S16)px, (INT_S16)py) != PAPER)
                {
                    if (first < 0)
                        first = py;
                    last = py;
                    break;
                }
        return {first, last};
    }

    // The ink rows of one row of text drawn alone in a row box, counted from
    // the box's top.
    std::pair<int, int> reference_rows(const char* text, INT_U16 flags) const
    {
        IMAGE image;
        image.create(W, 40);
        image.clear(&PAPER, 1);
        const ARGB_COLOUR ink = INK, none = 0;
        // Away from the image's top, so the row is drawn as in open space.
        const int top = 10;
        draw_text_in_box(&image, 0, (INT_S16)top, 198, (INT_S16)(top + 16), &ink, &none, &none, MONO, 9, 16, text,
                         flags);
        int first = -1, last = -1;
        for (int py = 0; py < 40; py++)
            for (int px = 0; px < W; px++)
                if (image.pixels[py * image.stride + px] != PAPER)
                {
                    if (first < 0)
                        first = py;
                    last = py;
                    break;
                }
        return {first - top, last - top};
    }

    WM_TEXT_WIN* win = nullptr;
};

}   // namespace

TEST_F(TextWindowPaint, RowsAreCentredOrAlignedVertically)
{
    // Height 102, gaps 1: o = 100 - 16 n (bottom), half of it (centred), 0
    // (top): the face's accents over capitals stay inside the cell.
    ASSERT_EQ(text_overshoot(&back_buffer, (INT_U8)MONO, 16), 0);
    const int lift = 0;
    const struct
    {
        INT_U32 ssf;
        INT_U16 row_flags;   // what each row's box is drawn with
        int offset;
    } cases[] = {
        {SSF_TOP_ALIGN_TEXT | SSF_LEFT_JUSTIFY_TEXT, TEXT_TOP_ALIGN | TEXT_LEFT_JUSTIFY, lift},
        {SSF_BOTTOM_ALIGN_TEXT | SSF_LEFT_JUSTIFY_TEXT, TEXT_BOTTOM_ALIGN | TEXT_LEFT_JUSTIFY, 100 - 32},
        {SSF_LEFT_JUSTIFY_TEXT, TEXT_LEFT_JUSTIFY, (100 - 32) / 2},
    };
    for (const auto& c : cases)
    {
        const std::pair<int, int> one = reference_rows("Hxg", c.row_flags);
        make(c.ssf, {"Hxg", "Hxg"});
        win->paint();
        const std::pair<int, int> seen = ink_rows();
        EXPECT_EQ(seen.first, 21 + c.offset + one.first) << c.ssf;
        EXPECT_EQ(seen.second, 21 + c.offset + 16 + one.second) << c.ssf;
    }
}

// A first row starting with capitals with accents keeps them whole, also
// top-aligned right under the window's top edge.
TEST_F(TextWindowPaint, AccentsOverCapitalsOfTheFirstRowAreDrawnWhole)
{
    const char* accented = "\xC0\xC9\xCE";
    IMAGE alone;
    alone.create(W, 60);
    alone.clear(&PAPER, 1);
    const ARGB_COLOUR ink = INK, none = 0;
    draw_text(&alone, 10, 20, &ink, &none, &none, MONO, 9, 16, accented, 0, -1, 0);
    int expected = 0, top = -1;
    for (int py = 0; py < 60; py++)
        for (int px = 0; px < W; px++)
            if (alone.pixels[py * alone.stride + px] != PAPER)
            {
                expected++;
                if (top < 0)
                    top = py;
            }
    ASSERT_GE(top, 20) << "the accents stay inside the cell";

    make(SSF_TOP_ALIGN_TEXT | SSF_LEFT_JUSTIFY_TEXT, {accented});
    win->paint();
    int seen = 0;
    for (int py = 0; py < H; py++)
        for (int px = 0; px < W; px++)
            seen += pixel((INT_S16)px, (INT_S16)py) != PAPER;
    EXPECT_EQ(seen, expected);
    EXPECT_GE(ink_rows().first, 20) << "inside the window";
}

TEST_F(TextWindowPaint, SelectionExchangesTheColours)
{
    make(SSF_TOP_ALIGN_TEXT | SSF_LEFT_JUSTIFY_TEXT, {"aaaaaa", "aaaaaa", "aaaaaa"});
    win->selection_start_row = 0;
    win->selection_start_column = 2;
    win->selection_end_row = 2;
    win->selection_end_column = 3;
    win->paint();
    const INT_S32 advance = text_width(&back_buffer, MONO, 9, 16, "a", 1, 0);
    ASSERT_GT(advance, 0);
    const int lift = 0;   // the face's accents stay inside the cell
    // The top of each cell holds no glyph: selected cells show the row colour there.
    const struct
    {
        int row;
        std::vector<int> selected;
    } rows[] = {{0, {0, 0, 1, 1, 1, 1}}, {1, {1, 1, 1, 1, 1, 1}}, {2, {1, 1, 1, 1, 0, 0}}};
    for (const auto& r : rows)
        for (int k = 0; k < 6; k++)
        {
            const INT_S16 px = (INT_S16)(21 + k * advance + advance / 2);
            const INT_S16 py = (INT_S16)(21 + lift + 16 * r.row + 1);
            EXPECT_EQ(pixel(px, py), r.selected[(size_t)k] ? INK : PAPER) << "row " << r.row << " char " << k;
        }
}

namespace
{

// The characters of each row (a row starting inside a run read as such).
std::vector<std::vector<INT_U32>> row_characters(const WM_TEXT_WIN* win)
{
    std::vector<std::vector<INT_U32>> rows;
    for (INT_S32 j = 0; j < win->screen_count; j++)
    {
        const TEXT_WIN_ROW& row = win->screen_buffer[j];
        const std::string bytes(row.text, row.length);
        TEXT_CURSOR cursor(bytes.c_str(), row.hex);
        rows.emplace_back();
        for (INT_U32 code; cursor.next(&code);)
            rows.back().push_back(code);
    }
    return rows;
}

std::vector<INT_U32> characters_of(const std::string& text)
{
    std::vector<INT_U32> codes;
    TEXT_CURSOR cursor(text.c_str(), 0);
    for (INT_U32 code; cursor.next(&code);)
        codes.push_back(code);
    return codes;
}

}   // namespace

// Rows hold whole words of any script: joined by blanks they give the
// paragraph back, each row narrower than the window, and a word wider than
// a row (CJK has no blanks) is cut between characters, the next row going on
// inside the run.
TEST_F(TextWindowPaint, RowsOfAnyScriptBreakAtBlanksAndBetweenCharacters)
{
    const std::string russian = text_from_system_text(russian_paragraph());
    std::string chinese = "\x01";
    for (int k = 0; k < 120; k++)
        chinese += k % 2 ? ",4E2D" : ",6587";
    chinese += "\x01,\x01,4E2D\x01.";
    for (const std::string& text : {russian, chinese})
    {
        for (INT_S16 width : {90, 131, 200})
        {
            SCOPED_TRACE(width);
            WM_STYLE_SET style, bar;
            plain_style(&style, 9, 16);
            style.font_id = (INT_U8)SANS;
            delete win;
            win = new WM_TEXT_WIN(0, 0, (INT_S16)(width - 1), 32000, &style, &bar, 200, 0, nullptr, nullptr, 0);
            const ARGB_COLOUR ink = INK;
            win->add_text(text.c_str(), nullptr, &ink, 0, 1);
            const auto rows = row_characters(win);
            ASSERT_GT(rows.size(), 1u);
            std::vector<INT_U32> joined;
            for (const auto& row : rows)
            {
                ASSERT_FALSE(row.empty());
                EXPECT_NE(row.front(), (INT_U32)' ');
                EXPECT_NE(row.back(), (INT_U32)' ');
                INT_S32 row_width = 0;
                for (INT_U32 code : row)
                    row_width += font_glyph(SANS, code, 9, 16)->advance;
                EXPECT_LT(row_width, width - 2);
                // A blank is dropped at a cut between words, none inside a word.
                if (!joined.empty() && text == russian)
                    joined.push_back(' ');
                joined.insert(joined.end(), row.begin(), row.end());
            }
            EXPECT_EQ(joined, characters_of(text));
        }
    }
}

// Library text holds a character beyond Latin-1 as a run of hexadecimal
// groups: a selection dragged over one takes its characters whole, copies
// them as a run of their own and paints each in one cell.
TEST_F(TextWindowPaint, SelectionStepsOverWideCharactersWhole)
{
    // "ab", then U+0414 U+043E U+043A in one run, then "cd": seven cells of the face's advance.
    const char* text = "ab\x01,0414,043E,043A\x01" "cd";
    const struct
    {
        int pressed, released;   // cells
        const char* copied;
        std::vector<int> selected;
    } cases[] = {
        {1, 3, "b\x01,0414,043E\x01 ", {0, 1, 1, 1, 0, 0, 0}},
        {3, 5, "\x01,043E,043A\x01" "c ", {0, 0, 0, 1, 1, 1, 0}},
        {4, 2, "\x01,0414,043E,043A\x01 ", {0, 0, 1, 1, 1, 0, 0}},
        {0, 6, "ab\x01,0414,043E,043A\x01" "cd ", {1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.pressed) + " to " + std::to_string(c.released));
        make(SSF_TOP_ALIGN_TEXT | SSF_LEFT_JUSTIFY_TEXT, {text});
        const INT_S32 advance = text_width(&back_buffer, MONO, 9, 16, "a", 1, 0);
        ASSERT_GT(advance, 1);
        ASSERT_EQ(text_width(&back_buffer, MONO, 9, 16, text, 0xFFFFFFFF, 0), 7 * advance);
        auto frame = [&](int cell, INT_U32 buttons) {
            mouse_x = (INT_S16)(21 + advance * cell + advance / 2);
            mouse_y = 28;
            mouse_buttons = buttons;
            win->process();
        };
        frame(c.pressed, 1);
        frame(c.released, 1);
        frame(c.released, 0);
        char buffer[64];
        win->copy_selection(buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer), c.copied);
        // Cut short, a copy never ends inside a run.
        char short_buffer[8];
        win->copy_selection(short_buffer, sizeof short_buffer);
        const std::string cut = short_buffer;
        EXPECT_EQ(std::count(cut.begin(), cut.end(), '\x01') % 2, 0) << cut;
        const std::vector<INT_U32> whole = characters_of(c.copied), part = characters_of(cut);
        ASSERT_LE(part.size(), whole.size());
        EXPECT_EQ(part, std::vector<INT_U32>(whole.begin(), whole.begin() + (long)part.size()));

        back_buffer.clear(&PAPER, 1);
        win->paint();
        // The row's top line: inside the selection's band, above every glyph.
        for (int k = 0; k < 7; k++)
            EXPECT_EQ(pixel((INT_S16)(21 + advance * k + advance / 2), 21), c.selected[(size_t)k] ? INK : PAPER)
                << "cell " << k;
    }
}

// A file line longer than the reading buffer is one line: its rows break at
// its blanks, not where the buffer filled.
TEST_F(TextWindowPaint, LongFileLinesWrapAtTheirBlanks)
{
    std::string utf8;
    for (int k = 0; k < 6; k++)
        utf8 += std::string(k ? " " : "") + russian_paragraph();
    const std::string text = text_from_system_text(utf8.c_str());
    ASSERT_GT(text.size(), (size_t)TEXT_WIN_FILE_LINE);
    tree.write_file("files/licence.txt", "Title\n" + utf8 + "\nEnd\n");
    FOLDER folder;
    snprintf(folder.path, sizeof folder.path, "%s", tree.sub("files").c_str());
    WM_STYLE_SET style, bar;
    plain_style(&style, 9, 16);
    style.font_id = (INT_U8)SANS;
    delete win;
    win = new WM_TEXT_WIN(0, 0, 299, 32000, &style, &bar, 200, 0, nullptr, nullptr, 0);
    const ARGB_COLOUR ink = INK;
    ASSERT_TRUE(win->load_file(&folder, "licence.txt", &ink));
    ASSERT_EQ(lines_of(win), (std::vector<std::string>{"Title", text, "End"}));
    std::vector<INT_U32> joined;
    const auto rows = row_characters(win);
    for (size_t j = 1; j + 1 < rows.size(); j++)
    {
        if (!joined.empty())
            joined.push_back(' ');
        joined.insert(joined.end(), rows[j].begin(), rows[j].end());
    }
    EXPECT_EQ(joined, characters_of(text));
}

// Texts whose wrapping changes when the scroll bar takes its width: colour
// groups (0x03, '~' below) and blanks fall differently in the narrower rows,
// so rows that needed the bar may fit once it is there. The bar stays with
// nothing to scroll; the range is never negative, so the next layout or
// resize goes on. Which texts do this depends on the face's metrics, so they
// are searched for: seeded texts in windows as the text window fuzz target
// builds them, kept when the rows at full width need the bar and the rows in
// the width the bar leaves are fewer than the page.
TEST_F(TextWindowPaint, WrappingThatChangesWithTheScrollBarKeepsAValidRange)
{
    struct Case
    {
        INT_U8 settings;   // capacity index, small font, selectable, keep top, link
        INT_S16 width, height;   // height 0: the lowest whose page holds a row more than the narrower rows
        std::string text;
    };
    const INT_S16 capacities[8] = {1, 2, 3, 10, 64, 500, 2000, 0};
    const ARGB_COLOUR ink = INK;
    auto make_window = [&](const Case& c, INT_S16 width, INT_S16 height, INT_S16 capacity) {
        WM_STYLE_SET style, bar;
        style.font_id = (INT_U8)SANS;
        style.font_x_sz = style.font_y_sz = (INT_U16)(c.settings & 8 ? 9 : 14);
        return new WM_TEXT_WIN(4, 4, (INT_S16)(4 + width - 1), (INT_S16)(4 + height - 1), &style, &bar, capacity,
                               c.settings & 16, nullptr, nullptr, 0);
    };
    // Rows of the text in a window of the given width, high enough that no bar comes.
    auto rows_at = [&](const Case& c, INT_S16 width) {
        std::unique_ptr<WM_TEXT_WIN> probe(make_window(c, width, 32000, 2000));
        probe->add_text(c.text.c_str(), nullptr, &ink, 1, 0);
        EXPECT_EQ(probe->scroll_bar, nullptr);
        return (INT_S32)probe->screen_count;
    };
    INT_S32 bar_width = 0;
    {
        std::unique_ptr<WM_TEXT_WIN> probe(make_window(Case{0, 10, 10, ""}, 10, 10, 1));
        bar_width = probe->scroll_style.scrollbar_button_width;
    }

    // Whether the case's rows need the bar at full width and leave a free row of
    // the page beside it; if so, runs the checks on it. (Rows that fill the page
    // exactly beside the bar leave nothing to go wrong.)
    auto exercise = [&](Case c) {
        const INT_S16 capacity = capacities[c.settings & 7];
        const INT_S16 narrower = (INT_S16)(c.width - bar_width);
        if (capacity < 1 || narrower < 1)
            return false;
        const INT_S32 full_rows = std::min(rows_at(c, c.width), (INT_S32)capacity);
        const INT_S32 narrow_rows = std::min(rows_at(c, narrower), (INT_S32)capacity);
        if (narrow_rows + 1 >= full_rows)
            return false;
        delete win;
        win = nullptr;
        const INT_S16 lowest = c.height ? c.height : 1, highest = c.height ? c.height : 220;
        for (INT_S16 height = lowest; height <= highest; height++)
        {
            delete win;
            win = make_window(c, c.width, height, capacity);
            c.height = height;
            if (win->last_visible_row + 1 > narrow_rows)
                break;
        }
        const INT_S32 page = win->last_visible_row + 1;
        if (full_rows <= page || narrow_rows >= page)
            return false;
        std::string shown = c.text;
        std::replace(shown.begin(), shown.end(), '\x03', '~');
        SCOPED_TRACE(testing::Message() << "settings " << (int)c.settings << ", " << c.width << " x " << c.height
                                        << ": \"" << shown << "\"");

        // The range is the rows beyond the page, or 0; without a bar every row is shown.
        auto check = [&](const char* step) {
            const INT_S32 beyond = win->screen_count - 1 - win->last_visible_row;
            if (win->scroll_bar == nullptr)
            {
                EXPECT_LE(beyond, 0) << step;
            }
            ASSERT_EQ(win->scroll_position.get_maximum(), std::max(beyond, 0)) << step;
        };
        win->keep_top = c.settings & 32 ? 1 : 0;
        win->add_text(c.text.c_str(), c.settings & 128 ? "link" : nullptr, &ink, 1, 1);
        EXPECT_NE(win->scroll_bar, nullptr) << "the rows at full width need the bar";
        EXPECT_EQ(win->screen_count, narrow_rows) << "laid out in the width the bar leaves";
        check("added");
        win->paint();
        win->set_size((INT_S16)(c.height + 7), (INT_S16)(c.width / 2 + 1), true);
        check("resized");
        win->add_text("a last line\nand one more", nullptr, &ink, 1, 1);
        win->rewrap();
        check("laid out again");
        win->paint();
        return true;
    };

    // Found once with the earlier metrics; still one with keep top, a link and selection.
    int found = 0;
    std::string known = "i b  i~wwibwwwwb ab ~~mm~  ~~  ~ mmabiwwia aia  iwwwwi a ";
    std::replace(known.begin(), known.end(), '~', '\x03');
    found += exercise(Case{190, 24, 139, known}) ? 1 : 0;

    const char alphabet[] = {'i', 'm', 'w', 'a', 'b', ' ', '\x03'};
    std::mt19937 random(20261215);
    for (int attempt = 0; attempt < 40000 && found < 6; attempt++)
    {
        Case c{0, 0, 0, ""};
        c.settings = (INT_U8)(random() % 256 & ~64u);   // added as text, not read from a file
        c.width = (INT_S16)(random() % 300 + 1);
        const size_t length = 8 + random() % 150;
        for (size_t k = 0; k < length; k++)
            c.text += alphabet[random() % sizeof alphabet];
        found += exercise(c) ? 1 : 0;
    }
    EXPECT_GE(found, 6) << "texts whose rows fit only beside the bar";
}

TEST_F(TextWindowPaint, FastAndPlainWrappingAgree)
{
    // The plain measuring: every prefix from the start, as the rule is written.
    auto plain_rows = [](const std::string& text, INT_S32 usable) {
        std::vector<std::string> rows;
        std::string rest = text;
        for (;;)
        {
            const INT_S32 len = (INT_S32)rest.size();
            if (text_width(&back_buffer, SANS, 9, 16, rest.c_str(), 0xFFFFFFFF, 0) < usable)
            {
                rows.push_back(rest);
                break;
            }
            INT_S32 n = len;
            for (INT_S32 k = 0; k < len; k++)
                if (text_width(&back_buffer, SANS, 9, 16, rest.c_str(), (INT_U32)k, 0) >= usable)
                {
                    n = k - 1;
                    break;
                }
            INT_S32 cut = 0;
            if (n > 0)
            {
                cut = n;
                for (INT_S32 i = n; i >= 1; i--)
                    if (rest[(size_t)i] == ' ')
                    {
                        cut = i;
                        break;
                    }
            }
            if (cut < 1)
                cut = 1;
            rows.push_back(rest.substr(0, (size_t)cut));
            size_t next = (size_t)cut;
            while (next < rest.size() && rest[next] == ' ')
                next++;
            if (next >= rest.size())
                break;
            rest = rest.substr(next);
        }
        return rows;
    };
    std::mt19937 random(7);
    const char* words[] = {"a", "wrap", "Mississippi", "WWW", "il", "  ", "supercalifragilistic", "x."};
    for (int round = 0; round < 40; round++)
    {
        std::string text;
        const int count = 1 + (int)(random() % 40);
        for (int i = 0; i < count; i++)
            text += std::string(words[random() % 8]) + (random() % 3 ? " " : "");
        WM_STYLE_SET style, bar;
        plain_style(&style, 9, 16);
        style.font_id = (INT_U8)SANS;
        const INT_S16 width = (INT_S16)(20 + random() % 200);
        delete win;
        // Tall enough that no scroll bar takes width away.
        win = new WM_TEXT_WIN(0, 0, (INT_S16)(width - 1), 32000, &style, &bar, 2100, 0, nullptr, nullptr, 0);
        const ARGB_COLOUR ink = INK;
        win->add_text(text.c_str(), nullptr, &ink, 0, 1);
        std::vector<std::string> seen;
        for (INT_S32 j = 0; j < win->screen_count; j++)
            seen.emplace_back(win->screen_buffer[j].text, win->screen_buffer[j].length);
        EXPECT_EQ(seen, plain_rows(text, width - 2)) << "width " << width << ": " << text;
    }
}
