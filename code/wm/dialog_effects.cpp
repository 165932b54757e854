// The open, close and drag effects of WM_DIALOG: fades of its alpha and
// slides between its resting place and a point off the screen, its root area
// or its own rectangle. Times are frame_time; effect values come from skins,
// so every duration is safe: a step works on the elapsed time (wrap-safe)
// with 64-bit products, and a duration of 0 ends at once.
#include <cstdio>

#include "platform/linux/window.h"
#include "wm/deletion_guard.h"
#include "wm/dialog.h"
#include "wm/frame_dispatch.h"
#include "wm/page_manager.h"
#include "wm/redraw.h"

// Formats a record into a static buffer, so each call overwrites the text the previous call
// returned; snprintf cuts the text to the 100-byte buffer.
const char* WM_DIALOG::effects_to_text(const DIALOG_EFFECTS* record)
{
    static char text[100];
    snprintf(text, sizeof text, "Flags: 0x%04X, Open Delay: %d, Displaying Delay %d, Alpha 0x%02X", record->flags,
             (int)record->open_delay, (int)record->display_delay, record->dragging_alpha);
    return text;
}

// Moves the object without the slide bookkeeping of WM_DIALOG::move_to; the effect code uses it so
// that animation steps don't shift the slide points.
void WM_DIALOG::base_move(INT_S16 new_x, INT_S16 new_y)
{
    WM_SCREEN_OBJECT::move_to(new_x, new_y);
}

bool WM_DIALOG::effect_running() const
{
    // True while the alpha or either coordinate has not yet reached its target.
    return alpha != target_alpha || x != slide_end_x || y != slide_end_y;
}

// Sets up a fade from the current alpha to target; an effect_start of 0 tells update to take the
// next frame_time as the start. Fades between two nonzero levels, such as to dragging_alpha, use
// display_delay, while fades from or to 0 use open_delay. Without the matching flag the alpha
// jumps: alpha 0 to 255 without EFFECT_FADE_IN sets 255 at once. skip_effects makes every fade
// jump.
void WM_DIALOG::start_fade(INT_U8 target)
{
    target_alpha = target;
    start_alpha = alpha;
    effect_start = 0;
    effect_duration = (target != 0 && alpha != 0) ? effects.display_delay : effects.open_delay;
    if (alpha < target)
    {
        if (alpha == 0 && !(effects.flags & EFFECT_FADE_IN))
            alpha = target;
        if (!(effects.flags & EFFECT_FADE_UP) && alpha != 0)
            alpha = target;
    }
    else if (target < alpha)
    {
        if (target == 0 && !(effects.flags & EFFECT_FADE_OUT))
            alpha = 0;
        if (target != 0 && !(effects.flags & EFFECT_FADE_DOWN))
            alpha = target;
    }
    if (skip_effects)
        alpha = target;
    if (visible)
        show(false);
}

// Computes the point a slide starts or ends at from the current x and y, which callers first set
// to the resting place. Left wins over right and top over bottom, and an axis with neither flag
// keeps its coordinate. For example, self-relative from the top with y 50 and height 100 gives
// -50.
void WM_DIALOG::off_place_point(INT_S16* px, INT_S16* py)
{
    const INT_U16 flags = effects.flags;
    INT_S32 ox = x, oy = y;
    if (flags & EFFECT_RELATIVE_SCREEN)
    {
        const INT_U16 screen = get_alignment(x, y);
        if (flags & EFFECT_FROM_LEFT)
            ox = -width;
        else if (flags & EFFECT_FROM_RIGHT)
            ox = get_screen_width(screen);
        if (flags & EFFECT_FROM_TOP)
            oy = -height;
        else if (flags & EFFECT_FROM_BOTTOM)
            oy = get_screen_height(screen);
    }
    else if (flags & EFFECT_RELATIVE_ROOT)
    {
        INT_S32 rx = 0, ry = 0, rw = get_screen_width(0), rh = get_screen_height(0);
        if (page_manager != nullptr && page_manager->area_count > 0)
        {
            WM_SCREEN_OBJECT* root = &page_manager->areas[0];
            rx = root->x, ry = root->y, rw = root->get_width(), rh = root->get_height();
        }
        if (flags & EFFECT_FROM_LEFT)
            ox = rx - width;
        else if (flags & EFFECT_FROM_RIGHT)
            ox = rx + rw;
        if (flags & EFFECT_FROM_TOP)
            oy = ry - height;
        else if (flags & EFFECT_FROM_BOTTOM)
            oy = ry + rh;
    }
    else
    {
        if (flags & EFFECT_FROM_LEFT)
            ox = x - width;
        else if (flags & EFFECT_FROM_RIGHT)
            ox = x + width;
        if (flags & EFFECT_FROM_TOP)
            oy = y - height;
        else if (flags & EFFECT_FROM_BOTTOM)
            oy = y + height;
    }
    *px = (INT_S16)ox;
    *py = (INT_S16)oy;
}

// A closing slide needs EFFECT_SLIDE_OUT and runs from the resting place to the off point; an
// opening slide runs from the off point back. Both use open_delay and put the dialog at
// slide_start at once, leaving update to move it.
void WM_DIALOG::start_slide(INT_U8 opening_slide)
{
    if (opening_slide == 0)
    {
        if (!(effects.flags & EFFECT_SLIDE_OUT))
            return;
        effect_start = 0;
        opening = 0;
        effect_duration = effects.open_delay;
        off_place_point(&slide_end_x, &slide_end_y);
        // A dialog with nothing left to fade is made opaque, so the slide-out shows.
        if (alpha == 0 && target_alpha == 0)
            alpha = target_alpha = 255;
    }
    else
    {
        effect_start = 0;
        opening = opening_slide;
        effect_duration = effects.open_delay;
        off_place_point(&slide_start_x, &slide_start_y);
    }
    base_move(slide_start_x, slide_start_y);
    if (visible)
        show(false);
}

// Snaps any unfinished slide to its end, fades in, and slides in when EFFECT_SLIDE_IN is set.
// skip_effects holds for one effect only and is cleared here.
void WM_DIALOG::start_opening_effect()
{
    start_fade(255);
    if (slide_start_x != slide_end_x || slide_start_y != slide_end_y)
        base_move(slide_end_x, slide_end_y);
    slide_start_x = slide_end_x = x;
    slide_start_y = slide_end_y = y;
    if (!skip_effects && (effects.flags & EFFECT_SLIDE_IN))
        start_slide(1);
    skip_effects = 0;
}

void WM_DIALOG::close(INT_U8 result)
{
    // A dialog already faded out, or already sliding out, ignores a second close and keeps the
    // first close_result.
    if (alpha == 0 && target_alpha == 0)
        return;
    if ((slide_start_x != slide_end_x || slide_start_y != slide_end_y) && opening == 0)
        return;
    close_result = result;
    // Only a shown dialog has a close to finish; a hidden one opens afresh
    // when shown.
    closing = visible ? 1 : 0;
    start_fade(0);
    if (x != slide_end_x || y != slide_end_y)
        base_move(slide_end_x, slide_end_y);
    slide_start_x = slide_end_x = x;
    slide_start_y = slide_end_y = y;
    if (!skip_effects)
        start_slide(0);
    skip_effects = 0;
}

// Works like start_opening_effect without the fade: it snaps to the resting place and restarts a
// slide in the given direction. Nothing more happens when effects are skipped or when an opening
// slide lacks EFFECT_SLIDE_IN.
void WM_DIALOG::restart_effects(INT_U8 opening_slide)
{
    if (slide_start_x != slide_end_x || slide_start_y != slide_end_y)
        base_move(slide_end_x, slide_end_y);
    slide_start_x = slide_end_x = x;
    slide_start_y = slide_end_y = y;
    if (skip_effects || (opening_slide && !(effects.flags & EFFECT_SLIDE_IN)))
        return;
    start_slide(opening_slide);
}

// Hides the dialog, drops alpha to 0 and runs the opening effect from scratch.
void WM_DIALOG::open_afresh()
{
    hide(false, false);
    alpha = target_alpha = 0;
    opening = 1;
    effect_toggle = 1;
    start_opening_effect();
}

ACTION_CODE WM_DIALOG::update(bool popups)
{
    if (!visible && !dragging)
        return 0;
    bool gone = false;
    ACTION_CODE result;
    {
        // A child's update may call out (a ticker's cycle) and delete the dialog.
        WM_DELETION_GUARD guard(deleted_flag, &gone);
        result = WM_SCREEN_OBJECT::update(popups);
    }
    if (gone || result != 0)
        return result;

    // effect_toggle flips on each call, so effects step on every second update; each step calls
    // show and returns 1.
    if (effect_toggle && effect_running())
    {
        const INT_U32 now = frame_time;
        if (effect_start == 0)
            effect_start = now;
        const INT_U32 elapsed = now - effect_start;
        if (elapsed < effect_duration)
        {
            // Linear interpolation on elapsed time: start_alpha 0 to 255 over 300 with 150 elapsed
            // gives 0 + 150 * 255 / 300 = 127.
            const INT_S64 t = elapsed, d = effect_duration;
            if (alpha != target_alpha)
                alpha = (INT_U8)(start_alpha + t * ((INT_S64)target_alpha - start_alpha) / d);
            INT_S16 nx = x, ny = y;
            if (x != slide_end_x)
                nx = (INT_S16)(slide_start_x + t * ((INT_S64)slide_end_x - slide_start_x) / d);
            if (y != slide_end_y)
                ny = (INT_S16)(slide_start_y + t * ((INT_S64)slide_end_y - slide_start_y) / d);
            base_move(nx, ny);
        }
        else
        {
            alpha = target_alpha;
            base_move(slide_end_x, slide_end_y);
        }
        focus_seen = 1;
        show(false);
        effect_toggle = 0;
        result = 1;
    }
    else
        effect_toggle = 1;

    // Once everything has reached its targets and the dialog is drawn or outside the dirty
    // rectangle, the dialog may be finished. That holds when it has faded out, or when its closing
    // slide has ended away from its start. It is then moved back to its resting place and hidden,
    // so a later show opens it from there. A nonzero close_result turns this into
    // ACTION_POPUP_FINISHED.
    if ((drawn || !in_dirty_rect()) && alpha == target_alpha && x == slide_end_x && y == slide_end_y &&
        (alpha == 0 || ((x != slide_start_x || y != slide_start_y) && opening == 0)))
    {
        base_move(slide_start_x, slide_start_y);
        slide_end_x = x;
        slide_end_y = y;
        hide(false, false);
        if (close_result != 0)
        {
            result = ACTION_POPUP_FINISHED;
            effect_toggle = 1;
        }
    }
    return result;
}

void WM_DIALOG::move_to(INT_S16 new_x, INT_S16 new_y)
{
    // -1 centres the dialog on screen 0, as in init.
    if (new_x == -1)
        new_x = (INT_S16)(((INT_S32)get_screen_width(0) - width) / 2);
    if (new_y == -1)
        new_y = (INT_S16)(((INT_S32)get_screen_height(0) - height) / 2);
    if (new_x == x && new_y == y)
        return;
    const bool self_relative = !(effects.flags & (EFFECT_RELATIVE_SCREEN | EFFECT_RELATIVE_ROOT));
    // At rest, both slide points follow the move. Mid-slide, the new point means the resting
    // place: slide_start when closing, slide_end when opening. The dialog shifts by the same
    // delta, and a self-relative off point shifts with it while screen- or root-relative ones
    // stay. For example, closing from rest at 100 with x at 60, a move to 120 puts x at 80.
    if (x == slide_end_x && y == slide_end_y)
    {
        base_move(new_x, new_y);
        slide_start_x = slide_end_x = new_x;
        slide_start_y = slide_end_y = new_y;
    }
    else if (opening == 0)
    {
        const INT_S16 dx = (INT_S16)(new_x - slide_start_x), dy = (INT_S16)(new_y - slide_start_y);
        base_move((INT_S16)(x + dx), (INT_S16)(y + dy));
        if (self_relative)
        {
            slide_end_x = (INT_S16)(slide_end_x + dx);
            slide_end_y = (INT_S16)(slide_end_y + dy);
        }
        slide_start_x = new_x;
        slide_start_y = new_y;
    }
    else
    {
        const INT_S16 dx = (INT_S16)(new_x - slide_end_x), dy = (INT_S16)(new_y - slide_end_y);
        base_move((INT_S16)(x + dx), (INT_S16)(y + dy));
        if (self_relative)
        {
            slide_start_x = (INT_S16)(slide_start_x + dx);
            slide_start_y = (INT_S16)(slide_start_y + dy);
        }
        slide_end_x = new_x;
        slide_end_y = new_y;
    }
}

void WM_DIALOG::hide(bool hide_popups, bool recursive)
{
    closing = 0;   // off the screen: a later show opens it afresh
    // A hide during a slide snaps the dialog to the resting place given by get_x and get_y and
    // finishes the fade at its target.
    if (x != slide_end_x || y != slide_end_y)
    {
        base_move(get_x(), get_y());
        skip_effects = 0;
        slide_start_x = slide_end_x = x;
        slide_start_y = slide_end_y = y;
        alpha = target_alpha;
    }
    // Shading from draw covers the whole screen, so hiding such a dialog invalidates the whole
    // screen to repaint it unshaded.
    if (visible && (dialog_shade_greyscale || dialog_shade_darken) && !(type_flags & WM_TYPE_FLOATING_MENU))
        invalidate_screen();
    WM_SCREEN_OBJECT::hide(hide_popups, recursive);
}
