#pragma once
// WM_ANIMATION: one frame of an image strip (frames side by side, the first on
// the left), advancing to the next frame (wrapping) each time its interval has
// passed. Normally the frame's repaint shows the new frame; with immediate set
// it takes its own time from the millisecond clock and redraws and presents
// itself as soon as it advances, for use inside blocking work outside the
// frame loop (the progress dialog).
#include "core/types.h"
#include "graphics/image.h"
#include "wm/screen_object.h"

class WM_ANIMATION : public WM_SCREEN_OBJECT
{
public:
    // The strip is copied. Its size is one frame: strip width / frame count by
    // strip height; a frame count of 0 counts as 1, a missing strip gives an
    // empty animation that never advances.
    WM_ANIMATION(INT_S16 x_in, INT_S16 y_in, const IMAGE* strip_in, INT_U16 frame_count_in, INT_U32 interval_ms,
                 INT_U8 visible_in, WM_EVENT_CALLBACK callback, void* user_pointer_in, PTR_INT_CAST user_value_in,
                 INT_S32 mode_in);
    ~WM_ANIMATION() override;

    // Advances the frame when due (base update first): 1 when it advanced,
    // else 0 (or the children's code).
    ACTION_CODE update(bool popups) override;
    void paint() override;

    // Fields, in order.
    IMAGE strip;               // owned copy of the frames
    INT_U16 frame_count;
    INT_U16 current_frame;
    INT_U32 frame_interval;    // ms
    INT_U32 last_advance;      // ms clock of the last advance
    INT_S32 mode;              // kept for the owner; see click_mode
    INT_U8 immediate;          // 0: take frame_time and wait for the frame's repaint
};
