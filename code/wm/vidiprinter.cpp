// The vidiprinter: messages printed a character at a time.
#include "wm/vidiprinter.h"

#include <cstring>
#include <limits>

#include "wm/redraw.h"

WM_VIDIPRINTER::WM_VIDIPRINTER(INT_U8 visible_in, WM_EVENT_CALLBACK callback, void* user_pointer_in,
                               PTR_INT_CAST user_value_in)
    : WM_TICKER(visible_in, callback, user_pointer_in, user_value_in),
      saved_character(0),
      cut_index(-1),
      hold_time(0),
      centred_lines(0),
      cut_message(nullptr)
{
}

WM_VIDIPRINTER::~WM_VIDIPRINTER()
{
    // Restores the byte that the cut replaced, so the message text is whole again when the printer
    // goes.
    restore_cut();
}

void WM_VIDIPRINTER::init(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 speed_in, INT_U16 hold_time_in,
                          INT_S16 limit_in, const ARGB_COLOUR* colour_in, INT_U8 font_in, INT_U16 char_width_in,
                          INT_U16 char_height_in, INT_U16 style_flags_in, INT_U32 click_mode_in,
                          INT_U8 centred_lines_in)
{
    WM_TICKER::init(x1, y1, x2, y2, speed_in, limit_in, colour_in, font_in, char_width_in, char_height_in,
                    style_flags_in, click_mode_in);
    saved_character = 0;
    cut_index = -1;
    cut_message = nullptr;
    hold_time = (INT_S16)hold_time_in;
    centred_lines = centred_lines_in;
    type_flags |= WM_TYPE_VIDIPRINTER;
    if (object_created_hook != nullptr)
        object_created_hook(this, object_created_argument);
}

void WM_VIDIPRINTER::message_removed(TICKER_MESSAGE* message)
{
    // The removed message's text is not written to; the cut is simply forgotten.
    if (message == cut_message)
    {
        cut_message = nullptr;
        cut_index = -1;
        saved_character = 0;
    }
}

void WM_VIDIPRINTER::restore_cut()
{
    if (cut_message != nullptr && cut_index >= 0)
        cut_message->text[cut_index] = (char)saved_character;
    cut_message = nullptr;
    cut_index = -1;
}

// The byte at index is saved and replaced with a terminator, so the message prints only its first
// index characters. Index may equal the text length, where the saved byte is the terminator
// itself.
void WM_VIDIPRINTER::cut_at(TICKER_MESSAGE* message, INT_S16 index)
{
    saved_character = (INT_U8)message->text[index];
    message->text[index] = 0;
    cut_index = index;
    cut_message = message;
}

ACTION_CODE WM_VIDIPRINTER::update(bool)
{
    if (!visible || paused_since != 0)
        return 0;
    // A pass_start of zero means no pass has begun, so any leftover cut is undone.
    if (pass_start == 0)
    {
        restore_cut();
        saved_character = 0;
    }
    bool over = false;
    if (!valid_index(current_message))
    {
        if (messages.count == 0)
            return 0;
        over = true;
    }
    const INT_U32 now = frame_time;
    // The message stays up for its pass plus hold_time milliseconds before the next one starts.
    if (!over && (INT_S64)now <= (INT_S64)pass_start + pass_duration + hold_time)
    {
        const INT_S64 count = text_width;
        const INT_S64 elapsed = now >= pass_start ? (INT_S64)(now - pass_start) : 0;
        // A pass of duration 0 prints the whole line at once.
        INT_S64 k = pass_duration != 0 ? elapsed * count / (INT_S64)pass_duration : count;
        if (k > count)
            k = count;
        // The same cut as the last frame means nothing changes, so no redraw is made.
        if (k == cut_index)
            return 0;
        restore_cut();
        TICKER_MESSAGE* m = message_at(current_message);
        // The whole line is measured before cutting, so centred text is placed by its final width
        // and does not drift as characters appear.
        const INT_S64 whole = centred_lines ? measure(m->text, -1) : 0;
        cut_at(m, (INT_S16)k);
        const INT_S64 w = measure(m->text, -1);
        // When the printed part is wider than the box, it shifts left so the newest characters
        // stay at the right edge.
        text_position = x - (w > width ? w - width : 0);
        if (centred_lines && whole < width)
            text_position = x + (width - whole) / 2;
        show(false);
        return 1;
    }

    restore_cut();
    current_message++;
    if (current_message >= messages.count)
    {
        // When end_cycle refuses another round, the printer stops here.
        if (!end_cycle())
            return 0;
        current_message = 0;
    }
    if (messages.count == 0)
        return 0;
    TICKER_MESSAGE* m = message_at(current_message);
    text_position = x;
    text_width = (INT_S64)std::strlen(m->text);
    pass_start = now;
    // A pass lasts speed milliseconds per character. For example, speed 30 over 10 characters
    // gives 300 ms. A zero or negative product gives 0, which prints at once, and a product too
    // large for 32 bits is clamped.
    const INT_S64 d = (INT_S64)speed * text_width;
    pass_duration = d <= 0 ? 0 : d > (INT_S64)std::numeric_limits<INT_U32>::max() ? std::numeric_limits<INT_U32>::max()
                                                                                 : (INT_U32)d;
    if (centred_lines)
    {
        const INT_S64 whole = measure(m->text, -1);
        if (whole < width)
            text_position += (width - whole) / 2;
    }
    // The new message starts with an empty cut, so nothing of it shows until the next update.
    cut_at(m, 0);
    return 0;
}
