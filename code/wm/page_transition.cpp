// Page transitions: fades through black and grey, the cross-fade and the
// slides, each a loop of presented frames over the whole drawing target.
#include "wm/page_transition.h"

#include "core/random.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/desktop.h"
#include "wm/redraw.h"

// Called after each presented transition frame, if set, with that frame's step: the fade level 0
// to 255 for the fades, and elapsed milliseconds up to the duration for the grey loop and the
// slides (1 for a grey loop of duration 0).
void (*transition_frame_hook)(INT_U32 step) = nullptr;

namespace
{

// Opaque black; the fades clear the whole target with it before drawing a snapshot at partial
// alpha, so the screen passes through black.
const ARGB_COLOUR black = 0xFF000000;

IMAGE* transition_target()
{
    // Only a target with pixels and a positive size is returned; on null each transition skips its
    // animation, and those that change pages still apply them.
    IMAGE* target = drawing_target;
    return target != nullptr && target->pixels != nullptr && target->width > 0 && target->height > 0 ? target
                                                                                                       : nullptr;
}

// A copy of the whole target; opaque makes it fit to be the bottom layer.
void take_snapshot(IMAGE* target, IMAGE* snapshot, bool opaque)
{
    snapshot->create(target->width, target->height);
    snapshot->copy_from(target, 0, 0, 0, 0, target->width, target->height, 1);
    if (opaque)
        snapshot->set_alpha(255, 0, 0);
}

void present_frame(INT_U32 step)
{
    // The finished frame is presented first, so the hook runs after the frame it is told about has
    // been shown.
    swap_screens(-1);
    if (transition_frame_hook)
        transition_frame_hook(step);
}

// The fade level loop: a = e * 255 / D, limited to 255; the frame with 255 is
// the last. The clock restarts when it goes backwards.
template <typename STEP> void fade_loop(INT_U32 duration, STEP step)
{
    INT_U32 start = get_ms_time();
    for (;;)
    {
        // A duration of 0 skips the clock: the first frame is at 255 and is the only one.
        INT_U32 a = 255;
        if (duration >= 1)
        {
            INT_U32 now = get_ms_time();
            if (now < start)
                start = now;
            // Example: with 400 ms, a frame 100 ms in gets 100 * 255 / 400 = 63; the 64-bit
            // product keeps elapsed * 255 from overflowing 32 bits after about 16.8 million ms.
            INT_U64 level = (INT_U64)(now - start) * 255u / duration;
            a = level > 255 ? 255 : (INT_U32)level;
        }
        // The caller draws level a before it is presented; since the loop ends only after a frame
        // at 255, the final state is always shown.
        step((INT_U8)a);
        present_frame(a);
        if (a >= 255)
            return;
    }
}

// The grey loop: every pixel of the target inside its clip from the snapshot,
// each channel moved between its own value and the pixel's grey by e / D.
// towards_grey: c + (g - c) e / D; otherwise g + (c - g) e / D.
void grey_loop(IMAGE* target, const IMAGE& snapshot, INT_U32 duration, bool towards_grey)
{
    INT_U32 start = get_ms_time();
    for (;;)
    {
        // e over d is the fraction moved; a duration of 0 sets both to 1, so a single frame at the
        // full amount is drawn.
        INT_S64 e = duration, d = duration;
        if (duration >= 1)
        {
            INT_U32 now = get_ms_time();
            if (now < start)
                start = now;
            INT_U32 elapsed = now - start;
            // Elapsed time is clamped so the last frame uses exactly e / d = 1.
            e = elapsed > duration ? duration : elapsed;
        }
        else
        {
            e = d = 1;
        }
        // The clip area is cut to the snapshot's size so reads of source[x] stay within the
        // snapshot's right and bottom edges.
        IMAGE_AREA area = target->clip_area();
        if (area.right > snapshot.width - 1)
            area.right = snapshot.width - 1;
        if (area.bottom > snapshot.height - 1)
            area.bottom = snapshot.height - 1;
        for (INT_S32 y = area.top; y <= area.bottom; y++)
        {
            const ARGB_COLOUR* source = snapshot.pixels + (INT_S64)y * snapshot.stride;
            // The snapshot is indexed by absolute coordinates while the target's rows are offset
            // by its origin, so the same x addresses the same screen pixel in both.
            ARGB_COLOUR* row = target->pixels + (INT_S64)(y - target->origin_y) * target->stride - target->origin_x;
            for (INT_S32 x = area.left; x <= area.right; x++)
            {
                ARGB_COLOUR p = source[x];
                INT_S64 c[3] = {colour_red(p), colour_green(p), colour_blue(p)};
                // Grey is the 30/59/11 percent weighted sum. Example: pure red (255, 0, 0) gives g
                // = 76; half way towards grey, 255 + (76 - 255) * 1 / 2 = 166, truncating toward
                // zero. Each result lies between c and g, so the 8-bit casts keep it.
                INT_S64 g = (30 * c[0] + 59 * c[1] + 11 * c[2]) / 100;
                INT_S64 out[3];
                for (int k = 0; k < 3; k++)
                    out[k] = towards_grey ? c[k] + (g - c[k]) * e / d : g + (c[k] - g) * e / d;
                // Alpha is forced to 255, so grey frames are opaque whatever the snapshot's alpha.
                row[x] = make_colour(255, (INT_U8)out[0], (INT_U8)out[1], (INT_U8)out[2]);
            }
        }
        // Only a non-empty area is marked dirty, its corners cast to 16 bits.
        if (!area.empty())
            target->mark_dirty((INT_S16)area.left, (INT_S16)area.top, (INT_S16)area.right, (INT_S16)area.bottom);
        present_frame((INT_U32)e);
        if (e >= d)
            return;
    }
}

}   // namespace

// Fades the current screen to black without changing pages: the snapshot is drawn over black at
// alpha 255 - a, so the last frame, at a = 255, is plain black.
void WM_PAGE_MANAGER::fade_transition()
{
    IMAGE* target = transition_target();
    if (target == nullptr)
        return;
    IMAGE old_screen;
    take_snapshot(target, &old_screen, false);
    fade_loop(transition_duration, [&](INT_U8 a) {
        target->clear(&black, 1);
        old_screen.set_alpha((INT_U8)(255 - a), 0, 0);
        old_screen.draw(0, 0, target, 0);
    });
}

// Pages are applied before the target check, so they change even when no animation runs; the new
// screen's snapshot is then drawn over black with rising alpha.
void WM_PAGE_MANAGER::fade_in_transition(INT_S16 area)
{
    apply_all_pages(area);
    IMAGE* target = transition_target();
    if (target == nullptr)
        return;
    IMAGE new_screen;
    take_snapshot(target, &new_screen, false);
    fade_loop(transition_duration, [&](INT_U8 a) {
        target->clear(&black, 1);
        new_screen.set_alpha(a, 0, 0);
        new_screen.draw(0, 0, target, 0);
    });
}

// The old snapshot is taken before the pages are applied and made opaque, so each frame first
// repaints the whole old screen and then blends the new one over it at alpha a, ending on the new
// screen alone.
void WM_PAGE_MANAGER::cross_fade_transition(INT_S16 area)
{
    IMAGE* target = transition_target();
    if (target == nullptr)
    {
        apply_all_pages(area);
        return;
    }
    IMAGE old_screen, new_screen;
    take_snapshot(target, &old_screen, true);
    apply_all_pages(area);
    take_snapshot(target, &new_screen, false);
    fade_loop(transition_duration, [&](INT_U8 a) {
        old_screen.draw(0, 0, target, 0);
        new_screen.set_alpha(a, 0, 0);
        new_screen.draw(0, 0, target, 0);
    });
}

// Turns the current screen grey without changing pages, ending with every pixel in the clip at its
// grey value.
void WM_PAGE_MANAGER::grey_out_transition()
{
    IMAGE* target = transition_target();
    if (target == nullptr)
        return;
    IMAGE old_screen;
    take_snapshot(target, &old_screen, false);
    grey_loop(target, old_screen, transition_duration, true);
}

// Applies the pages, then runs the grey loop the other way: the first frame (e = 0) shows the new
// screen in grey and the last in its own colours.
void WM_PAGE_MANAGER::grey_in_transition(INT_S16 area)
{
    apply_all_pages(area);
    IMAGE* target = transition_target();
    if (target == nullptr)
        return;
    IMAGE new_screen;
    take_snapshot(target, &new_screen, false);
    grey_loop(target, new_screen, transition_duration, false);
}

namespace
{

// Half the duration taking the old pages out, half bringing the new ones in.
// The new pages repaint only their dirty rectangles: they start from the old
// screen rather than from black.
void out_in_transition(WM_PAGE_MANAGER* manager, INT_S16 area, void (WM_PAGE_MANAGER::*out)(),
                       void (WM_PAGE_MANAGER::*in)(INT_S16))
{
    IMAGE* target = transition_target();
    if (target == nullptr)
    {
        manager->apply_all_pages(area);
        return;
    }
    IMAGE old_screen;
    take_snapshot(target, &old_screen, false);
    // The out and in methods read transition_duration themselves, so it is halved for both phases
    // and restored only after the in phase; an odd duration loses a millisecond, e.g. 301 gives
    // 150 + 150.
    const INT_U32 saved = manager->transition_duration;
    manager->transition_duration = saved / 2;
    (manager->*out)();
    // The saved old screen is drawn back over the black or grey the out phase left.
    old_screen.draw(0, 0, target, 1);
    (manager->*in)(area);
    manager->transition_duration = saved;
}

}   // namespace

void WM_PAGE_MANAGER::fade_out_in_transition(INT_S16 area)
{
    out_in_transition(this, area, &WM_PAGE_MANAGER::fade_transition, &WM_PAGE_MANAGER::fade_in_transition);
}

void WM_PAGE_MANAGER::grey_out_in_transition(INT_S16 area)
{
    out_in_transition(this, area, &WM_PAGE_MANAGER::grey_out_transition, &WM_PAGE_MANAGER::grey_in_transition);
}

void WM_PAGE_MANAGER::slide_transition(INT_S16 area, INT_S32 direction, INT_S32 variant)
{
    IMAGE* target = transition_target();
    if (target == nullptr)
    {
        apply_all_pages(area);
        return;
    }
    IMAGE old_screen, new_screen;
    // The old snapshot is taken before the pages change and made opaque, the new one after.
    take_snapshot(target, &old_screen, true);
    apply_all_pages(area);
    take_snapshot(target, &new_screen, false);
    const INT_S32 w = target->width, h = target->height;
    INT_S16 saved_left = target->clip_left, saved_right = target->clip_right;
    INT_S16 saved_top = target->clip_top, saved_bottom = target->clip_bottom;
    // The clip is widened to the whole target, since the snapshots are drawn at offsets across all
    // of it; the saved page clip is written back field by field at the end.
    target->set_clip(0, 0, (INT_S16)(w - 1), (INT_S16)(h - 1));
    // Direction 0 picks one with random_range(1, 5); 1, 2 and 3 have their own cases and any other
    // value takes the default.
    if (direction == 0)
        direction = random_range(1, 5);
    const INT_U32 duration = transition_duration;
    INT_U32 start = get_ms_time();
    for (;;)
    {
        INT_U32 now = get_ms_time();
        INT_U32 e = duration;
        // There is no clock restart here: if the clock goes backwards the unsigned difference is
        // huge, so e stays at the duration and this frame is the last.
        if (duration >= 1 && now - start < duration)
            e = now - start;
        // Offsets grow from 0 to the full size. Example: w = 800, 400 ms, e = 100 gives dx = 200;
        // in case 1 the new screen sits at x = 600 and the old at x = -200. A duration of 0 gives
        // one frame at the end position.
        INT_S32 dx = duration >= 1 ? (INT_S32)((INT_U64)e * (INT_U64)w / duration) : w;
        INT_S32 dy = duration >= 1 ? (INT_S32)((INT_U64)e * (INT_U64)h / duration) : h;
        INT_S32 new_x = 0, new_y = 0, old_x = 0, old_y = 0;
        // Case 1 moves the screens left, case 2 right, case 3 up and the default down, the new
        // screen entering from the opposite edge.
        switch (direction)
        {
        case 1: new_x = w - dx; old_x = -dx; break;
        case 2: new_x = dx - w; old_x = dx; break;
        case 3: new_y = h - dy; old_y = -dy; break;
        default: new_y = dy - h; old_y = dy; break;
        }
        // Variant 0 slides the new screen over a still old one, variant 1 slides the old one off a
        // still new one, and any other value moves both together.
        if (variant == 0)
        {
            old_screen.draw(0, 0, target, 0);
            new_screen.draw((INT_S16)new_x, (INT_S16)new_y, target, 0);
        }
        else if (variant == 1)
        {
            new_screen.draw(0, 0, target, 0);
            old_screen.draw((INT_S16)old_x, (INT_S16)old_y, target, 0);
        }
        else
        {
            old_screen.draw((INT_S16)old_x, (INT_S16)old_y, target, 0);
            new_screen.draw((INT_S16)new_x, (INT_S16)new_y, target, 0);
        }
        present_frame(e);
        if (e >= duration)
            break;
    }
    target->clip_left = saved_left;
    target->clip_right = saved_right;
    target->clip_top = saved_top;
    target->clip_bottom = saved_bottom;
}
