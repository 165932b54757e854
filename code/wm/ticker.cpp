// The message ticker: messages scrolling through a one-line box.
#include "wm/ticker.h"

#include <cstring>
#include <limits>
#include <new>

#include "graphics/text.h"
#include "platform/linux/desktop.h"
#include "platform/linux/event_pump.h"
#include "wm/click_sound.h"
#include "wm/deletion_guard.h"
#include "wm/frame_painter.h"
#include "wm/redraw.h"

namespace
{

// Exactly length bytes are copied, so the text need not end at length; the copy is null when
// allocation fails.
char* copy_text(const char* text, size_t length)
{
    char* copy = new (std::nothrow) char[length + 1];
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

// Whether every line of the text (between line feeds and carriage returns)
// stays within the limit.
bool lines_within_limit(const char* text)
{
    // run counts characters since the last line feed or carriage return: with a limit of 3,
    // "a\nbcd" passes and "abcd" does not.
    size_t run = 0;
    for (const char* p = text; *p != 0; p++)
    {
        if (*p == '\n' || *p == '\r')
            run = 0;
        else if (++run > (size_t)TICKER_TEXT_LIMIT)
            return false;
    }
    return true;
}

// A coordinate for the text calls, which take 16 bits.
INT_S16 to_s16(INT_S64 v)
{
    // Out-of-range values are clamped: -40000 becomes -32768.
    if (v < std::numeric_limits<INT_S16>::min())
        return std::numeric_limits<INT_S16>::min();
    if (v > std::numeric_limits<INT_S16>::max())
        return std::numeric_limits<INT_S16>::max();
    return (INT_S16)v;
}

}   // namespace

// current_message -1 means no message shown, and pass_start and paused_since 0 mean no pass
// running and no pause.
WM_TICKER::WM_TICKER(INT_U8 visible_in, WM_EVENT_CALLBACK callback, void* user_pointer_in,
                     PTR_INT_CAST user_value_in)
    : WM_SCREEN_OBJECT(visible_in, callback, user_pointer_in, user_value_in),
      current_message(-1),
      text_position(-1),
      text_width(-1),
      limit(0),
      text_colour(0),
      font(255),
      char_width(65535),
      char_height(65535),
      style_flags(0),
      separator(nullptr),
      joined_text(nullptr),
      cycle_callback(nullptr),
      cycle_argument(0),
      centred(0),
      previous_button(0),
      repeat_while_held(0),
      click_x(-1),
      click_y(-1),
      speed(0),
      pass_start(0),
      pass_duration(0),
      paused_since(0),
      frame_side_flags(0)
{
}

WM_TICKER::~WM_TICKER()
{
    // clear frees every message and the separator before the list is emptied.
    clear();
    messages.clear();
}

void WM_TICKER::init(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 speed_in, INT_S16 limit_in,
                     const ARGB_COLOUR* colour_in, INT_U8 font_in, INT_U16 char_width_in, INT_U16 char_height_in,
                     INT_U16 style_flags_in, INT_U32 click_mode_in)
{
    x = x1;
    y = y1;
    // x2 and y2 are inclusive, so x1 10 and x2 19 give a width of 10.
    width = (INT_S16)(x2 - x1 + 1);
    height = (INT_S16)(y2 - y1 + 1);
    current_message = -1;
    text_position = -1;
    text_width = -1;
    // A negative limit becomes 0, which add_line reads as no limit on the message count.
    limit = (INT_U16)(limit_in < 0 ? 0 : limit_in);
    text_colour = colour_in != nullptr ? *colour_in : 0;
    font = font_in;
    char_width = char_width_in;
    char_height = char_height_in;
    style_flags = style_flags_in;
    speed = speed_in;
    click_mode = (INT_S32)click_mode_in;
    type_flags |= WM_TYPE_TICKER;
    // The hook runs before clear, which drops any messages and separator from earlier use.
    if (object_created_hook != nullptr)
        object_created_hook(this, object_created_argument);
    clear();
}

TICKER_MESSAGE* WM_TICKER::message_at(INT_S32 index) const
{
    // An index outside the list gives null.
    return valid_index(index) ? static_cast<TICKER_MESSAGE*>(messages.items[index]) : nullptr;
}

INT_S64 WM_TICKER::measure(const char* text, INT_S32 count) const
{
    return ::text_width(drawing_target, font, char_width, char_height, text, (INT_U32)count, 0);
}

INT_U32 WM_TICKER::duration_for(INT_S64 width_of_text) const
{
    if (width <= 0)
        return 0;
    // The text travels the box width plus its own width, so the pass lasts speed per box width
    // scaled by that distance: speed 5000, width 200 and text 600 give 5000 × 800 / 200 = 20000.
    const INT_S64 d = (INT_S64)speed * (width_of_text + width) / width;
    // Zero and negative results give 0, which update treats as a pass over at once; results too
    // large are capped.
    if (d <= 0)
        return 0;
    return d > (INT_S64)std::numeric_limits<INT_U32>::max() ? std::numeric_limits<INT_U32>::max() : (INT_U32)d;
}

// ---- The message list --------------------------------------------------------

INT_S32 WM_TICKER::add_message(const char* text, PTR_INT_CAST value, INT_U8 keep, INT_S16 repeats)
{
    // A null text or one with any overlong line is refused before anything is added.
    if (text == nullptr || !lines_within_limit(text))
        return -1;
    INT_S32 result = -1;
    const char* rest = text;
    for (;;)
    {
        // Line feeds are split before carriage returns: for "a\rb\nc" the part "a\rb" goes back
        // through add_message, which splits it at the carriage return, and "c" is added last.
        const char* lf = std::strchr(rest, '\n');
        const char* brk = lf != nullptr ? lf : std::strchr(rest, '\r');
        if (brk == nullptr)
            break;
        // The part before a line feed may still hold carriage returns.
        const size_t length = (size_t)(brk - rest);
        char* part = copy_text(rest, length);
        if (part == nullptr)
            return -1;
        result = lf != nullptr ? add_message(part, value, keep, repeats)
                               : add_line(part, length, value, keep, repeats);
        delete[] part;
        // A failed part returns -1, but parts added before it stay in the list.
        if (result < 0)
            return -1;
        rest = brk + 1;
    }
    // The part after the last break is added even when empty, as for a text ending in a break; the
    // result is that last message's index.
    return add_line(rest, std::strlen(rest), value, keep, repeats);
}

INT_S32 WM_TICKER::add_line(const char* text, size_t length, PTR_INT_CAST value, INT_U8 keep, INT_S16 repeats)
{
    // Everything is allocated before the limit drops a message, so a failure
    // leaves the list as it was.
    TICKER_MESSAGE* record = new (std::nothrow) TICKER_MESSAGE();
    if (record == nullptr)
        return -1;
    record->text = copy_text(text, length);
    if (record->text == nullptr)
    {
        delete record;
        return -1;
    }
    record->value = value;
    record->keep = keep;
    record->repeats = repeats;

    // When the list is full, the first message not marked keep is dropped; if every message is
    // kept, the first one is.
    if (limit != 0 && messages.count >= limit)
    {
        INT_S32 drop = 0;
        for (INT_S32 i = 0; i < messages.count; i++)
            if (!message_at(i)->keep)
            {
                drop = i;
                break;
            }
        if (joined_text != nullptr && pass_start != 0)
            text_position += (INT_S64)std::strlen(message_at(drop)->text);
        remove_message(drop);
    }
    if (!messages.add(record))
    {
        delete[] record->text;
        delete record;
        return -1;
    }
    // The joined text is dropped and rebuilt so it holds the new message.
    drop_joined_text();
    if (separator != nullptr)
        build_joined_text();
    // The new message is last in the list.
    return messages.count - 1;
}

void WM_TICKER::free_message(INT_S32 index)
{
    TICKER_MESSAGE* m = message_at(index);
    if (m == nullptr)
        return;
    // The hook sees the message while its text is still allocated.
    message_removed(m);
    delete[] m->text;
    delete m;
    // The slot is nulled so the list holds no freed pointer.
    messages.items[index] = nullptr;
}

void WM_TICKER::message_removed(TICKER_MESSAGE*)
{
}

void WM_TICKER::remove_message(INT_S32 index)
{
    if (!valid_index(index))
        return;
    free_message(index);
    messages.remove_at(index);
    // current_message keeps naming the same message: removing it clears the index, removing an
    // earlier one shifts it down by one.
    if (index == current_message)
        current_message = -1;
    else if (index < current_message)
        current_message--;
    drop_joined_text();
    if (messages.count > 0)
    {
        if (separator != nullptr)
            build_joined_text();
    }
    else
    {
        // An empty list resets every position, width and time, ending any pass and pause.
        current_message = -1;
        text_position = -1;
        text_width = -1;
        pass_start = 0;
        paused_since = 0;
    }
}

void WM_TICKER::clear()
{
    for (INT_S32 i = 0; i < messages.count; i++)
        free_message(i);
    messages.clear();
    current_message = -1;
    text_position = -1;
    text_width = -1;
    pass_start = 0;
    paused_since = 0;
    // The separator goes too, so a cleared ticker scrolls messages one at a time.
    delete[] separator;
    separator = nullptr;
    drop_joined_text();
    if (visible)
        show(false);
}

void WM_TICKER::set_separator(const char* text)
{
    delete[] separator;
    // A null separator turns the joined text off.
    separator = text != nullptr ? copy_text(text, std::strlen(text)) : nullptr;
    rebuild_joined_text();
}

void WM_TICKER::drop_joined_text()
{
    delete[] joined_text;
    joined_text = nullptr;
}

void WM_TICKER::rebuild_joined_text()
{
    drop_joined_text();
    // A joined text needs both a separator and at least one message.
    if (separator != nullptr && messages.count > 0)
        build_joined_text();
}

void WM_TICKER::build_joined_text()
{
    // Counted in 64 bits: a 16-bit count wrapped into a short buffer.
    const INT_S64 sep = (INT_S64)std::strlen(separator);
    // Each message has a separator before it and one follows the last: two messages of 5 and 7
    // bytes with a 3-byte separator need 3 × 3 + 1 + 12 = 22 bytes.
    INT_S64 size = sep * (messages.count + 1) + 1;
    // Summing stops once the size passes the limit.
    for (INT_S32 i = 0; i < messages.count && size <= TICKER_TEXT_LIMIT; i++)
        size += (INT_S64)std::strlen(message_at(i)->text);
    // A joined text over the limit is not built, and the messages scroll one at a time.
    if (size > TICKER_TEXT_LIMIT)
        return;
    char* joined = new (std::nothrow) char[(size_t)size];
    if (joined == nullptr)
        return;
    char* p = joined;
    std::memcpy(p, separator, (size_t)sep);
    p += sep;
    for (INT_S32 i = 0; i < messages.count; i++)
    {
        const char* t = message_at(i)->text;
        const size_t n = std::strlen(t);
        std::memcpy(p, t, n);
        p += n;
        std::memcpy(p, separator, (size_t)sep);
        p += sep;
    }
    *p = 0;
    joined_text = joined;
    // A pass already under way takes the new width and duration without restarting.
    if (pass_start != 0)
    {
        text_width = measure(joined_text, -1);
        pass_duration = duration_for(text_width);
    }
}

void WM_TICKER::pause(bool paused)
{
    const INT_U32 now = get_ms_time();
    if (paused && paused_since == 0)
    {
        // paused_since 0 means not paused, so a clock reading of 0 is stored as 1.
        paused_since = now != 0 ? now : 1;
    }
    else if (!paused && paused_since != 0)
    {
        // The pass start moves forward by the paused time, so the text resumes where it stopped.
        if (pass_start != 0)
            pass_start += now - paused_since;
        paused_since = 0;
    }
}

bool WM_TICKER::end_cycle()
{
    INT_S32 i = 0;
    while (i < messages.count)
    {
        TICKER_MESSAGE* m = message_at(i);
        // A negative repeat count keeps the message for good; a count of 1 survives one cycle's
        // end and the message goes at the next.
        if (m->repeats >= 0)
        {
            const INT_S16 before = m->repeats;
            m->repeats = (INT_S16)(m->repeats - 1);
            if (before == 0)
            {
                remove_message(i);
                // i is not advanced, since the next message now sits at i.
                continue;
            }
        }
        i++;
    }
    if (cycle_callback == nullptr)
        return true;
    // The result is false when the callback deleted the ticker.
    WM_DELETION_GUARD guard(deleted_flag);
    cycle_callback(cycle_argument);
    return !guard.gone();
}

// ---- Slots -----------------------------------------------------------------------

bool WM_TICKER::can_focus()
{
    return false;
}

ACTION_CODE WM_TICKER::update(bool)
{
    // Nothing moves while hidden or paused.
    if (!visible || paused_since != 0)
        return 0;
    bool over = false;
    // No valid current message means the pass is over, unless there is nothing to show at all.
    if (!valid_index(current_message))
    {
        if (messages.count == 0 && joined_text == nullptr)
            return 0;
        over = true;
    }
    const INT_U32 now = frame_time;
    // A pass of duration 0 (speed 0, width 0, empty text) is over at once.
    if (!over && pass_duration != 0 && (INT_U64)now <= (INT_U64)pass_start + pass_duration)
    {
        const INT_S64 elapsed = now >= pass_start ? (INT_S64)(now - pass_start) : 0;
        // A centred text stays put; otherwise it slides from x + width at the start to x -
        // text_width at the end. With x 0, width 200, text 600 and duration 20000, after 10000 the
        // position is -200.
        const INT_S64 position = centred ? x + (width - text_width) / 2
                                         : x + width - elapsed * (width + text_width) / (INT_S64)pass_duration;
        // An unchanged position needs no repaint and returns 0.
        if (position == text_position)
            return 0;
        text_position = position;
        show(false);
        return 1;
    }

    current_message++;
    const char* text;
    // Without a joined text the next message starts its pass; past the last one, or with a joined
    // text, a cycle ends.
    if (joined_text == nullptr && valid_index(current_message))
    {
        text = message_at(current_message)->text;
    }
    else
    {
        // If the cycle callback deleted the ticker, nothing more is touched.
        if (!end_cycle())
            return 0;
        // With a joined text current_message stays 0, so each pass runs the whole joined text and
        // ends a cycle.
        current_message = 0;
        if (messages.count == 0)
            return 0;
        text = joined_text != nullptr ? joined_text : message_at(0)->text;
    }
    // Each pass starts with the text just past the box's right edge.
    text_position = x + width;
    pass_start = now;
    text_width = measure(text, -1);
    pass_duration = duration_for(text_width);
    return 0;
}

void WM_TICKER::paint()
{
    MOUSE_INFO mouse_use;
    IMAGE* t = drawing_target;
    if (t != nullptr && valid_index(current_message))
    {
        const CLIP_FIELDS saved = get_clip_fields(t);
        t->intersect_clip(x, y, (INT_S16)(x + width - 1), (INT_S16)(y + height - 1));
        const char* s = joined_text != nullptr ? joined_text : message_at(current_message)->text;
        // A char_height of 65535 takes the target's character height for centring.
        const INT_S32 h = char_height == 65535 ? t->char_height : char_height;
        INT_S64 px = text_position;
        // A long text far left of the box: skip the characters that end
        // before it, so the rest starts at a position 16 bits can hold.
        if (px < -30000 && px < x)
        {
            TEXT_CURSOR cursor(s, 0);
            INT_U32 code;
            INT_U32 start = 0;
            while (cursor.next(&code))
            {
                // Each character is measured on its own; with px -40000 and x 0, characters are
                // skipped until one reaches x.
                const INT_S64 w = measure(s + cursor.char_start, (INT_S32)(cursor.i - cursor.char_start));
                if (px + w >= x)
                {
                    start = cursor.char_start;
                    break;
                }
                px += w;
                start = cursor.i;
            }
            s += start;
        }
        const ARGB_COLOUR none = 0;
        // Nothing is drawn once the text starts past the box's right end.
        if (px <= x + width)
            draw_text(t, to_s16(px), (INT_S16)(y + (height - h) / 2), &text_colour, &none, &none, (INT_S8)font,
                      char_width, char_height, s, style_flags, -1, 0);
        put_clip_fields(t, saved);
    }
    const ARGB_COLOUR none = 0;
    // The frame is drawn even when no message is shown.
    draw_frame(this, x, y, (INT_S16)(x + width - 1), (INT_S16)(y + height - 1), frame_side_flags, &none, 1, -1);
}

ACTION_CODE WM_TICKER::process()
{
    MOUSE_INFO mouse_use;
    bool base_gone = false;
    ACTION_CODE r = base_process(&base_gone);
    if (base_gone || r != 0 || !visible)
        return r;
    // Only the left button, bit 0, counts.
    const INT_U8 b = (mouse_buttons & 1) != 0 ? 1 : 0;
    // Clicks are reported only while messages scroll one at a time.
    if (joined_text == nullptr)
    {
        const INT_S16 px = mouse_x, py = mouse_y;
        // click_wanted decides from the button now and before, the repeat setting and the click
        // mode.
        if (is_over(px, py) && click_wanted(b, previous_button, repeat_while_held != 0, click_mode))
        {
            bool gone = false;
            r = report_click(this, deleted_flag, px, py, &gone);
            if (gone)
                return r;
        }
    }
    // The button state is kept for the next call's comparison.
    previous_button = b;
    return r;
}
