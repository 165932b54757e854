/*
 * Checks a multi-line text edit box drawn into the fixture's back buffer. It covers word wrap
 * against reference_layout, caret and scroll keys, Return and change reports, painting clipped to
 * the text area, the character under a point, wide-character runs between bytes of value 1, and
 * loading and saving files. Each test makes a box at (20, 30) and usually calls paint before
 * feeding keys, because paint moves newline-led line starts past their newline and the caret keys
 * read those starts. It then sets pending_keysym, and the key queue or held keys where needed, and
 * runs one process call per frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/folder.h"
#include "replace_check.h"
#include "text_fixture.h"
#include "wm/text_edit_box.h"

using namespace text_test;

namespace
{

// Counts box_callback calls; the 9 it returns lets a test tell a code that came from the callback
// apart from the edit's own 0.
int reports = 0;
ACTION_CODE box_callback(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    reports++;
    return 9;
}

// A line as (start index, character count), the same pair the box's line_at gives.
typedef std::pair<INT_S32, INT_S32> SPAN;

// The wrap rule written out plainly, measuring every prefix in full: the
// oracle of the box's incremental measuring.
std::vector<SPAN> reference_layout(const std::string& text, INT_S32 available, INT_S8 font)
{
    // Width in pixels of text[from, to), measured with the same text_width arguments the tests use
    // everywhere, so it agrees with the box's own measuring.
    auto width = [&](INT_S32 from, INT_S32 to) {
        const std::string span_text = text.substr((size_t)from, (size_t)(to - from));
        return text_width(&back_buffer, (INT_U8)font, 8, 10, span_text.c_str(), 0xFFFFFFFF, 0);
    };
    const INT_S32 length = (INT_S32)text.size();
    // Starts with one line covering the whole text; each break shortens the last line and pushes
    // the rest as a new one.
    std::vector<SPAN> lines{{0, length}};
    INT_S32 i = 0;
    while (i < length)
    {
        const INT_S32 start = lines.back().first;
        // Grows the line while the prefix before i is narrower than available. With mono,
        // "abcdefghij" and 4 advances, width(0, 4) is 4 advances, not less, so the first break is
        // at 4.
        if (text[i] != '\n' && width(start, i) < available)
        {
            i++;
            continue;
        }
        if (text[i] != '\n')
        {
            // Backs up to the last space in the line and breaks there; with no space, j falls
            // below start and the break stays where the width ran out, splitting a word wider than
            // the box.
            INT_S32 j = i;
            while (j >= start && text[j] != ' ')
                j--;
            if (j >= start)
                i = j;
            // Never inside a wide-character run.
            bool inside = false;
            INT_S32 opener = -1;
            for (INT_S32 k = start; k < i; k++)
                if (text[k] == 1)
                {
                    inside = !inside;
                    opener = k;
                }
            if (inside)
            {
                if (opener > start)
                    i = opener;
                else
                {
                    const size_t closer = text.find('\x01', (size_t)i);
                    i = closer == std::string::npos ? length : (INT_S32)closer + 1;
                }
            }
        }
        // Spaces after the break stay at the end of the line they follow. "ab   cdefg" at 4
        // advances gives {0, 5}, then {5, 4}.
        while (i < length && text[i] == ' ')
            i++;
        lines.back().second = i - start;
        lines.push_back({i, length - i});
        // The character at the new line's start is taken without a width test, so the loop always
        // advances. A newline therefore opens the next line: "a\nb" gives {0, 1}, {1, 2}.
        i++;
    }
    return lines;
}

class TextEditBox : public TEXT_FONT_TEST
{
protected:
    void SetUp() override
    {
        TEXT_FONT_TEST::SetUp();
        plain_style(&style);
        style.font_id = (INT_U8)MONO;
        // One advance of "m" in the mono font; the tests give widths in these advances.
        advance = text_width(&back_buffer, (INT_U8)MONO, 8, 10, "m", 0xFFFFFFFF, 0);
        ASSERT_GT(advance, 0);
        reports = 0;
    }
    void TearDown() override
    {
        delete box;
        box = nullptr;
        TEXT_FONT_TEST::TearDown();
    }

    // At (20, 30), gaps 0, so the available width is width - 1.
    WM_TEXT_EDIT_BOX* make(const char* text, INT_U16 width, INT_U16 height = 36, INT_U16 max_length = 200,
                           INT_S16 spacing = 2)
    {
        // Deletes any earlier box, so one test can remake the box in a loop; box_callback is the
        // callback every remade box gets.
        delete box;
        box = new WM_TEXT_EDIT_BOX(20, 30, width, height, text, max_length, &style, spacing, box_callback, nullptr, 0);
        return box;
    }

    std::vector<SPAN> spans() const
    {
        std::vector<SPAN> out;
        for (INT_S32 n = 0; n < box->line_count(); n++)
            out.push_back({box->line_at(n)->start, box->line_at(n)->count});
        return out;
    }

    std::string text() const { return box->text.text != nullptr ? box->text.text : ""; }

    // Holds right control only when asked, runs one process with the keysym pending, then releases
    // every held key so the next call starts clean.
    ACTION_CODE key(INT_U32 keysym, bool ctrl = false)
    {
        wm_test::held.clear();
        if (ctrl)
            wm_test::held.insert(WM_KEY_CONTROL_R);
        pending_keysym = keysym;
        const ACTION_CODE code = box->process();
        wm_test::held.clear();
        return code;
    }

    void focus()
    {
        // set_focus selects all the text, so the selection is cleared; without that, the caret
        // keys would act on a selection.
        box->set_focus();
        box->clear_selection();
    }

    WM_STYLE_SET style;
    INT_S32 advance = 0;
    WM_TEXT_EDIT_BOX* box = nullptr;
};

}   // namespace

TEST_F(TextEditBox, WordWrapBreaksWhereTheLineReachesTheWidth)
{
    const INT_S32 a = advance;
    const struct
    {
        const char* what;
        const char* text;
        INT_S32 available;   // in advances
        std::vector<SPAN> lines;
    } cases[] = {
        {"shorter than the width", "abc", 10, {{0, 3}}},
        {"empty", "", 10, {{0, 0}}},
        {"word, space and two letters fit", "abc def", 6, {{0, 4}, {4, 3}}},
        {"a word wider than the box", "abcdefghij", 4, {{0, 4}, {4, 4}, {8, 2}}},
        {"spaces stay at the end of their line", "ab   cdefg", 4, {{0, 5}, {5, 4}, {9, 1}}},
        {"newline-led lines start at the newline", "a\nb", 10, {{0, 1}, {1, 2}}},
        {"two newlines", "a\n\nb", 10, {{0, 1}, {1, 1}, {2, 2}}},
        {"trailing spaces leave an empty last line", "abcd   ", 4, {{0, 7}, {7, 0}}},
    };
    for (const auto& c : cases)
    {
        // The available width is width - 1, so adding 1 gives exactly c.available advances.
        make(c.text, (INT_U16)(c.available * a + 1));
        EXPECT_EQ(spans(), c.lines) << c.what;
    }
}

TEST_F(TextEditBox, IncrementalMeasuringBreaksLikeFullMeasuring)
{
    const std::string words = "The quick brown fox jumps over the lazy dog, twice; then it rests a while.";
    const std::string texts[] = {
        words,
        words + "\n\n" + words,
        "Supercalifragilisticexpialidocious is one long word indeed",
        "colour \x02" "255,255,0,0\x02" "codes \x02\x02" "take no room at all in a line",
        "wide \x01,4E2D,6587\x01 and more wide \x01,4E2D,6587,4E2D,6587,4E2D\x01 characters",
        "\x01,4E2D,6587,4E2D,6587,4E2D,6587,4E2D,6587,4E2D,6587\x01 starts a line",
        "  leading spaces, \ttabs\tand \xE9\xE8 accented bytes",
        // Outside input: codes that take no room, a colour group never
        // closed, broken and unclosed runs.
        std::string(400, '\x02') + "then words after a flood of codes",
        "abc \x02" "1,2,3,4 def ghi jkl mno pqr stu vwx",
        "wide \x01,4E2D,67zz,6587\x01 broken group and words after it",
        "open run \x01,4E2D,6587 never closed and more text here",
        "\x03\x03restored background, \x02\x02 restored text colour, words",
    };
    // Every font against every width; width 2 is narrower than any character, which forces a break
    // after each one.
    for (INT_S8 font : {MONO, SANS, BYTE_FONT})
    {
        style.font_id = (INT_U8)font;
        for (const std::string& t : texts)
            for (INT_U16 w : {2, 9, 30, 57, 80, 123, 400})
            {
                // A maximum of 2000 keeps the 400-code text from being cut before it is laid out.
                make(t.c_str(), w, 36, 2000);
                // w - 1 is the same available width the box gets at gaps 0.
                EXPECT_EQ(spans(), reference_layout(t, w - 1, font)) << (int)font << " " << w << ": " << t;
            }
    }
}

TEST_F(TextEditBox, WideRunsAreNeverSplit)
{
    const std::string t = "ab \x01,4E2D,6587\x01 cd";
    const INT_S32 wide = text_width(&back_buffer, (INT_U8)MONO, 8, 10, "\x01,4E2D\x01", 0xFFFFFFFF, 0);
    ASSERT_GT(wide, 0);
    // Room for "ab " and one wide character, so the two-character run cannot fit after them and
    // the break has to fall near the run.
    make(t.c_str(), (INT_U16)(3 * advance + wide + 1));
    for (const SPAN& s : spans())
    {
        const std::string line = t.substr((size_t)s.first, (size_t)s.second);
        // An even count of byte-1 markers on each line means no run was cut in half.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\x01') % 2, 0) << "a line with half a run: " << s.first;
    }
}

TEST_F(TextEditBox, PaintMovesNewlineLedLinesPastTheirNewline)
{
    make("a\nb", 100);
    EXPECT_EQ(spans(), (std::vector<SPAN>{{0, 1}, {1, 2}})) << "before the first paint";
    box->paint();
    EXPECT_EQ(spans(), (std::vector<SPAN>{{0, 1}, {2, 1}})) << "after it";
    // The caret keys see the moved start: Home on the second line goes to b.
    focus();
    // Cursor 3 is after the b; Home goes to 2, the moved start, not 1.
    box->cursor = 3;
    box->paint();
    key(WM_KEY_HOME);
    EXPECT_EQ(box->cursor, 2);
}

TEST_F(TextEditBox, CaretKeys)
{
    // Eight short lines, 12 pixels each (10 + spacing 2), three of them shown.
    const char* eight = "zero\none\ntwo\nthree\nfour\nfive\nsix\nseven";
    const struct
    {
        const char* what;
        INT_S16 cursor;
        INT_S32 scroll;
        INT_U32 keysym;
        bool ctrl;
        INT_S16 expected_cursor;
        INT_S32 expected_scroll;
    } cases[] = {
        {"home", 16, 24, WM_KEY_HOME, false, 13, 24},
        {"end", 16, 24, WM_KEY_END, false, 18, 24},
        {"control home", 16, 24, WM_KEY_HOME, true, 0, 0},
        {"control end", 2, 0, WM_KEY_END, true, 38, 72},
        {"up on line 0 scrolls to the top", 2, 24, WM_KEY_UP, false, 2, 0},
        {"up keeps the column", 16, 36, WM_KEY_UP, false, 12, 24},
        {"up onto a shorter line", 18, 24, WM_KEY_UP, false, 12, 24},
        {"down on the last line", 35, 72, WM_KEY_DOWN, false, 35, 72},
        {"down in view", 7, 0, WM_KEY_DOWN, false, 11, 0},
        {"down scrolls one line", 10, 0, WM_KEY_DOWN, false, 14, 12},
        {"page up", 24, 36, WM_KEY_PAGE_UP, false, 9, 12},
        {"page up near the top", 6, 12, WM_KEY_PAGE_UP, false, 0, 0},
        {"page down", 9, 0, WM_KEY_PAGE_DOWN, false, 24, 48},
        {"page down near the end", 29, 48, WM_KEY_PAGE_DOWN, false, 33, 72},
    };
    for (const auto& c : cases)
    {
        make(eight, 200, 36);
        focus();
        box->cursor = c.cursor;
        box->paint();
        ASSERT_EQ(box->line_count(), 8);
        ASSERT_EQ(box->scroll_maximum(), 72);
        box->set_scroll(c.scroll);
        EXPECT_EQ(key(c.keysym, c.ctrl), 0) << c.what;
        EXPECT_EQ(box->cursor, c.expected_cursor) << c.what;
        EXPECT_EQ(box->scroll_value(), c.expected_scroll) << c.what;
        // A zero pending_keysym after process shows the box consumed the key.
        EXPECT_EQ(pending_keysym, 0u) << c.what << ": the box takes its keys";
    }

    // Without the focus, or read-only, the six keys are the edit's (End: to the end).
    make(eight, 200, 36);
    box->cursor = 16;
    box->paint();
    // Without the focus, Up leaves the cursor at 16.
    EXPECT_EQ(key(WM_KEY_UP), 0);
    EXPECT_EQ(box->cursor, 16);
    focus();
    box->read_only = 1;
    box->cursor = 16;
    key(WM_KEY_PAGE_DOWN);
    EXPECT_EQ(box->cursor, 16);
}

TEST_F(TextEditBox, ScrollLoopsEndAtTheParameterLimits)
{
    make("zero\none\ntwo\nthree\nfour\nfive\nsix\nseven", 200, 36);
    focus();
    box->cursor = 35;
    box->paint();
    // An owner that lowers the maximum under the box: Down on line 7 wants
    // more scroll than the parameter allows, and the loop must still end.
    box->scroll.set_int(&box->scroll.maximum, 0);
    key(WM_KEY_DOWN);
    EXPECT_EQ(box->scroll_value(), 0);
    key(WM_KEY_PAGE_DOWN);
    EXPECT_EQ(box->scroll_value(), 0);

    // A font of height 0 without spacing: the height counts as 1.
    style.font_y_sz = 0;
    make("a\nb\nc\nd", 50, 20, 200, 0);
    EXPECT_EQ(box->line_height, 1);
    focus();
    box->paint();
    box->cursor = 0;
    key(WM_KEY_PAGE_DOWN);
    // With 1-pixel lines from y 30, y 31 is row 1, "b", and x 25 is past its b, so the index after
    // it is 3.
    EXPECT_EQ(box->char_index_at(25, 31), 3) << "row 1, behind its b";
}

TEST_F(TextEditBox, ReturnInsertsANewlineAndReports)
{
    make("ab", 100);
    focus();
    box->cursor = 1;
    box->paint();
    // The newline sits in the key queue as the typed character, while Return is held and pending.
    key_queue_push('\n');
    wm_test::held.insert(WM_KEY_RETURN);
    pending_keysym = WM_KEY_RETURN;
    EXPECT_EQ(box->process(), 0) << "no change report asked for";
    // With no change report asked for, process still inserts the newline at cursor 1 and returns
    // 0.
    EXPECT_EQ(text(), "a\nb");
    EXPECT_EQ(box->cursor, 2);
    EXPECT_EQ(key_queue_pop(), 0) << "the newline was taken from the queue";
    // A Return still held from the last frame inserts nothing more.
    EXPECT_EQ(box->process(), 0) << "still held: no second newline";
    EXPECT_EQ(text(), "a\nb");
    wm_test::held.clear();
    // Releasing Return lets the edit report through box_callback (reports becomes 1), yet process
    // still answers 0.
    EXPECT_EQ(box->process(), 0) << "the edit reports on release; its code is not the box's";
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(text(), "a\nb");
    EXPECT_EQ(pending_keysym, 0u);

    // At the maximum length nothing is inserted, the report still comes, and
    // its code skips the edit's process in that frame.
    make("abc", 100, 36, 3);
    focus();
    box->notify_on_change = 1;
    box->paint();
    reports = 0;
    wm_test::held.insert(WM_KEY_RETURN);
    pending_keysym = WM_KEY_RETURN;
    // notify_on_change makes Return report at once, even though nothing fits; process returns the
    // callback's 9.
    EXPECT_EQ(box->process(), 9);
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(reports, 1);
    wm_test::held.clear();

    // A filter that refuses newlines.
    make("abc", 100);
    focus();
    // accept_word_char refuses the newline, so Return leaves the text as it was.
    box->filter = WM_TEXT_EDIT::accept_word_char;
    box->paint();
    pending_keysym = WM_KEY_RETURN;
    box->process();
    EXPECT_EQ(text(), "abc");
}

// Lets deleting_callback delete the box from inside its own process; the callback clears the
// pointer to show it ran.
WM_TEXT_EDIT_BOX* doomed_box = nullptr;
ACTION_CODE deleting_callback(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    delete doomed_box;
    doomed_box = nullptr;
    return 3;
}

TEST_F(TextEditBox, ACallbackMayDeleteTheBox)
{
    // Return's change report, and the edit's own report on release.
    for (bool report_changes : {true, false})
    {
        doomed_box = new WM_TEXT_EDIT_BOX(20, 30, 100, 36, "ab", 200, &style, 2, deleting_callback, nullptr, 0);
        doomed_box->notify_on_change = report_changes ? 1 : 0;
        doomed_box->set_focus();
        doomed_box->paint();
        pending_keysym = WM_KEY_RETURN;
        // With notify_on_change, process returns the callback's 3; otherwise the edit's report on
        // release gives 0.
        EXPECT_EQ(doomed_box->process(), report_changes ? 3 : 0);
        EXPECT_EQ(doomed_box, nullptr) << report_changes;
        // A null pointer here means the callback ran; the delete only matters if it never ran.
        delete doomed_box;
        doomed_box = nullptr;
        pending_keysym = 0;
    }
}

TEST_F(TextEditBox, ReturnOnTheLastVisibleLineScrolls)
{
    make("one\ntwo\nthree", 200, 36);
    focus();
    box->cursor = 13;
    box->paint();
    ASSERT_EQ(box->caret_line, 2);
    pending_keysym = WM_KEY_RETURN;
    box->process();
    EXPECT_EQ(box->scroll_value(), 12) << "(2 + 2) x 12 is past the 36 shown";
}

TEST_F(TextEditBox, CaretPixelsAndTheTextAreaClip)
{
    // With gaps 5, 4, 6 and 3, the text area runs from x 25 to 93 and from y 34 to 66.
    style.border_left_gap = 5;
    style.border_top_gap = 4;
    style.border_right_gap = 6;
    style.border_bottom_gap = 3;
    style.active_text_colour = wm_test::GREEN;
    // Lines wider than the box and more lines than fit, scrolled by half a line.
    const std::string t = "m\nmm\nmmm mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm\nm\nmm\nmmm\nmmmm\nmmmmm";
    make(t.c_str(), 80, 40);
    focus();
    box->cursor = 7;   // line 2, "mm|m"
    box->paint();
    box->set_scroll(6);
    // Clearing to PAPER before this paint means every other pixel came from it.
    back_buffer.clear(&PAPER, 1);
    box->paint();
    ASSERT_EQ(box->caret_line, 2);
    ASSERT_EQ(box->caret_column, 2);

    const INT_S32 left = 20 + 5, top = 30 + 4, right = 20 + 80 - 1 - 6, bottom = 30 + 40 - 1 - 3;
    int inside = 0;
    for (INT_S32 py = 0; py < H; py++)
        for (INT_S32 px = 0; px < W; px++)
        {
            const bool in_area = px >= left && px <= right && py >= top && py <= bottom;
            if (pixel((INT_S16)px, (INT_S16)py) != PAPER)
            {
                EXPECT_TRUE(in_area) << "drawn outside the text area at " << px << "," << py;
                inside++;
            }
        }
    EXPECT_GT(inside, 0);

    const INT_S32 cx = left + 2 * advance;
    // Row 2 starts 24 pixels down, and the scroll of 6 lifts it to y 52; the caret is 10 pixels
    // tall there.
    const INT_S32 cy = top + 2 * 12 - 6;
    for (INT_S32 py = cy; py < cy + 10; py++)
        EXPECT_EQ(pixel((INT_S16)cx, (INT_S16)py), wm_test::GREEN) << py;
    EXPECT_NE(pixel((INT_S16)cx, (INT_S16)(cy - 1)), wm_test::GREEN);
    EXPECT_NE(pixel((INT_S16)cx, (INT_S16)(cy + 10)), wm_test::GREEN);
    EXPECT_EQ(box->painted_scroll, 6);

    // No caret without the focus.
    focus_object = nullptr;
    back_buffer.clear(&PAPER, 1);
    box->paint();
    for (INT_S32 py = cy; py < cy + 10; py++)
        EXPECT_NE(pixel((INT_S16)cx, (INT_S16)py), wm_test::GREEN);
}

TEST_F(TextEditBox, CharacterUnderAPoint)
{
    // Six advances give the lines "abc ", "def" and "xy". A point any pixel into a character
    // answers the index after it: x 1 on row 0 gives 1. A point past a line's end gives its end: x
    // 100 gives 4. Row 2's start has moved past its newline to 8, so x 1 there gives 9.
    make("abc def\nxy", (INT_U16)(6 * advance + 1), 36);
    box->paint();   // lines "abc ", "def", "xy"
    const struct
    {
        INT_S32 column_pixels, row;
        INT_S16 expected;
    } cases[] = {
        {0, 0, 0},
        {1, 0, 1},
        {advance + 1, 0, 2},
        {100, 0, 4},
        {1, 1, 5},
        {2 * advance + 1, 1, 7},
        {1, 2, 9},
        {0, 3, 0},
        {1, -2, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(box->char_index_at((INT_S16)(20 + c.column_pixels), (INT_S16)(30 + c.row * 12 + 3)), c.expected)
            << c.column_pixels << "," << c.row;

    // Codes take no room: a point past the a of "\x02\x02abc" is index 4.
    make("\x02\x02" "abc", 200, 36);
    box->paint();
    EXPECT_EQ(box->char_index_at((INT_S16)(20 + advance + 1), 33), 4);
    // x 20 is the text's left edge, which answers 0, before the codes.
    EXPECT_EQ(box->char_index_at(20, 33), 0);
}

TEST_F(TextEditBox, ASelectionIsDropped)
{
    make("some text", 100);
    // set_focus selects the whole text, as its comment says; the following process with nothing
    // pending drops the selection, so both ends go back to -1.
    box->set_focus();   // selects all
    ASSERT_NE(box->selection_anchor, -1);
    box->process();
    EXPECT_EQ(box->selection_anchor, -1);
    EXPECT_EQ(box->selection_end, -1);
}

TEST_F(TextEditBox, AHiddenBoxStaysHidden)
{
    make("zero\none\ntwo\nthree\nfour\nfive", 200, 36);
    focus();
    box->cursor = 2;
    box->paint();
    box->hide(false, false);
    box->set_scroll(24);
    EXPECT_EQ(key(WM_KEY_DOWN), 0);
    EXPECT_EQ(box->cursor, 7) << "keys still act";
    // A hidden box answers keys but stays hidden; visible stays 0.
    EXPECT_EQ(box->visible, 0) << "a redraw request shows no hidden box";
}

class TextEditBoxFiles : public TextEditBox
{
protected:
    void SetUp() override
    {
        TextEditBox::SetUp();
        tree.make_folder("files");
        // Every load and save in these tests goes through this FOLDER, pointing at the tree's
        // "files" folder.
        snprintf(folder.path, sizeof folder.path, "%s", tree.sub("files").c_str());
    }
    FOLDER folder;
};

TEST_F(TextEditBoxFiles, LoadAndSaveRoundTripUtf8)
{
    const std::string original = "first line\nh\xC3\xA9llo \xE4\xB8\xAD\xE6\x96\x87\nlast\n";
    tree.write_file("files/in.txt", original);
    make("", 200, 36, 1000);
    ASSERT_EQ(box->load_text(&folder, "in.txt", 0), 1);
    // The three CJK bytes of each character become one character in a byte-1 run, while é becomes
    // the single byte 0xE9; saving turns both back into the same UTF-8 bytes.
    EXPECT_NE(text().find('\x01'), std::string::npos) << "characters above 0xFF come as a run";
    EXPECT_NE(text().find("h\xE9llo"), std::string::npos);
    ASSERT_EQ(box->save_text(&folder, "out.txt"), 1);
    EXPECT_EQ(tree.read_file("files/out.txt"), original);

    // Append adds every line with a newline after it, the last one too.
    tree.write_file("files/more.txt", "x\ny");
    box->set_text("start:");
    ASSERT_EQ(box->load_text(&folder, "more.txt", 1), 1);
    EXPECT_EQ(text(), "start:x\ny\n");
    EXPECT_GE(box->line_count(), 3) << "laid out";
}

// Lines longer than the piece load_text reads at a time come back whole: a
// load and save leaves the file as it was.
TEST_F(TextEditBoxFiles, LongAndWideLinesRoundTripUnchanged)
{
    std::string cjk;
    for (int i = 0; i < 250; i++)
        cjk += "\xE4\xB8\xAD";
    std::string mixed;
    for (int i = 0; i < 400; i++)
        mixed += (i % 3 == 0) ? "\xE6\x96\x87" : "ab";
    const struct
    {
        const char* name;
        std::string contents;
    } cases[] = {
        {"a 2000-character line", std::string(2000, 'q') + "\n"},
        {"250 CJK characters", cjk + "\n"},
        {"latin and CJK mixed", mixed + "\nshort\n" + mixed + "\n"},
        {"exactly one piece", std::string(1024, 'x') + "\n" + std::string(1025, 'y') + "\n"},
        {"two long lines", std::string(3000, 'z') + "\n" + cjk + "\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        tree.write_file("files/long.txt", c.contents);
        make("", 200, 36, 30000);
        ASSERT_EQ(box->load_text(&folder, "long.txt", 0), 1);
        ASSERT_EQ(box->save_text(&folder, "long_out.txt"), 1);
        EXPECT_EQ(tree.read_file("files/long_out.txt"), c.contents);
    }

    // The maximum length still bounds the whole text.
    tree.write_file("files/long.txt", std::string(5000, 'm') + "\n");
    make("", 200, 36, 1500);
    ASSERT_EQ(box->load_text(&folder, "long.txt", 0), 1);
    EXPECT_EQ(text(), std::string(1500, 'm'));
}

TEST_F(TextEditBoxFiles, FilesThatFailLeaveTheTextAlone)
{
    make("kept", 200);
    // A missing file answers 0 and leaves "kept" in the box.
    EXPECT_EQ(box->load_text(&folder, "missing.txt", 0), 0);
    EXPECT_EQ(text(), "kept");
    FOLDER nowhere;
    snprintf(nowhere.path, sizeof nowhere.path, "%s", tree.sub("files/no/such/folder").c_str());
    EXPECT_EQ(box->save_text(&nowhere, "out.txt"), 0);

    // A long file is read only up to the maximum length.
    std::string big;
    for (int i = 0; i < 2000; i++)
        big += "0123456789abcdefghij\n";
    tree.write_file("files/big.txt", big);
    make("", 200, 36, 50);
    ASSERT_EQ(box->load_text(&folder, "big.txt", 0), 1);
    // Bytes are counted, newlines included: a maximum of 50 keeps the first two full 21-byte lines
    // and 8 bytes of the third.
    EXPECT_EQ(text(), big.substr(0, 50));
}

TEST_F(TextEditBoxFiles, SaveToAFullDiskAnswersZero)
{
    make("", 200, 36, 20000);
    box->set_text(std::string(12000, 'z').c_str());
    const std::string path = tree.sub("files");
    // The file size limit and the ignored SIGXFSZ apply only in the forked child, so the test
    // process keeps its own limits; 12000 bytes cannot fit under 4096.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        // The file size limit stands in for a full disk.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The exit code passes the answer back: 0 when save_text answered 0.
        _exit(box->save_text(&folder, "full.txt") == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a failed write is no success";
}

class TextEditBoxReplacing : public TextEditBoxFiles, public ::testing::WithParamInterface<REPLACE_CASE>
{
};

// The document replaces the old one only when complete; a link at its name is
// replaced, not written through.
TEST_P(TextEditBoxReplacing, SavesAsideAndRenames)
{
    make("", 200, 36, 20000);
    box->set_text((std::string(1500, 'z') + "\nend\n").c_str());
    // Each REPLACE_CASE goes to check_replacing_writer, which calls this writer with a folder path
    // and a name; true means save_text answered 1.
    check_replacing_writer(GetParam(), tree, [this](const std::string& path, const std::string& name) {
        FOLDER target;
        snprintf(target.path, sizeof target.path, "%s", path.c_str());
        return box->save_text(&target, name.c_str()) == 1;
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, TextEditBoxReplacing, ::testing::ValuesIn(replace_cases), replace_case_name);

// A name from the disk in the box: "Док" is one run of three characters,
// and every edit steps over one of them as one character, a frame at a time.
TEST_F(TextEditBox, EditsStepOverWideCharacters)
{
    // Each character in the run takes five bytes, comma and four hex digits, between markers at 3
    // and 19. That puts the stops before the run at 3, between characters at 9 and 14, and after
    // the closer at 20.
    const char* const dok = "/u/\x01,0414,043E,043A\x01";   // stops 0 1 2 3 9 14 20
    struct STEP
    {
        INT_U32 keysym;
        char typed;
        const char* expected;   // the text after the step
    };
    const struct
    {
        const char* what;
        const char* text;
        INT_S16 cursor;
        std::vector<STEP> steps;
    } cases[] = {
        {"backspace", dok, 20,
         {{0, 8, "/u/\x01,0414,043E\x01"}, {0, 8, "/u/\x01,0414\x01"}, {0, 8, "/u/"}, {0, 8, "/u"}}},
        {"delete", dok, 3,
         {{WM_KEY_DELETE, 0, "/u/\x01,043E,043A\x01"}, {WM_KEY_DELETE, 0, "/u/\x01,043A\x01"},
          {WM_KEY_DELETE, 0, "/u/"}}},
        {"typing inside the run", dok, 20,
         {{WM_KEY_LEFT, 0, dok},
          {0, 'x', "/u/\x01,0414,043E\x01x\x01,043A\x01"},
          {WM_KEY_LEFT, 0, "/u/\x01,0414,043E\x01x\x01,043A\x01"},
          {WM_KEY_RIGHT, 0, "/u/\x01,0414,043E\x01x\x01,043A\x01"},
          {0, 8, dok}}},
        {"return inside the run", dok, 20,
         {{WM_KEY_LEFT, 0, dok}, {WM_KEY_RETURN, 0, "/u/\x01,0414,043E\x01\n\x01,043A\x01"}, {0, 8, dok}}},
        {"home, right and end", "ab\x01,0414,043E\x01", 0,
         {{WM_KEY_END, 0, "ab\x01,0414,043E\x01"},
          {WM_KEY_HOME, 0, "ab\x01,0414,043E\x01"},
          {WM_KEY_RIGHT, 0, "ab\x01,0414,043E\x01"},
          {WM_KEY_RIGHT, 0, "ab\x01,0414,043E\x01"},
          {WM_KEY_RIGHT, 0, "ab\x01,0414,043E\x01"},
          {0, '-', "ab\x01,0414\x01-\x01,043E\x01"},
          {WM_KEY_END, 0, "ab\x01,0414\x01-\x01,043E\x01"},
          {0, 8, "ab\x01,0414\x01-"}}},
        // Columns count characters: "ab|c" is above "До|к".
        {"up keeps the column in characters", "\x01,0414,043E,043A\x01\nabc", 20,
         {{WM_KEY_UP, 0, "\x01,0414,043E,043A\x01\nabc"}, {0, 'x', "\x01,0414,043E\x01x\x01,043A\x01\nabc"}}},
        {"down keeps the column in characters", "\x01,0414,043E,043A\x01\nabc", 6,
         {{WM_KEY_DOWN, 0, "\x01,0414,043E,043A\x01\nabc"}, {0, 'y', "\x01,0414,043E,043A\x01\naybc"}}},
    };
    for (const auto& c : cases)
    {
        // A fresh box for each case; paint runs before every step so process always sees the
        // current layout.
        make(c.text, 200, 36);
        focus();
        box->cursor = c.cursor;
        int n = 0;
        for (const STEP& s : c.steps)
        {
            box->paint();
            pending_keysym = s.keysym;
            if (s.typed != 0)
                key_queue_push((INT_U8)s.typed);
            box->process();
            EXPECT_EQ(text(), s.expected) << c.what << ", step " << n++;
        }
        pending_keysym = 0;
    }
}

TEST_F(TextEditBox, ClicksAndTheCaretStandBetweenWideCharacters)
{
    style.active_text_colour = wm_test::GREEN;
    auto width = [](const char* s) { return text_width(&back_buffer, (INT_U8)MONO, 8, 10, s, 0xFFFFFFFF, 0); };
    // Widths of "ab" and of one-character runs, so pixel positions can be written as sums of
    // character widths.
    const INT_S32 ab = width("ab"), de = width("\x01,0414\x01"), o = width("\x01,043E\x01");
    ASSERT_GT(de, 0);
    // The stops are 0, 1 and 2 before the run, 8 and 13 between characters, and 19 after the run.
    make("ab\x01,0414,043E,043A\x01", 200, 36);   // stops 0 1 2 8 13 19
    box->paint();
    EXPECT_EQ(box->char_index_at((INT_S16)(20 + ab + 1), 33), 8) << "a point in Д: after it";
    EXPECT_EQ(box->char_index_at((INT_S16)(20 + ab + de + 1), 33), 13) << "a point in о: after it";

    focus();
    // Left from the end, 19, stops at 13, between о and к.
    pending_keysym = WM_KEY_LEFT;
    box->process();
    back_buffer.clear(&PAPER, 1);
    box->paint();
    std::vector<INT_S32> green;
    for (INT_S16 px = 0; px < W; px++)
        if (pixel(px, 35) == wm_test::GREEN)
            green.push_back(px);
    // One green column, on row 35, at the sum of the widths before к.
    EXPECT_EQ(green, std::vector<INT_S32>{20 + ab + de + o}) << "the caret between о and к";
}
