// WM_BUTTON::paint: face (state image or colours), frame, icon, text, mark,
// arrows and the ghost that follows the pointer during a drag.
#include "graphics/image_set.h"
#include "graphics/text.h"
#include "wm/button.h"
#include "wm/frame_painter.h"
#include "wm/redraw.h"

namespace
{

// Filler colour for the plain-fill gradient-box call, and both colours of the darkened-corners
// call.
constexpr ARGB_COLOUR OPAQUE_BLACK = 0xFF000000;

}   // namespace

// always_focused makes an enabled button look hot even when it has neither the pointer nor the
// focus.
bool WM_BUTTON::is_hot() const
{
    // A disabled button takes no input: the pointer's or the focus's look,
    // kept from before it was disabled, would stand beside the real focus.
    return enabled && (mouse_over || focus_object == this || always_focused);
}

// Later tests override earlier ones, so the order of precedence is disabled, then flashing, then
// down, then selected, then hot. For example, a selected, pressed, disabled button with a visible
// disabled_colour gets disabled_colour. active_colour is the only one taken without a
// visible_colour test.
ARGB_COLOUR WM_BUTTON::face_colour() const
{
    ARGB_COLOUR f = (is_hot() && visible_colour(mouse_over_colour)) ? mouse_over_colour : bg_colour;
    // A button with a mark shows its selection through the mark, not through the face colour.
    if (selected && mark[0] == 0)
        f = active_colour;
    if (down && visible_colour(highlight_colour))
        f = highlight_colour;
    if (flash_on && visible_colour(flashing_colour))
        f = flashing_colour;
    if (!enabled && visible_colour(disabled_colour))
        f = disabled_colour;
    return f;
}

// The order differs from face_colour: the hot colour here overrides the down and flashing colours.
// disabled_text_colour is taken without a visibility test, unless keep_enabled_look is set.
ARGB_COLOUR WM_BUTTON::shown_text_colour() const
{
    ARGB_COLOUR t = (selected && mark[0] == 0 && visible_colour(active_text_colour)) ? active_text_colour
                                                                                     : text_colour;
    if (down && visible_colour(highlight_text_colour))
        t = highlight_text_colour;
    if (flash_on && visible_colour(flashing_text_colour))
        t = flashing_text_colour;
    if (is_hot() && visible_colour(mouse_over_text_colour))
        t = mouse_over_text_colour;
    if (!enabled && !keep_enabled_look)
        t = disabled_text_colour;
    return t;
}

// Gives half the frame's corner size, capped at 20. A corner size of 30 gives 15, 39 gives 19, and
// 40 or more gives 20.
INT_S16 WM_BUTTON::corner_radius() const
{
    INT_S16 c = frame_corner_size(nullptr, x, y, (INT_S16)(x + width - 1), (INT_S16)(y + height - 1));
    return (INT_S16)(c < 40 ? c / 2 : 20);
}

// Draws the whole button in a fixed order: face (image or colours), frame, icon, text, mark,
// arrows, then the drag ghost. Each layer sets its own clip inside the button box, and the
// caller's clip is put back at the end. Nothing is drawn, and the clip is not touched, when there
// is no target or it has no pixels.
void WM_BUTTON::paint()
{
    IMAGE* target = drawing_target;
    if (target == nullptr || target->pixels == nullptr)
        return;
    const INT_S32 w = width, h = height;
    const INT_S16 x2 = (INT_S16)(x + w - 1), y2 = (INT_S16)(y + h - 1);
    const bool image_face = has_image_face();
    const INT_S16 r = corner_radius();
    const bool disabled = !enabled;
    const bool hot = is_hot();

    // Restored at the end of paint. Every layer below narrows this clip further, so no drawing
    // leaves the button box.
    const CLIP_FIELDS saved = get_clip_fields(target);
    target->intersect_clip(x, y, x2, y2);

    // Without BDF_FIXED_FRAME, the FRAME_PRESSED bit is rewritten on every paint from the down and
    // selected state. With the flag, whatever bit the caller set is kept, and sunken reads it.
    if (!(draw_flags & BDF_FIXED_FRAME))
    {
        if (down || (indent_when_active && selected))
            frame_sides |= FRAME_PRESSED;
        else
            frame_sides &= (INT_U16)~FRAME_PRESSED;
    }
    const bool sunken = (frame_sides & FRAME_PRESSED) != 0;

    ARGB_COLOUR face = face_colour();
    ARGB_COLOUR dark = 0, light = 0;
    // Takes face by pointer and fills dark and light, which the disabled mark and the disabled
    // arrows use as their engraved pair.
    frame_shade_colour(this, &face, &dark, &light);
    ARGB_COLOUR tcol = shown_text_colour();

    // Image choice order is: flashing, then highlighted (when down), then the active set for
    // selected buttons, then the plain set. Example: a selected, hot button with only over_image
    // and up_image loaded finds nothing in the active set and falls back to over_image.
    if (image_face)
    {
        const IMAGE_SET* set = nullptr;
        if (flash_on && flashing_image.is_loaded())
            set = &flashing_image;
        else if (down && highlighted_image.is_loaded())
            set = &highlighted_image;
        else if (selected)
        {
            if (disabled && active_disabled_image.is_loaded())
                set = &active_disabled_image;
            else if (sunken && active_down_image.is_loaded())
                set = &active_down_image;
            else if (hot && active_over_image.is_loaded())
                set = &active_over_image;
            else if (active_up_image.is_loaded())
                set = &active_up_image;
        }
        // down_image and up_image, the last two fallbacks, are taken without checking is_loaded.
        if (set == nullptr)
        {
            if (disabled && disabled_image.is_loaded())
                set = &disabled_image;
            else if (sunken)
                set = &down_image;
            else if (hot && over_image.is_loaded())
                set = &over_image;
            else
                set = &up_image;
        }
        // Passes 0 when BDF_DONT_RESIZE_IMAGE is set, otherwise 1. The const_cast is there because
        // draw is called through a const pointer.
        const_cast<IMAGE_SET*>(set)->draw(x, y, x2, y2, (draw_flags & BDF_DONT_RESIZE_IMAGE) ? 0 : 1, target, 0, 0);
    }
    else
    {
        // Corner bits are bits 4 to 7 of frame_sides. For example, frame_sides 0x5F gives corners
        // 5.
        INT_U8 corners = (INT_U8)((frame_sides >> 4) & 0xF);
        // A visible flashing colour overrides BDF_DARKENED_BACKGROUND, so a flashing button is
        // filled normally rather than darkened.
        if (!(draw_flags & BDF_DARKENED_BACKGROUND) || (flash_on && visible_colour(flashing_colour)))
        {
            if (visible_colour(face))
            {
                // A down button with a visible highlight colour is filled flat, without either
                // gradient.
                const bool pressed_look = down && visible_colour(highlight_colour);
                // When sunken, the vertical gradient's end colours are swapped, so the fade runs
                // the other way while pressed.
                const bool invert = sunken && (draw_flags & BDF_INVERT_VFADING_ON_PRESS);
                // The gradient box divides by the span: a one-pixel span is filled plain.
                const bool horizontal = (draw_flags & BDF_HFADING) && !pressed_look;
                // If both fading flags are set, the horizontal fade wins.
                const bool vertical = !horizontal && (draw_flags & BDF_VFADING) && !pressed_look;
                if (!corners)
                {
                    if (horizontal)
                        target->gradient_horizontal(x, y, x2, y2, &face, &fading_colour, 1);
                    else if (vertical)
                        target->gradient_vertical(x, y, x2, y2, invert ? &fading_colour : &face,
                                                  invert ? &face : &fading_colour, 1);
                    else
                        target->fill_rect(x, y, x2, y2, &face, 1);
                }
                else if (horizontal && w > 1)
                    target->draw_gradient_box(x, y, x2, y2, r, corners, &face, &fading_colour, 0, 1);
                else if (vertical && h > 1)
                    target->draw_gradient_box(x, y, x2, y2, r, corners, invert ? &fading_colour : &face,
                                              invert ? &face : &fading_colour, 0, 2);
                else
                    target->draw_gradient_box(x, y, x2, y2, r, corners, &face, &OPAQUE_BLACK, 0, 0);
            }
        }
        else if (corners)
            target->draw_gradient_box(x, y, x2, y2, r, corners, &OPAQUE_BLACK, &OPAQUE_BLACK, 50, 3);
        else
            target->scale_brightness(x, y, x2, y2, 50);

        // draw_frame reads the member frame_outline_colour, so the member is swapped for
        // text_colour only around that call and then put back.
        ARGB_COLOUR outline = frame_outline_colour;
        if (draw_flags & BDF_TEXT_COLOUR_OUTLINE)
            frame_outline_colour = text_colour;
        draw_frame(this, x, y, x2, y2, frame_sides, &face, 1, r);
        frame_outline_colour = outline;
    }

    // Press shift.
    INT_S16 p;
    // p is the one-pixel press shift applied to the icon, text, mark and arrows. With a fixed
    // frame, p follows the kept FRAME_PRESSED bit.
    if (!(draw_flags & BDF_FIXED_FRAME))
        p = (down || (indent_when_active && selected)) ? 1 : 0;
    else
        p = sunken ? 1 : 0;
    // Frameless or disabled buttons never shift when pressed.
    if ((frame_sides & FRAME_ALL_SIDES) == 0 || disabled)
        p = 0;

    INT_U16 style = 0;
    if (draw_flags & BDF_LEFT_TEXT)
        style |= TEXT_LEFT_JUSTIFY;
    if (draw_flags & BDF_RIGHT_TEXT)
        style |= TEXT_RIGHT_JUSTIFY;
    if (draw_flags & BDF_TOP_TEXT)
        style |= TEXT_TOP_ALIGN;
    if (draw_flags & BDF_BOTTOM_TEXT)
        style |= TEXT_BOTTOM_ALIGN;
    if (draw_flags & BDF_SHADOW_TEXT)
        style |= TEXT_SHADOW;
    if (draw_flags & BDF_INSET_TEXT)
        style |= TEXT_INSET;
    if (draw_flags & BDF_CHISELED_TEXT)
        style |= TEXT_CHISELED;
    if (draw_flags & BDF_REFLECT_TEXT)
        style |= TEXT_REFLECT;
    // Disabled text is forced to one engraved style. With a visible colour, SHADOW and CHISELED
    // are replaced by INSET; otherwise the text becomes CHISELED. Example: LEFT|SHADOW becomes
    // LEFT|INSET.
    if (disabled && !keep_enabled_look)
    {
        if (visible_colour(tcol))
            style = (INT_U16)((style & ~(TEXT_SHADOW | TEXT_CHISELED)) | TEXT_INSET);
        else
            style = (INT_U16)((style & ~(TEXT_SHADOW | TEXT_INSET)) | TEXT_CHISELED);
    }

    // A null text is treated as an empty string.
    const char* shown = text != nullptr ? text : "";
    // While flashing, flash_text replaces the label, but only when it has type 8 and non-null
    // text.
    if (flash_on && flash_text.type == 8 && flash_text.value.text != nullptr)
        shown = flash_text.value.text;
    const INT_S32 tw = text_width(target, font_id, (INT_U16)font_x_size, (INT_U16)font_y_size, shown, (INT_U32)-1, 0);
    // A font_y_size of -1 means the target's char_height is used as the line height.
    const INT_S32 fh = font_y_size == -1 ? target->char_height : font_y_size;

    // The text area lies inside the four gaps. R and B are one past the last pixel, which is why R
    // - 1 and B - 1 appear below.
    const INT_S32 L = x + left_gap, R = x + w - right_gap, T0 = y + top_gap, B = y + h - bottom_gap;
    const bool align_left = (draw_flags & BDF_LEFT_TEXT) != 0;
    const bool align_right = !align_left && (draw_flags & BDF_RIGHT_TEXT);
    const bool align_top = (draw_flags & BDF_TOP_TEXT) != 0;
    const bool align_bottom = !align_top && (draw_flags & BDF_BOTTOM_TEXT);
    // Left alignment wins over right. Example: x=10, w=100, both side gaps 4, tw=40 gives L=14.
    // Centred, tx = 14 + (92 - 40) / 2 = 40. Right-aligned, tx = 106 - 1 - 40 = 65.
    INT_S32 tx = align_left ? L : align_right ? R - 1 - tw : L + (w - left_gap - right_gap - tw) / 2;
    INT_S32 ty = align_top ? T0 : align_bottom ? B - 1 - fh : T0 + (h - top_gap - bottom_gap - fh) / 2;
    INT_S32 area_l = L, area_r = R, area_t = T0, area_b = B;

    // Icon.
    IMAGE* shown_icon = (hot && over_icon.width > 0 && over_icon.pixels) ? &over_icon : &icon;
    // The hot button uses over_icon when that icon has a size and pixels. An icon with no width or
    // no pixels is skipped entirely.
    const bool has_icon = shown_icon->width > 0 && shown_icon->pixels != nullptr;
    const bool attached = (draw_flags & BDF_ICON_ATTACH) != 0;
    const bool wrap = (draw_flags & BDF_WRAP_TEXT) != 0;
    const bool icon_left = (draw_flags & BDF_ICON_LEFT) != 0;
    const bool icon_right = !icon_left && (draw_flags & BDF_ICON_RIGHT);
    const bool icon_top = (draw_flags & BDF_ICON_TOP) != 0;
    const bool icon_bottom = !icon_top && (draw_flags & BDF_ICON_BOTTOM);
    const INT_S32 iw = has_icon ? shown_icon->width : 0, ih = has_icon ? shown_icon->height : 0;
    const INT_S32 xs = x_spacing, ys = y_spacing;
    // If there is no icon, this stays the plain button clip used by the mark and the arrows.
    CLIP_FIELDS after_icon = get_clip_fields(target);
    if (has_icon)
    {
        INT_S32 ix1, ix2, iy1, iy2;
        // An attached icon travels with the text. Centred text moves by half of the icon plus its
        // spacing, so the pair stays centred. Example: tx=40, iw=16, xs=4 gives tx=50 and an icon
        // box from 30 to 46. With wrapping, the icon takes a column at the edge and the text box
        // shrinks by that width.
        if (attached)
        {
            if (icon_left)
            {
                if (align_left)
                    tx += xs + iw;
                else if (!align_right)
                    tx += (iw + xs) / 2;
                if (!wrap)
                    ix1 = tx - xs - iw, ix2 = tx - xs;
                else
                    ix1 = L, ix2 = L + xs + iw, area_l = L + xs + iw;
            }
            else if (icon_right)
            {
                if (align_right)
                    tx -= xs + iw;
                else if (!align_left)
                    tx -= (iw + xs) / 2;
                if (!wrap)
                    ix1 = tx + tw + xs - 1, ix2 = ix1 + iw;
                else
                    ix1 = R - xs - iw, ix2 = R, area_r = R - xs - iw;
            }
            else
                ix1 = tx, ix2 = tx + tw - 1;
            if (icon_top)
            {
                if (align_top)
                    ty += ys + ih;
                else if (!align_bottom)
                    ty += (ih + ys) / 2;
                if (!wrap)
                    iy1 = ty - ys - ih, iy2 = ty - ys;
                else
                    iy1 = T0, iy2 = T0 + ys + ih, area_t = T0 + ys + ih;
            }
            else if (icon_bottom)
            {
                if (align_bottom)
                    ty -= ys + ih;
                else if (!align_top)
                    ty -= (ih + ys) / 2;
                if (!wrap)
                    iy1 = ty + ys + fh - 1, iy2 = iy1 + ih;
                else
                    iy1 = B - ys - ih, iy2 = B, area_b = B - ys - ih;
            }
            else
                iy1 = ty, iy2 = ty + fh - 1;
        }
        else
        {
            // A detached icon sits in the gap on its side, for example from x to L for left, or
            // otherwise in the text area.
            if (icon_left)
                ix1 = x, ix2 = L;
            else if (icon_right)
                ix1 = R - 1, ix2 = x + w - 1;
            else
                ix1 = L, ix2 = R - 1;
            if (icon_top)
                iy1 = y, iy2 = T0;
            else if (icon_bottom)
                iy1 = B - 1, iy2 = y + h - 1;
            else
                iy1 = T0, iy2 = B - 1;
        }
        const bool placed_x = icon_left || icon_right;
        const bool placed_y = icon_top || icon_bottom;
        // The clip is narrowed only along the axes on which a side was chosen.
        target->intersect_clip((INT_S16)(placed_x ? ix1 : x), (INT_S16)(placed_y ? iy1 : y),
                               (INT_S16)(placed_x ? ix2 : x2), (INT_S16)(placed_y ? iy2 : y2));
        // Centres the icon in its box, then adds the press shift. With ix1=30, ix2=46 and iw=16,
        // cx = 30 + p.
        const INT_S16 cx = (INT_S16)(ix1 + ((ix2 - ix1) - iw) / 2 + p);
        const INT_S16 cy = (INT_S16)(iy1 + ((iy2 - iy1) - ih) / 2 + p);
        // The pixels under the icon are grabbed first. After the icon is drawn, that grab is laid
        // back over it through set_alpha(208, 1, 0), so the icon shows through faded.
        if (disabled && !keep_enabled_look)
        {
            IMAGE faded;
            faded.create((INT_S16)iw, (INT_S16)ih);
            faded.grab(cx, cy, target, 0);
            shown_icon->draw(cx, cy, target, 0);
            faded.set_alpha(208, 1, 0);
            faded.draw(cx, cy, target, 0);
        }
        else
            shown_icon->draw(cx, cy, target, 0);

        // The clip is reset to the button box and saved for the mark and arrows. The text clip is
        // then set. For attached left or right icons, that clip is shifted by about half the icon.
        put_clip_fields(target, saved);
        target->intersect_clip(x, y, x2, y2);
        after_icon = get_clip_fields(target);
        if (attached && icon_left)
            target->intersect_clip((INT_S16)(L + (iw + xs) / 2), (INT_S16)T0,
                                   (INT_S16)(x + w - 1 - right_gap + xs + iw / 2), (INT_S16)(B - 1));
        else if (attached && icon_right)
            target->intersect_clip((INT_S16)(L - (iw + xs) / 2), (INT_S16)T0,
                                   (INT_S16)(x + w - 1 - right_gap - xs - iw / 2), (INT_S16)(B - 1));
        else
            target->intersect_clip((INT_S16)L, (INT_S16)T0, (INT_S16)(R - 1), (INT_S16)(B - 1));
    }
    else
        target->intersect_clip((INT_S16)L, (INT_S16)T0, (INT_S16)(R - 1), (INT_S16)(B - 1));

    // Text.
    const ARGB_COLOUR none = 0;
    // Text is skipped only when none of the text colours is visible. tcol itself may still be
    // invisible.
    if (visible_colour(text_colour) || visible_colour(active_text_colour) || visible_colour(highlight_text_colour) ||
        visible_colour(mouse_over_text_colour) || visible_colour(flashing_text_colour) ||
        visible_colour(disabled_text_colour))
    {
        // Glyphs reaching above the cell (accents over capitals) go down
        // into the label's room rather than be cut by its top.
        if (!wrap)
        {
            ty = text_top_holding_glyphs(target, (INT_U8)font_id, (INT_U16)fh, ty, fh, area_t, area_b - 1);
            draw_text(target, (INT_S16)(tx + p), (INT_S16)(ty + p), &tcol, &none, &underline_colour, (INT_S8)font_id,
                      (INT_U16)font_x_size, (INT_U16)font_y_size, shown, style, -1, 0);
        }
        else
            draw_text_in_box(target, (INT_S16)(area_l + p), (INT_S16)(area_t + p), (INT_S16)(area_r - 1 + p),
                             (INT_S16)(area_b - 1 + p), &tcol, &none, &underline_colour, (INT_S8)font_id,
                             (INT_U16)font_x_size, (INT_S16)font_y_size, shown, style);
    }

    // Mark, in the left gap; "%s" so that a '%' mark is shown, not read as a format.
    if (selected && mark[0] != 0)
    {
        // The mark is centred horizontally in the left gap, clipped to that gap, and printed
        // through "%s".
        const INT_S32 mw = text_width(target, font_id, (INT_U16)font_x_size, (INT_U16)font_y_size, mark, (INT_U32)-1, 0);
        put_clip_fields(target, after_icon);
        target->intersect_clip(x, y, (INT_S16)L, y2);
        // Disabled marks are engraved: light at +1,+1, then dark on top, with no press shift.
        // Vertically, h=24, fh=12 and bottom_gap=2 give y + 4.
        if (disabled)
        {
            draw_text_printf_shadow(target, (INT_S16)(x + (left_gap + 1 - mw) / 2),
                                    (INT_S16)(y - bottom_gap + 1 + (h - fh) / 2), &light, &none, (INT_S8)font_id,
                                    (INT_U16)font_x_size, (INT_U16)font_y_size, "%s", mark);
            draw_text_printf_shadow(target, (INT_S16)(x + (left_gap - mw) / 2),
                                    (INT_S16)(y - bottom_gap + (h - fh) / 2), &dark, &none, (INT_S8)font_id,
                                    (INT_U16)font_x_size, (INT_U16)font_y_size, "%s", mark);
        }
        else
            draw_text_printf_shadow(target, (INT_S16)(x + (left_gap + p - mw) / 2),
                                    (INT_S16)(y - bottom_gap + p + (h - fh) / 2), &tcol, &none, (INT_S8)font_id,
                                    (INT_U16)font_x_size, (INT_U16)font_y_size, "%s", mark);
    }

    // Arrows.
    put_clip_fields(target, after_icon);
    // The border width b insets each arrow's square so the arrow stays off the frame.
    const INT_S32 b = frame_border_width(this, 1);
    static const struct
    {
        INT_U32 flag;
        INT_U32 direction;
    } arrows[] = {{BDF_LEFT_ARROW, ARROW_LEFT},
                  {BDF_RIGHT_ARROW, ARROW_RIGHT},
                  {BDF_UP_ARROW, ARROW_UP},
                  {BDF_DOWN_ARROW, ARROW_DOWN}};
    for (const auto& arrow : arrows)
    {
        if (!(draw_flags & arrow.flag))
            continue;
        // The left arrow gets an h by h square at the left edge. Right, up and down all share the
        // square at the right edge. Example: x=0, w=100, h=20, b=2 gives 2 to 17 on the left and
        // 82 to 97 on the right.
        INT_S32 ax1 = arrow.flag == BDF_LEFT_ARROW ? x + b : x + w - h + b;
        INT_S32 ax2 = arrow.flag == BDF_LEFT_ARROW ? x + h - 1 - b : x + w - 1 - b;
        INT_S32 ay1 = y + b, ay2 = y + h - 1 - b;
        if (!disabled)
            draw_arrow(this, (INT_S16)(ax1 + p), (INT_S16)(ay1 + p), (INT_S16)(ax2 + p), (INT_S16)(ay2 + p), &tcol,
                       arrow.direction, -1, -1);
        else
        {
            // A disabled arrow is engraved like the mark, light offset by one then dark, without
            // the press shift.
            draw_arrow(this, (INT_S16)(ax1 + 1), (INT_S16)(ay1 + 1), (INT_S16)(ax2 + 1), (INT_S16)(ay2 + 1), &light,
                       arrow.direction, -1, -1);
            draw_arrow(this, (INT_S16)ax1, (INT_S16)ay1, (INT_S16)ax2, (INT_S16)ay2, &dark, arrow.direction, -1, -1);
        }
    }

    // The ghost is drawn before the clip is restored. paint_ghost saves and restores that clip
    // itself.
    if (dragging)
        paint_ghost();
    put_clip_fields(target, saved);
}

// Draws the dragged copy at the drag position plus its offset, with the clip opened to the whole
// target. It uses drag_icon first, then dragging_image, and otherwise repaints the button itself
// as a translucent copy.
void WM_BUTTON::paint_ghost()
{
    IMAGE* target = drawing_target;
    const INT_S16 gx = (INT_S16)(drag_x + drag_offset_x), gy = (INT_S16)(drag_y + drag_offset_y);
    const INT_S16 gx2 = (INT_S16)(gx + width - 1), gy2 = (INT_S16)(gy + height - 1);
    const CLIP_FIELDS saved = get_clip_fields(target);
    target->set_clip(0, 0, (INT_S16)(target->width - 1), (INT_S16)(target->height - 1));
    if (drag_icon.width > 0 && drag_icon.pixels != nullptr)
        drag_icon.draw(gx, gy, target, 0);
    else if (dragging_image.is_loaded())
        dragging_image.draw(gx, gy, gx2, gy2, (draw_flags & BDF_DONT_RESIZE_IMAGE) ? 0 : 1, target, 0, 0);
    else if (ghost_paint_allowed == 1)
    {
        // Cleared before the nested paint, because that paint calls paint_ghost again while
        // dragging. The guard stops this from recursing.
        ghost_paint_allowed = 0;
        IMAGE background;
        background.create(width, height);
        // The background at the ghost position is grabbed before the button is painted there. It
        // is then laid back through set_alpha(160, 0, 0), so the copy shows through it.
        background.grab(gx, gy, target, 0);
        // paint reads x and y, so they are moved to the ghost position only for the nested call
        // and then restored.
        const INT_S16 home_x = x, home_y = y;
        x = gx;
        y = gy;
        paint();
        x = home_x;
        y = home_y;
        background.set_alpha(160, 0, 0);
        background.draw(gx, gy, target, 0);
        ghost_paint_allowed = 1;
    }
    put_clip_fields(target, saved);
}
