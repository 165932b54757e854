#pragma once
// WM_VIDIPRINTER: a ticker that prints each message character by character
// from the left edge of its box, holds the finished line for a while, then
// starts the next message. It prints by cutting the message text itself: while
// a message is on show its buffer holds a terminator at the cut index and the
// true character in saved_character, and the ticker's paint draws the cut text.
#include "core/types.h"
#include "wm/ticker.h"

class WM_VIDIPRINTER : public WM_TICKER
{
public:
    WM_VIDIPRINTER(INT_U8 visible_in, WM_EVENT_CALLBACK callback, void* user_pointer_in,
                   PTR_INT_CAST user_value_in);
    ~WM_VIDIPRINTER() override;

    // The ticker's init with the shared arguments; speed is milliseconds per
    // character, hold the milliseconds a printed line stays (compared as a
    // signed value); centred_lines_in centres each line by its full width.
    void init(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 speed_in, INT_U16 hold_time_in,
              INT_S16 limit_in, const ARGB_COLOUR* colour_in, INT_U8 font_in, INT_U16 char_width_in,
              INT_U16 char_height_in, INT_U16 style_flags_in, INT_U32 click_mode_in, INT_U8 centred_lines_in);

    ACTION_CODE update(bool popups) override;

    // Fields, in order.
    INT_U8 saved_character;
    INT_S16 cut_index;             // -1: no cut
    INT_S16 hold_time;
    INT_U8 centred_lines;
    // Borrowed: the message the cut was made in. The saved character goes back
    // into this message only, and removing it forgets the cut.
    TICKER_MESSAGE* cut_message;

protected:
    void message_removed(TICKER_MESSAGE* message) override;

private:
    void restore_cut();
    void cut_at(TICKER_MESSAGE* message, INT_S16 index);
};
