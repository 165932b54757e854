// The caption widget, and the style-set metrics that lay text out with a set.
#include "wm/caption.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/utilities.h"
#include "graphics/text.h"
#include "platform/linux/event_pump.h"
#include "wm/deletion_guard.h"
#include "wm/frame_painter.h"

namespace
{

// Box flags from style flags: a frame only with draw_border and one of the
// two border kinds; ssf_disabled is not taken.
INT_U32 box_flags_of(INT_U32 ssf)
{
    // Each entry copies one style flag to its box flag, one to one; the two border flags are not
    // in the table because each also needs SSF_DRAW_BORDER.
    struct MAP
    {
        INT_U32 from, to;
    };
    // Static, so the table is built once rather than on each call; the entry order does not matter
    // because each match only ORs in its own bit.
    static const MAP map[] = {
        {SSF_LEFT_JUSTIFY_TEXT, sbf_left_justify_text},
        {SSF_RIGHT_JUSTIFY_TEXT, sbf_right_justify_text},
        {SSF_TOP_ALIGN_TEXT, sbf_top_align_text},
        {SSF_BOTTOM_ALIGN_TEXT, sbf_bottom_align_text},
        {SSF_DARKENED_BACKGROUND, sbf_darkened_background},
        {SSF_HFADING, sbf_hfading},
        {SSF_VFADING, sbf_vfading},
        {SSF_USE_TEXT_COLOUR_FOR_OUTLINE, sbf_use_text_colour_for_outline},
        {SSF_SHADOW_TEXT, sbf_shadow_text},
        {SSF_INSET_TEXT, sbf_inset_text},
        {SSF_CHISELED_TEXT, sbf_chiseled_text},
        {SSF_ICON_LEFT, sbf_icon_left},
        {SSF_ICON_RIGHT, sbf_icon_right},
        {SSF_ICON_TOP, sbf_icon_top},
        {SSF_ICON_BOTTOM, sbf_icon_bottom},
        {SSF_ICON_ATTACH_TO_TEXT, sbf_icon_attach_to_text},
        {SSF_WRAP_TEXT, sbf_wrap_text},
        {SSF_DONT_RESIZE_IMAGE, sbf_dont_resize_image},
        {SSF_REFLECT_TEXT, sbf_reflect_text},
    };
    INT_U32 flags = 0;
    // Example: SSF_INDENT_BORDER alone gives no sbf_indent_border, but with SSF_DRAW_BORDER it
    // does; if both border bits are set along with draw_border, both box flags come out set.
    if ((ssf & SSF_DRAW_BORDER) && (ssf & SSF_INDENT_BORDER))
        flags |= sbf_indent_border;
    if ((ssf & SSF_DRAW_BORDER) && (ssf & SSF_OUTSTANDING_BORDER))
        flags |= sbf_outstanding_border;
    for (const MAP& m : map)
        if (ssf & m.from)
            flags |= m.to;
    return flags;
}

// A parameter that does not hold a string counts as no text, so callers test for null rather than
// for the parameter's type.
const char* text_of(const PARAMETER& p)
{
    return p.type == STRING_TYPE ? p.value.text : nullptr;
}

// An inclusive span along one axis.
struct SPAN
{
    INT_S32 from, to;
};

}   // namespace

// ---- Construction --------------------------------------------------------------

WM_SCRIPT::WM_SCRIPT(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const WM_STYLE_SET* style, const char* text_in)
    : WM_SCREEN_OBJECT((style != nullptr ? style : &reset_style_set())->visible, nullptr, nullptr, 0),
      text(text_in),
      flash_text(""),
      up_images(global_image_cache()),
      flashing_images(global_image_cache())
{
    // A null style falls back to reset_style_set(), the same set the base constructor took its
    // visibility from.
    const WM_STYLE_SET& s = style != nullptr ? *style : reset_style_set();
    // init overwrites all of these except flashing_colour, which stays at the zero set here.
    text_colour = underline_colour = background_colour = fading_colour = 0;
    flashing_colour = flashing_text_colour = 0;
    frame_style = s.shading_type;
    // frame_style and box_flags are already in place when init calls frame_border_width(this, 1)
    // for the default gaps.
    box_flags = box_flags_of(s.ssf);
    // The pressed bit from the style is dropped and only comes back for a drawn, indented border,
    // so it follows the same rule that box_flags_of uses for sbf_indent_border.
    INT_U16 sides = s.shading_flags & (INT_U16)~FRAME_PRESSED;
    if ((s.ssf & SSF_DRAW_BORDER) && (s.ssf & SSF_INDENT_BORDER))
        sides |= FRAME_PRESSED;
    draw_background = 1;
    init(x1, y1, x2, y2, text_in, (INT_S8)s.font_id, s.font_x_sz, s.font_y_sz, &s.fg_colour, &s.bg_colour,
         s.border_left_gap, s.border_right_gap, s.border_top_gap, s.border_bottom_gap, s.x_spacing, s.y_spacing);
    // Assigned after init because init resets side_mask to FRAME_ALL_SIDES; set earlier, the
    // style's sides would be lost.
    side_mask = sides;
    // Otherwise the make_colour(255, 0, 0, 0) default set by init stays; paint uses that same
    // value as black.
    if (visible_colour(s.fading_colour))
        fading_colour = s.fading_colour;
    // The style is passed on so that images the set already holds are copied rather than loaded
    // again by name.
    if (s.image_filename != nullptr)
        load_images(s.image_path, s.image_filename, &s);
    // colour keeps what the base constructor gave it unless the style's shading base colour is
    // visible.
    if (visible_colour(s.shading_base_colour))
        colour = s.shading_base_colour;
    if (visible_colour(s.flashing_text_colour))
    {
        // The visible test keeps a hidden caption hidden, as in set_colours.
        if (visible)
            show(false);
        flashing_text_colour = s.flashing_text_colour;
    }
    if (visible_colour(s.underline_colour))
    {
        if (visible)
            show(false);
        underline_colour = s.underline_colour;
    }
    // Called last, so the hook sees a fully built caption.
    if (object_created_hook != nullptr)
        object_created_hook(this, object_created_argument);
}

// Builds from explicit values instead of a style set: the caption always starts visible,
// box_flags_in is taken as sbf_ bits without conversion, and init's FRAME_ALL_SIDES stays as the
// side mask.
WM_SCRIPT::WM_SCRIPT(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const char* text_in, INT_S8 font,
                     INT_U16 char_width_in, INT_U16 char_height_in, const ARGB_COLOUR* text_colour_in,
                     const ARGB_COLOUR* background_colour_in, INT_U32 box_flags_in, INT_U16 left, INT_U16 right,
                     INT_U16 top, INT_U16 bottom, INT_U16 icon_x, INT_U16 icon_y)
    : WM_SCREEN_OBJECT(1, nullptr, nullptr, 0),
      text(text_in),
      flash_text(""),
      up_images(global_image_cache()),
      flashing_images(global_image_cache())
{
    text_colour = underline_colour = background_colour = fading_colour = 0;
    flashing_colour = flashing_text_colour = 0;
    draw_background = 1;
    // Set before init, so it is in place when init measures the border width.
    box_flags = box_flags_in;
    init(x1, y1, x2, y2, text_in, font, char_width_in, char_height_in, text_colour_in, background_colour_in, left,
         right, top, bottom, icon_x, icon_y);
    if (object_created_hook != nullptr)
        object_created_hook(this, object_created_argument);
}

WM_SCRIPT::~WM_SCRIPT()
{
    // Both image sets are cleared explicitly, the flashing set first.
    flashing_images.clear();
    up_images.clear();
}

// Shared by both constructors: resolves the 255 font and 0xFFFF size and gap values, sizes the
// box, and resets colours, flash and hover state. With no drawing target, the sentinel font and
// sizes are kept as given.
void WM_SCRIPT::init(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const char* text_in, INT_S8 font,
                     INT_U16 char_width_in, INT_U16 char_height_in, const ARGB_COLOUR* text_colour_in,
                     const ARGB_COLOUR* background_colour_in, INT_U16 left, INT_U16 right, INT_U16 top,
                     INT_U16 bottom, INT_U16 icon_x, INT_U16 icon_y)
{
    IMAGE* target = drawing_target;
    // Slot 255 asks for the default, also when it arrives as -1 in a signed byte.
    font_slot = (INT_U8)font == 255 && target != nullptr ? (INT_S8)target->font : font;
    char_width = char_width_in == 0xFFFF && target != nullptr ? target->char_width : char_width_in;
    char_height = char_height_in == 0xFFFF && target != nullptr ? target->char_height : char_height_in;

    // Each 0xFFFF gap becomes the frame border width, and the icon gaps default to the resolved
    // left and top gaps. Example: a border of 2 with left and icon_x both 0xFFFF gives left_gap 2
    // and icon_gap_x 2.
    const INT_U16 border = frame_border_width(this, 1);
    left_gap = left == 0xFFFF ? border : left;
    right_gap = right == 0xFFFF ? border : right;
    top_gap = top == 0xFFFF ? border : top;
    bottom_gap = bottom == 0xFFFF ? border : bottom;
    icon_gap_x = icon_x == 0xFFFF ? left_gap : icon_x;
    icon_gap_y = icon_y == 0xFFFF ? top_gap : icon_y;

    x = x1;
    y = y1;
    // Resets the sides; the style constructor puts its own mask back after init returns.
    side_mask = FRAME_ALL_SIDES;
    // A right edge at or left of the left edge asks for a width from the text. Example: x1 = 10
    // with x2 = -1 gives w = -10, so the width becomes the text width plus both gaps.
    INT_S32 w = (INT_S32)x2 - x1 + 1;
    if (w <= 0)
        w = text_width(target, (INT_U8)font_slot, char_width, char_height, text_in != nullptr ? text_in : "",
                       0xFFFFFFFF, 0) +
            left_gap + right_gap;
    INT_S32 h = (INT_S32)y2 - y1 + 1;
    // A caption sized to its text holds the whole line, accents over capitals
    // included (they reach above the character cell).
    if (h <= 0)
        h = (INT_S32)char_height + text_overshoot(target, (INT_U8)font_slot, char_height) + top_gap + bottom_gap;
    width = (INT_S16)w;
    height = (INT_S16)h;

    // A null colour pointer gives the zero colour instead of being dereferenced.
    text_colour = text_colour_in != nullptr ? *text_colour_in : 0;
    background_colour = background_colour_in != nullptr ? *background_colour_in : 0;
    underline_colour = 0;
    fading_colour = make_colour(255, 0, 0, 0);
    flashing_text_colour = 0;
    // ORed in, so type bits set by the base constructor are kept.
    type_flags |= WM_TYPE_SCRIPT;
    enabled = 1;
    flash_phase = 0;
    // Tested in update against the global blink_phase_mask to pick the flash phase.
    blink_mask = 0x20;
    // The caption starts with no owner and no hover callback; call_out skips each while it is
    // null.
    owner = nullptr;
    hover_callback = nullptr;
    hover_user_pointer = nullptr;
    hover_user_value = 0;
    hover_state = 0;
}

// ---- Slots ---------------------------------------------------------------------

ACTION_CODE WM_SCRIPT::process()
{
    bool gone = false;
    ACTION_CODE result = call_out(&gone);
    // If the caption was deleted during call_out, none of its members may be touched, so the
    // result is returned at once.
    if (gone)
        return result;
    // The base processing runs only when neither the owner nor the hover step produced an action.
    if (result == 0)
        result = WM_SCREEN_OBJECT::process();
    return result;
}

// The owner (a button with its hint) and the hover callback may delete this
// caption: *gone tells the caller, and nested calls hear it through theirs.
ACTION_CODE WM_SCRIPT::call_out(bool* gone)
{
    // The guard links deleted_flag to the caller's flag for this call, so guard.gone() turns true
    // if the owner's process deletes this caption.
    WM_DELETION_GUARD guard(deleted_flag, gone);
    ACTION_CODE result = 0;
    if (owner != nullptr)
        result = owner->process();
    // Checked again after the owner runs, because a deleted caption must not read its hover
    // fields.
    if (!guard.gone() && hover_callback != nullptr)
    {
        const INT_U8 over = is_over(mouse_x, mouse_y) ? 1 : 0;
        // The callback fires only on a change, with 1 when the pointer enters and 0 when it
        // leaves, never on each pass.
        if (over != hover_state)
        {
            hover_state = over;
            hover_callback(this, over, hover_user_pointer, hover_user_value);
        }
    }
    return result;
}

ACTION_CODE WM_SCRIPT::update(bool popups)
{
    const char* flash = text_of(flash_text);
    // Flashing needs a non-empty string in flash_text and a visible caption; otherwise the phase
    // is left as it is.
    if (flash != nullptr && flash[0] != '\0' && visible)
    {
        // The phase follows the blink_mask bit of the global blink phase; a repaint is asked for
        // only when it changes, so a steady phase costs nothing.
        const INT_U8 phase = (blink_mask & blink_phase_mask) != 0 ? 1 : 0;
        if (phase != flash_phase)
        {
            flash_phase = phase;
            show(false);
        }
    }
    return WM_SCREEN_OBJECT::update(popups);
}

bool WM_SCRIPT::is_over(INT_S16 px, INT_S16 py)
{
    if (!visible)
        return false;
    // A hit on a child counts even outside the caption's own box test.
    if (child_hit_test(px, py))
        return true;
    if (!hit_test(px, py))
        return false;
    // With an image loaded and no sbf_dont_mask_click, only opaque image pixels count, tested at
    // coordinates relative to the caption's top-left corner.
    if (up_images.is_loaded() && !(box_flags & sbf_dont_mask_click))
        return up_images.is_opaque_at((INT_S16)(px - x), (INT_S16)(py - y), width, height);
    return true;
}

// Captions never take keyboard focus.
bool WM_SCRIPT::can_focus() { return false; }

INT_U16 WM_SCRIPT::text_style() const
{
    INT_U16 style = 0;
    if (box_flags & sbf_left_justify_text)
        style |= TEXT_LEFT_JUSTIFY;
    if (box_flags & sbf_right_justify_text)
        style |= TEXT_RIGHT_JUSTIFY;
    if (box_flags & sbf_top_align_text)
        style |= TEXT_TOP_ALIGN;
    if (box_flags & sbf_bottom_align_text)
        style |= TEXT_BOTTOM_ALIGN;
    if (box_flags & sbf_reflect_text)
        style |= TEXT_REFLECT;
    // A disabled caption keeps its alignment and reflection but drops shadow and inset, and is
    // drawn chiseled whatever its own text flags say.
    if (!enabled)
        return style | TEXT_CHISELED;
    if (box_flags & sbf_shadow_text)
        style |= TEXT_SHADOW;
    if (box_flags & sbf_inset_text)
        style |= TEXT_INSET;
    if (box_flags & sbf_chiseled_text)
        style |= TEXT_CHISELED;
    return style;
}

// Paints in layers: the image set or the background fill and frame, then the icon, then the text.
// The clip is narrowed for each layer and restored to the caller's clip at the end.
void WM_SCRIPT::paint()
{
    IMAGE* target = drawing_target;
    if (target == nullptr)
        return;
    // Edges are inclusive: x = 10 with width 5 gives right = 14.
    const INT_S32 left = x, top = y, right = (INT_S32)x + width - 1, bottom = (INT_S32)y + height - 1;
    const INT_S16 x1 = x, y1 = y, x2 = (INT_S16)right, y2 = (INT_S16)bottom;

    const INT_S32 c = frame_corner_size(target, x1, y1, x2, y2);
    // The radius is half the corner size, capped at 20: c = 30 gives 15, c = 50 gives 20, and c =
    // 1 gives 0.
    const INT_S32 r = c < 40 ? c / 2 : 20;
    // A radius of 0 rounds nothing: the plain fills draw then, since the
    // rounded box draws nothing at radius 0.
    const INT_U8 corners = r > 0 ? (INT_U8)((side_mask >> 4) & 0xF) : 0;

    // Two clips are kept: saved is restored at the end, and caption_clip is put back after the
    // icon narrows the clip.
    const CLIP_FIELDS saved = get_clip_fields(target);
    target->intersect_clip(x1, y1, x2, y2);
    const CLIP_FIELDS caption_clip = get_clip_fields(target);

    const bool flashing = flash_phase == 1;
    // The flashing background replaces the normal one only in the flash phase and only when it is
    // visible.
    const ARGB_COLOUR background = flashing && visible_colour(flashing_colour) ? flashing_colour : background_colour;
    if (up_images.is_loaded())
    {
        // In the flash phase, the flashing set is used only if it loaded; otherwise the up set is
        // drawn.
        IMAGE_SET& set = flashing && flashing_images.is_loaded() ? flashing_images : up_images;
        // The drawing target is the back buffer the sets would pick for a null target.
        set.draw(x1, y1, x2, y2, (box_flags & sbf_dont_resize_image) ? 0 : 1, target, 0, 0);
    }
    else
    {
        const ARGB_COLOUR black = make_colour(255, 0, 0, 0);
        if (draw_background == 1)
        {
            // Darkening is skipped in a flash phase with a visible flashing colour, so that colour
            // is filled instead.
            if ((box_flags & sbf_darkened_background) && !(flashing && visible_colour(flashing_colour)))
            {
                // Without rounded corners the area is darkened in place to 50; with them, a black
                // gradient box at 50 covers the same area.
                if (corners == 0)
                    target->scale_brightness(x1, y1, x2, y2, 50);
                else
                    target->draw_gradient_box(x1, y1, x2, y2, (INT_S16)r, corners, &black, &black, 50, 3);
            }
            else if (visible_colour(background))
            {
                if (corners == 0)
                {
                    if (box_flags & sbf_hfading)
                        target->gradient_horizontal(x1, y1, x2, y2, &background, &fading_colour, 1);
                    else if (box_flags & sbf_vfading)
                        target->gradient_vertical(x1, y1, x2, y2, &background, &fading_colour, 1);
                    else
                        target->fill_rect(x1, y1, x2, y2, &background, 1);
                }
                else if (box_flags & sbf_hfading)
                    target->draw_gradient_box(x1, y1, x2, y2, (INT_S16)r, corners, &background, &fading_colour, 0, 1);
                else if (box_flags & sbf_vfading)
                    target->draw_gradient_box(x1, y1, x2, y2, (INT_S16)r, corners, &background, &fading_colour, 0, 2);
                else
                    target->draw_gradient_box(x1, y1, x2, y2, (INT_S16)r, corners, &background, &black, 0, 0);
            }
        }
        // The outline colour is saved and restored around the frame, so a text-coloured outline
        // does not carry over to whatever is drawn next.
        const ARGB_COLOUR saved_outline = frame_outline_colour;
        if (box_flags & sbf_use_text_colour_for_outline)
            frame_outline_colour = text_colour;
        // Indent is tested first, so it wins if both border flags are set.
        if (box_flags & sbf_indent_border)
            draw_frame(this, x1, y1, x2, y2, side_mask | FRAME_PRESSED, &background, 1, (INT_S16)r);
        else if (box_flags & sbf_outstanding_border)
            draw_frame(this, x1, y1, x2, y2, side_mask & (INT_U16)~FRAME_PRESSED, &background, 1, (INT_S16)r);
        frame_outline_colour = saved_outline;
    }

    // The flash phase shows flash_text, otherwise text; either one gives null if it does not hold
    // a string.
    const char* shown = text_of(flashing ? flash_text : text);
    const INT_S32 tw = shown != nullptr ? text_width(target, (INT_U8)font_slot, char_width, char_height, shown,
                                                      0xFFFFFFFF, 0)
                                        : 0;
    // 0xFFFF means the target's character height.
    const INT_S32 th = char_height != 0xFFFF ? char_height : target->char_height;
    const INT_S32 lg = left_gap, rg = right_gap, tg = top_gap, bg = bottom_gap;
    INT_S32 tx, ty;
    // Example: left 10, width 100, gaps of 4 and tw 40. Centred gives tx = 14 + (100 - 8 - 40) / 2
    // = 40; right-justified gives 10 + 100 - 4 - 1 - 40 = 65.
    if (box_flags & sbf_left_justify_text)
        tx = left + lg;
    else if (box_flags & sbf_right_justify_text)
        tx = left + width - rg - 1 - tw;
    else
        tx = left + lg + (width - lg - rg - tw) / 2;
    // Vertical placement follows the same rule, using the top and bottom gaps and the line height
    // th.
    if (box_flags & sbf_top_align_text)
        ty = top + tg;
    else if (box_flags & sbf_bottom_align_text)
        ty = top + height - bg - 1 - th;
    else
        ty = top + tg + (height - tg - bg - th) / 2;
    // Glyphs may reach above the character cell (accents over capitals): where
    // the clip below would cut them, the line goes down as far as the box has
    // room.
    ty = text_top_holding_glyphs(target, (INT_U8)font_slot, (INT_U16)th, ty, th, top + tg, top + height - 1 - bg);

    // Wrapped text starts inside the gaps; an icon placed at the edge narrows this span further
    // below.
    SPAN wrap_x = {left + lg, left + width - 1 - rg};
    SPAN wrap_y = {top + tg, top + height - 1 - bg};

    // A zero icon width means there is no icon, so the icon steps are skipped.
    if (icon.width != 0)
    {
        const INT_S32 iw = icon.width, ih = icon.height, gx = icon_gap_x, gy = icon_gap_y;
        const bool attached = (box_flags & sbf_icon_attach_to_text) != 0;
        // At-edge placement only applies to an icon attached to the text.
        const bool at_edge = attached && (box_flags & sbf_icon_at_edge) != 0;
        const bool icon_left = (box_flags & sbf_icon_left) != 0;
        // Left wins over right and top wins over bottom, so at most one side per axis is used.
        const bool icon_right = !icon_left && (box_flags & sbf_icon_right) != 0;
        const bool icon_top = (box_flags & sbf_icon_top) != 0;
        const bool icon_bottom = !icon_top && (box_flags & sbf_icon_bottom) != 0;
        // The text moves away from an attached icon. Example: icon left, centred text, iw 16, gx
        // 4: tx moves right by (16 + 4) / 2 = 10.
        if (attached)
        {
            // Room for the icon: all of it on the justified side, none on the
            // opposite one, half when centred.
            auto room = [&](INT_U32 near_flag, INT_U32 far_flag, INT_S32 size) {
                return (box_flags & near_flag) ? size : (box_flags & far_flag) ? 0 : size / 2;
            };
            if (icon_left)
                tx += room(sbf_left_justify_text, sbf_right_justify_text, iw + gx);
            else if (icon_right)
                tx -= room(sbf_right_justify_text, sbf_left_justify_text, iw + gx);
            if (icon_top)
                ty += room(sbf_top_align_text, sbf_bottom_align_text, ih + gy);
            else if (icon_bottom)
                ty -= room(sbf_bottom_align_text, sbf_top_align_text, ih + gy);
        }
        // The icon's area (placing) and the part of it the clip keeps, per axis.
        SPAN across, across_clip, down, down_clip;
        // Both edges are exclusive: one past the last column and the last row.
        const INT_S32 right_edge = left + width, bottom_edge = top + height;
        if (icon_left)
        {
            // At the edge, the icon area starts at the left gap and wrapped text begins just after
            // it.
            if (at_edge)
            {
                across = {left + lg, left + lg + gx + iw};
                wrap_x.from = left + lg + gx + iw;
            }
            else if (attached)
                across = {tx - gx - iw, tx - gx};
            else
                across = {left, left + lg};
            // On a chosen side, the icon is clipped to its own area; on a centred axis, it is
            // clipped only to the box.
            across_clip = across;
        }
        else if (icon_right)
        {
            if (at_edge)
            {
                across = {right_edge - rg - gx - iw, right_edge - rg};
                // Wrapped text ends one column before the icon's area.
                wrap_x.to = right_edge - rg - gx - iw - 1;
            }
            else if (attached)
                across = {tx + tw + gx - 1, tx + tw + gx - 1 + iw};
            else
                across = {left + width - rg - 1, left + width - 1};
            across_clip = across;
        }
        else
        {
            // With no side chosen, the icon centres over the text if attached, or over the whole
            // box if not.
            across = attached ? SPAN{tx, tx + tw - 1} : SPAN{left, right};
            across_clip = {left, right};
        }
        if (icon_top)
        {
            if (at_edge)
            {
                down = {top + tg, top + tg + gy + ih};
                // Wrapped text begins below the icon's area.
                wrap_y.from = top + tg + gy + ih;
            }
            else if (attached)
                down = {ty - gy - ih, ty - gy};
            else
                down = {top, top + tg};
            down_clip = down;
        }
        else if (icon_bottom)
        {
            if (at_edge)
            {
                down = {bottom_edge - bg - gy - ih, bottom_edge - bg};
                // Wrapped text ends one row above the icon's area.
                wrap_y.to = bottom_edge - bg - gy - ih - 1;
            }
            else if (attached)
                down = {ty + th + gy - 1, ty + th + gy - 1 + ih};
            else
                down = {top + height - bg - 1, top + height - 1};
            down_clip = down;
        }
        else
        {
            // With no vertical side chosen, the icon centres on the text line if attached, or on
            // the whole box if not.
            down = attached ? SPAN{ty, ty + th - 1} : SPAN{top, bottom};
            down_clip = {top, bottom};
        }
        target->intersect_clip(saturate_s16(across_clip.from), saturate_s16(down_clip.from),
                               saturate_s16(across_clip.to), saturate_s16(down_clip.to));
        // The icon is centred in its span. Example: across {10, 30} with iw 16 gives x = 10 + (20
        // - 16) / 2 = 12.
        icon.draw(saturate_s16(across.from + (across.to - across.from - iw) / 2),
                  saturate_s16(down.from + (down.to - down.from - ih) / 2), target, 0);
        // The caption clip is put back so the text is not limited to the icon's area.
        put_clip_fields(target, caption_clip);
    }

    // A line taller than the room between the gaps is placed by the box, so it
    // is clipped by the box too: clipped at the gaps, the marks over capitals
    // and the descenders would lose rows the box has.
    INT_S32 clip_top = top + tg, clip_bottom = top + height - 1 - bg;
    // Single-line text may widen the clip to its own rows, overshoot included, but never past the
    // box. Example: top 0, height 20, gaps 4, th 16, ty 2, reach 3 gives clip_top 0 and
    // clip_bottom 17.
    if (!(box_flags & sbf_wrap_text))
    {
        const INT_S32 reach = std::max(0, text_overshoot(target, (INT_U8)font_slot, (INT_U16)th));
        clip_top = std::max(top, std::min(clip_top, ty - reach));
        clip_bottom = std::min(top + height - 1, std::max(clip_bottom, ty + th - 1));
    }
    target->intersect_clip(saturate_s16(left + lg), saturate_s16(clip_top), saturate_s16(left + width - 1 - rg),
                           saturate_s16(clip_bottom));
    // A null text draws nothing, though the background, frame and icon are already drawn.
    if (shown != nullptr)
    {
        const ARGB_COLOUR ink = flashing && visible_colour(flashing_text_colour) ? flashing_text_colour : text_colour;
        const ARGB_COLOUR none = 0;
        // Wrapped text fills the wrap spans; otherwise one line is drawn at tx, ty.
        if (box_flags & sbf_wrap_text)
            draw_text_in_box(target, saturate_s16(wrap_x.from), saturate_s16(wrap_y.from), saturate_s16(wrap_x.to),
                             saturate_s16(wrap_y.to), &ink, &none, &underline_colour, font_slot, char_width,
                             (INT_S16)char_height, shown, text_style());
        else
            draw_text(target, saturate_s16(tx), saturate_s16(ty), &ink, &none, &underline_colour, font_slot,
                      char_width, char_height, shown, text_style(), -1, 0);
    }
    // Restores the clip the caller had before paint.
    put_clip_fields(target, saved);
}

// ---- Text, colours and images ----------------------------------------------------

INT_S16 WM_SCRIPT::set_text(const char* text_in, bool grow)
{
    if (visible)
        show(false);
    // The text is stored even when grow is false.
    text.set_from_text(&text.value, text_in);
    // Returns 0 when grow is false, not the width.
    if (!grow)
        return 0;
    // Measured with font 255 and sizes 0xFFFF, plus 1. The width only grows: width 50 with n 80
    // becomes 80, while width 100 stays 100.
    const INT_S32 n = text_width(drawing_target, 255, 0xFFFF, 0xFFFF, text_in != nullptr ? text_in : "", 0xFFFFFFFF,
                                 0) +
                      1;
    if (width <= n)
        width = saturate_s16(n);
    return width;
}

void WM_SCRIPT::set_colours(const ARGB_COLOUR* background, const ARGB_COLOUR* text_colour_in,
                            const ARGB_COLOUR* third, bool colourise)
{
    // A null pointer leaves that colour unchanged.
    if (background != nullptr)
        background_colour = *background;
    if (text_colour_in != nullptr)
        text_colour = *text_colour_in;
    // With images loaded, colourise tints the set using zero for any missing colour; otherwise the
    // set is only recoloured when a background is given.
    if (up_images.is_loaded())
    {
        const ARGB_COLOUR none = 0;
        if (colourise)
            up_images.colourise(background != nullptr ? background : &none,
                                text_colour_in != nullptr ? text_colour_in : &none, third != nullptr ? third : &none);
        else if (background != nullptr)
            up_images.recolour(background);
    }
    // A hidden caption stays hidden: show would make it visible.
    if (visible)
        show(false);
}

bool WM_SCRIPT::load_images(const char* path_text, const char* name, const WM_STYLE_SET* style)
{
    // A style that already holds images is copied from: the base image first, with the up image
    // used only if no base image loaded.
    if (style != nullptr && style->images_loaded())
    {
        up_images.clear();
        flashing_images.clear();
        if (style->state_images[STYLE_IMAGE_BASE] != nullptr)
            up_images.copy(style->state_images[STYLE_IMAGE_BASE]);
        if (style->state_images[STYLE_IMAGE_FLASHING] != nullptr)
            flashing_images.copy(style->state_images[STYLE_IMAGE_FLASHING]);
        if (!up_images.is_loaded() && style->state_images[STYLE_IMAGE_UP] != nullptr)
            up_images.copy(style->state_images[STYLE_IMAGE_UP]);
        return up_images.is_loaded();
    }
    // No name, or one whose formatted names would not fit: nothing loads.
    if (name == nullptr || name[0] == '\0' || strlen(name) > SCRIPT_IMAGE_NAME_MAX)
    {
        up_images.clear();
        flashing_images.clear();
        return false;
    }
    char formatted[IMAGE_SET_NAME_SIZE];
    // The plain name is tried first, then the name with _up.
    up_images.load(path_text, name, 0);
    if (!up_images.is_loaded())
    {
        snprintf(formatted, sizeof formatted, "%s_up", name);
        up_images.load(path_text, formatted, 0);
    }
    // The flashing set is always tried and may stay unloaded; paint then falls back to the up set.
    snprintf(formatted, sizeof formatted, "%s_flashing", name);
    flashing_images.load(path_text, formatted, 0);
    // The result reports only the up set.
    return up_images.is_loaded();
}

bool WM_SCRIPT::load_images_from_folder(const FOLDER& folder, const char* name, const WM_STYLE_SET* style)
{
    char path_text[FOLDER_PATH_SIZE];
    // The folder is turned into path text and passed to load_images, which does the rest.
    folder.get_path_text(path_text);
    return load_images(path_text, name, style);
}

void WM_SCRIPT::free_images()
{
    up_images.clear();
    flashing_images.clear();
}

bool WM_SCRIPT::has_images() const { return up_images.is_loaded(); }

// ---- Style-set metrics -----------------------------------------------------------

void WM_STYLE_SET::horizontal_gap(INT_U16* result) const
{
    if (result == nullptr)
        return;
    // Both gaps set gives their sum: 4 and 6 give 10. Neither set gives the glyph width. One set
    // gives half the glyph width plus that gap: glyph 8 and left 4 give 8.
    const bool left_set = border_left_gap != 0xFFFF, right_set = border_right_gap != 0xFFFF;
    if (left_set && right_set)
    {
        *result = (INT_U16)(border_left_gap + border_right_gap);
        return;
    }
    // With no drawing target, a font_x_sz of 0xFFFF is used as it stands.
    const INT_U16 glyph = font_x_sz != 0xFFFF || drawing_target == nullptr ? font_x_sz : drawing_target->char_width;
    if (!left_set && !right_set)
        *result = glyph;
    else
        *result = (INT_U16)(glyph / 2 + (left_set ? border_left_gap : border_right_gap));
}

// Works like horizontal_gap with base in place of half a glyph: neither gap set gives 2 * base,
// and one set gives base plus that gap. Example: base 3 and top 5 give 8.
void WM_STYLE_SET::vertical_gap(INT_U16 base, INT_U16* result) const
{
    if (result == nullptr)
        return;
    const bool top_set = border_top_gap != 0xFFFF, bottom_set = border_bottom_gap != 0xFFFF;
    if (top_set && bottom_set)
        *result = (INT_U16)(border_top_gap + border_bottom_gap);
    else if (!top_set && !bottom_set)
        *result = (INT_U16)(2 * base);
    else
        *result = (INT_U16)(base + (top_set ? border_top_gap : border_bottom_gap));
}

// The width is the horizontal gap plus the text width plus 1; the height is the character height
// plus the vertical gap. Either output may be null to skip it.
void WM_STYLE_SET::measure_text(const char* text_in, INT_U16* text_width_out, INT_U16* text_height_out) const
{
    IMAGE* target = drawing_target;
    // The 255 font and 0xFFFF sizes resolve against the drawing target, as in the caption's init.
    const INT_U8 font = font_id == 0xFF && target != nullptr ? target->font : font_id;
    const INT_U16 cw = font_x_sz == 0xFFFF && target != nullptr ? target->char_width : font_x_sz;
    const INT_U16 ch = font_y_sz == 0xFFFF && target != nullptr ? target->char_height : font_y_sz;
    INT_U16 across = 0, down = 0;
    horizontal_gap(&across);
    // The vertical base is the border width of this style's frame plus 1.
    vertical_gap((INT_U16)(frame_style_border_width(shading_type) + 1), &down);
    if (text_width_out != nullptr)
        *text_width_out =
            (INT_U16)(across + text_width(target, font, cw, ch, text_in != nullptr ? text_in : "", 0xFFFFFFFF, 0) + 1);
    if (text_height_out != nullptr)
        *text_height_out = (INT_U16)(ch + down);
}
