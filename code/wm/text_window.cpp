/*
 * Implements a scrolling text window built on two rings of capacity entries. data_buffer holds
 * owned copies of each added line with its link and colour. screen_buffer holds the wrapped
 * display rows; each row points into a line's text with a byte length and the run mode at its
 * start. add_text splits input at CR and LF, add_single_line stores a copy, and add_line wraps
 * that copy into rows with row_cut, creating or resizing the scroll bar once the rows exceed
 * last_visible_row. Resizing, or making the bar, rebuilds every row from the stored lines through
 * rewrap. clear and the destructor release the copies.
 */
#include "wm/text_window.h"

#include <cstring>
#include <new>
#include <string>

#include "core/error.h"
#include "core/text_file.h"
#include "graphics/image.h"
#include "graphics/text.h"
#include "wm/redraw.h"
#include "wm/scroll_bar.h"

namespace
{

// Copies exactly length bytes and adds a terminator, so s need not end there. Returns null when
// allocation fails.
char* copy_bytes(const char* s, size_t length)
{
    char* copy = new (std::nothrow) char[length + 1];
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, s, length);
    copy[length] = '\0';
    return copy;
}

// The characters of a text one by one, each with the byte it starts at, the
// run mode there and its advance as text_width measures it. A font that
// cannot measure counts a pixel per byte, so there every byte is a character.
class ROW_WALKER
{
public:
    // hex is the run mode at the start of text_in, for rows that begin inside a wide run.
    ROW_WALKER(const char* text_in, INT_U8 hex, INT_S8 font, INT_S16 font_width, INT_S16 font_height)
        : text(text_in), cursor(text_in, hex),
          metrics(drawing_target, (INT_U8)font, (INT_U16)font_width, (INT_U16)font_height)
    {
    }

    // The next character; false at the end of the text.
    bool next()
    {
        // In byte mode, each byte is a character with advance 1 and run mode 0, and the walk stops
        // at the terminator.
        if (metrics.counts_bytes)
        {
            start = (INT_S32)cursor.i;
            code = (INT_U8)text[start];
            if (code == 0)
                return false;
            cursor.i++;
            start_hex = 0;
            advance = 1;
            return true;
        }
        if (!cursor.next(&code))
            return false;
        start = (INT_S32)cursor.char_start;
        start_hex = cursor.hex;
        advance = metrics.advance(code);
        return true;
    }

    // The byte after the last character and the run mode there.
    [[nodiscard]] INT_S32 after() const { return (INT_S32)cursor.i; }
    // Byte mode never has a run mode, so this reports 0 there.
    [[nodiscard]] INT_U8 hex_after() const { return metrics.counts_bytes ? 0 : cursor.hex; }

    // These describe the last character next returned: its code, its starting byte offset, the run
    // mode at that byte and its pixel advance.
    INT_U32 code = 0;
    INT_S32 start = 0;
    INT_U8 start_hex = 0;
    INT_S32 advance = 0;

private:
    // Kept for byte mode, which reads bytes directly instead of through the cursor.
    const char* text;
    TEXT_CURSOR cursor;
    TEXT_METRICS metrics;
};

}   // namespace

// ---- Construction ----------------------------------------------------------------

WM_TEXT_WIN::WM_TEXT_WIN(INT_U8 shown, WM_EVENT_CALLBACK callback, void* pointer, PTR_INT_CAST value)
    : WM_SCREEN_OBJECT(shown, callback, pointer, value), background_images(global_image_cache())
{
    // The rings start out null, so init's free_rings and the destructor have nothing to release
    // until init allocates.
    set_fields_to_defaults();
}

void WM_TEXT_WIN::set_fields_to_defaults()
{
    scroll_position.set_int(&scroll_position.maximum, 1);
    data_buffer = nullptr;
    screen_buffer = nullptr;
    scroll_bar = nullptr;
    screen_head = screen_count = data_head = data_count = 0;
    slider_scale = 0;
    last_visible_row = 0;
    capacity = 0;
    clicked_link = nullptr;
    keep_top = 0;
    selectable = 0;
    left_pressed = right_pressed = left_click = right_click = 0;
    // -1 marks no press and no selection.
    press_x = press_y = press_row = -1;
    selection_start_row = selection_start_column = selection_end_row = selection_end_column = -1;
    anchor_row = anchor_column = -1;
    background_colour = gradient_colour = 0;
    // -1 marks the font as unset; init replaces it with the drawing target's font.
    font = -1;
    font_width = font_height = 0;
    gap_left = gap_right = gap_top = gap_bottom = 0;
    box_flags = 0;
    frame_mask = 0;
}

WM_TEXT_WIN::WM_TEXT_WIN(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const WM_STYLE_SET* style_in,
                         const WM_STYLE_SET* scroll_style_set, INT_S16 capacity_in, INT_U8 selectable_in,
                         WM_EVENT_CALLBACK callback, void* pointer, PTR_INT_CAST value)
    : WM_TEXT_WIN(style_in != nullptr ? style_in->visible : 1, callback, pointer, value)
{
    // A null style falls back to a default-built style set.
    WM_STYLE_SET reset_style;
    const WM_STYLE_SET& s = style_in != nullptr ? *style_in : reset_style;
    frame_style = s.shading_type;

    INT_U16 flags = 0;
    // The indented and raised flags apply only when the style also asks for a border.
    if ((s.ssf & SSF_DRAW_BORDER) && (s.ssf & SSF_INDENT_BORDER))
        flags |= TEXT_WIN_INDENTED;
    if ((s.ssf & SSF_DRAW_BORDER) && (s.ssf & SSF_OUTSTANDING_BORDER))
        flags |= TEXT_WIN_RAISED;
    const struct
    {
        INT_U32 ssf;
        INT_U16 flag;
    } map[] = {
        {SSF_LEFT_JUSTIFY_TEXT, TEXT_WIN_LEFT},  {SSF_RIGHT_JUSTIFY_TEXT, TEXT_WIN_RIGHT},
        {SSF_TOP_ALIGN_TEXT, TEXT_WIN_TOP},      {SSF_BOTTOM_ALIGN_TEXT, TEXT_WIN_BOTTOM},
        {SSF_DARKENED_BACKGROUND, TEXT_WIN_DARKENED}, {SSF_HFADING, TEXT_WIN_HFADING},
        {SSF_VFADING, TEXT_WIN_VFADING},         {SSF_SHADOW_TEXT, TEXT_WIN_SHADOW},
        {SSF_INSET_TEXT, TEXT_WIN_INSET},        {SSF_CHISELED_TEXT, TEXT_WIN_CHISELED},
        {SSF_REFLECT_TEXT, TEXT_WIN_REFLECT},
    };
    for (const auto& m : map)
        if (s.ssf & m.ssf)
            flags |= m.flag;
    // The low 15 bits come from the style's shading flags, and the top bit records an indented
    // border.
    INT_U16 mask = (INT_U16)(s.shading_flags & 0x7FFF);
    if (flags & TEXT_WIN_INDENTED)
        mask |= 0x8000;

    // Unset 16-bit values arrive as -1.
    init(x1, y1, x2, y2, capacity_in, selectable_in, &s.bg_colour, &s.fading_colour, (INT_S8)s.font_id,
         (INT_S16)s.font_x_sz, (INT_S16)s.font_y_sz, flags, mask, scroll_style_set, (INT_S16)s.border_left_gap,
         (INT_S16)s.border_right_gap, (INT_S16)s.border_top_gap, (INT_S16)s.border_bottom_gap);

    // Style images that are already loaded are copied from their base image. Otherwise the file is
    // loaded by path. When images are loaded but the base is null, no background is set.
    if (s.image_filename != nullptr)
    {
        if (s.images_loaded())
        {
            if (s.state_images[STYLE_IMAGE_BASE] != nullptr)
                background_images.copy(s.state_images[STYLE_IMAGE_BASE]);
        }
        else
            background_images.load(s.image_path, s.image_filename, 0);
    }
}

// The caller owns the returned window. Fonts are passed as -1, so init takes them from the drawing
// target. The background is transparent, and all four gaps are the frame border width plus
// inner_gap.
WM_TEXT_WIN* WM_TEXT_WIN::construct_for_confirm(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 inner_gap,
                                                INT_S16 capacity_in, INT_S16 scroll_width, const ARGB_COLOUR* slider,
                                                const ARGB_COLOUR* track, const ARGB_COLOUR* arrow,
                                                INT_U8 selectable_in, INT_U8 shown, WM_EVENT_CALLBACK callback,
                                                void* pointer, PTR_INT_CAST value)
{
    WM_TEXT_WIN* window = new WM_TEXT_WIN(shown, callback, pointer, value);
    WM_STYLE_SET bar_style;
    bar_style.fg_colour = arrow != nullptr ? *arrow : 0;
    bar_style.bg_colour = track != nullptr ? *track : 0;
    bar_style.active_colour = slider != nullptr ? *slider : 0;
    bar_style.ssf = SSF_INSET_TEXT;
    bar_style.scrollbar_button_width = (INT_U16)scroll_width;
    bar_style.scrollbar_slider_width = (INT_U16)scroll_width;
    const INT_S16 gap = (INT_S16)(frame_border_width(window, 1) + inner_gap);
    const ARGB_COLOUR none = 0;
    window->init(x1, y1, x2, y2, capacity_in, selectable_in, &none, &none, -1, -1, -1,
                 TEXT_WIN_INDENTED | TEXT_WIN_LEFT, 0x000F, &bar_style, gap, gap, gap, gap);
    return window;
}

void WM_TEXT_WIN::init(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 capacity_in, INT_U8 selectable_in,
                       const ARGB_COLOUR* background, const ARGB_COLOUR* gradient, INT_S8 font_in,
                       INT_S16 font_width_in, INT_S16 font_height_in, INT_U16 box_flags_in, INT_U16 frame_mask_in,
                       const WM_STYLE_SET* scroll_style_set, INT_S16 left, INT_S16 right, INT_S16 top,
                       INT_S16 bottom)
{
    const IMAGE* target = drawing_target;
    // Each -1 font field falls back to the drawing target's value. Without a target, it stays -1.
    font = font_in == -1 && target != nullptr ? (INT_S8)target->font : font_in;
    font_width = font_width_in == -1 && target != nullptr ? (INT_S16)target->char_width : font_width_in;
    font_height = font_height_in == -1 && target != nullptr ? (INT_S16)target->char_height : font_height_in;
    // Gaps given as -1 become the frame border width plus 5.
    const INT_S16 default_gap = (INT_S16)(frame_border_width(this, 1) + 5);
    gap_left = left == -1 ? default_gap : left;
    gap_right = right == -1 ? default_gap : right;
    gap_top = top == -1 ? default_gap : top;
    gap_bottom = bottom == -1 ? default_gap : bottom;

    slider_scale = 0;
    scroll_bar = nullptr;
    screen_head = screen_count = data_head = data_count = 0;
    keep_top = 0;
    left_pressed = right_pressed = 0;
    clicked_link = nullptr;
    selection_start_row = selection_start_column = selection_end_row = selection_end_column = -1;
    background_colour = background != nullptr ? *background : 0;
    gradient_colour = gradient != nullptr ? *gradient : 0;
    box_flags = box_flags_in;
    frame_mask = frame_mask_in;
    capacity = capacity_in;
    selectable = selectable_in;
    scroll_style.copy(scroll_style_set);

    redraw_if_visible();

    // Releases any earlier rings and their line copies before capacity changes.
    free_rings();
    // A capacity below 1 holds nothing: no rings, every add refused.
    if (capacity > 0)
    {
        screen_buffer = new (std::nothrow) TEXT_WIN_ROW[(size_t)capacity];
        if (screen_buffer == nullptr)
            report_error(0x90);
        data_buffer = new (std::nothrow) TEXT_WIN_LINE[(size_t)capacity];
        if (data_buffer == nullptr)
            report_error(0x91);
        for (INT_S32 i = 0; i < capacity; i++)
        {
            // Every row and line starts empty, with null text, so rewrap and the free loops can
            // skip or delete them.
            screen_buffer[i] = TEXT_WIN_ROW{nullptr, nullptr, 0, 0, 0};
            data_buffer[i] = TEXT_WIN_LINE{nullptr, nullptr, 0};
        }
    }

    x = x1;
    y = y1;
    // The corners are inclusive: x1 10 and x2 109 give width 100. set_size also computes
    // last_visible_row and rewraps.
    set_size((INT_S16)(x2 - x1 + 1), (INT_S16)(y2 - y1 + 1), true);
    type_flags |= WM_TYPE_TEXT_WIN;
}

WM_TEXT_WIN::~WM_TEXT_WIN()
{
    // clear removes the scroll bar and frees the line copies first. free_rings then frees the
    // arrays.
    clear();
    free_rings();
    background_images.clear();
}

// Rows only point into the lines' text and link, so only the line copies are deleted.
void WM_TEXT_WIN::free_rings()
{
    if (data_buffer != nullptr)
        for (INT_S32 i = 0; i < capacity; i++)
        {
            delete[] data_buffer[i].text;
            delete[] data_buffer[i].link;
        }
    delete[] data_buffer;
    delete[] screen_buffer;
    data_buffer = nullptr;
    screen_buffer = nullptr;
}

void WM_TEXT_WIN::redraw_if_visible()
{
    if (visible)
        show(false);
}

// ---- Derived values ------------------------------------------------------------------

INT_S32 WM_TEXT_WIN::row_pitch() const
{
    // A height of 0, -1 or 0xFFFF counts as unset and takes the target's character height.
    INT_S32 h = font_height;
    if ((h == 0 || h == -1 || (INT_U16)h == 0xFFFF) && drawing_target != nullptr)
        h = drawing_target->char_height;
    // A font without height still takes one pixel per row.
    return h > 0 ? h : 1;
}

INT_S32 WM_TEXT_WIN::reserved_width() const
{
    // Rows are narrower by the bar's button width only while a bar exists.
    return scroll_bar != nullptr ? (INT_S32)scroll_style.scrollbar_button_width : 0;
}

// count is in bytes. s[count] is overwritten with a terminator and restored afterwards, so s must
// be writable and at least count + 1 bytes long.
INT_S32 WM_TEXT_WIN::prefix_width(char* s, INT_S32 count, INT_U8 hex) const
{
    if (count <= 0)
        return 0;
    // Byte prefixes: the count of text_width is in characters, and wide runs
    // make the two differ.
    const char saved = s[count];
    s[count] = '\0';
    const INT_S32 w = text_width(drawing_target, (INT_U8)font, (INT_U16)font_width, (INT_U16)font_height, s,
                                 0xFFFFFFFF, hex);
    s[count] = saved;
    return w;
}

INT_S32 WM_TEXT_WIN::row_cut(const char* text, INT_U8 hex, INT_S32 usable, INT_S32* next, INT_U8* next_hex) const
{
    // Walks the row's characters once, so a long line costs what its rows
    // cost. The character at index n is the first whose advance brings the
    // sum to the usable width; the row ends at the last blank from n down to
    // index 1, else after the last '/' from index 1 to n - 1 (a path breaks
    // between its folders), else before n (inside a word), and holds at least
    // one character. When that character is the text's last, the row ends at
    // the last blank, else takes the whole text.
    ROW_WALKER walker(text, hex, font, font_width, font_height);
    // 64-bit so that many large advances cannot overflow the sum.
    INT_S64 sum = 0;
    INT_S32 index = 0;
    INT_S32 blank = -1;
    INT_U8 blank_hex = 0;
    INT_S32 slash = -1;
    INT_U8 slash_hex = 0;
    INT_S32 cut = -1;
    INT_U8 cut_hex = 0;
    while (walker.next())
    {
        // A blank at index 0 is not a break point, so a row never ends before its first character.
        const bool is_blank = walker.code == ' ' && index >= 1;
        sum += walker.advance;
        if (sum >= usable)
        {
            // A copy peeks at whether another character follows, without moving the walk.
            ROW_WALKER ahead = walker;
            // The last character reached the width with no blank before it and is not a blank
            // itself. The whole text then stays on this row.
            if (!is_blank && blank < 0 && !ahead.next())
                return -1;
            // Example: usable 50, with every advance 10, for "ab cdefgh". The sum reaches 50 at
            // 'd' (index 4). The blank at byte 2 is the cut, and the next row starts at 'c'.
            if (is_blank || (blank < 0 && slash < 0 && index >= 1))
            {
                cut = walker.start;
                cut_hex = walker.start_hex;
            }
            else if (blank >= 0)
            {
                cut = blank;
                cut_hex = blank_hex;
            }
            else if (slash >= 0)
            {
                cut = slash;
                cut_hex = slash_hex;
            }
            else
            {
                // Only reached at index 0: the single over-wide character stays on the row by
                // itself.
                cut = walker.after();
                cut_hex = walker.hex_after();
            }
            break;
        }
        if (is_blank)
        {
            blank = walker.start;
            blank_hex = walker.start_hex;
        }
        else if (walker.code == '/' && index >= 1)
        {
            // A slash break falls after the slash, keeping it on the upper row.
            slash = walker.after();
            slash_hex = walker.hex_after();
        }
        index++;
    }
    if (cut < 0)
        return -1;

    // The next row starts after the blanks at the cut; colour codes before
    // its first character stay with it.
    ROW_WALKER rest(text + cut, cut_hex, font, font_width, font_height);
    INT_S32 from = 0;
    INT_U8 from_hex = cut_hex;
    while (rest.next() && rest.code == ' ')
    {
        from = rest.after();
        from_hex = rest.hex_after();
    }
    *next = cut + from;
    *next_hex = from_hex;
    // Returns the byte where this row ends, or -1 when the whole text fits.
    return cut;
}

// ---- Content -------------------------------------------------------------------------

bool WM_TEXT_WIN::add_text(const char* text, const char* link, const ARGB_COLOUR* colour, INT_U8 redraw,
                           INT_U8 create)
{
    // Refuses when the rings are missing (capacity below 1) or the text is null. The result is
    // that of the last line added.
    if (data_buffer == nullptr || screen_buffer == nullptr || data_head < 0 || data_head >= capacity ||
        text == nullptr)
        return false;
    if (link == nullptr)
        link = "";
    // Every CR and every LF ends a line (so CR LF leaves an empty line between).
    // A loop, not the recursion per break: a text may hold any number of them.
    bool result = true;
    const char* start = text;
    for (;;)
    {
        const char* end = start;
        while (*end != '\0' && *end != '\n' && *end != '\r')
            end++;
        // For example, "a\r\nb" adds three lines: "a", "" and "b".
        result = add_single_line(start, (size_t)(end - start), link, colour, redraw, create);
        if (*end == '\0')
            break;
        start = end + 1;
    }
    return result;
}

bool WM_TEXT_WIN::add_single_line(const char* text, size_t length, const char* link, const ARGB_COLOUR* colour,
                                  INT_U8 redraw, INT_U8 create)
{
    // If either copy fails, both are freed and the window is unchanged.
    char* text_copy = copy_bytes(text, length);
    char* link_copy = copy_bytes(link, strlen(link));
    if (text_copy == nullptr || link_copy == nullptr)
    {
        delete[] text_copy;
        delete[] link_copy;
        return false;
    }
    // When the ring is full, the oldest slot is reused and its previous copies are deleted.
    TEXT_WIN_LINE& line = data_buffer[data_head];
    delete[] line.text;
    delete[] line.link;
    line.text = text_copy;
    line.link = link_copy;
    line.colour = colour != nullptr ? *colour : 0;
    data_head = (INT_S16)(data_head + 1 >= capacity ? 0 : data_head + 1);
    if (data_count < capacity)
        data_count++;

    const INT_S32 r = add_line(line.text, line.link, &line.colour, create);
    if (redraw)
        redraw_if_visible();
    // True when no scroll bar was needed, or when the caller allowed creating one.
    return r == 0 || create != 0;
}

// Returns 1 when the rows outgrow the view and create is 0, or when a bar is made now. Otherwise
// it returns 0.
INT_S32 WM_TEXT_WIN::add_line(char* text, const char* link, const ARGB_COLOUR* colour, INT_U8 create)
{
    if (screen_buffer == nullptr || screen_head < 0 || screen_head >= capacity || text == nullptr)
        return 0;
    const ARGB_COLOUR row_colour = colour != nullptr ? *colour : 0;
    // usable is the pixel width a row may fill: the width minus 2, the side gaps and any bar.
    const INT_S32 usable = (INT_S32)width - 2 - gap_left - gap_right - reserved_width();

    // One row per pass; the rest of a wrapped line is the next pass. The
    // rest's length is kept, not measured again per row: a long line costs
    // what its rows cost.
    INT_U8 hex = 0;
    size_t full = strlen(text);
    for (;;)
    {
        // Each pass claims the next ring slot, overwriting the oldest row once the ring is full.
        TEXT_WIN_ROW& row = screen_buffer[screen_head];
        row.text = text;
        row.link = link;
        row.colour = row_colour;
        // A row's length is capped at 0xFFFF bytes. A row that is cut below gets its cut length
        // instead.
        row.length = (INT_U16)(full > 0xFFFF ? 0xFFFF : full);
        row.hex = hex;
        // Overwriting the row where a selection starts drops the whole selection.
        if (screen_head == selection_start_row)
            selection_start_row = selection_start_column = selection_end_row = selection_end_column = -1;
        screen_head = (INT_S16)(screen_head + 1 >= capacity ? 0 : screen_head + 1);
        if (screen_count < capacity)
            screen_count++;

        INT_S32 next = 0;
        INT_U8 next_hex = 0;
        const INT_S32 cut = row_cut(text, hex, usable, &next, &next_hex);
        if (cut < 0)
            break;   // the whole text fits
        row.length = (INT_U16)(cut > 0xFFFF ? 0xFFFF : cut);
        // Stops when only trailing blanks remain after the cut.
        if (text[next] == '\0' || (size_t)cut >= full)
            break;
        text += next;
        full -= (size_t)next;
        hex = next_hex;
    }

    INT_S32 result = 0;
    if (scroll_bar == nullptr)
    {
        // Rows 0 to last_visible_row fit. With last_visible_row 9, ten rows need no bar.
        if (screen_count <= last_visible_row + 1)
            return 0;
        slider_scale = 0;
        // create 0 only reports that a bar is needed.
        if (create == 0)
            return 1;
        const INT_S32 bar_width = scroll_style.scrollbar_button_width;
        // The bar refuses a negative range when it is made.
        scroll_position.set_int(&scroll_position.maximum, scroll_rows_beyond());
        // The bar fills the window's right edge, from 3 pixels below the top to 4 pixels above the
        // bottom.
        WM_SCROLLBAR* bar = new (std::nothrow)
            WM_SCROLLBAR((INT_U16)(x + width - 1 - bar_width), (INT_U16)(y + 3), (INT_S16)(x + width - 4),
                         (INT_S16)(y + height - 4), &scroll_position, &scroll_style, scrollbar_changed, this, 0);
        if (bar == nullptr)
            return 0;
        scroll_bar = bar;
        bar->invalidate();
        bar->visible = bar->dirty = visible;
        // Laid out again in the width the bar leaves. The rows may now fit
        // (colour groups and blanks can fall differently in narrower rows);
        // the bar stays all the same, with nothing to scroll: without it they
        // would need it again, so this layout is the stable one.
        rewrap();
        // With keep_top set, the view starts at the last rows; otherwise it starts at the top.
        scroll_position.set_int(&scroll_position.value, keep_top ? scroll_position.get_maximum() : 0);
        const INT_S32 track = bar->track_length();
        // Pixels of slider shrink per row beyond view. For example, track 200, button width 16,
        // capacity 100 and last_visible_row 9 give 184 / 90, about 2.04.
        slider_scale = (FLOAT_64)(track - bar_width) / ((FLOAT_64)(capacity - last_visible_row) - 1.0);
        add_child(bar, false);
        result = 1;
    }
    if (scroll_bar != nullptr && slider_scale != 0)
    {
        const INT_S32 track = scroll_bar->track_length();
        const INT_S32 beyond = scroll_rows_beyond();
        // For example, 20 rows beyond gives 200 - 20 * 2.04, about 159. The slider never gets
        // shorter than the bar is wide.
        INT_S32 s = (INT_S32)((FLOAT_64)track - (FLOAT_64)beyond * slider_scale);
        if (s <= scroll_bar->width)
            s = scroll_bar->width;
        scroll_bar->slider_length = (INT_S16)(s > 32767 ? 32767 : s);
        scroll_bar->update_slider();
        if (scroll_bar->visible)
            scroll_bar->show(false);
        // With keep_top set, the value follows the end as lines arrive.
        scroll_position.set_int(&scroll_position.maximum, beyond);
        if (keep_top)
            scroll_position.set_int(&scroll_position.value, scroll_position.get_maximum());
    }
    return result;
}

INT_S32 WM_TEXT_WIN::scroll_rows_beyond() const
{
    // Never negative, so a view with room to spare scrolls by 0 rows.
    const INT_S32 beyond = (INT_S32)screen_count - 1 - last_visible_row;
    return beyond > 0 ? beyond : 0;
}

void WM_TEXT_WIN::rewrap()
{
    // Rebuilt rows invalidate any selection.
    selection_start_row = selection_start_column = selection_end_row = selection_end_column = -1;
    redraw_if_visible();
    if (screen_buffer == nullptr || data_buffer == nullptr)
        return;
    for (INT_S32 i = 0; i < capacity; i++)
    {
        screen_buffer[i].text = nullptr;
        screen_buffer[i].link = nullptr;
    }
    screen_head = screen_count = 0;
    const bool had_bar = scroll_bar != nullptr;
    // A full data ring has its oldest line at data_head; otherwise the oldest is at 0.
    const INT_S32 start = data_count == capacity ? data_head : 0;
    for (INT_S32 j = 0; j < data_count; j++)
    {
        TEXT_WIN_LINE& line = data_buffer[(start + j) % capacity];
        if (line.text == nullptr)
            continue;
        // A non-zero answer means the bar was made and its rewrap rebuilt everything.
        if (add_line(line.text, line.link, &line.colour, 1) != 0 || (!had_bar && scroll_bar != nullptr))
            break;
    }
}

void WM_TEXT_WIN::set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children)
{
    // An unchanged size keeps the current rows and bar.
    if (new_width == width && new_height == height)
        return;
    WM_SCREEN_OBJECT::set_size(new_width, new_height, resize_children);
    // The bar is dropped so that rewrap can make a new one that matches the new size.
    if (scroll_bar != nullptr)
    {
        WM_SCROLLBAR* bar = scroll_bar;
        scroll_bar = nullptr;
        remove_child(bar, true, true);
    }
    // For example, height 200, gaps 10 and 10, and pitch 16 give 178 / 16 - 1 = 10, so rows 0 to
    // 10 are visible.
    INT_S32 rows = ((INT_S32)height - 2 - (gap_top + gap_bottom)) / row_pitch() - 1;
    last_visible_row = (INT_S16)(rows < -1 ? -1 : (rows > 32767 ? 32767 : rows));
    rewrap();
}

bool WM_TEXT_WIN::can_focus()
{
    // The window never takes focus.
    return false;
}

void WM_TEXT_WIN::clear()
{
    selection_start_row = selection_start_column = selection_end_row = selection_end_column = -1;
    if (scroll_bar != nullptr)
    {
        WM_SCROLLBAR* bar = scroll_bar;
        scroll_bar = nullptr;
        remove_child(bar, true, true);
    }
    slider_scale = 0;
    if (data_buffer != nullptr)
        for (INT_S32 i = 0; i < capacity; i++)
        {
            delete[] data_buffer[i].text;
            delete[] data_buffer[i].link;
            data_buffer[i] = TEXT_WIN_LINE{nullptr, nullptr, 0};
        }
    if (screen_buffer != nullptr)
        for (INT_S32 i = 0; i < capacity; i++)
            screen_buffer[i] = TEXT_WIN_ROW{nullptr, nullptr, 0, 0, 0};
    screen_head = screen_count = data_head = data_count = 0;
    // The scroll state returns to its defaults: maximum 1 and value 0.
    scroll_position.set_int(&scroll_position.maximum, 1);
    scroll_position.set_int(&scroll_position.value, 0);
    redraw_if_visible();
}

void WM_TEXT_WIN::set_colour(const ARGB_COLOUR* c)
{
    // One colour for every stored line and every row; null means 0.
    const ARGB_COLOUR value = c != nullptr ? *c : 0;
    if (data_buffer != nullptr)
        for (INT_S32 i = 0; i < capacity; i++)
            data_buffer[i].colour = value;
    if (screen_buffer != nullptr)
        for (INT_S32 i = 0; i < capacity; i++)
            screen_buffer[i].colour = value;
    redraw_if_visible();
}

bool WM_TEXT_WIN::load_file(FOLDER* folder, const char* name, const ARGB_COLOUR* colour)
{
    TEXT_FILE* file = open_text_file(folder, name, TEXT_FILE_READ, false);
    if (file == nullptr)
        return false;
    // Pieces are read at most TEXT_WIN_FILE_LINE bytes at a time.
    file->line_size = TEXT_WIN_FILE_LINE;
    bool any = false;
    char buffer[TEXT_WIN_FILE_LINE];
    // A line longer than the buffer comes in pieces; only the piece that met
    // the line end (or the file's end) closes it, so a long paragraph wraps
    // at its blanks instead of where a piece happened to end.
    std::string line;
    bool open_line = false;
    for (;;)
    {
        const bool read = file->read_line(buffer, true, TEXT_WIN_FILE_LINE);
        if (read)
        {
            // The last byte is forced to a terminator, so piece stays in bounds.
            buffer[TEXT_WIN_FILE_LINE - 1] = '\0';
            const char* piece = buffer;
            // A run cut between pieces closes and reopens: join it.
            if (open_line && !line.empty() && line.back() == WIDE_CHAR_RUN && piece[0] == WIDE_CHAR_RUN)
            {
                line.pop_back();
                piece++;
            }
            line += piece;
            // The line stays open only while the piece did not end at CR or LF and the joined line
            // is shorter than TEXT_WIN_JOINED_LINE. That caps how long a joined line can grow.
            open_line = file->last_line_end != '\r' && file->last_line_end != '\n' &&
                        line.size() < TEXT_WIN_JOINED_LINE;
        }
        // A line closes when its last piece met a line end, or when the file ended with a piece
        // still pending.
        if ((read && !open_line) || (!read && open_line))
        {
            // Redraws only if the window is visible. create 1 lets a long file bring in the scroll
            // bar.
            if (add_text(line.c_str(), "", colour, visible, 1))
                any = true;
            line.clear();
            open_line = false;
        }
        if (!read)
            break;
    }
    close_text_file(&file);
    // True when at least one line was added.
    return any;
}

bool WM_TEXT_WIN::load_background(const char* path_text, const char* base_name, const WM_STYLE_SET* style)
{
    // Loaded style images win over the path and name. With neither, the background is cleared and
    // the result is false.
    if (style != nullptr && style->images_loaded())
    {
        if (style->state_images[STYLE_IMAGE_BASE] != nullptr)
            background_images.copy(style->state_images[STYLE_IMAGE_BASE]);
    }
    else if (base_name == nullptr)
    {
        background_images.clear();
        return false;
    }
    else
        background_images.load(path_text, base_name, 0);
    return background_images.is_loaded();
}

bool WM_TEXT_WIN::load_background_from_folder(const FOLDER& folder, const char* base_name,
                                              const WM_STYLE_SET* style)
{
    char path[FOLDER_PATH_SIZE];
    // The folder's path text becomes the path for load_background.
    folder.get_path_text(path);
    return load_background(path, base_name, style);
}

void WM_TEXT_WIN::clear_background()
{
    background_images.clear();
}

bool WM_TEXT_WIN::has_background() const
{
    return background_images.is_loaded();
}

// The bar's value is not read here; each change just redraws a visible window.
ACTION_CODE WM_TEXT_WIN::scrollbar_changed(WM_SCREEN_OBJECT* /*bar*/, void* window, PTR_INT_CAST /*value*/)
{
    WM_TEXT_WIN* self = static_cast<WM_TEXT_WIN*>(window);
    if (self != nullptr)
        self->redraw_if_visible();
    return 0;
}
