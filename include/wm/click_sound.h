#pragma once
// The toolkit's click sound: played by every clickable widget, when set and
// loaded, before it calls its event callback for a click. Null unless an
// application installs one; page_manager_exit_hook deletes it.
// Also the click report shared by the widgets that keep click_x/click_y.
#include "wm/deletion_guard.h"
#include "wm/screen_object.h"

class SOUND_BUFFER;

extern SOUND_BUFFER* click_sound;   // owned

// Plays click_sound when it is set and loaded.
void play_click_sound();

// Whether the left button state b, after previous_button, makes a click
// under the click mode (0 press, 1 release, 2 both): an edge, or every frame
// of a held press with repeat_while_held.
[[nodiscard]] inline bool click_wanted(INT_U8 b, INT_U8 previous_button, bool repeat_while_held,
                                       INT_S32 click_mode)
{
    if ((!repeat_while_held || b == 0) && b == previous_button)
        return false;
    return click_mode == 2 || (click_mode == 0 && b == 1) || (click_mode == 1 && b == 0);
}

// A click on the widget at screen (px, py): click_x/click_y hold it, relative
// to the widget, only while the event callback runs (after the click sound).
// Answers the callback's code, 0 without one. deleted_flag is the widget's
// own; when the callback deletes the widget, *gone (false on entry) is raised
// and the widget is not touched again.
template <typename WIDGET>
ACTION_CODE report_click(WIDGET* widget, bool*& deleted_flag, INT_S16 px, INT_S16 py, bool* gone)
{
    ACTION_CODE r = 0;
    widget->click_x = (INT_S16)(px - widget->x);
    widget->click_y = (INT_S16)(py - widget->y);
    if (widget->event_callback != nullptr)
    {
        play_click_sound();
        WM_DELETION_GUARD guard(deleted_flag, gone);
        r = widget->event_callback(widget, widget->user_pointer, widget->user_value);
        if (guard.gone())
            return r;
    }
    widget->click_x = widget->click_y = -1;
    return r;
}
