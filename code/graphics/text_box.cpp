// Text in a box: line feeds, wrapping at blanks and after hyphens, words broken
// with a hyphen when nothing else fits, and "..." closing the last line that
// fits. Each line is drawn with draw_text_effects.
#include <algorithm>
#include <cstring>

#include "core/marn_string.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/text.h"

namespace {

// As a count given to text_width this means the whole rest. As a TEXT_LINE count it marks a line
// that runs to the end of the text, and draw_text_in_box turns it into -1.
constexpr INT_U32 WHOLE_REST = 0xFFFFFFFFu;
// Only these bits reach draw_text_effects; the alignment flags stay with draw_text_in_box.
constexpr INT_U16 STYLE_BITS = TEXT_SHADOW | TEXT_INSET | TEXT_CHISELED | TEXT_REFLECT;

// The per-call constants of one layout. The ellipsis and hyphen widths are measured once and
// reused at every break test.
struct LAYOUT
{
    const char* s;
    INT_S8 font;
    INT_S16 char_width;
    INT_S16 char_height;
    INT_S32 box_width;
    INT_S32 ellipsis_width;
    INT_S32 hyphen_width;
    FONT_CELL cell;   // the size's fit, looked up once for the whole text

    INT_S32 advance(INT_U32 code) const { return font_glyph_in_cell(font, code, cell)->advance; }
};

// A new line begins at byte start with no characters and no width. It is flagged hex when it opens
// inside a run.
TEXT_LINE fresh_line(INT_U32 start, INT_U8 hex) { return TEXT_LINE{start, 0, 0, (INT_U8)(hex ? TEXT_LINE_HEX : 0)}; }

// Where a line that is too wide breaks, found by walking back from the byte
// before p. Text-colour and background groups are stepped over whole; commas
// inside a run are skipped, so runs break at blanks and hyphens like plain text.
// Returns the position parsing goes on at and sets the new line's hex mode.
INT_U32 break_line(const LAYOUT& layout, TEXT_LINE* lines, INT_S32* line_index, INT_U32 p, INT_U8 hex,
                   INT_U8* resume_hex)
{
    const char* s = layout.s;
    TEXT_LINE& line = lines[*line_index];
    const INT_S64 start = line.start;

    // Example: a line starting at byte 5 that overflows at p = 6 has only one character, so there
    // is nothing to break at. The overflowing character starts the next line.
    if ((INT_S64)p - 1 <= start) {
        ++*line_index;
        lines[*line_index] = fresh_line(p, hex);
        *resume_hex = hex;
        return p;
    }

    // The running count and width begin as the line's totals and lose each character walked back
    // over. At any stop they describe the line up to that point.
    INT_S64 j = (INT_S64)p - 1;
    INT_S64 running_count = line.count;
    INT_S64 running_width = line.width;
    INT_U8 scan_hex = hex;
    INT_U32 next = p;
    bool have_candidate = false;
    TEXT_LINE candidate{};
    INT_U8 candidate_hex = 0;

    while (j > start) {
        const char byte = s[j];
        // A group is found by looking back for its opening byte. With none inside the line the
        // walk stops. Otherwise next moves to the opening, so a break keeps the whole group at the
        // head of the new line.
        if (byte == 0x02 || byte == 0x03) {
            INT_S64 open = j - 1;
            while (open >= start && s[open] != byte)
                open--;
            if (open < start)
                break;
            next = (INT_U32)open;
            j = open - 1;
            continue;
        }
        // Walking back over a run marker restores the mode in force before it.
        if (byte == 0x01) {
            scan_hex ^= 1;
            next = (INT_U32)j;
            j--;
            continue;
        }
        INT_U32 code;
        INT_S64 first = j;
        if (scan_hex) {
            // Inside a run, commas are separators and have no width.
            if (byte == ',') {
                j--;
                continue;
            }
            // A code needs the four bytes ending at j, all within the line, to be hex digits. Any
            // other byte is stepped over alone.
            if (j - 3 < start || !is_hex_digit(s[j - 3]) || !is_hex_digit(s[j - 2]) || !is_hex_digit(s[j - 1]) ||
                !is_hex_digit(s[j])) {
                j--;
                continue;
            }
            first = j - 3;
            code = hex4_value(s + first);
        } else {
            code = (INT_U8)byte;
        }
        const INT_S32 w = layout.advance(code);

        // After a hyphen the line keeps everything up to and including it, because the running
        // values have not yet lost its width. The next line starts right after it.
        if (code == '-') {
            line.count = (INT_U32)running_count;
            line.width = (INT_U32)running_width;
            ++*line_index;
            lines[*line_index] = fresh_line(next, scan_hex);
            *resume_hex = scan_hex;
            return next;
        }
        running_count--;
        running_width -= w;
        // The first point met walking back where the text before it plus a hyphen fits strictly
        // inside the box. That makes it the longest prefix a hyphenated break can keep.
        if (!have_candidate && running_width + layout.hyphen_width < layout.box_width) {
            have_candidate = true;
            candidate.count = (INT_U32)running_count;
            candidate.width = (INT_U32)running_width;
            candidate.start = (INT_U32)first;
            candidate_hex = scan_hex;
        }
        // A blank ends the line before itself and starts the new one. layout_text_in_box then
        // drops it as a leading blank.
        if (code == '\t' || code == ' ') {
            line.count = (INT_U32)running_count;
            line.width = (INT_U32)running_width;
            ++*line_index;
            lines[*line_index] = fresh_line((INT_U32)first, scan_hex);
            *resume_hex = scan_hex;
            return (INT_U32)first;
        }
        next = (INT_U32)first;
        j = first - 1;
    }

    // With no blank or hyphen in reach, the word is broken at the candidate and the line is
    // flagged to have a "-" drawn after it.
    if (have_candidate) {
        line.count = candidate.count;
        line.width = candidate.width;
        line.flags |= TEXT_LINE_HYPHEN;
        ++*line_index;
        lines[*line_index] = fresh_line(candidate.start, candidate_hex);
        *resume_hex = candidate_hex;
        return candidate.start;
    }
    // When even one character and a hyphen do not fit, the line breaks at p with no hyphen.
    ++*line_index;
    lines[*line_index] = fresh_line(p, hex);
    *resume_hex = hex;
    return p;
}

// These are the same bounds as usable_size, taking a signed height.
bool usable_box_font(INT_S8 font, INT_U16 char_width, INT_S16 char_height)
{
    return font_slot(font) != nullptr && char_width >= 1 && char_width <= FONT_MAX_GLYPH_SIZE + 1 &&
           char_height >= 1 && char_height <= FONT_MAX_GLYPH_SIZE + 1;
}

} // namespace

// Returns the number of lines filled. Every line is a byte range of s, so colour groups and run
// markers stay in place for drawing. break_line is reached only while L < limit - 1, because the
// last line is handled first, so lines never needs more than TEXT_BOX_MAX_LINES entries.
INT_S32 layout_text_in_box(INT_S16 box_width, INT_S16 box_height, INT_S8 font, INT_U16 char_width,
                           INT_S16 char_height, const char* s, TEXT_LINE* lines)
{
    if (s == nullptr || s[0] == '\0' || lines == nullptr || !usable_box_font(font, char_width, char_height))
        return 0;

    LAYOUT layout{s, font, (INT_S16)char_width, char_height, box_width, 0, 0, FONT_CELL{}};
    font_cell(font, (INT_S16)char_width, char_height, &layout.cell);
    layout.ellipsis_width = text_width(nullptr, (INT_U8)font, char_width, (INT_U16)char_height, "...", WHOLE_REST, 0);
    layout.hyphen_width = text_width(nullptr, (INT_U8)font, char_width, (INT_U16)char_height, "-", WHOLE_REST, 0);

    // Example: box height 50 and char height 16 allow 3 lines. A box shorter than one line still
    // gets 1.
    INT_S32 limit = box_height / char_height;
    if (limit < 1)
        limit = 1;
    if (limit > TEXT_BOX_MAX_LINES)
        limit = TEXT_BOX_MAX_LINES;

    INT_S32 L = 0;
    lines[0] = fresh_line(0, 0);
    // No colour pointers are passed: groups are stepped over here and take effect when the lines
    // are drawn.
    TEXT_CURSOR cursor(s, 0);
    INT_U32 code;
    bool ended_by_rule = false;
    while (cursor.next(&code)) {
        TEXT_LINE& line = lines[L];
        // A line feed closes the line, and the next one starts after it in the mode then in force.
        // A line feed that would open a line past the limit ends the layout.
        if (code == '\n') {
            if (++L == limit) {
                ended_by_rule = true;
                break;
            }
            lines[L] = fresh_line(cursor.i, cursor.hex);
            continue;
        }
        if ((code == '\t' || code == ' ') && line.count == 0) {
            // Leading blanks are dropped; the line starts after them, in the run
            // mode in force there.
            line.start = cursor.i;
            line.flags = (INT_U8)((line.flags & ~TEXT_LINE_HEX) | (cursor.hex ? TEXT_LINE_HEX : 0));
            continue;
        }
        const INT_S64 w = layout.advance(code);
        const INT_S64 width = line.width;
        // On the last allowed line, the first character that leaves no room for "..." decides the
        // ending. Example: box 100, width 80, w 8, ellipsis 15 gives 103 > 100, so the rest is
        // measured. A rest of 12 gives 92, which fits, so the line takes everything; otherwise it
        // keeps its counted characters and gains the ellipsis flag.
        if (L == limit - 1 && (width + w + layout.ellipsis_width > box_width || width + w >= box_width)) {
            const INT_S64 rest = text_width(nullptr, (INT_U8)font, char_width, (INT_U16)char_height,
                                            s + cursor.char_start, WHOLE_REST, cursor.hex);
            if (width + rest <= box_width) {
                line.count = WHOLE_REST;
                line.width = (INT_U32)(width + rest);
            } else {
                line.flags |= TEXT_LINE_ELLIPSIS;
            }
            L++;
            ended_by_rule = true;
            break;
        }
        // A line must stay strictly narrower than the box.
        if (width + w < box_width) {
            line.count++;
            line.width = (INT_U32)(width + w);
            continue;
        }
        // The cursor jumps to where break_line says, in the mode it reports. Characters after the
        // break are read again for the new line.
        INT_U8 resume_hex = cursor.hex;
        cursor.i = break_line(layout, lines, &L, cursor.char_start, cursor.hex, &resume_hex);
        cursor.hex = resume_hex;
    }

    INT_S32 count = L;
    // The line being filled is counted only when it holds characters and the layout did not
    // already stop at a limit.
    if (!ended_by_rule && L < limit && lines[L].count != 0)
        count++;
    return count;
}

void draw_text_in_box(IMAGE* img, INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* text,
                      const ARGB_COLOUR* background, const ARGB_COLOUR* underline, INT_S8 font,
                      INT_U16 char_width, INT_S16 char_height, const char* s, INT_U16 flags)
{
    if (img == nullptr || s == nullptr || s[0] == '\0' || !usable_box_font(font, char_width, char_height))
        return;
    // The whole box is marked dirty up front, whatever the lines end up covering.
    img->mark_dirty(x1, y1, x2, y2);

    // The box corners are inclusive, so x1 0 and x2 99 give a width of 100.
    const INT_S16 box_height = (INT_S16)(y2 - y1 + 1);
    const INT_S16 box_width = (INT_S16)(x2 - x1 + 1);
    TEXT_LINE lines[TEXT_BOX_MAX_LINES];
    const INT_S32 n = layout_text_in_box(box_width, box_height, font, char_width, char_height, s, lines);
    if (n == 0)
        return;

    const INT_S32 ellipsis = text_width(nullptr, (INT_U8)font, char_width, (INT_U16)char_height, "...", WHOLE_REST, 0);
    const INT_S32 hyphen = text_width(nullptr, (INT_U8)font, char_width, (INT_U16)char_height, "-", WHOLE_REST, 0);
    const ARGB_COLOUR colours[3] = {text != nullptr ? *text : COLOUR_INVISIBLE,
                                    background != nullptr ? *background : COLOUR_INVISIBLE,
                                    underline != nullptr ? *underline : COLOUR_INVISIBLE};
    // Example: box y1 0, y2 99, three lines of 16 give a centred top of 0 + (100 - 48) / 2 = 26,
    // and a bottom-aligned top of 99 - 48 = 51.
    const INT_U16 style = flags & STYLE_BITS;
    INT_S32 block_top;
    if ((flags & TEXT_TOP_ALIGN) != 0)
        block_top = y1;
    else if ((flags & TEXT_BOTTOM_ALIGN) != 0)
        block_top = y2 - n * char_height;
    else
        block_top = y1 + (box_height - n * char_height) / 2;
    // Glyphs reaching above the first line's cell (accents over capitals) are
    // cut where they pass the clip's top: the lines go down as far as the box
    // and the clip have room.
    const IMAGE_AREA clip = img->clip_area();
    if (!clip.empty())
        block_top = text_top_holding_glyphs(img, (INT_U8)font, (INT_U16)char_height, block_top, n * char_height,
                                            clip.top, std::min<INT_S32>(y2, clip.bottom));

    for (INT_S32 k = 0; k < n; k++) {
        const TEXT_LINE& line = lines[k];
        const INT_S32 w = (INT_S32)line.width;
        // The mark is the width of the "..." or "-" drawn after the line's text, and it counts in
        // the alignment.
        const INT_S32 mark = (line.flags & TEXT_LINE_ELLIPSIS) != 0 ? ellipsis
                             : (line.flags & TEXT_LINE_HYPHEN) != 0 ? hyphen
                                                                     : 0;
        INT_S32 x;
        // Example for centring: box width 100, w 60 and mark 15 give x1 + 20 - 7. The text and its
        // mark are centred together.
        if ((flags & TEXT_LEFT_JUSTIFY) != 0)
            x = x1;
        else if ((flags & TEXT_RIGHT_JUSTIFY) != 0)
            x = x2 - w - mark;
        else
            x = x1 + (box_width - w) / 2 - mark / 2;
        const INT_S32 y = block_top + k * char_height;

        // Lines are skipped once the clip becomes unusable, but the loop still runs to its end.
        if (!img->clip_usable())
            continue;
        // A line that runs to the end of the text is drawn with no count limit.
        const INT_S32 count = line.count == WHOLE_REST ? -1 : (INT_S32)line.count;
        draw_text_effects(img, (INT_S16)x, (INT_S16)y, &colours[0], &colours[1], &colours[2], font, char_width,
                          (INT_U16)char_height, s + line.start, style, count, (line.flags & TEXT_LINE_HEX) ? 1 : 0);
        // The mark is drawn where the line's text ends, in the same style and colours.
        if ((line.flags & TEXT_LINE_ELLIPSIS) != 0)
            draw_text_effects(img, (INT_S16)(x + w), (INT_S16)y, &colours[0], &colours[1], &colours[2], font,
                              char_width, (INT_U16)char_height, "...", style, -1, 0);
        else if ((line.flags & TEXT_LINE_HYPHEN) != 0)
            draw_text_effects(img, (INT_S16)(x + w), (INT_S16)y, &colours[0], &colours[1], &colours[2], font,
                              char_width, (INT_U16)char_height, "-", style, -1, 0);
    }
}
