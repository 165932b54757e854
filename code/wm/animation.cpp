// Frame strips, the animation widget and the progress dialog's modal run.
#include "wm/animation.h"

#include <new>

#include "core/error.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/desktop.h"
#include "platform/linux/entry.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "wm/button.h"
#include "wm/click_sound.h"
#include "wm/deletion_guard.h"
#include "wm/frame_dispatch.h"
#include "wm/frame_painter.h"
#include "wm/popup_focus.h"
#include "wm/progress_bar.h"
#include "wm/progress_bar_dialog.h"
#include "wm/caption.h"
#include "wm/redraw.h"

// ---- SPRITE ----------------------------------------------------------------

void SPRITE::init(IMAGE* target_in, const IMAGE* source_in, INT_S16 n)
{
    saved_background.init(-1, -1);
    if (n < 1)
        report_error(0x28);
    if (source_in == nullptr)
        report_error(0x29);
    source = source_in;
    frame_count = n;
    frame_height = source->height;
    frame_width = (INT_S16)(source->width / n);
    current_frame = 1;
    x = y = 0;
    target = target_in;
}

IMAGE* SPRITE::target_image() const
{
    return target != nullptr ? target : get_back_buffer(0);
}

void SPRITE::select_frame(INT_S16 px, INT_S16 py, INT_S16 frame)
{
    if (frame < 1 || frame > frame_count)
        return;
    x = px;
    y = py;
    current_frame = frame;
    saved_background.create(-1, -1);
}

void SPRITE::save_under()
{
    IMAGE* t = target_image();
    if (t == nullptr)
        return;
    if (saved_background.width == 0)
        saved_background.create(frame_width, frame_height);
    if (saved_background.pixels != nullptr)
        saved_background.copy_from(t, x, y, 0, 0, frame_width, frame_height, 0);
}

void SPRITE::draw(bool save_background)
{
    draw_part(0, 0, frame_width, frame_height, save_background);
}

void SPRITE::draw_part(INT_S16 sx, INT_S16 sy, INT_S16 w, INT_S16 h, bool save_background)
{
    if (save_background)
        save_under();
    IMAGE* t = target_image();
    if (t == nullptr || source == nullptr)
        return;
    const INT_S32 from_x = (INT_S32)(current_frame - 1) * frame_width + sx;
    t->copy_from(source, (INT_S16)from_x, sy, x, y, w, h, 0);
}

void SPRITE::restore_background()
{
    if (saved_background.width == 0)
        return;
    IMAGE* t = target_image();
    if (t != nullptr)
        t->copy_from(&saved_background, 0, 0, x, y, frame_width, frame_height, 0);
    saved_background.create(-1, -1);
}

bool SPRITE::matches_colour(ARGB_COLOUR c)
{
    const bool made_here = saved_background.width == 0;
    if (made_here)
        save_under();
    const IMAGE& b = saved_background;
    const IMAGE_AREA clip = b.clip_area();
    bool found = false;
    for (INT_S32 px = 0; px < b.width && !found; px++)
        for (INT_S32 py = 0; py < b.height; py++)
        {
            ARGB_COLOUR value = 0;
            if (b.pixels != nullptr && !clip.empty() && px >= clip.left && px <= clip.right && py >= clip.top &&
                py <= clip.bottom)
                value = b.pixels[(py - b.origin_y) * b.stride + (px - b.origin_x)];
            if (value == c)
            {
                found = true;
                break;
            }
        }
    if (made_here)
        saved_background.create(-1, -1);
    return found;
}

bool SPRITE::overlaps(const SPRITE& a, const SPRITE& b)
{
    const INT_S32 ax = a.x, ay = a.y, aw = a.frame_width, ah = a.frame_height;
    const INT_S32 bx = b.x, by = b.y, bw = b.frame_width, bh = b.frame_height;
    if (bx - aw >= ax || bx + bw <= ax || ay <= by - ah)
        return false;
    return ay < by + bh;
}

// ---- WM_ANIMATION ----------------------------------------------------------

WM_ANIMATION::WM_ANIMATION(INT_U16 x_in, INT_U16 y_in, const IMAGE* strip, INT_S16 frame_count, INT_U16 interval_ms,
                           INT_U8 visible_in, WM_EVENT_CALLBACK callback, void* user_pointer_in,
                           PTR_INT_CAST user_value_in, INT_U32 click_mode_in)
    : WM_SCREEN_OBJECT(visible_in, callback, user_pointer_in, user_value_in),
      previous_button(0),
      running(1),
      stop_at_first_frame(0),
      repeat_while_held(0),
      present_at_once(0),
      click_x(-1),
      click_y(-1),
      frame_interval((INT_S16)interval_ms),
      last_frame_time(0),
      frame_side_flags(0),
      strip_copy(nullptr)
{
    frame_strip.init(drawing_target, strip, frame_count);
    width = frame_strip.frame_width;
    height = frame_strip.frame_height;
    type_flags |= WM_TYPE_ANIMATION;
    x = (INT_S16)x_in;
    y = (INT_S16)y_in;
    click_mode = (INT_S32)click_mode_in;
    if (object_created_hook != nullptr)
        object_created_hook(this, object_created_argument);
}

WM_ANIMATION::~WM_ANIMATION()
{
    frame_strip.saved_background.create(-1, -1);
    delete strip_copy;
}

void WM_ANIMATION::keep_strip_copy()
{
    const IMAGE* from = frame_strip.source;
    if (from == nullptr || strip_copy != nullptr)
        return;
    IMAGE* copy = new (std::nothrow) IMAGE();
    if (copy == nullptr)
        return;
    if (from->pixels != nullptr && from->width > 0 && from->height > 0)
    {
        copy->create(from->width, from->height);
        copy->copy_from(from, 0, 0, 0, 0, from->width, from->height, 1);
    }
    strip_copy = copy;
    frame_strip.source = copy;
}

bool WM_ANIMATION::can_focus()
{
    return false;
}

void WM_ANIMATION::paint()
{
    MOUSE_INFO mouse_use;
    SPRITE& s = frame_strip;
    const INT_S16 dx = width != s.frame_width ? (INT_S16)((width - s.frame_width) / 2) : 0;
    const INT_S16 dy = height != s.frame_height ? (INT_S16)((height - s.frame_height) / 2) : 0;
    const INT_S16 fx = (INT_S16)(x + dx), fy = (INT_S16)(y + dy);
    s.select_frame(fx, fy, s.current_frame);
    s.draw(true);
    const ARGB_COLOUR none = 0;
    draw_frame(this, fx, fy, (INT_S16)(fx + width - 1), (INT_S16)(fy + height - 1), frame_side_flags, &none, 1,
               -1);
}

ACTION_CODE WM_ANIMATION::update(bool)
{
    if (!visible || !running)
        return 0;
    const INT_U32 now = present_at_once ? get_ms_time() : frame_time;
    const INT_U32 interval = (INT_U32)(INT_S32)frame_interval;
    if (last_frame_time <= now && now <= last_frame_time + interval)
        return 0;
    last_frame_time = now;
    SPRITE& s = frame_strip;
    const INT_S16 next = s.current_frame < s.frame_count ? (INT_S16)(s.current_frame + 1) : (INT_S16)1;
    s.select_frame(s.x, s.y, next);
    if (present_at_once)
    {
        drawn = 1;
        visible = 1;
        redraw_now(this);
        swap_screens(get_alignment((INT_U16)x, y));
    }
    else
    {
        show(false);
    }
    if (stop_at_first_frame && s.current_frame == 1)
    {
        stop_at_first_frame = 0;
        running = 0;
    }
    return 1;
}

ACTION_CODE WM_ANIMATION::process()
{
    MOUSE_INFO mouse_use;
    bool base_gone = false;
    ACTION_CODE r = base_process(&base_gone);
    if (base_gone || r != 0 || !visible)
        return r;
    const INT_S16 px = mouse_x, py = mouse_y;
    const INT_U8 b = (mouse_buttons & 1) != 0 ? 1 : 0;
    if (is_over(px, py) && click_wanted(b, previous_button, repeat_while_held != 0, click_mode))
    {
        bool gone = false;
        r = report_click(this, deleted_flag, px, py, &gone);
        if (gone)
            return r;
    }
    previous_button = b;
    return r;
}

// ---- Modal run of the progress dialog --------------------------------------

namespace
{

INT_S16 resting_screen(const WM_DIALOG* dialog)
{
    return get_alignment((INT_U16)dialog->slide_end_x, dialog->slide_end_y);
}

bool child_dirty(const WM_SCREEN_OBJECT* child)
{
    return child != nullptr && child->dirty != 0;
}

// A run's record from its start to its end, on every way out.
class MODAL_RUN_SCOPE
{
public:
    explicit MODAL_RUN_SCOPE(WM_SCREEN_OBJECT* dialog) { begin_modal_run(&run, dialog); }
    ~MODAL_RUN_SCOPE() { end_modal_run(&run); }
    MODAL_RUN_SCOPE(const MODAL_RUN_SCOPE&) = delete;
    MODAL_RUN_SCOPE& operator=(const MODAL_RUN_SCOPE&) = delete;

private:
    MODAL_RUN run;
};

}   // namespace

INT_U8 run_modal_progress_dialog(WM_PROGRESS_BAR_DIALOG* dialog)
{
    if (dialog == nullptr)
        return 0;
    // Run before, the dialog was closed: it opens again as the first time.
    if (dialog->is_closing() || !dialog->visible)
        dialog->open_afresh();
    // The focus goes back where it was when the run ends, whatever the caller
    // focused inside the dialog meanwhile and even when a callback of the
    // dialog deletes it; every repaint draws the dialog while it runs.
    MODAL_RUN_SCOPE run(dialog);
    {
        // A button whose key started this run shows the focus look no
        // longer: the dialog's focus is the one the user sees. Its hover
        // callback may delete anything.
        bool gone = false;
        WM_DELETION_GUARD guard(dialog->deleted_flag, &gone);
        WM_BUTTON::end_key_hover_for_modal();
        if (gone)
            return 0;
    }
    INT_S16 screen = resting_screen(dialog);
    dialog->drawn = 1;
    dialog->visible = 1;
    dialog->draggable = 0;
    WM_SCREEN_OBJECT::redraw_now(dialog);
    swap_screens(screen);
    dialog->modal_result = 255;
    // A quit request (window close, SIGTERM) ends the run as a cancel, so a
    // modal dialog never outlives the main loop's end.
    while (dialog->modal_result == 255)
    {
        pump_events();
        process_pending_signals();
        if (quit_flag)
        {
            dialog->modal_result = 0;
            break;
        }
        const INT_U8 saved_dispatch = popups_enabled;
        popups_enabled = 0;
        bool gone = false;
        {
            // The dialog's frame takes the keys as a page's does, whether
            // the run started between frames or in a callback of one.
            WM_INPUT_FRAME input_frame;
            WM_DELETION_GUARD guard(dialog->deleted_flag, &gone);
            dialog->update(false);
            if (!gone)
                dialog->process();
            mark_input_seen();   // the dialog has seen the buttons and keys
        }
        popups_enabled = saved_dispatch;
        if (gone)
        {
            // A callback of the dialog deleted it: a cancel. What it covered
            // is shown again at once, and the focus goes back as the scope
            // ends.
            if (redraw_dirty_now())
                swap_screens(screen);
            return 0;
        }
        screen = resting_screen(dialog);
        // What the pass changed is repainted as a frame repaints it, the
        // dialogs of the runs going on on top: the opening slide and fade
        // are seen as they move.
        bool changed = redraw_dirty_now();
        if (child_dirty(dialog->caption) || child_dirty(dialog->bar) || child_dirty(dialog->animation))
        {
            WM_SCREEN_OBJECT::redraw_now(dialog);
            changed = true;
        }
        if (changed)
            swap_screens(screen);
        // An effect steps on every other pass: the next pass must not idle.
        if (dialog->effect_running())
            activity_flag = 1;
    }
    // No frame runs the closing effect of a dialog in no list: the close
    // ends at once, so a dialog kept after the run leaves no picture behind
    // and opens afresh when run again.
    dialog->close(0);
    dialog->hide(false, false);
    WM_SCREEN_OBJECT::redraw_now(dialog);
    swap_screens(screen);
    return dialog->modal_result;
}

ACTION_CODE set_dialog_result(WM_SCREEN_OBJECT*, void* dialog, PTR_INT_CAST value)
{
    if (dialog != nullptr)
        static_cast<WM_PROGRESS_BAR_DIALOG*>(dialog)->modal_result = value != 0 ? 1 : 0;
    return 0;
}
