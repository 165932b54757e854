/*
 * Builds a check box from two child buttons: a framed square that shows the state, and a plain
 * left-justified label to its right. Both children report clicks to box_clicked with the check box
 * as their argument. checked holds the state: box_clicked and set_checked change it, show_state
 * writes it as "X" or a space on a box with no image face, and the box reads it through
 * is_checked. process adds the space key on a focused child, and paint is empty.
 */
#include "wm/check_box.h"

#include "platform/linux/event_pump.h"
#include "wm/click_sound.h"
#include "wm/deletion_guard.h"
#include "wm/redraw.h"

namespace
{

// Compared with the pending keysym in process to catch the space key.
constexpr INT_U32 KEY_SPACE = 32;

}   // namespace

// This constructor dereferences style, so it must not be null. The background colour becomes the
// box face and the foreground colour becomes the ink.
WM_CHECK_BOX::WM_CHECK_BOX(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const WM_STYLE_SET* style,
                           const char* text, WM_EVENT_CALLBACK callback, void* pointer, PTR_INT_CAST value)
    : WM_SCREEN_OBJECT(style->visible, callback, pointer, value), gap(0), checked(0), box(nullptr), label(nullptr)
{
    build(x1, y1, x2, y2, &style->bg_colour, &style->fg_colour, text, style->font_id, style->font_x_sz,
          style->font_y_sz);
    apply_style_extras(style);
}

// The -1 edges ask build to size the box from the font.
WM_CHECK_BOX::WM_CHECK_BOX(INT_S16 px, INT_S16 py, const WM_STYLE_SET* style, const char* text,
                           WM_EVENT_CALLBACK callback, void* pointer, PTR_INT_CAST value)
    : WM_CHECK_BOX(px, py, -1, -1, style, text, callback, pointer, value)
{
}

// first is the box face and second is the text ink; either may be null, which gives the zero
// colour.
WM_CHECK_BOX::WM_CHECK_BOX(INT_S16 px, INT_S16 py, const ARGB_COLOUR* first, const ARGB_COLOUR* second,
                           const char* text, INT_U8 font_id, INT_U16 font_x_size, INT_U16 font_y_size,
                           WM_EVENT_CALLBACK callback, void* pointer, PTR_INT_CAST value, INT_U8 shown)
    : WM_SCREEN_OBJECT(shown, callback, pointer, value), gap(0), checked(0), box(nullptr), label(nullptr)
{
    build(px, py, -1, -1, first, second, text, font_id, font_x_size, font_y_size);
}

WM_CHECK_BOX::~WM_CHECK_BOX() = default;

// Sizes the box either from the font, when x2 or y2 is -1, or from the given height. It then
// creates both buttons and sets the check box's own area to cover them.
void WM_CHECK_BOX::build(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* first,
                         const ARGB_COLOUR* second, const char* text, INT_U8 font_id, INT_U16 font_x_size,
                         INT_U16 font_y_size)
{
    const IMAGE* target = drawing_target;
    // With no drawing target, a 0xFFFF size becomes 0.
    const INT_S32 fx = font_x_size != 0xFFFF ? font_x_size : (target ? target->char_width : 0);
    const INT_S32 fy = font_y_size != 0xFFFF ? font_y_size : (target ? target->char_height : 0);
    checked = 0;
    // The gap between box and label is half a glyph width: fx 8 gives 4.
    gap = (INT_S16)(fx / 2);

    INT_S32 bw, bh, lw = -1;
    // Auto size: the glyph plus the border on both sides, at least 10 each way. Example: fx 8 and
    // b 2 give 12. lw stays -1, so the label's right edge is passed as lx - 1.
    if (x2 == -1 || y2 == -1)
    {
        const INT_S32 b = frame_border_width(this, 1);
        bw = fx + 2 * b > 10 ? fx + 2 * b : 10;
        bh = fy + 2 * b > 10 ? fy + 2 * b : 10;
    }
    else
    {
        // The box is square at the given height, and the label gets the rest. Example: x1 0, x2
        // 99, y1 0, y2 19 and gap 4 give bh 20 and lw 99 - 19 - 4 = 76.
        bh = (INT_S32)y2 - y1 + 1;
        bw = bh;
        lw = ((INT_S32)x2 - x1) - ((INT_S32)y2 - y1) - gap;
    }

    const ARGB_COLOUR face = first ? *first : 0;
    const ARGB_COLOUR ink = second ? *second : 0;
    const ARGB_COLOUR none = 0;

    box = new WM_BUTTON(visible, box_clicked, this, 0);
    // The box sits one pixel in from the corner and spans bw - 3 pixels, from x1 + 1 to x1 + bw -
    // 3.
    box->init((INT_U16)(x1 + 1), (INT_U16)(y1 + 1), (INT_S16)(x1 + bw - 3), (INT_S16)(y1 + bh - 3), "", &face, &face,
              &face, BUTTON_PLAIN, font_id, font_x_size, font_y_size, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
              BUTTON_ON_RELEASE);
    box->frame_sides = 0x800F;
    box->draw_flags = BDF_FIXED_FRAME;
    box->text_colour = ink;
    // The box reads its selected state from checked through is_checked; selected is also set at
    // once so the first draw matches.
    box->selected_query = is_checked;
    box->selected_query_arg = this;
    box->selected = is_checked(box, this) ? 1 : 0;
    box->redraw_label();
    // Only the box is focusable; the label is not.
    box->focusable = 1;
    add_child(box, false);

    // The label starts one gap to the right of the box's own width, measured from x1.
    const INT_S32 lx = x1 + gap + box->width;
    label = new WM_BUTTON(visible, box_clicked, this, 0);
    label->init((INT_U16)lx, (INT_U16)y1, (INT_S16)(lw >= 0 ? lx + lw - 1 : lx - 1), (INT_S16)(y1 + bh - 1), text,
                &none, &none, &none, BUTTON_PLAIN, font_id, font_x_size, font_y_size, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                0xFFFF, 0xFFFF, BUTTON_ON_RELEASE);
    label->frame_sides = 0;
    label->draw_flags = BDF_FIXED_FRAME | BDF_LEFT_TEXT;
    label->text_colour = ink;
    label->focusable = 0;
    add_child(label, false);

    x = x1;
    y = y1;
    // The whole width covers the gap, the label and the box.
    width = (INT_S16)(gap + label->width + box->width);
    height = label->height;
    type_flags |= WM_TYPE_CHECK_BOX;
}

void WM_CHECK_BOX::apply_style_extras(const WM_STYLE_SET* style)
{
    // The style's image goes to the box; the colour extras go to the label.
    if (style->image_filename != nullptr)
        box->load_state_images(style->image_path, style->image_filename, nullptr);
    if (style->ssf & SSF_DONT_RESIZE_IMAGE)
        box->draw_flags |= BDF_DONT_RESIZE_IMAGE;
    const struct
    {
        const ARGB_COLOUR* from;
        ARGB_COLOUR* to;
    } colours[] = {
        {&style->highlight_text_colour, &label->highlight_text_colour},
        {&style->mouse_over_colour, &label->mouse_over_colour},
        {&style->mouse_over_text_colour, &label->mouse_over_text_colour},
        {&style->flashing_text_colour, &label->flashing_text_colour},
        {&style->disabled_colour, &label->disabled_colour},
        {&style->disabled_text_colour, &label->disabled_text_colour},
        {&style->active_text_colour, &label->active_text_colour},
    };
    // Only visible style colours are copied, so invisible ones leave the label's defaults in
    // place.
    for (const auto& entry : colours)
        if (visible_colour(*entry.from))
            *entry.to = *entry.from;
}

void WM_CHECK_BOX::show_state()
{
    // A box with an image face shows the state through its image, so no text is set.
    if (!box->has_image_face())
        box->set_text(checked ? "X" : " ", false);
    // A hidden check box stays hidden: show would make it visible.
    if (visible)
        show(false);
}

void WM_CHECK_BOX::set_checked(INT_U8 state)
{
    // Any nonzero state is stored as 1.
    checked = state != 0 ? 1 : 0;
    show_state();
}

// Used as the box's selected query; the button argument is unused and the pointer is the check
// box.
bool WM_CHECK_BOX::is_checked(WM_BUTTON*, void* check_box)
{
    return static_cast<WM_CHECK_BOX*>(check_box)->checked != 0;
}

ACTION_CODE WM_CHECK_BOX::box_clicked(WM_SCREEN_OBJECT*, void* check_box, PTR_INT_CAST)
{
    WM_CHECK_BOX* self = static_cast<WM_CHECK_BOX*>(check_box);
    // The state toggles and is shown before the callback runs, so the callback sees the new value.
    self->checked = self->checked ? 0 : 1;
    self->show_state();
    // With no callback there is no click sound and the result is 0.
    if (self->event_callback == nullptr)
        return 0;
    play_click_sound();
    return self->event_callback(self, self->user_pointer, self->user_value);
}

void WM_CHECK_BOX::hide(bool, bool)
{
    // The arguments are ignored; hiding always passes true, true.
    WM_SCREEN_OBJECT::hide(true, true);
}

WM_SCREEN_OBJECT* WM_CHECK_BOX::find_object_at(INT_S16 px, INT_S16 py)
{
    // A hit anywhere on it returns the check box itself, not the child under the point.
    return visible && is_over(px, py) ? this : nullptr;
}

void WM_CHECK_BOX::set_size(INT_S16 new_width, INT_S16 new_height, bool flag)
{
    // A fixed-size check box ignores resizing.
    if (fixed_size)
        return;
    // The box stays square at the new height minus 2, and the label takes the rest. Example: 100
    // by 20 with gap 4 gives an 18 by 18 box and a 76 by 20 label at x + 24.
    box->set_size((INT_S16)(new_height - 2), (INT_S16)(new_height - 2), false);
    label->set_size((INT_S16)(new_width - new_height - gap), new_height, true);
    label->move_to((INT_S16)(x + new_height + gap), y);
    (void)flag;
}

bool WM_CHECK_BOX::can_focus()
{
    // The focusable button is the stop: the check box as a second stop would
    // look the same and take no key.
    return false;
}

ACTION_CODE WM_CHECK_BOX::process()
{
    bool gone = false;
    const ACTION_CODE result = base_process(&gone);
    // Stops if the check box was deleted, already acted, or is hidden.
    if (gone || result != 0 || !visible)
        return result;
    // Return reaches the focused box as a button; space does what a click does.
    const bool focused = (focus_object == box && box != nullptr && box->enabled) ||
                         (focus_object == label && label != nullptr && label->enabled);
    // Only space on a focused, enabled child acts; any other key leaves the result at 0.
    if (!focused || pending_keysym != KEY_SPACE)
        return 0;
    KEYBOARD_INFO::get_last_keysym();
    // Called directly with this as both arguments, the same path a click on either child takes.
    const ACTION_CODE code = box_clicked(this, this, 0);
    // A click without callback answers 1 through the button; so does the key.
    return code != 0 ? code : 1;
}

// Empty: the check box draws nothing of its own beyond its two child buttons.
void WM_CHECK_BOX::paint()
{
}
