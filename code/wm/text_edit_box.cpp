// The multi-line text edit box: word-wrapped layout, painting, the caret keys,
// Return, and loading and saving plain text files.
#include "wm/text_edit_box.h"

#include <cstring>
#include <new>
#include <string>

#include "core/text_file.h"
#include "graphics/text.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/file_system.h"
#include "wm/click_sound.h"
#include "wm/deletion_guard.h"
#include "wm/frame_painter.h"
#include "wm/redraw.h"

namespace
{

// load_text reads lines in pieces of this many bytes.
constexpr INT_S16 LOAD_LINE_SIZE = 1024;

void release_line(void* item, PTR_INT_CAST)
{
    delete static_cast<WM_TEXT_EDIT_BOX::TEXT_LINE*>(item);
}

// The width of the text from a line's start up to a position, kept as a
// running sum while the position moves right: a character counts once its
// bytes (four digits inside a wide-character run) lie before the position,
// which is what measuring the text cut there gives, colour codes and runs
// included. Every use stays linear, even on a line of codes that take no
// room. A font that cannot measure counts bytes, as text_width does.
class PREFIX_WIDTH
{
public:
    PREFIX_WIDTH(const char* text_in, INT_S8 font, INT_S16 font_width, INT_S16 font_height)
        : text(text_in != nullptr ? text_in : ""), walker(text, 0),
          metrics(drawing_target, (INT_U8)font, (INT_U16)font_width, (INT_U16)font_height)
    {
        for (INT_S32& a : byte_advance)
            a = -1;
    }

    void start_line(INT_S32 at)
    {
        start = at;
        sum = 0;
        walker = TEXT_CURSOR(text + at, 0);
        has_next = walked_out = false;
    }

    // Width of [start, to); to never moves left within a line.
    INT_S32 width_before(INT_S32 to)
    {
        if (metrics.counts_bytes)
            return to - start;
        while (!walked_out)
        {
            if (!has_next)
            {
                if (!walker.next(&next_code))
                {
                    walked_out = true;
                    break;
                }
                has_next = true;
                next_end = start + (INT_S32)walker.char_start + (walker.hex ? 4 : 1);
            }
            if (next_end > to)
                break;
            sum += advance_of(next_code);
            has_next = false;
        }
        return sum;
    }

private:
    // The painter's own glyph advances (a one-character text would not do:
    // codes 1 to 3 read as markers there).
    INT_S32 advance_of(INT_U32 code)
    {
        if (code < 256 && byte_advance[code] >= 0)
            return byte_advance[code];
        const INT_S32 a = metrics.advance(code);
        if (code < 256)
            byte_advance[code] = a;
        return a;
    }

    const char* text;
    TEXT_CURSOR walker;
    TEXT_METRICS metrics;
    INT_S32 byte_advance[256];
    INT_S32 start = 0;
    INT_S32 sum = 0;
    bool has_next = false;
    bool walked_out = false;
    INT_U32 next_code = 0;
    INT_S32 next_end = 0;
};

}   // namespace

WM_TEXT_EDIT_BOX::WM_TEXT_EDIT_BOX(INT_S16 px, INT_S16 py, INT_U16 w, INT_U16 h, const char* initial,
                                   INT_U16 max_length_in, const WM_STYLE_SET* style_in, INT_S16 spacing,
                                   WM_EVENT_CALLBACK callback, void* pointer, PTR_INT_CAST value)
    : WM_TEXT_EDIT(px, py, w, max_length_in, initial, style_in, callback, pointer, value), caret_line(0),
      caret_column(0), line_spacing(spacing), painted_scroll(0), visible_height(0), line_height(1), return_taken(0)
{
    lines.item_release = release_line;
    height = (INT_S16)(h > 32767 ? 32767 : h);
    scroll.set_int(&scroll.minimum, 0);
    scroll.set_int(&scroll.maximum, 0);
    scroll.set_int(&scroll.value, 0);
    layout_lines();
}

WM_TEXT_EDIT_BOX::~WM_TEXT_EDIT_BOX()
{
    lines.clear();
}

// ---- Layout ------------------------------------------------------------------------

void WM_TEXT_EDIT_BOX::append_line(INT_S32 start, INT_S32 count)
{
    TEXT_LINE* line = new (std::nothrow) TEXT_LINE{(INT_S16)start, (INT_S16)count};
    if (line == nullptr)
        return;
    // add inserts before the iterator while one is under way.
    lines.current = nullptr;
    if (!lines.add(static_cast<void*>(line)))
        delete line;
}

WM_TEXT_EDIT_BOX::TEXT_LINE* WM_TEXT_EDIT_BOX::line_at(INT_S32 n) const
{
    if (n < 0)
        return nullptr;
    for (LLIST_NODE* node = lines.head; node != nullptr; node = node->next, n--)
        if (n == 0)
            return static_cast<TEXT_LINE*>(PTRLLIST::held_pointer(node));
    return nullptr;
}

INT_S32 WM_TEXT_EDIT_BOX::measure_span(INT_S32 start, INT_S32 count)
{
    if (text.text == nullptr || count <= 0)
        return 0;
    char* s = text.text + start;
    const char kept = s[count];
    s[count] = '\0';
    const INT_S32 w = text_width(drawing_target, (INT_U8)font, (INT_U16)font_width, (INT_U16)font_height, s,
                                 0xFFFFFFFF, 0);
    s[count] = kept;
    return w;
}

INT_S32 WM_TEXT_EDIT_BOX::keep_run_whole(INT_S32 line_start, INT_S32 i) const
{
    const char* s = text.text;
    INT_S32 opener = -1;
    bool inside = false;
    for (INT_S32 k = line_start; k < i; k++)
        if (s[k] == WIDE_CHAR_RUN)
        {
            inside = !inside;
            if (inside)
                opener = k;
        }
    if (!inside)
        return i;
    if (opener > line_start)
        return opener;
    const char* closer = strchr(s + i, WIDE_CHAR_RUN);
    return closer != nullptr ? (INT_S32)(closer - s) + 1 : (INT_S32)strlen(s);
}

void WM_TEXT_EDIT_BOX::layout_lines()
{
    lines.clear();
    const char* s = text.text != nullptr ? text.text : "";
    INT_S32 length = text_length();
    if (length > 32767)
        length = 32767;
    const INT_S32 caret = cursor;
    caret_line = 0;
    caret_column = 0;
    append_line(0, length);
    TEXT_LINE* current = lines.tail != nullptr ? static_cast<TEXT_LINE*>(PTRLLIST::held_pointer(lines.tail)) : nullptr;
    const INT_S32 available = (INT_S32)width - gap_left - gap_right - 1;

    PREFIX_WIDTH prefix(s, font, font_width, font_height);
    INT_S32 start = 0;
    prefix.start_line(0);
    INT_S32 i = 0;
    while (i < length && current != nullptr)
    {
        const char c = s[i];
        if (c != '\n')
        {
            if (prefix.width_before(i) < available)
            {
                if (i < caret)
                    caret_column++;
                i++;
                continue;
            }
            // The line ends: at the last space, else inside the word.
            INT_S32 j = i;
            while (j >= start && s[j] != ' ')
                j--;
            if (j >= start)
                i = j;
            i = keep_run_whole(start, i);
        }
        while (i < length && s[i] == ' ')
            i++;
        current->count = (INT_S16)(i - current->start);
        append_line(i, length - i);
        current = static_cast<TEXT_LINE*>(PTRLLIST::held_pointer(lines.tail));
        if (current == nullptr || current->start != i)
            break;
        if (caret > i)
        {
            caret_line++;
            caret_column = 0;
        }
        if ((i >= length || s[i] != '\n') && i < caret)
            caret_column++;
        // The line's first character is taken without a measurement.
        start = i;
        prefix.start_line(i);
        i++;
    }

    visible_height = (INT_S16)(height - gap_top - gap_bottom);
    const INT_S32 font_h = font_height != -1 ? font_height : (drawing_target != nullptr ? drawing_target->char_height : 0);
    // A height below 1 is no height: it divides the page keys and the mouse.
    INT_S32 lh = font_h + line_spacing;
    line_height = (INT_S16)(lh < 1 ? 1 : (lh > 32767 ? 32767 : lh));
    const INT_S64 needed = (INT_S64)line_height * (lines.count + 1) - visible_height;
    scroll.set_int(&scroll.maximum, (INT_S32)(needed > 0 ? (needed > 0x7FFFFFFF ? 0x7FFFFFFF : needed) : 0));
    scroll.clamp();
}

void WM_TEXT_EDIT_BOX::set_text(const char* new_text)
{
    WM_TEXT_EDIT::set_text(new_text);
    layout_lines();
}

void WM_TEXT_EDIT_BOX::set_scroll(INT_S32 value)
{
    scroll.set_int(&scroll.value, value);
}

bool WM_TEXT_EDIT_BOX::step_scroll(INT_S32 delta)
{
    const INT_S32 before = scroll_value();
    set_scroll((INT_S32)((INT_S64)before + delta > 0x7FFFFFFF ? 0x7FFFFFFF : before + (INT_S64)delta));
    return scroll_value() != before;
}

// ---- Mouse ---------------------------------------------------------------------------

INT_S16 WM_TEXT_EDIT_BOX::char_index_at(INT_S16 px, INT_S16 py)
{
    const INT_S32 row = ((INT_S32)py - gap_top - y + scroll_value()) / line_height;
    const TEXT_LINE* line = line_at(row < 1 ? 0 : row);
    if (line == nullptr)
        return 0;
    if (line->count < 1)
        return line->start;
    const INT_S32 d = (INT_S32)px - (x + gap_left);
    PREFIX_WIDTH prefix(text.text, font, font_width, font_height);
    prefix.start_line(line->start);
    // Counted in characters, a run's one by one: the answer is a place
    // between two of them.
    const std::vector<CHAR_STOP> stops = char_stops();
    size_t k = stop_index(stops, line->start);
    if (stops[k].at < line->start && k + 1 < stops.size())
        k++;
    size_t n = k;
    for (size_t j = k; j + 1 < stops.size() && stops[j].at < line->start + line->count; j++)
        if (prefix.width_before(stops[j].at) < d)
            n = j + 1;
    return (INT_S16)stops[n].at;
}

// ---- Keys ------------------------------------------------------------------------------

void WM_TEXT_EDIT_BOX::redraw()
{
    // show would make a hidden box visible.
    if (visible)
        show(false);
}

void WM_TEXT_EDIT_BOX::move_caret(INT_S32 to)
{
    const INT_S32 length = text_length();
    to = to < 0 ? 0 : (to > length ? length : to);
    cursor = (INT_S16)to;
    redraw();
}

ACTION_CODE WM_TEXT_EDIT_BOX::handle_return(bool* gone)
{
    if (key_queue != nullptr && key_queue_last >= 0 && key_queue[0] == '\n')
        (void)key_queue_pop();
    // The process's guard raises *gone when the filter deletes the box.
    const bool accepted = filter == nullptr || filter(10);
    if (*gone)
        return 0;
    // Inside a wide-character run the newline closes it and reopens it after.
    INT_S32 caret = 0;
    if (accepted && replace_between(cursor, cursor, "\n", max_length, &caret))
    {
        cursor = (INT_S16)caret;
        if ((INT_S64)(caret_line + 2) * line_height - scroll_value() > visible_height)
            (void)step_scroll(line_height);
    }
    ACTION_CODE result = 0;
    if (notify_on_change && event_callback != nullptr)
    {
        play_click_sound();
        result = event_callback(this, user_pointer, user_value);
        if (*gone)
            return result;
    }
    redraw();
    return result;
}

bool WM_TEXT_EDIT_BOX::handle_caret_key(INT_U32 key)
{
    if (key != WM_KEY_HOME && key != WM_KEY_END && key != WM_KEY_UP && key != WM_KEY_DOWN && key != WM_KEY_PAGE_UP &&
        key != WM_KEY_PAGE_DOWN)
        return false;
    const bool control = control_with(pending_key_modifiers);
    (void)get_last_keysym();
    const INT_S32 line = caret_line;
    const INT_S32 lh = line_height;
    const INT_S32 vh = visible_height;
    const TEXT_LINE* here = line_at(line);
    switch (key)
    {
    case WM_KEY_HOME:
        if (control)
        {
            set_scroll(0);
            move_caret(0);
        }
        else if (here != nullptr)
            move_caret(here->start);
        break;
    case WM_KEY_END:
        if (control)
        {
            set_scroll(scroll_maximum());
            move_caret(text_length());
        }
        else if (here != nullptr)
            move_caret(here->start + here->count);
        break;
    case WM_KEY_UP:
    case WM_KEY_DOWN:
    {
        if (key == WM_KEY_UP)
        {
            while (scroll_value() > 0 && (INT_S64)lh * (line - 1) < scroll_value() && step_scroll(-lh))
            {
            }
        }
        else
        {
            while ((INT_S64)lh * (line + 2) - scroll_value() > vh && step_scroll(lh))
            {
            }
        }
        const TEXT_LINE* to = key == WM_KEY_UP ? (line >= 1 ? line_at(line - 1) : nullptr) : line_at(line + 1);
        if (here == nullptr || to == nullptr)
            break;
        // The column in characters, a run's one by one.
        const std::vector<CHAR_STOP> stops = char_stops();
        const size_t here_start = stop_index(stops, here->start);
        const size_t at = stop_index(stops, cursor);
        const size_t c = at > here_start ? at - here_start : 0;
        const size_t to_start = stop_index(stops, to->start);
        const size_t to_end = stop_index(stops, to->start + to->count);
        move_caret(to_end - to_start < c ? stops[to_end].at : stops[to_start + c].at);
        break;
    }
    case WM_KEY_PAGE_UP:
    case WM_KEY_PAGE_DOWN:
    {
        INT_S32 target = key == WM_KEY_PAGE_UP ? line - vh / lh : line + vh / lh;
        if (target < 0)
            target = 0;
        if (target > lines.count - 1)
            target = lines.count - 1;
        // The walk from the first record stops where the records run out.
        const INT_S32 steps = target < lines.count ? target : lines.count - 1;
        const TEXT_LINE* to = line_at(steps);
        if (key == WM_KEY_PAGE_UP)
        {
            while (scroll_value() > 0 && (INT_S64)lh * (steps - 1) < scroll_value() && step_scroll(-lh))
            {
            }
        }
        else
        {
            while ((INT_S64)lh * (steps + 2) - scroll_value() > vh && step_scroll(lh))
            {
            }
        }
        if (to != nullptr)
            move_caret(to->start);
        break;
    }
    default:
        break;
    }
    return true;
}

ACTION_CODE WM_TEXT_EDIT_BOX::process()
{
    KEYBOARD_INFO queue_use;
    if (scroll_value() != painted_scroll)
        redraw();
    bool gone = false;
    WM_DELETION_GUARD guard(deleted_flag, &gone);

    if (!read_only && focus_object == this && lines.count > 0)
    {
        ACTION_CODE result = 0;
        // One newline per press: the edit keeps a held Return pending until
        // its release, when it makes its own report.
        if (pending_keysym == WM_KEY_RETURN && !return_taken)
        {
            return_taken = 1;
            result = handle_return(&gone);
            if (gone)
                return result;
        }
        (void)handle_caret_key(pending_keysym);
        if (result != 0)
            return result;
    }

    (void)WM_TEXT_EDIT::process();
    if (gone)
        return 0;
    if (pending_keysym != WM_KEY_RETURN)
        return_taken = 0;
    if (selection_anchor != -1)
    {
        redraw();
        selection_anchor = selection_end = -1;
    }
    return 0;
}

// ---- Painting ----------------------------------------------------------------------------

void WM_TEXT_EDIT_BOX::paint()
{
    IMAGE* target = drawing_target;
    if (target == nullptr || width < 1 || height < 1)
        return;
    const INT_S16 x1 = x, y1 = y, x2 = (INT_S16)(x + width - 1), y2 = (INT_S16)(y + height - 1);
    const CLIP_FIELDS saved = paint_frame_and_icon(target, false);

    layout_lines();
    target->intersect_clip((INT_S16)(x1 + gap_left), (INT_S16)(y1 + gap_top), (INT_S16)(x2 - gap_right),
                           (INT_S16)(y2 - gap_bottom));
    const ARGB_COLOUR other = colour_red_blue_swapped(default_colour);
    const INT_U16 style_flags = enabled ? 0 : TEXT_CHISELED;
    const INT_S32 scrolled = scroll_value();
    const INT_S32 left = (INT_S32)x1 + gap_left;
    const INT_S32 bottom = (INT_S32)y2 - gap_bottom;
    char* s = text.text;
    const INT_S32 length = text_length();
    INT_S32 ly = (INT_S32)y1 + gap_top - scrolled;
    INT_S32 n = 0;
    const TEXT_LINE* caret_record = nullptr;
    for (LLIST_NODE* node = lines.head; node != nullptr; node = node->next, n++, ly += line_height)
    {
        TEXT_LINE* line = static_cast<TEXT_LINE*>(PTRLLIST::held_pointer(node));
        if (s != nullptr && line->start < length && s[line->start] == '\n')
        {
            line->start++;
            if (line->count > 0)
                line->count--;
        }
        if (n == caret_line)
            caret_record = line;
        // Lines outside the text area draw nothing: skip the text painter.
        if (s == nullptr || line->count < 1 || ly > bottom || ly + line_height < (INT_S32)y1 + gap_top ||
            ly < -32768 || ly > 32767)
            continue;
        char* end = s + line->start + line->count;
        const char kept = *end;
        *end = '\0';
        draw_text(target, (INT_S16)left, (INT_S16)ly, &text_colour, &other, &other, font, (INT_U16)font_width,
                  (INT_U16)font_height, s + line->start, style_flags, -1, 0);
        *end = kept;
    }

    if (caret_record != nullptr && !read_only && focus_object == this && visible_colour(cursor_colour) &&
        font_height > 0)
    {
        const INT_S32 cx = left + measure_span(caret_record->start, caret_column);
        const INT_S32 cy = (INT_S32)y1 + gap_top + (INT_S32)caret_line * line_height - scrolled;
        if (cy >= -32768 && cy + font_height - 1 <= 32767 && cx <= 32767)
            target->draw_line((INT_S16)cx, (INT_S16)cy, (INT_S16)cx, (INT_S16)(cy + font_height - 1), &cursor_colour,
                              1, 1);
    }
    painted_scroll = scrolled;
    put_clip_fields(target, saved);
}

// ---- Files ---------------------------------------------------------------------------------

INT_U8 WM_TEXT_EDIT_BOX::load_text(FOLDER* folder, const char* file_name, INT_U8 append)
{
    TEXT_FILE* file = open_text_file(folder, file_name, TEXT_FILE_READ, false);
    if (file == nullptr)
        return 0;
    file->line_size = LOAD_LINE_SIZE;
    std::string loaded(append && text.text != nullptr ? text.text : "");
    char line[LOAD_LINE_SIZE + 1];
    // A line longer than the buffer comes in pieces; only the piece that met
    // the line end (or the file's end) closes it, so a load and save keeps
    // long lines whole. Reading stops at the maximum length: set_text would
    // cut the rest, and a huge file must not fill memory first.
    bool line_open = false;
    while (file->file != nullptr && loaded.size() < (size_t)max_length)
    {
        if (!file->read_line(line, true, (INT_S16)(LOAD_LINE_SIZE + 1)))
        {
            if (line_open)
                loaded += '\n';
            break;
        }
        const char* piece = line;
        // A wide-character run cut between pieces closes and reopens: join it.
        if (line_open && !loaded.empty() && loaded.back() == WIDE_CHAR_RUN && piece[0] == WIDE_CHAR_RUN)
        {
            loaded.pop_back();
            piece++;
        }
        loaded += piece;
        line_open = file->last_line_end != '\r' && file->last_line_end != '\n';
        if (!line_open)
            loaded += '\n';
    }
    close_text_file(&file);
    set_text(loaded.c_str());
    return 1;
}

INT_U8 WM_TEXT_EDIT_BOX::save_text(FOLDER* folder, const char* file_name)
{
    // The document is written aside, put on the disk and renamed over the old
    // one only when complete: a full disk leaves the old document whole.
    TEXT_FILE* file = open_text_file_replacing(folder, file_name, false);
    if (file == nullptr)
        return 0;
    if (text.text != nullptr && text.text[0] != '\0' && !file->write_string(text.text)) {
        discard_text_file(&file);
        return 0;
    }
    return close_text_file(&file) ? 1 : 0;
}
