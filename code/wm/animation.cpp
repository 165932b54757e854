// WM_ANIMATION: frames of an image strip shown in turn.
#include "wm/animation.h"

#include "platform/linux/back_buffer.h"
#include "platform/linux/desktop.h"
#include "platform/linux/window.h"
#include "wm/redraw.h"

WM_ANIMATION::WM_ANIMATION(INT_S16 x_in, INT_S16 y_in, const IMAGE* strip_in, INT_U16 frame_count_in,
                           INT_U32 interval_ms, INT_U8 visible_in, WM_EVENT_CALLBACK callback,
                           void* user_pointer_in, PTR_INT_CAST user_value_in, INT_S32 mode_in)
    : WM_SCREEN_OBJECT(visible_in, callback, user_pointer_in, user_value_in),
      frame_count(frame_count_in == 0 ? 1 : frame_count_in),
      current_frame(0),
      frame_interval(interval_ms),
      last_advance(get_ms_time()),
      mode(mode_in),
      immediate(0)
{
    type_flags |= WM_TYPE_ANIMATION;
    x = x_in;
    y = y_in;
    if (strip_in != nullptr && strip_in->pixels != nullptr && strip_in->width > 0 && strip_in->height > 0)
    {
        strip.create(strip_in->width, strip_in->height);
        if (strip.width == strip_in->width && strip.height == strip_in->height)
            strip.copy_from(strip_in, 0, 0, 0, 0, strip_in->width, strip_in->height, 1);
        else
            strip.create(0, 0);
    }
    if (frame_count > strip.width && strip.width > 0)
        frame_count = (INT_U16)strip.width;
    width = strip.width > 0 ? (INT_S16)(strip.width / frame_count) : 0;
    height = strip.width > 0 ? strip.height : 0;
}

WM_ANIMATION::~WM_ANIMATION() = default;

ACTION_CODE WM_ANIMATION::update(bool popups)
{
    ACTION_CODE code = WM_SCREEN_OBJECT::update(popups);
    if (code != 0)
        return code;
    if (width <= 0 || frame_count < 2)
        return 0;
    INT_U32 now = immediate ? get_ms_time() : frame_time;
    if (now - last_advance < frame_interval)
        return 0;
    last_advance = now;
    current_frame = (INT_U16)((current_frame + 1) % frame_count);
    if (!visible)
        return 1;
    if (immediate)
    {
        dirty = 1;
        redraw_now(this);
        swap_screens(get_alignment((INT_U16)x, y));
    }
    else
    {
        invalidate();
    }
    return 1;
}

void WM_ANIMATION::paint()
{
    if (width <= 0 || drawing_target == nullptr)
        return;
    strip.draw_part(x, y, (INT_S16)(current_frame * width), 0, width, height, drawing_target, 0);
}
