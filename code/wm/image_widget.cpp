/*
 * Shows an owned image inside the object's box and turns mouse or activation-key input on it into
 * click reports. The constructor sizes the image to the box, and set_size rescales it. paint fits
 * the image to the box and centres it, then adds an optional frame and a translucent highlight
 * when focused or hovered. draw can confine all drawing to the box by narrowing the target's clip
 * rectangle for the duration of the base draw. process compares the mouse button, activation key
 * and hover state with what it stored on the previous call, so clicks fire on changes rather than
 * on held states.
 */
#include "wm/image_widget.h"

#include <initializer_list>

#include "graphics/image_scale.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "wm/click_sound.h"
#include "wm/deletion_guard.h"
#include "wm/frame_painter.h"
#include "wm/page_manager.h"
#include "wm/redraw.h"

WM_IMAGE::WM_IMAGE(INT_U16 px, INT_U16 py, INT_U16 w, INT_U16 h, INT_U8 shown, WM_EVENT_CALLBACK callback,
                   void* pointer, PTR_INT_CAST value, INT_U8 activation_flags)
    : WM_SCREEN_OBJECT(shown, callback, pointer, value), was_left_down(0), repeat_while_held(0), click_x(-1),
      click_y(-1), frame_sides(0), activation(activation_flags), mouse_over(0), highlight_colour(0),
      was_return_down(0), cursor_feedback(0), clip_to_bounds(0)
{
    x = (INT_S16)px;
    y = (INT_S16)py;
    width = (INT_S16)w;
    height = (INT_S16)h;
    image.init((INT_S16)w, (INT_S16)h);
    type_flags |= WM_TYPE_IMAGE;
}

WM_IMAGE::~WM_IMAGE()
{
}

void WM_IMAGE::set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children)
{
    if (new_width == width && new_height == height)
        return;
    WM_SCREEN_OBJECT::set_size(new_width, new_height, resize_children);
    // The scaling quality flag passed here is the negation of the global fast_image_scaling.
    image.scale((INT_U16)new_width, (INT_U16)new_height, !fast_image_scaling);
}

void WM_IMAGE::draw()
{
    IMAGE* target = drawing_target;
    if (!clip_to_bounds || target == nullptr)
    {
        WM_SCREEN_OBJECT::draw();
        return;
    }
    // The clip rectangle is saved and restored around the base draw, so only this object's drawing
    // is narrowed to its box. Without the restore, later objects drawn to the same target would
    // stay clipped.
    const INT_S16 l = target->clip_left, r = target->clip_right, t = target->clip_top, b = target->clip_bottom;
    // Coordinates are inclusive: x=10 and width=20 clip to columns 10..29.
    target->intersect_clip(x, y, (INT_S16)(x + width - 1), (INT_S16)(y + height - 1));
    WM_SCREEN_OBJECT::draw();
    target->clip_left = l;
    target->clip_right = r;
    target->clip_top = t;
    target->clip_bottom = b;
}

void WM_IMAGE::paint()
{
    IMAGE* target = drawing_target;
    if (target == nullptr || target->pixels == nullptr)
        return;
    INT_S32 dx = 0, dy = 0;
    // A zero or -1 size means the box adopts the image's own size. The image is then drawn
    // unscaled at x,y with no centring.
    if (width == 0 || height == 0 || width == -1 || height == -1)
    {
        width = image.width > 0 ? image.width : 0;
        height = image.height > 0 ? image.height : 0;
        image.draw(x, y, target, 0);
    }
    else
    {
        // An image with no pixels gets a blank one of box size. Otherwise the image is rescaled
        // only when its size differs from the box.
        if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr)
            image.create(width, height);
        else if (image.width != width || image.height != height)
            image.scale((INT_U16)width, (INT_U16)height, !fast_image_scaling);
        // The centring offset is 0 once the scale matched the box. For example, width 100 with a
        // 90-wide image gives dx = 5.
        dx = ((INT_S32)width - image.width) / 2;
        dy = ((INT_S32)height - image.height) / 2;
        image.draw((INT_S16)(x + dx), (INT_S16)(y + dy), target, 0);
    }
    if (width < 1 || height < 1)
        return;
    // The frame and highlight start at the image's offset position but span the box's width and
    // height.
    const INT_S16 x1 = (INT_S16)(x + dx), y1 = (INT_S16)(y + dy);
    const INT_S16 x2 = (INT_S16)(x1 + width - 1), y2 = (INT_S16)(y1 + height - 1);
    const ARGB_COLOUR none = 0;
    if (frame_sides != 0)
        draw_frame(this, x1, y1, x2, y2, frame_sides, &none, 1, -1);
    // The highlight is filled only when the colour's top byte is nonzero.
    if ((focus_object == this || mouse_over) && (highlight_colour >> 24) != 0)
        target->fill_rect(x1, y1, x2, y2, &highlight_colour, 1);
}

ACTION_CODE WM_IMAGE::process()
{
    bool base_gone = false;
    ACTION_CODE r = base_process(&base_gone);
    // Input is skipped if the base processing deleted the object, returned an action, or the
    // object is hidden.
    if (base_gone || r != 0 || !visible)
        return r;
    KEYBOARD_INFO keyboard_use;
    INT_S16 px = mouse_x, py = mouse_y;
    bool left = (mouse_buttons & 1) != 0;
    bool over = is_over(px, py);
    const bool return_down = key_held(button_activation_key);
    // A tap counts only when the key is neither held now nor held on the previous call, yet
    // key_tapped reports it, meaning it went down and up between calls.
    const bool tapped =
        focus_object == this && !return_down && !was_return_down && key_tapped(button_activation_key);
    // The key that works a focused picture is spent on it: it acts nowhere else.
    if (focus_object == this && (return_down || was_return_down || tapped) &&
        pending_keysym == button_activation_key)
        get_last_keysym();
    if (tapped)
    {
        // Pressed and let go since the last frame: both halves of a click
        // at the centre, now.
        was_left_down = left ? 1 : 0;
        for (const bool press : {true, false})
        {
            if (!(activation & (press ? IMAGE_ON_PRESS : IMAGE_ON_RELEASE)))
                continue;
            bool gone = false;
            // The click lands at the box centre: x=10 and width=20 give 20.
            r = report_click(this, deleted_flag, (INT_S16)(x + width / 2), (INT_S16)(y + height / 2), &gone);
            // Stops if the image was deleted or the press produced an action, so the release half
            // is then not reported.
            if (gone || r != 0)
                return r;
        }
        return r;
    }
    // A change in the activation key's state acts as a left-button change at the centre. The hover
    // state is left untouched on this path.
    if (focus_object == this && return_down != (was_return_down != 0))
    {
        // The activation key clicks the centre of a focused picture.
        px = (INT_S16)(x + width / 2);
        py = (INT_S16)(y + height / 2);
        left = return_down;
        over = true;
    }
    else if (over != (mouse_over != 0))
    {
        mouse_over = over ? 1 : 0;
        // Hover changes call show(false) so the highlight is repainted.
        show(false);
    }
    if (over)
    {
        // An edge is a button change since the last call. With repeat_while_held, every call while
        // the button is held also counts as one.
        const bool edge = left != (was_left_down != 0) || (repeat_while_held && left);
        if (edge && (((activation & IMAGE_ON_PRESS) && left) || ((activation & IMAGE_ON_RELEASE) && !left)))
        {
            bool gone = false;
            r = report_click(this, deleted_flag, px, py, &gone);
            // Only deletion ends processing here; an action code is still returned after the
            // cursor and stored state are updated.
            if (gone)
                return r;
        }
        if (cursor_feedback && page_manager != nullptr)
        {
            // Shape 2 is asked for only while the button is down, and only if select_mouse_cursor
            // accepts it; otherwise shape 1 is used. The page manager hears of the shape only when
            // that selection succeeds.
            const INT_U8 shape = (left && select_mouse_cursor(2, 1)) ? 2 : 1;
            if (select_mouse_cursor(shape, 1))
                page_manager->cursor_request = (INT_S8)shape;
        }
    }
    // These stored states are what the next call compares against for edges.
    was_left_down = left ? 1 : 0;
    was_return_down = return_down ? 1 : 0;
    return r;
}
