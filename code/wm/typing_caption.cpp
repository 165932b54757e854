/*
 * Reveals a script caption's text one character at a time, then reports the end through the event
 * callback. restart copies the caption's text into full_text, sets the characters left to reveal
 * and blanks the shown text. The first paint starts the clock, delayed by start_delay. Each update
 * turns elapsed time into a prefix length, and once the whole text is out it clears reveal_length
 * and calls signal_end. Clicking the caption during the reveal jumps straight to the end.
 */
#include "wm/typing_caption.h"

#include <cstring>

#include "core/parameter.h"
#include "core/utilities.h"
#include "graphics/text.h"
#include "platform/linux/desktop.h"
#include "platform/linux/event_pump.h"
#include "wm/click_sound.h"
#include "wm/deletion_guard.h"

namespace
{

// Yields the parameter's text only when it is a non-null string, otherwise an empty string, so
// full_text never receives a null.
const char* shown_text(const PARAMETER& p)
{
    return p.type == STRING_TYPE && p.value.text != nullptr ? p.value.text : "";
}

INT_S32 full_length(const MARN_STRING& s)
{
    return s.text != nullptr ? (INT_S32)strlen(s.text) : 0;
}

}   // namespace

WM_TYPING_SCRIPT::WM_TYPING_SCRIPT(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const WM_STYLE_SET* style,
                                   const char* text_in)
    : WM_SCRIPT(x1, y1, x2, y2, style, text_in),
      reveal_length(0),
      reveal_start(0),
      character_interval(20),
      line_break_interval(0),
      start_delay(0)
{
    restart();
}

WM_TYPING_SCRIPT::~WM_TYPING_SCRIPT()
{
}

void WM_TYPING_SCRIPT::restart()
{
    full_text.set(shown_text(text));
    // A zero interval turns typing off: the shown text is left whole and nothing is revealed.
    if (character_interval == 0)
    {
        reveal_length = 0;
        reveal_start = 0;
        return;
    }
    // Longer texts saturate rather than wrap, so a 65,536-byte text still
    // types its first 65,535 bytes instead of standing blank.
    const INT_S32 length = full_length(full_text);
    reveal_length = (INT_U16)(length > 0xFFFF ? 0xFFFF : length);
    reveal_start = 0;
    if (visible)
        show(false);
    // The caption is hidden and emptied, so nothing is drawn until update reveals the first
    // prefix.
    text.set_from_text(&text.value, "");
}

INT_S16 WM_TYPING_SCRIPT::set_text(const char* text_in, bool grow)
{
    const char* wanted = text_in != nullptr ? text_in : "";
    const char* current = full_text.text != nullptr ? full_text.text : "";
    // Setting the same text again does not restart the reveal; the comparison is against
    // full_text, not against the prefix shown so far.
    if (strcmp(wanted, current) == 0)
        return grow ? width : 0;
    const INT_S16 result = WM_SCRIPT::set_text(wanted, grow);
    restart();
    return result;
}

void WM_TYPING_SCRIPT::show_prefix(INT_S32 count)
{
    if (visible)
        show(false);
    const INT_S32 length = full_length(full_text);
    if (count >= length)
    {
        text.set_from_text(&text.value, full_text.text != nullptr ? full_text.text : "");
        return;
    }
    // With a count of zero or less, the empty string is shown whatever the prefix holds.
    MARN_STRING prefix(full_text, 0, count - 1);
    text.set_from_text(&text.value, count > 0 && prefix.text != nullptr ? prefix.text : "");
}

bool WM_TYPING_SCRIPT::signal_end()
{
    if (event_callback == nullptr)
        return true;
    play_click_sound();
    // The callback may delete this object; the guard lets the result report that, so callers
    // return at once without touching members.
    WM_DELETION_GUARD guard(deleted_flag);
    (void)event_callback(this, user_pointer, user_value);
    return !guard.gone();
}

bool WM_TYPING_SCRIPT::finish()
{
    reveal_length = 0;
    show_prefix(full_length(full_text));
    return signal_end();
}

void WM_TYPING_SCRIPT::paint()
{
    // A reveal_start of zero means the clock has not started; the first paint sets it to
    // start_delay milliseconds ahead.
    if (reveal_length != 0 && reveal_start == 0)
        reveal_start = get_ms_time() + start_delay;
    WM_SCRIPT::paint();
}

ACTION_CODE WM_TYPING_SCRIPT::update(bool popups)
{
    (void)popups;
    const INT_U32 now = get_ms_time();
    // The signed difference survives wraparound of the millisecond clock and stays negative until
    // the start delay has passed.
    if (reveal_length != 0 && reveal_start != 0 && (INT_S32)(now - reveal_start) >= 0)
    {
        const INT_S32 elapsed = (INT_S32)(now - reveal_start);
        const INT_S32 length = full_length(full_text);
        // Stopping at the reveal length keeps a zero interval (set while the
        // reveal runs) from counting forever.
        INT_S32 k = 0;
        INT_S64 remaining = elapsed;
        // Each character costs one interval, and a line feed costs line_break_interval when that
        // is set. With an interval of 20: at 50 ms, k steps to 1 and then 2, and 50-60 goes below
        // 1, so three characters show. At 0 to 20 ms, one character shows.
        while (remaining >= 1 && k < reveal_length)
        {
            const bool line_feed = k < length && full_text.text[k] == '\n';
            const INT_U32 cost = line_feed && line_break_interval != 0 ? line_break_interval : character_interval;
            remaining -= cost;
            if (remaining < 1)
                break;
            k++;
        }
        if (k < reveal_length)
            show_prefix(k + 1);
        else
        {
            reveal_length = 0;
            show_prefix(length);
            // A zero return means the callback deleted this object.
            if (!signal_end())
                return 0;
        }
    }
    return WM_SCRIPT::update(false);
}

ACTION_CODE WM_TYPING_SCRIPT::process()
{
    MOUSE_INFO scope;
    // Only button bit 0, pressed inside the caption while it is still revealing, finishes the
    // reveal early.
    if (reveal_length != 0 && (mouse_buttons & 1) != 0 && hit_test(mouse_x, mouse_y) && !finish())
        return 0;
    return WM_SCRIPT::process();
}
