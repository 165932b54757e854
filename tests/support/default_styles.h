#pragma once
// Buttons and dialogs fill the global default style sets once; tests put them
// back, so that every test starts from the reset values and leaves them so.
#include "wm/style_set.h"

inline void restore_default_styles()
{
    for (WM_STYLE_SET* set : {&default_button_style, &default_dialog_frame_style, &default_dialog_title_style,
                              &default_dialog_contents_style})
        set->reset();
    default_button_style_filled = 0;
    default_dialog_styles_filled = 0;
}
