/*
 * Shortens or wraps text to a pixel width, as text_width measures it on the drawing target. Both
 * main functions decode the text into code points with TEXT_CURSOR. They then re-encode chosen
 * slices into the library form, where codes above 0xFF go inside a run bracketed by WIDE_CHAR_RUN
 * as comma-led four-digit hex groups. text_fitting_width binary-searches how many characters fit
 * beside an ellipsis at the kept start or end. text_in_lines breaks at line feeds and at the
 * width, preferring to break after a slash or blank. fit_button_label applies the shortening to
 * the room between a button's gaps.
 */
#include "wm/text_fit.h"

#include <cstdio>
#include <vector>

#include "core/text_file.h"
#include "graphics/text.h"
#include "wm/button.h"
#include "wm/redraw.h"

namespace
{

// The mark put where characters were dropped. It is above 0xFF, so it always goes out inside a
// run.
constexpr INT_U32 ELLIPSIS = 0x2026;

// Appends one character to a library text, opening or closing a run as needed.
void append_character(std::string& out, bool* in_run, INT_U32 c)
{
    // Codes up to 0xFF are written as plain bytes, closing any open run first.
    if (c <= 0xFF)
    {
        if (*in_run)
        {
            out += WIDE_CHAR_RUN;
            *in_run = false;
        }
        out += static_cast<char>(c);
        return;
    }
    // Wider codes join a run, written as a comma and four upper-case hex digits of the low 16
    // bits. For example, 0x2026 becomes ",2026".
    if (!*in_run)
    {
        out += WIDE_CHAR_RUN;
        *in_run = true;
    }
    char group[8];
    snprintf(group, sizeof group, ",%04X", static_cast<unsigned>(c & 0xFFFF));
    out += group;
}

// Encodes codes[from, to) and closes any run still open at the end.
std::string encoded(const std::vector<INT_U32>& codes, size_t from, size_t to)
{
    std::string out;
    bool in_run = false;
    for (size_t i = from; i < to; i++)
        append_character(out, &in_run, codes[i]);
    if (in_run)
        out += WIDE_CHAR_RUN;
    return out;
}

// count characters of the kept end of codes, with the mark where the rest was.
std::string shortened(const std::vector<INT_U32>& codes, size_t count, TEXT_FIT_KEEP keep)
{
    std::string out;
    bool in_run = false;
    // Keeping the end takes the last count codes. For example, 10 codes with count 4 start at
    // index 6, after the mark.
    const size_t first = keep == TEXT_FIT_KEEP_START ? 0 : codes.size() - count;
    if (keep == TEXT_FIT_KEEP_END)
        append_character(out, &in_run, ELLIPSIS);
    for (size_t i = first; i < first + count; i++)
        append_character(out, &in_run, codes[i]);
    if (keep == TEXT_FIT_KEEP_START)
        append_character(out, &in_run, ELLIPSIS);
    if (in_run)
        out += WIDE_CHAR_RUN;
    return out;
}

}   // namespace

std::string text_fitting_width(const char* text, INT_U8 font, INT_U16 char_width, INT_U16 char_height,
                               INT_S32 width, TEXT_FIT_KEEP keep)
{
    // A null text gives an empty string, and a text that already fits comes back unchanged.
    if (text == nullptr)
        return std::string();
    auto measure = [&](const char* s) { return text_width(drawing_target, font, char_width, char_height, s, (INT_U32)-1, 0); };
    if (measure(text) <= width)
        return text;
    std::vector<INT_U32> codes;
    TEXT_CURSOR cursor(text, 0);
    for (INT_U32 code; cursor.next(&code);)
        codes.push_back(code);
    // The most characters that fit beside the mark: widths grow with the count.
    size_t low = 0, high = codes.empty() ? 0 : codes.size() - 1;
    while (low < high)
    {
        // Rounding middle up guarantees progress: with low 2 and high 3, middle is 3, so either
        // low or high moves.
        const size_t middle = low + (high - low + 1) / 2;
        if (measure(shortened(codes, middle, keep).c_str()) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return shortened(codes, low, keep);
}

// Returns the lines joined by '\n'. It stores their count in *lines and the widest line's pixel
// width in *widest when those are given. A null or empty text gives one empty line, because the
// loop runs at least once while count is 0.
std::string text_in_lines(const char* text, INT_U8 font, INT_U16 char_width, INT_U16 char_height, INT_S32 width,
                          INT_S32* lines, INT_S32* widest)
{
    std::vector<INT_U32> codes;
    if (text != nullptr)
    {
        TEXT_CURSOR cursor(text, 0);
        for (INT_U32 code; cursor.next(&code);)
            codes.push_back(code);
    }
    auto measure = [&](size_t from, size_t to) {
        return text_width(drawing_target, font, char_width, char_height, encoded(codes, from, to).c_str(),
                          (INT_U32)-1, 0);
    };
    std::string out;
    INT_S32 count = 0, most = 0;
    size_t start = 0;
    while (start < codes.size() || count == 0)
    {
        // The longest run of characters from start that fits (at least one),
        // ended after the last "/" or blank in it when it holds one.
        size_t end = start;
        size_t feed = start;
        // feed marks the next line feed, or the end. A line never runs past it.
        while (feed < codes.size() && codes[feed] != '\n')
            feed++;
        // The first character is always taken, so every pass makes progress, even when one
        // character is wider than width.
        while (end < feed && (end == start || measure(start, end + 1) <= width))
            end++;
        if (end < feed)
        {
            // The break moves back to just after the last '/' or blank, but only when that leaves
            // more than one character. For example, "a/bcdef" with room for five characters gives
            // "a/" and then "bcdef".
            size_t cut = end;
            while (cut > start + 1 && codes[cut - 1] != '/' && codes[cut - 1] != ' ')
                cut--;
            if (cut > start + 1)
                end = cut;
        }
        const INT_S32 line_width = measure(start, end);
        most = line_width > most ? line_width : most;
        if (count > 0)
            out += '\n';
        out += encoded(codes, start, end);
        count++;
        // A line feed at the break is consumed. A blank at a break stays at the end of its line.
        start = end < codes.size() && codes[end] == '\n' ? end + 1 : end;
        // A text ending in '\n' adds no empty last line.
        if (start >= codes.size())
            break;
    }
    if (lines != nullptr)
        *lines = count;
    if (widest != nullptr)
        *widest = most;
    return out;
}

// A null button has no room.
INT_S32 button_label_room(const WM_BUTTON* button)
{
    if (button == nullptr)
        return 0;
    return (INT_S32)button->width - button->left_gap - button->right_gap;
}

// Returns false for null input. It returns true when the label had to be shortened. set_text is
// called only when the shown label changes.
bool fit_button_label(WM_BUTTON* button, const char* text, TEXT_FIT_KEEP keep)
{
    if (button == nullptr || text == nullptr)
        return false;
    const std::string shown = text_fitting_width(text, button->font_id, (INT_U16)button->font_x_size,
                                                 (INT_U16)button->font_y_size, button_label_room(button), keep);
    if (button->text == nullptr || shown != button->text)
        button->set_text(shown.c_str(), false);
    return shown != text;
}
