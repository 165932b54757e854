#pragma once
// WM_TYPING_SCRIPT: a caption whose text appears character by character, as
// if typed, each time the text is set. The reveal starts at the first paint
// after the change, runs on the millisecond clock and can be cut short by a
// click; when the whole text stands the click sound plays and the event
// callback runs.
#include "core/marn_string.h"
#include "core/types.h"
#include "wm/caption.h"

class WM_TYPING_SCRIPT : public WM_SCRIPT
{
public:
    // As WM_SCRIPT's style-set constructor, then restart: a text given here
    // types itself at the first paint.
    WM_TYPING_SCRIPT(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const WM_STYLE_SET* style, const char* text_in);
    ~WM_TYPING_SCRIPT() override;

    // Arms a new reveal of the current text (character interval 0: the text
    // just stands, no callback).
    void restart();
    // A new text (the same one again changes nothing) and a restart. With
    // grow the caption widens to fit, never narrower, and the width is
    // answered (0 without grow), as WM_SCRIPT's, which this hides.
    INT_S16 set_text(const char* text_in, bool grow) override;
    // Ends a reveal at once and signals the end. The event callback may
    // delete the caption: false then.
    bool finish();

    ACTION_CODE process() override;
    ACTION_CODE update(bool popups) override;
    void paint() override;

    // Fields, in order.
    MARN_STRING full_text;            // the whole text being revealed
    INT_U16 reveal_length;            // non-zero while a reveal is pending or running
    INT_U32 reveal_start;             // ms-clock start; 0 until the first paint
    INT_U32 character_interval;       // 20 ms per character
    INT_U32 line_break_interval;      // 0: a line feed costs the character interval
    INT_U16 start_delay;              // ms from the first paint to the start

private:
    void show_prefix(INT_S32 count);
    // Plays the click sound and calls the event callback; false when the
    // callback deleted the caption.
    bool signal_end();

};
