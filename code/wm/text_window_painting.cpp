// WM_TEXT_WIN's painting, mouse and selection.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/text_file.h"
#include "graphics/text.h"
#include "platform/linux/event_pump.h"
#include "wm/click_sound.h"
#include "wm/deletion_guard.h"
#include "wm/frame_painter.h"
#include "wm/redraw.h"
#include "wm/scroll_bar.h"
#include "wm/text_window.h"

namespace
{

// Characters a row may show: its length, never past its text's end.
INT_S32 row_chars(const TEXT_WIN_ROW& row)
{
    // A row without text shows nothing, so its count is zero.
    if (row.text == nullptr)
        return 0;
    // The terminator is looked for only within the row's length: a length of 10 with a zero byte
    // at offset 6 gives 6, and with no zero byte it gives 10.
    const void* end = memchr(row.text, 0, row.length);
    return end != nullptr ? (INT_S32)((const char*)end - row.text) : (INT_S32)row.length;
}

// The characters of a row one by one, a wide-character run's character as
// one, for the selection. A character's column is where the bytes after the
// one before it begin (a run's opening byte and colour groups go with the
// character that follows them), so a selection never holds part of a run.
class SELECTION_WALKER
{
public:
    // The cursor starts in the run state given by hex, and the metrics measure with the window's
    // font against the current drawing target.
    SELECTION_WALKER(const char* text, INT_U8 hex, INT_S8 font, INT_S16 font_width, INT_S16 font_height)
        : cursor(text, hex), metrics(drawing_target, (INT_U8)font, (INT_U16)font_width, (INT_U16)font_height)
    {
    }

    // The next character starting before limit; false at the end.
    bool next(INT_S32 limit)
    {
        // The limit is a byte offset: a character whose first byte lies at or past it ends the
        // walk, as does the end of the text.
        if (!cursor.next(&code) || (INT_S32)cursor.char_start >= limit)
            return false;
        // The column is the previous character's after, not this character's start, so any bytes
        // between them count with this character. For plain text "abc" the columns are 0, 1 and 2,
        // and each after is one more.
        column = after;
        start = (INT_S32)cursor.char_start;
        in_run = cursor.hex != 0;
        after = (INT_S32)cursor.i;
        // As text_width measures: a font that cannot measure counts bytes.
        advance = metrics.counts_bytes ? after - column : metrics.advance(code);
        // right sums every advance so far, so after the third character of a font 8 pixels wide it
        // is 24.
        right += advance;
        return true;
    }

    INT_U32 code = 0;
    INT_S32 column = 0;   // the character's column
    INT_S32 start = 0;    // its first byte (a run's character: its four digits)
    INT_S32 after = 0;    // the byte after it
    INT_S32 advance = 0;
    INT_S64 right = 0;    // the right edge of the text up to it
    bool in_run = false;

private:
    TEXT_CURSOR cursor;
    TEXT_METRICS metrics;
};

}   // namespace

// ---- Derived values ------------------------------------------------------------------

INT_S32 WM_TEXT_WIN::first_visible_row() const
{
    // c is the number of rows stored, p the index of the last visible screen row and v the scroll
    // value.
    const INT_S32 c = screen_count, p = last_visible_row, h = screen_head;
    const INT_S32 v = scroll_position.get_int(&scroll_position.value);
    // When every stored row fits on screen, or the ring has no slots, the rows are shown from slot
    // 0.
    if (c <= p || capacity < 1)
        return 0;
    // h - 1 is taken as the newest row; stepping back p rows puts it at the bottom, and each step
    // of v moves the view one row older. With capacity 100, h 50 and p 9, v 0 gives 40 and v 5
    // gives 35.
    INT_S32 first = h - 1 - p - v;
    // The value source keeps v within 0..c - 1 - p, so one turn suffices;
    // a stray value is brought in all the same.
    first %= capacity;
    // The remainder keeps the sign of a negative first, so it is wrapped here: h 3, p 9 and v 0
    // give -7, which becomes 93 with capacity 100.
    if (first < 0)
        first += capacity;
    return first;
}

INT_S32 WM_TEXT_WIN::shown_rows() const
{
    // last_visible_row is an index, so one more is a count; no more rows are shown than the ring
    // has slots.
    const INT_S32 shown = (INT_S32)last_visible_row + 1;
    return shown < capacity ? shown : capacity;
}

INT_S32 WM_TEXT_WIN::rows_offset() const
{
    const INT_S32 first = first_visible_row();
    // Only shown slots holding text take up height in the room computed next.
    INT_S32 n = 0;
    if (screen_buffer != nullptr)
        for (INT_S32 j = 0; j < shown_rows(); j++)
            if (screen_buffer[(first + j) % capacity].text != nullptr)
                n++;
    // room is the height left inside the top and bottom gaps once the filled rows are laid out:
    // height 100, gaps 4 and 4, pitch 10 and five rows give 42.
    const INT_S32 room = (INT_S32)height - (gap_top + gap_bottom) - row_pitch() * n;
    // TOP puts the rows at the top, BOTTOM puts all the room above them, and otherwise they are
    // centred; with room 42 the centred offset is 21.
    INT_S32 o = (box_flags & TEXT_WIN_TOP) ? 0 : (box_flags & TEXT_WIN_BOTTOM) ? room : room / 2;
    // Glyphs of the first row may reach above its cell (accents over
    // capitals): the rows go down until the window holds them, as far as the
    // room below the last row allows.
    const INT_S32 lift = std::min(text_overshoot(drawing_target, (INT_U8)font, (INT_U16)row_pitch()) - gap_top, room);
    // The lift only ever moves the rows down.
    if (lift > 0 && o < lift)
        o = lift;
    return o;
}

// The row drawn under py, placed as paint places the rows: a point above the
// first shown row or below the last one holds no row.
INT_S32 WM_TEXT_WIN::row_at(INT_S16 py) const
{
    if (capacity < 1)
        return -1;
    // from_first is the distance below the top of the first shown row, with the same gap and
    // offset that paint uses.
    const INT_S32 from_first = (INT_S32)py - y - gap_top - rows_offset();
    if (from_first < 0)
        return -1;
    // A distance of 25 with pitch 10 lands in the third shown row, j 2; empty slots still count
    // here, as paint also steps over them by pitch.
    const INT_S32 j = from_first / row_pitch();
    if (j >= shown_rows())
        return -1;
    // The screen index is turned back into a ring slot.
    return (first_visible_row() + j) % capacity;
}

bool WM_TEXT_WIN::in_text_area(INT_S16 px, INT_S16 py) const
{
    // The strict comparisons leave out the outermost pixel on each side, and reserved_width more
    // on the right.
    return px > x && px < (INT_S32)x + width - 1 - reserved_width() && py > y && py < (INT_S32)y + height - 1;
}

INT_U16 WM_TEXT_WIN::text_style() const
{
    // Each box flag is mapped to its text style flag on its own, so any combination passes
    // through.
    INT_U16 flags = 0;
    if (box_flags & TEXT_WIN_LEFT)
        flags |= TEXT_LEFT_JUSTIFY;
    if (box_flags & TEXT_WIN_RIGHT)
        flags |= TEXT_RIGHT_JUSTIFY;
    if (box_flags & TEXT_WIN_TOP)
        flags |= TEXT_TOP_ALIGN;
    if (box_flags & TEXT_WIN_BOTTOM)
        flags |= TEXT_BOTTOM_ALIGN;
    if (box_flags & TEXT_WIN_SHADOW)
        flags |= TEXT_SHADOW;
    if (box_flags & TEXT_WIN_INSET)
        flags |= TEXT_INSET;
    if (box_flags & TEXT_WIN_CHISELED)
        flags |= TEXT_CHISELED;
    if (box_flags & TEXT_WIN_REFLECT)
        flags |= TEXT_REFLECT;
    return flags;
}

INT_S32 WM_TEXT_WIN::row_age(INT_S32 row) const
{
    // Until the ring has filled, slot 0 holds the oldest row; afterwards the oldest is the slot at
    // screen_head.
    const INT_S32 oldest = screen_count >= capacity ? screen_head : 0;
    // The second remainder makes a negative difference positive: with capacity 10 and head 4, slot
    // 2 has age 8 and slot 4 has age 0.
    return ((row - oldest) % capacity + capacity) % capacity;
}

// ---- Selection -------------------------------------------------------------------------

void WM_TEXT_WIN::clear_selection()
{
    // All four ends go to -1 together, and the repaint takes the highlight away.
    selection_start_row = selection_start_column = selection_end_row = selection_end_column = -1;
    redraw_if_visible();
}

INT_S16 WM_TEXT_WIN::column_at(INT_S16 row, INT_S16 px)
{
    // A slot out of range, a missing buffer or an empty row answers column 0.
    if (row < 0 || row >= capacity || screen_buffer == nullptr || screen_buffer[row].text == nullptr)
        return 0;
    // p is the mouse position measured from the text's left edge inside gap_left.
    const INT_S32 p = (INT_S32)px - x - gap_left;
    // The first character whose right edge passes p, else the last one,
    // measured to the end of the line.
    SELECTION_WALKER walker(screen_buffer[row].text, screen_buffer[row].hex, font, font_width, font_height);
    INT_S32 column = 0;
    while (walker.next(INT32_MAX))
    {
        // Each character's column is kept until one's right edge passes p: with characters 8
        // pixels wide and p 20, the edges 8, 16 and 24 stop at the third character. A point past
        // the text keeps the last column.
        column = walker.column;
        if (walker.right > p)
            break;
    }
    // The column is clamped to the largest value the 16-bit result holds.
    return (INT_S16)(column > 32767 ? 32767 : column);
}

void WM_TEXT_WIN::copy_selection(char* buffer, INT_S16 size)
{
    // Nothing is written when there is no buffer or no byte for a terminator.
    if (buffer == nullptr || size < 1)
        return;
    // The buffer holds an empty string whenever there is nothing to copy.
    buffer[0] = '\0';
    if (!has_selection() || screen_buffer == nullptr || capacity < 1)
        return;
    INT_S32 used = 0;
    // One byte is held back for the terminator written at the end.
    const INT_S32 room = size - 1;
    // Whole characters only: a run's character goes out in a run of its own
    // making, closed before anything else, and room for its closing byte is
    // kept.
    bool run_open = false;
    // A run left open is closed with a single run byte before anything else follows it.
    auto close_run = [&]() {
        if (run_open)
            buffer[used++] = WIDE_CHAR_RUN;
        run_open = false;
    };
    // The walk starts at the start row and goes forward round the ring, visiting at most capacity
    // slots.
    INT_S32 i = selection_start_row;
    bool full = false;
    for (INT_S32 turns = 0; turns < capacity && !full; turns++)
    {
        const TEXT_WIN_ROW& row = screen_buffer[i];
        if (row.text != nullptr)
        {
            // Only the first row is cut at the start column and only the last at the end column;
            // rows between are taken whole.
            const INT_S32 from = i == selection_start_row ? selection_start_column : 0;
            const INT_S32 to = i == selection_end_row ? selection_end_column : INT32_MAX;
            SELECTION_WALKER walker(row.text, row.hex, font, font_width, font_height);
            // Bytes past the row's own end, as row_chars counts it, are never copied.
            while (!full && walker.next(row_chars(row)))
            {
                // Both ends are inclusive, so a start and end on the same column copy that one
                // character.
                if (walker.column < from || walker.column > to)
                    continue;
                if (walker.in_run)
                {
                    // The cost counts an opening byte when no run is open, the comma and four
                    // digits, and a byte kept for closing: 7 for a run's first character, 6 for
                    // each one after it.
                    const INT_S32 cost = (run_open ? 0 : 1) + 5 + 1;
                    if (used + cost > room)
                    {
                        full = true;
                        break;
                    }
                    if (!run_open)
                        buffer[used++] = WIDE_CHAR_RUN;
                    run_open = true;
                    buffer[used++] = ',';
                    // The four digits are taken from the row at the character's first byte, where
                    // the walker puts a run character's start.
                    memcpy(buffer + used, row.text + walker.start, 4);
                    used += 4;
                }
                else
                {
                    // A plain character needs its byte, plus one more when an open run must first
                    // be closed.
                    if (used + (run_open ? 1 : 0) + 1 > room)
                    {
                        full = true;
                        break;
                    }
                    close_run();
                    // Only the low byte of the code is written.
                    buffer[used++] = (char)walker.code;
                }
            }
            // A run never spans rows in the copy; each row ends with a space if a byte is left,
            // and the copy stops otherwise.
            close_run();
            if (!full && used < room)
                buffer[used++] = ' ';
            else
                full = true;
        }
        // The walk ends at the end row even if turns remain.
        if (i == selection_end_row)
            break;
        i = i + 1 >= capacity ? 0 : i + 1;
    }
    close_run();
    // The checks above keep used within room, so the terminator lands inside the buffer.
    buffer[used] = '\0';
}

// ---- Painting --------------------------------------------------------------------------

void WM_TEXT_WIN::paint()
{
    IMAGE* target = drawing_target;
    if (target == nullptr || width < 1 || height < 1)
        return;
    // The corners are inclusive, so x2 is the window's last pixel column.
    const INT_S16 x1 = x, y1 = y, x2 = (INT_S16)(x + width - 1), y2 = (INT_S16)(y + height - 1);
    const INT_S32 third = frame_corner_size(target, x1, y1, x2, y2);
    // The corner radius is half of frame_corner_size, held at 20 from 40 up: 30 gives 15 and 50
    // gives 20.
    const INT_S16 r = (INT_S16)(third >= 40 ? 20 : third / 2);

    // The clip is narrowed to the window for all drawing below and restored from this copy at the
    // end.
    const CLIP_FIELDS saved = get_clip_fields(target);
    target->intersect_clip(x1, y1, x2, y2);

    // Background images take the place of both the fill and the frame.
    if (background_images.is_loaded())
        background_images.draw(x1, y1, x2, y2, 1, target, 0, 0);
    else
    {
        // The corner bits are bits 4 to 7 of frame_mask; with none set, the plain rectangle calls
        // are used.
        const INT_U8 corners = (INT_U8)((frame_mask >> 4) & 0xF);
        const ARGB_COLOUR black = 0xFF000000;
        if (box_flags & TEXT_WIN_DARKENED)
        {
            // A darkened window does not use background_colour: a square one has its brightness
            // scaled with 50, a rounded one gets a black gradient box.
            if (corners == 0)
                target->scale_brightness(x1, y1, x2, y2, 50);
            else
                target->draw_gradient_box(x1, y1, x2, y2, r, corners, &black, &black, 50, 3);
        }
        else if (visible_colour(background_colour))
        {
            if (corners == 0)
            {
                // Horizontal fading is checked before vertical, so with both flags set the fade is
                // horizontal.
                if (box_flags & TEXT_WIN_HFADING)
                    target->gradient_horizontal(x1, y1, x2, y2, &background_colour, &gradient_colour, 1);
                else if (box_flags & TEXT_WIN_VFADING)
                    target->gradient_vertical(x1, y1, x2, y2, &background_colour, &gradient_colour, 1);
                else
                    target->fill_rect(x1, y1, x2, y2, &background_colour, 1);
            }
            else if ((box_flags & TEXT_WIN_HFADING) && x2 > x1)
                target->draw_gradient_box(x1, y1, x2, y2, r, corners, &background_colour, &gradient_colour, 0, 1);
            else if ((box_flags & TEXT_WIN_VFADING) && y2 > y1)
                target->draw_gradient_box(x1, y1, x2, y2, r, corners, &background_colour, &gradient_colour, 0, 2);
            else
                target->draw_gradient_box(x1, y1, x2, y2, r, corners, &background_colour, &black, 0, 0);
        }
        // The frame is drawn with bit 0x8000 of the mask set for an indented window and cleared
        // for a raised one.
        if (box_flags & TEXT_WIN_INDENTED)
            draw_frame(this, x1, y1, x2, y2, (INT_U16)(frame_mask | 0x8000), &background_colour, 1, r);
        else if (box_flags & TEXT_WIN_RAISED)
            draw_frame(this, x1, y1, x2, y2, (INT_U16)(frame_mask & 0x7FFF), &background_colour, 1, r);
    }

    if (capacity > 0 && screen_buffer != nullptr && last_visible_row >= 0)
    {
        const INT_S32 pitch = row_pitch();
        const INT_S32 first = first_visible_row();
        const INT_S32 shown = shown_rows();
        const INT_S32 o = rows_offset();
        const INT_U16 style_word = text_style();
        const ARGB_COLOUR none = 0;
        const bool selection = has_selection();
        const INT_S32 start = selection_start_row, end = selection_end_row;
        for (INT_S32 j = 0; j < shown; j++)
        {
            // j counts screen rows from the top; i is the ring slot drawn there.
            const INT_S32 i = (first + j) % capacity;
            TEXT_WIN_ROW& row = screen_buffer[i];
            if (row.text == nullptr)
                continue;
            // Empty slots keep their place, so ry uses the screen index j, not a count of drawn
            // rows.
            const INT_S32 ry = (INT_S32)y + gap_top + o + pitch * j;
            // A row lying wholly outside the window is skipped.
            if (ry > y2 || ry + pitch < y1)
                continue;
            const INT_S32 chars = row_chars(row);
            bool inside = false;
            if (selection)
                inside = start <= end ? (i >= start && i <= end) : (i >= start || i <= end);
            // Drawn terminated at the row's end; the character is put back after.
            const char kept = row.text[chars];
            // The byte at the row's end is swapped for a terminator so every drawing call stops
            // there, and it is put back once the row is drawn.
            row.text[chars] = '\0';
            // Unselected rows and rows wholly inside the selection are drawn in one call; only the
            // start and end rows are drawn a character at a time.
            if (!inside || (i != start && i != end))
            {
                // A wholly selected row passes the row colour second instead of first, swapping
                // the pair used for unselected rows.
                const ARGB_COLOUR& first_colour = inside ? none : row.colour;
                const ARGB_COLOUR& second_colour = inside ? row.colour : none;
                // A row that starts inside a run is drawn with the run reopened.
                const std::string reopened = row.hex ? std::string(1, '\x01') + row.text : std::string();
                draw_text_in_box(target, (INT_S16)(x + gap_left), (INT_S16)ry, (INT_S16)(x2 - gap_right),
                                 (INT_S16)(ry + pitch), &first_colour, &second_colour, &none, font,
                                 (INT_U16)font_width, (INT_S16)font_height,
                                 row.hex ? reopened.c_str() : row.text, style_word);
            }
            else
            {
                const INT_S32 from = i == start ? selection_start_column : 0;
                const INT_S32 to = i == end ? selection_end_column : INT32_MAX;
                // Characters are placed from the left gap, one advance apart.
                INT_S32 cx = (INT_S32)x + gap_left;
                SELECTION_WALKER walker(row.text, row.hex, font, font_width, font_height);
                while (walker.next(chars))
                {
                    const bool chosen = walker.column >= from && walker.column <= to;
                    const ARGB_COLOUR* ink = chosen ? &none : &row.colour;
                    const ARGB_COLOUR* paper = chosen ? &row.colour : &none;
                    // A run character is drawn from its four digits as text; any other code below
                    // 4 is not drawn but still takes its advance.
                    if (walker.in_run)
                        draw_text(target, (INT_S16)cx, (INT_S16)ry, ink, paper, &none, font, (INT_U16)font_width,
                                  (INT_U16)font_height, row.text + walker.start, style_word, 1, 1);
                    else if (walker.code >= 4)
                        draw_char(target, (INT_S16)cx, (INT_S16)ry, ink, paper, &none, font, (INT_U16)font_width,
                                  (INT_U16)font_height, (INT_U8)walker.code, style_word);
                    cx += walker.advance;
                    // Characters past the window's right edge are not walked.
                    if (cx > x2)
                        break;
                }
            }
            row.text[chars] = kept;
        }
    }

    // After the window's own painting, a visible scroll bar is marked to be drawn again.
    if (scroll_bar != nullptr && scroll_bar->visible)
        scroll_bar->dirty = 1;
    put_clip_fields(target, saved);
}

// ---- Mouse -------------------------------------------------------------------------------

ACTION_CODE WM_TEXT_WIN::process()
{
    bool base_gone = false;
    const ACTION_CODE base = base_process(&base_gone);
    // Once the base handling reports the window deleted, returns an action, or the window is
    // hidden, nothing more is done.
    if (base_gone || base != 0 || !visible)
        return base;
    // A window that is not selectable drops any selection whose two ends differ.
    if (!selectable && (selection_start_row != selection_end_row || selection_start_column != selection_end_column))
        clear_selection();
    if (capacity < 1 || screen_buffer == nullptr)
        return 0;

    MOUSE_INFO mouse;
    const INT_S16 mx = mouse_x, my = mouse_y;
    // Bit 0 of the buttons is the left button and bit 1 the right.
    const bool left = (mouse_buttons & 1) != 0;
    const bool right = (mouse_buttons & 2) != 0;
    const bool over = in_text_area(mx, my);
    // The right press is latched so its release can be seen on a later call.
    if (right)
        right_pressed = 1;

    if (left && over)
    {
        // On the first call of a left press the point is recorded; press_row -2 marks a press on
        // no row, which never starts a selection.
        if (!left_pressed)
        {
            if (selectable)
            {
                press_x = mx;
                press_y = my;
                const INT_S32 row = row_at(my);
                press_row = (INT_S16)(row >= 0 ? row : -2);
            }
            left_pressed = 1;
        }
        else if (selectable && (mx != press_x || my != press_y) && press_row != -2)
        {
            // The first drag step makes the pressed row and column the anchor; press_row -1 then
            // marks the anchor as set.
            if (press_row >= 0)
            {
                selection_start_row = selection_end_row = anchor_row = press_row;
                selection_start_column = selection_end_column = anchor_column = column_at(press_row, press_x);
                press_row = -1;
            }
            const INT_S32 row = row_at(my);
            if (row >= 0 && anchor_row >= 0)
            {
                const INT_S16 m = column_at((INT_S16)row, mx);
                // Ordered by age, so a selection across the ring's end reads in order.
                const INT_S32 age = row_age(row), anchor_age = row_age(anchor_row);
                // Whichever end is older becomes the start, with columns compared when both lie in
                // the same row.
                if (age < anchor_age || (age == anchor_age && m < anchor_column))
                {
                    selection_start_row = (INT_S16)row;
                    selection_start_column = m;
                    selection_end_row = anchor_row;
                    selection_end_column = anchor_column;
                }
                else
                {
                    selection_start_row = anchor_row;
                    selection_start_column = anchor_column;
                    selection_end_row = (INT_S16)row;
                    selection_end_column = m;
                }
                const INT_S32 pitch = row_pitch();
                const INT_S32 v = scroll_position.get_int(&scroll_position.value);
                // Dragging within the first pitch at the top raises the scroll value by one,
                // showing older rows; within the last pitch at the bottom it lowers it, showing
                // newer rows.
                if (my < (INT_S32)y + gap_top + pitch)
                    scroll_position.set_int(&scroll_position.value, v + 1);
                else if (my > ((INT_S32)y + height - 1 - gap_bottom) - pitch)
                    scroll_position.set_int(&scroll_position.value, v - 1);
                redraw_if_visible();
            }
        }
    }

    // A release is a latched press whose button is now up.
    const bool right_release = !right && right_pressed;
    const bool left_release = !left && left_pressed;
    if (!right_release && !left_release)
        return 0;
    if (!over)
    {
        // A release outside the text area is no click, now or later.
        if (left_release)
            left_pressed = 0;
        if (right_release)
            right_pressed = 0;
        return 0;
    }
    left_click = left_release ? 1 : 0;
    right_click = right_release ? 1 : 0;
    // A selectable window's left release away from the press point ends a drag: the selection
    // stays, no click is reported, and the right latch follows the button.
    if (selectable && left_click && (mx != press_x || my != press_y))
    {
        left_pressed = 0;
        right_pressed = right ? 1 : 0;
        return 0;
    }

    // Any other click clears the selection first.
    clear_selection();
    ACTION_CODE result = 0;
    const INT_S32 row = row_at(my);
    // Only a row with a non-empty link reports a click.
    if (row >= 0 && screen_buffer[row].text != nullptr && screen_buffer[row].link != nullptr &&
        screen_buffer[row].link[0] != '\0')
    {
        // clicked_link is set while the callback runs and reset afterwards.
        clicked_link = const_cast<char*>(screen_buffer[row].link);
        if (event_callback != nullptr)
        {
            play_click_sound();
            // If the callback deletes the window, the guard reports it and no member is touched
            // after.
            WM_DELETION_GUARD guard(deleted_flag);
            result = event_callback(this, user_pointer, user_value);
            if (guard.gone())
                return result;
        }
        clicked_link = nullptr;
    }
    // The latches follow the buttons as they are now, so a button still held stays pressed.
    left_pressed = left ? 1 : 0;
    right_pressed = right ? 1 : 0;
    return result;
}
