/*
 * Implements a push button: how it is built from a style set, what it draws, and how it turns
 * pointer and key input into callback events each frame. The style constructor maps style flags
 * and colours onto the button's own fields and then calls init. Per-state image sets are loaded by
 * name, from a folder, or copied from a style. Each frame, process merges the pointer, the
 * activation key and the hot key into one pressed or released state. From that it drives dragging,
 * the hint caption, selection and hover, and then fires press, release, release-outside or repeat
 * events as the activation flags ask. Every user callback runs under a deletion guard, because a
 * callback may delete the button.
 */
#include "wm/button.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "core/error.h"
#include "core/folder.h"
#include "core/random.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "graphics/image_cache.h"
#include "graphics/text.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "wm/caption.h"
#include "wm/click_sound.h"
#include "wm/deletion_guard.h"
#include "wm/frame_dispatch.h"
#include "wm/page_manager.h"
#include "wm/popup_focus.h"
#include "wm/redraw.h"

// Time a held button waits before its first repeat event, compared against differences of
// frame_time.
INT_U32 button_repeat_delay = 300;
// Time between later repeat events. With 300 and 30 and a press at time 1000, the first repeat
// comes on the first frame after 1300, then on each frame more than 30 past the last repeat.
INT_U32 button_repeat_interval = 30;
// Idle time a button must wait before it may click itself. Zero turns idle clicks off unless one
// is already in progress.
INT_U32 idle_click_interval = 0;
// How long the synthetic press of an idle click is held before it is released or withdrawn.
INT_U32 idle_click_hold = 500;
// Shared by all buttons, so a later step of an idle click may run in any button's process and not
// only in the target's. The destructor clears it when the target dies.
WM_BUTTON* idle_click_target = nullptr;
INT_U32 idle_click_time = 0;
INT_U8 ghost_paint_allowed = 1;

namespace
{

// Internal events that process derives from the input. Each one is passed on only if its matching
// activation flag is set.
enum : INT_S32
{
    EVENT_NONE,
    EVENT_PRESS,
    EVENT_RELEASE,
    EVENT_OUTSIDE,
    EVENT_REPEAT,
};

constexpr ARGB_COLOUR OPAQUE_BLACK = 0xFF000000;
constexpr size_t STATE_NAME_SIZE = 256;

// Whole wall-clock seconds, taken from the seam's clock when one is installed so that hint timing
// and idle checks can be driven from outside.
INT_U32 wall_seconds()
{
    return (INT_U32)(marn_seams.wall_clock != nullptr ? marn_seams.wall_clock() : time(nullptr));
}

// Copies a string into a new[] buffer that the caller owns. A null source becomes an empty string,
// and a null return means the allocation failed.
char* copy_text(const char* source)
{
    if (source == nullptr)
        source = "";
    size_t length = strlen(source);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy != nullptr)
        memcpy(copy, source, length + 1);
    return copy;
}

// State image sets in slot order, with their style-set slots and name formats.
struct STATE_SLOT
{
    INT_U8 style_slot;
    const char* format;
};
// Index i here must name the same state as index i in state_set. Loading from style slots or name
// formats relies on both lists keeping the same order.
constexpr STATE_SLOT state_slots[11] = {
    {STYLE_IMAGE_UP, "%s_up"},
    {STYLE_IMAGE_DOWN, "%s_down"},
    {STYLE_IMAGE_DISABLED, "%s_disabled"},
    {STYLE_IMAGE_OVER, "%s_over"},
    {STYLE_IMAGE_ACTIVE_UP, "%s_active_up"},
    {STYLE_IMAGE_ACTIVE_DOWN, "%s_active_down"},
    {STYLE_IMAGE_ACTIVE_DISABLED, "%s_active_disabled"},
    {STYLE_IMAGE_ACTIVE_OVER, "%s_active_over"},
    {STYLE_IMAGE_HIGHLIGHTED, "%s_highlighted"},
    {STYLE_IMAGE_FLASHING, "%s_flashing"},
    {STYLE_IMAGE_DRAGGING, "%s_dragging"},
};

// A caption position clamped into the drawing target.
void clamp_to_screen(INT_S32* px, INT_S32* py, INT_S32 w, INT_S32 h)
{
    // With no drawing target the screen counts as 0 by 0, so the position is forced to 0,0.
    INT_S32 sw = drawing_target ? drawing_target->width : 0;
    INT_S32 sh = drawing_target ? drawing_target->height : 0;
    if (*px + w > sw)
        *px = sw - w;
    if (*py + h > sh)
        *py = sh - h;
    // Left and top are checked last, so a caption larger than the screen is pinned to 0. Example:
    // screen width 320, x 300, width 40 gives x 280; width 400 gives -80, which then becomes 0.
    if (*px < 0)
        *px = 0;
    if (*py < 0)
        *py = 0;
}

// Room a hint keeps from the window's right edge, so its frame shows whole.
constexpr INT_S32 hint_margin = 4;

}   // namespace

// Fills the shared default style only once. The flag stops later calls from overwriting changes
// made to the style in between.
void fill_default_button_style()
{
    if (default_button_style_filled)
        return;
    default_button_style_filled = 1;
    default_button_style.shading_type = 3;
    default_button_style.fg_colour = OPAQUE_BLACK;
    default_button_style.bg_colour = 0xFF00D0FF;       // AARRGGBB FFFFD000
    default_button_style.fading_colour = 0xFF0000FF;   // AARRGGBB FFFF0000
    default_button_style.ssf = SSF_DRAW_BORDER | SSF_INDENT_BORDER | SSF_HFADING | SSF_USE_TEXT_COLOUR_FOR_OUTLINE;
    default_button_style.shading_flags = 15;
}

// ---- Construction ------------------------------------------------------------

WM_BUTTON::WM_BUTTON(INT_U8 shown, WM_EVENT_CALLBACK callback, void* pointer, PTR_INT_CAST value)
    : WM_SCREEN_OBJECT(shown, callback, pointer, value), text(nullptr), hint(nullptr), flash_text(""),
      up_image(global_image_cache()), down_image(global_image_cache()), disabled_image(global_image_cache()),
      over_image(global_image_cache()), active_up_image(global_image_cache()),
      active_down_image(global_image_cache()), active_disabled_image(global_image_cache()),
      active_over_image(global_image_cache()), highlighted_image(global_image_cache()),
      flashing_image(global_image_cache()), dragging_image(global_image_cache())
{
    kind = 0;
    activation = 0;
    font_id = 0xFF;
    font_x_size = -1;
    font_y_size = -1;
    left_gap = right_gap = top_gap = bottom_gap = 0;
    x_spacing = y_spacing = 0;
    draw_flags = 0;
    set_fields_to_defaults();
}

// A null style falls back to reset_style_set, both for the delegated visible flag and for every
// field read below.
WM_BUTTON::WM_BUTTON(INT_U16 x1, INT_U16 y1, INT_S16 x2, INT_S16 y2, const WM_STYLE_SET* style_in,
                     const char* label, const char* hint_text, WM_EVENT_CALLBACK callback, void* pointer,
                     PTR_INT_CAST value, INT_U8 activation_flags)
    : WM_BUTTON((style_in != nullptr ? style_in : &reset_style_set())->visible, callback, pointer, value)
{
    const WM_STYLE_SET* style = style_in != nullptr ? style_in : &reset_style_set();
    frame_style = style->shading_type;
    // If a style has both auto flags, auto-depress wins over auto-activate.
    INT_S32 style_kind = (style->ssef & SSEF_AUTO_DEPRESS) ? BUTTON_AUTO_DEPRESS
                         : (style->ssef & SSEF_AUTO_ACTIAVTE) ? BUTTON_AUTO_ACTIVATE
                                                              : BUTTON_PLAIN;
    INT_U16 sides = 0;
    // The low 15 bits of shading_flags choose the sides, and the top bit records an indented
    // border. Example: shading_flags 15 with SSF_INDENT_BORDER gives 0x800F. Without
    // SSF_DRAW_BORDER no side is drawn.
    if (style->ssf & SSF_DRAW_BORDER)
        sides = (INT_U16)((style->shading_flags & 0x7FFF) | ((style->ssf & SSF_INDENT_BORDER) ? 0x8000 : 0));

    // Each entry copies one style bit into one draw flag. The extended field picks whether the bit
    // is read from ssef or from ssf.
    static const struct
    {
        INT_U32 from;
        bool extended;
        INT_U32 bit;
    } flag_map[] = {
        {SSF_LEFT_JUSTIFY_TEXT, false, BDF_LEFT_TEXT},
        {SSF_RIGHT_JUSTIFY_TEXT, false, BDF_RIGHT_TEXT},
        {SSF_TOP_ALIGN_TEXT, false, BDF_TOP_TEXT},
        {SSF_BOTTOM_ALIGN_TEXT, false, BDF_BOTTOM_TEXT},
        {SSEF_LEFT_ARROW, true, BDF_LEFT_ARROW},
        {SSEF_RIGHT_ARROW, true, BDF_RIGHT_ARROW},
        {SSEF_UP_ARROW, true, BDF_UP_ARROW},
        {SSEF_DOWN_ARROW, true, BDF_DOWN_ARROW},
        {SSF_DARKENED_BACKGROUND, false, BDF_DARKENED_BACKGROUND},
        {SSF_HFADING, false, BDF_HFADING},
        {SSF_VFADING, false, BDF_VFADING},
        {SSEF_INVERT_VFADING_ON_PRESS, true, BDF_INVERT_VFADING_ON_PRESS},
        {SSF_USE_TEXT_COLOUR_FOR_OUTLINE, false, BDF_TEXT_COLOUR_OUTLINE},
        {SSF_SHADOW_TEXT, false, BDF_SHADOW_TEXT},
        {SSF_INSET_TEXT, false, BDF_INSET_TEXT},
        {SSF_CHISELED_TEXT, false, BDF_CHISELED_TEXT},
        {SSF_ICON_LEFT, false, BDF_ICON_LEFT},
        {SSF_ICON_RIGHT, false, BDF_ICON_RIGHT},
        {SSF_ICON_TOP, false, BDF_ICON_TOP},
        {SSF_ICON_BOTTOM, false, BDF_ICON_BOTTOM},
        {SSF_ICON_ATTACH_TO_TEXT, false, BDF_ICON_ATTACH},
        {SSF_WRAP_TEXT, false, BDF_WRAP_TEXT},
        {SSF_DONT_RESIZE_IMAGE, false, BDF_DONT_RESIZE_IMAGE},
        {SSEF_DONT_MASK_CLICK, true, BDF_DONT_MASK_CLICK},
        {SSF_REFLECT_TEXT, false, BDF_REFLECT_TEXT},
    };
    INT_U32 flags = 0;
    for (const auto& entry : flag_map)
        if (((entry.extended ? style->ssef : style->ssf) & entry.from) != 0)
            flags |= entry.bit;
    // A border that is either indented or outstanding is treated as a fixed frame.
    if ((style->ssf & SSF_DRAW_BORDER) && (style->ssf & (SSF_INDENT_BORDER | SSF_OUTSTANDING_BORDER)))
        flags |= BDF_FIXED_FRAME;

    // A style whose active colour is invisible uses its background colour for the active look.
    const ARGB_COLOUR* second = visible_colour(style->active_colour) ? &style->active_colour : &style->bg_colour;
    // init resets every field through set_fields_to_defaults, so frame_sides, draw_flags and the
    // colours below must be set after it returns or they would be overwritten.
    init(x1, y1, x2, y2, label, &style->bg_colour, second, &style->highlight_colour, style_kind, style->font_id,
         style->font_x_sz, style->font_y_sz, style->border_left_gap, style->border_right_gap,
         style->border_top_gap, style->border_bottom_gap, style->x_spacing, style->y_spacing, activation_flags);
    frame_sides = sides;
    draw_flags = flags;

    text_colour = style->fg_colour;
    const struct
    {
        const ARGB_COLOUR* from;
        ARGB_COLOUR* to;
    } colour_map[] = {
        {&style->fading_colour, &fading_colour},
        {&style->highlight_text_colour, &highlight_text_colour},
        {&style->mouse_over_colour, &mouse_over_colour},
        {&style->mouse_over_text_colour, &mouse_over_text_colour},
        {&style->flashing_colour, &flashing_colour},
        {&style->flashing_text_colour, &flashing_text_colour},
        {&style->disabled_colour, &disabled_colour},
        {&style->disabled_text_colour, &disabled_text_colour},
        {&style->active_text_colour, &active_text_colour},
        {&style->shading_base_colour, &colour},
    };
    // Only visible style colours replace the defaults, so an invisible entry keeps whatever
    // set_fields_to_defaults left in place.
    for (const auto& entry : colour_map)
        if (visible_colour(*entry.from))
            *entry.to = *entry.from;

    if (hint_text != nullptr)
        set_hint(hint_text);
    // A disabled style also clears down, so the button never starts in a pressed state.
    if (style->ssf & SSF_DISABLED)
    {
        enabled = 0;
        down = 0;
    }
    if (style->ssef & SSEF_INDENT_WHEN_ACTIVE)
        indent_when_active = 1;
    // State images are loaded only when the style names a file. Loading may instead copy sets the
    // style has already loaded.
    if (style->image_filename != nullptr)
        load_state_images(style->image_path, style->image_filename, style);
    if (visible_colour(style->underline_colour))
        underline_colour = style->underline_colour;
}

// Resets the state, colour, hint, drag and hover fields. Geometry, fonts, text and the state image
// sets are left untouched.
void WM_BUTTON::set_fields_to_defaults()
{
    indent_when_active = 0;
    frame_sides = 15;
    mark[0] = mark[1] = 0;
    bg_colour = active_colour = active_text_colour = highlight_colour = 0;
    text_colour = OPAQUE_BLACK;
    highlight_text_colour = 0;
    fading_colour = OPAQUE_BLACK;
    mouse_over_colour = mouse_over_text_colour = flashing_colour = flashing_text_colour = 0;
    disabled_colour = disabled_text_colour = underline_colour = 0;
    down = was_left_down = was_right_down = armed = menu_item = 0;
    enabled = 1;
    mouse_over = 0;
    selected_query = nullptr;
    selected_query_arg = nullptr;
    hover_callback = nullptr;
    hover_arg_a = hover_arg_b = nullptr;
    hover_on_delete = 0;
    hint_time = 0;
    hint_x = hint_y = -1;
    hint_mode = 0;
    saved_focus = nullptr;
    released = was_return_down = 0;
    hot_key = 0;
    was_hot_key_down = keep_enabled_look = always_focused = 0;
    flash_on = 0;
    // Bit tested against blink_phase_mask in update to decide the on phase of flashing text.
    flash_mask = 32;
    repeat_time = 0;
    repeating = 0;
    right_drag = 1;
    dragging = 0;
    drag_x = drag_y = -1;
    drag_offset_x = drag_offset_y = 0;
    drag_handler = nullptr;
    drag_arg_a = drag_arg_b = nullptr;
    drag_events = 0;
    // Each eligible idle frame, the button becomes the idle-click target only when
    // random_below(idle_click_odds) returns 0. Zero turns idle clicks off for this button.
    idle_click_odds = 10;
}

// A value of 0xFF for the font or 0xFFFF for a size, gap or spacing means use the default: the
// drawing target's font, the frame border width, or the matching gap.
void WM_BUTTON::init(INT_U16 x1, INT_U16 y1, INT_S16 x2, INT_S16 y2, const char* label, const ARGB_COLOUR* bg,
                     const ARGB_COLOUR* active, const ARGB_COLOUR* highlight, INT_S32 button_kind, INT_U8 font,
                     INT_U16 font_x, INT_U16 font_y, INT_U16 gap_left, INT_U16 gap_right, INT_U16 gap_top,
                     INT_U16 gap_bottom, INT_U16 spacing_x, INT_U16 spacing_y, INT_U8 activation_flags)
{
    fill_default_button_style();

    IMAGE* target = drawing_target;
    font_id = font != 0xFF ? font : (target ? target->font : 0xFF);
    font_x_size = (INT_S16)(font_x != 0xFFFF ? font_x : (target ? target->char_width : 0xFFFF));
    font_y_size = (INT_S16)(font_y != 0xFFFF ? font_y : (target ? target->char_height : 0xFFFF));

    // Gaps default to the border width, and spacing defaults to the left and top gaps. Because of
    // this order, the spacing defaults follow any gap that was given explicitly.
    INT_U16 border = frame_border_width(this, 1);
    left_gap = gap_left != 0xFFFF ? gap_left : border;
    right_gap = gap_right != 0xFFFF ? gap_right : border;
    top_gap = gap_top != 0xFFFF ? gap_top : border;
    bottom_gap = gap_bottom != 0xFFFF ? gap_bottom : border;
    x_spacing = spacing_x != 0xFFFF ? spacing_x : left_gap;
    y_spacing = spacing_y != 0xFFFF ? spacing_y : top_gap;

    if (label == nullptr)
        label = "";
    // When x2 is left of x1 the width comes from the label instead. Example: x1 10 and x2 -1 give
    // -10, so the width becomes the label's text width plus both gaps.
    INT_S32 w = (INT_S32)x2 - (INT_S32)x1 + 1;
    if (w < 1)
        w = text_width(target, font_id, (INT_U16)font_x_size, (INT_U16)font_y_size, label, (INT_U32)-1, 0) +
            left_gap + right_gap;
    INT_S32 h = (INT_S32)y2 - (INT_S32)y1 + 1;
    if (h < 1) // sized to the label, accents over capitals included
        h = (INT_U16)font_y_size + text_overshoot(target, font_id, (INT_U16)font_y_size) + top_gap + bottom_gap;
    x = (INT_S16)x1;
    y = (INT_S16)y1;
    width = (INT_S16)w;
    height = (INT_S16)h;

    // Called after the geometry is set and before the colours, so that only state fields are reset
    // and the colours passed in survive.
    set_fields_to_defaults();
    bg_colour = bg ? *bg : 0;
    active_colour = active ? *active : 0;
    highlight_colour = highlight ? *highlight : 0;
    kind = button_kind;
    activation = activation_flags;

    // Repaints with the old text before it is replaced, so the area the old label covered is
    // redrawn.
    if (visible)
        redraw_label();
    delete[] text;
    text = copy_text(label);
    // A failed copy is reported, and text stays null.
    if (text == nullptr)
        report_error(0x61);
    type_flags |= WM_TYPE_BUTTON;
}

namespace
{

// The button whose callback runs for a key while the pointer is elsewhere;
// null outside such a callback.
WM_BUTTON* key_callback_button = nullptr;

}   // namespace

// Called when a modal run starts. It takes the button whose key callback is running and drops the
// hover that the key gave it, so the modal dialog shows only its own focus.
void WM_BUTTON::end_key_hover_for_modal()
{
    WM_BUTTON* const button = key_callback_button;
    key_callback_button = nullptr;
    if (button == nullptr || !button->mouse_over)
        return;
    // Keeps the hover off for the rest of this key press. process resets the flag once no key is
    // working the button.
    button->key_hover_ended = 1;
    (void)button->end_hover();
}

// Returns false if the hover callback deleted the button, and the caller must then not touch it
// again.
bool WM_BUTTON::end_hover()
{
    if (!set_mouse_over(false))
        return false;
    redraw_label();
    return true;
}

WM_BUTTON::~WM_BUTTON()
{
    // Stops end_key_hover_for_modal from reaching a button that no longer exists.
    if (key_callback_button == this)
        key_callback_button = nullptr;
    // A button that asked for hover_on_delete gets a final hover-off call while it is still
    // hovered.
    if (hover_on_delete && mouse_over && hover_callback != nullptr)
        hover_callback(this, 0, hover_arg_a, hover_arg_b);
    // If this button was the idle-click target, the synthetic pointer is withdrawn so no click is
    // left half done.
    if (idle_click_target == this)
    {
        idle_click_target = nullptr;
        if (page_manager != nullptr)
        {
            page_manager->pointer_x = page_manager->pointer_y = -1;
            page_manager->pointer_button = 0;
        }
    }
    if (saved_focus != nullptr && hint_mode == 1 && hint != nullptr && popup_list_contains(hint))
        saved_focus = nullptr;
    set_hint(nullptr);
    delete[] text;
    text = nullptr;
    // A button still in the pop-up list, as it is during a drag, has its area invalidated when it
    // is removed.
    if (popup_list.remove(this))
        invalidate();
    clear_state_images();
}

// ---- Operations ----------------------------------------------------------------

bool WM_BUTTON::set_text(const char* new_text, bool fit)
{
    // A null text leaves the label unchanged and returns false. A failed copy returns false as
    // well, leaving text null.
    if (new_text == nullptr)
        return false;
    if (visible)
        redraw_label();
    delete[] text;
    text = copy_text(new_text);
    if (text == nullptr)
        return false;
    // Fitting only ever widens the button, by the text width plus both gaps plus one. A width that
    // would not fit INT_S16 is ignored.
    if (fit)
    {
        IMAGE* target = drawing_target;
        INT_S32 w = left_gap + right_gap + 1 +
                    text_width(target, 0xFF, 0xFFFF, 0xFFFF, text, (INT_U32)-1, 0);
        if (w > width && w <= 0x7FFF)
            set_size((INT_S16)w, height, false);
    }
    return true;
}

// Hides the hint if it is showing and resets the stored pointer position, so the next hover starts
// the delay again.
void WM_BUTTON::hide_hint_caption()
{
    if (hint == nullptr)
        return;
    if (popup_list_contains(hint))
    {
        hint->hide(false, false);
        remove_popup(this, hint, false, false);
        // A neighbouring button under the pointer shows its hint at once.
        WM_SCREEN_OBJECT* under = page_object_at(page_manager, mouse_x, mouse_y);
        if (under != nullptr && under != this && (under->type_flags & WM_TYPE_BUTTON))
        {
            WM_BUTTON* other = static_cast<WM_BUTTON*>(under);
            // Handing over hint_time and a hint_x other than -1 lets the neighbour skip its reset
            // branch. The delay this button has already served then counts for the neighbour as
            // well.
            other->hint_time = hint_time;
            other->hint_x = x;
            other->hint_y = y;
        }
    }
    hint_x = hint_y = -1;
}

// Replaces any previous caption. A null or empty text only removes the existing one. The new
// caption is deleted by the next call, including the set_hint(nullptr) in the destructor.
void WM_BUTTON::set_hint(const char* hint_text)
{
    if (hint != nullptr)
    {
        hint->hide(false, false);
        remove_popup(this, hint, false, false);
        delete hint;
        hint = nullptr;
    }
    if (hint_text == nullptr || hint_text[0] == 0)
        return;
    default_button_style.visible = 0;
    hint = new WM_SCRIPT(0, 0, -5, -3, &default_button_style, hint_text);
    set_depth(0);
    hint->not_owned = 1;
    hint->owner = this;
}

// Fills the state sets from one of three sources: a style that already holds loaded sets, nothing
// at all (which clears every set), or files named after base_name. Returns true only when both the
// up and down faces are loaded.
bool WM_BUTTON::load_state_images(const char* path_text, const char* base_name, const WM_STYLE_SET* style)
{
    if (style != nullptr && style->images_loaded())
    {
        for (int i = 0; i < 11; i++)
        {
            const IMAGE_SET* source = style->state_images[state_slots[i].style_slot];
            if (source != nullptr)
                state_set(i)->copy(source);
        }
        const IMAGE_SET* base = style->state_images[STYLE_IMAGE_BASE];
        // Up and down fall back to the style's base set when the style has no set of their own.
        if (base != nullptr && !up_image.is_loaded())
            up_image.copy(base);
        if (base != nullptr && !down_image.is_loaded())
            down_image.copy(base);
    }
    else if (base_name == nullptr)
    {
        clear_state_images();
        return false;
    }
    else
    {
        char name[STATE_NAME_SIZE];
        for (int i = 0; i < 11; i++)
        {
            // For base "ok" the names are "ok_up", "ok_down" and so on. The up and down faces then
            // fall back to plain "ok" below.
            int length = snprintf(name, sizeof name, state_slots[i].format, base_name);
            // A name that does not fit is not loaded, never cut.
            if (length < 0 || (size_t)length >= sizeof name)
                state_set(i)->clear();
            else
                state_set(i)->load(path_text, name, 0);
        }
        if (!up_image.is_loaded())
            up_image.load(path_text, base_name, 0);
        if (!down_image.is_loaded())
            down_image.load(path_text, base_name, 0);
    }
    return has_image_face();
}

bool WM_BUTTON::load_state_images_from_folder(const FOLDER& folder, const char* base_name,
                                              const WM_STYLE_SET* style)
{
    char path[FOLDER_PATH_SIZE];
    folder.get_path_text(path, 0);
    return load_state_images(path, base_name, style);
}

// Clears all eleven state sets, both faces included.
void WM_BUTTON::clear_state_images()
{
    for (int i = 0; i < 11; i++)
        state_set(i)->clear();
}

bool WM_BUTTON::has_image_face() const
{
    return up_image.is_loaded() && down_image.is_loaded();
}

// index must be 0 to 10, in the same order as state_slots.
IMAGE_SET* WM_BUTTON::state_set(int index)
{
    IMAGE_SET* sets[11] = {&up_image,        &down_image,        &disabled_image,        &over_image,
                           &active_up_image, &active_down_image, &active_disabled_image, &active_over_image,
                           &highlighted_image, &flashing_image,  &dragging_image};
    return sets[index];
}

// The first colour sets both background and active colour, and the second sets the text colour.
// Images are recoloured only when a face is loaded.
void WM_BUTTON::set_colours(const ARGB_COLOUR* first, const ARGB_COLOUR* second, const ARGB_COLOUR* third,
                            bool colourise)
{
    bg_colour = active_colour = first ? *first : 0;
    text_colour = second ? *second : 0;
    // Only the first nine sets, up through highlighted, are changed. The flashing and dragging
    // sets keep their colours.
    if (has_image_face())
        for (int i = 0; i < 9; i++)
        {
            if (colourise)
                state_set(i)->colourise(first, second, third);
            else
                state_set(i)->recolour(first);
        }
    redraw_label();
}

// While dragging, the ghost's area is invalidated too, so both the button and its ghost repaint.
void WM_BUTTON::redraw_label()
{
    // A hidden button asks for nothing: show would make it visible.
    if (!visible)
        return;
    if (dragging)
        invalidate_ghost();
    show(false);
}

void WM_BUTTON::set_hot_key(INT_U32 keysym)
{
    hot_key = keysym;
}

void WM_BUTTON::set_user_word(PTR_INT_CAST word)
{
    data_word = word;
}

// The ghost is drawn at the pointer plus the grab offset, so this rectangle is the button's size
// placed at that spot.
void WM_BUTTON::invalidate_ghost()
{
    INT_S32 gx = drag_x + drag_offset_x;
    INT_S32 gy = drag_y + drag_offset_y;
    invalidate_rect((INT_S16)gx, (INT_S16)gy, (INT_S16)(gx + width - 1), (INT_S16)(gy + height - 1));
}

bool WM_BUTTON::can_focus()
{
    return enabled && focusable;
}

// Child objects are hit-tested first. After that the button's own rectangle is checked, then the
// opacity of the up image where a face is loaded.
bool WM_BUTTON::is_over(INT_S16 px, INT_S16 py)
{
    if (!visible)
        return false;
    if (child_hit_test(px, py))
        return true;
    if (!hit_test(px, py))
        return false;
    // A transparent pixel of the up image does not count as a hit unless BDF_DONT_MASK_CLICK is
    // set.
    if (has_image_face() && !(draw_flags & BDF_DONT_MASK_CLICK))
        return up_image.is_opaque_at((INT_S16)(px - x), (INT_S16)(py - y), width, height);
    return true;
}

// The hint caption is removed before the base hide, so it cannot stay on screen above a hidden
// button.
void WM_BUTTON::hide(bool hide_popups, bool recursive)
{
    if (hint != nullptr)
    {
        hint->hide(false, false);
        remove_popup(this, hint, false, false);
    }
    WM_SCREEN_OBJECT::hide(hide_popups, recursive);
}

// Flashing text is repainted only when its phase changes, not on every frame. This applies when
// flash_text has type 8, non-empty text, and the button is visible.
ACTION_CODE WM_BUTTON::update(bool popups)
{
    if (flash_text.type == 8 && flash_text.value.text != nullptr && flash_text.value.text[0] != 0 && visible)
    {
        INT_U8 on = (flash_mask & blink_phase_mask) != 0 ? 1 : 0;
        if (on != flash_on)
        {
            flash_on = on;
            redraw_label();
        }
    }
    return WM_SCREEN_OBJECT::update(popups);
}

// ---- Per frame ---------------------------------------------------------------------

bool WM_BUTTON::idle_click_step(ACTION_CODE* result)
{
    // The idle-click steps read frame_time for timing and wall_seconds only to detect recent user
    // input.
    INT_U32 now = frame_time;
    WM_PAGE_MANAGER* manager = page_manager;
    if (idle_click_target == nullptr)
    {
        if (idle_click_interval == 0)
            return false;
        INT_U32 t = wall_seconds();
        // The first call, or user input during the current wall second, restarts the idle timer
        // instead of clicking.
        if (idle_click_time == 0 || last_user_input_time() == t)
        {
            idle_click_time = now;
            return false;
        }
        // A target is picked only after the interval has passed, and only if the button is
        // enabled, a page manager exists, and the random draw succeeds.
        if (idle_click_odds != 0 && now - idle_click_time > idle_click_interval && enabled && manager != nullptr &&
            random_below(idle_click_odds) == 0)
        {
            idle_click_target = this;
            idle_click_time = now;
            // The synthetic press goes to the button's centre. Example: x 100 and width 40 give
            // pointer_x 120.
            manager->pointer_x = (INT_S16)(x + width / 2);
            manager->pointer_y = (INT_S16)(y + height / 2);
            manager->pointer_button = 1;
            *result = 1;
            return true;
        }
        return false;
    }
    // During the hold nothing changes. After it, the step releases the synthetic press or
    // withdraws it.
    if (now - idle_click_time <= idle_click_hold || manager == nullptr)
        return false;
    // While the left button still reads as down, the step sets a release over the target's centre
    // and starts the hold again. Once it reads as up, the synthetic pointer is withdrawn and the
    // idle timer restarts from zero.
    if (manager->pointer_x != -1 && manager->pointer_y != -1)
    {
        WM_BUTTON* target = idle_click_target;
        if (mouse_buttons & 1)
        {
            idle_click_time = now;
            manager->pointer_x = (INT_S16)(target->x + target->width / 2);
            manager->pointer_y = (INT_S16)(target->y + target->height / 2);
            manager->pointer_button = 0;
        }
        else
        {
            manager->pointer_x = manager->pointer_y = -1;
            manager->pointer_button = 0;
            idle_click_time = 0;
            idle_click_target = nullptr;
        }
        *result = 1;
        return true;
    }
    // A pointer already withdrawn elsewhere just ends the idle click.
    idle_click_target = nullptr;
    return false;
}

ACTION_CODE WM_BUTTON::drag_step(INT_S16 px, INT_S16 py, bool over, bool left, bool right)
{
    // A right-button drag counts only when right_drag is set.
    bool right_held = right_drag && right;
    // A new press over the button only records the grab point. The drag itself begins on the first
    // move while the button is held.
    if (over && ((left && !was_left_down) || (right_held && !was_right_down)))
    {
        dragging = 0;
        drag_x = px;
        drag_y = py;
        // The offset keeps the grab point under the pointer. Example: button x 100 and press at
        // 110 give offset -10, so the ghost is drawn at pointer x minus 10.
        drag_offset_x = (INT_S16)(x - px);
        drag_offset_y = (INT_S16)(y - py);
        redraw_label();
        return 0;
    }
    // A move while held invalidates the ghost's old place. The first move also puts the button
    // into the pop-up list and reports BUTTON_DRAG_STARTED.
    if ((left || right_held) && drag_x != -1)
    {
        if (px == drag_x && py == drag_y)
            return 0;
        invalidate_ghost();
        drag_x = px;
        drag_y = py;
        ACTION_CODE r = 0;
        if (!dragging)
        {
            add_popup(this, this, false);
            if (drag_events & BUTTON_DRAG_STARTED)
            {
                WM_DELETION_GUARD guard(deleted_flag);
                r = drag_handler(this, page_object_at(page_manager, px, py), px, py, BUTTON_DRAG_STARTED,
                                 drag_arg_a, drag_arg_b);
                // If the handler deleted the button, a code of 1 is returned even when the handler
                // gave 0, so the caller still sees that an action happened.
                if (guard.gone())
                    return r != 0 ? r : 1;
            }
            dragging = 1;
        }
        redraw_label();
        return r;
    }
    // On release the event is chosen in order. Release at the press point gives back-at-start,
    // release over the button itself gives on-itself, and anything else is a drop, which also
    // disarms the click.
    if (!left && !right_held && drag_x != -1)
    {
        redraw_label();
        remove_popup(this, this, false, false);
        INT_S32 event;
        WM_SCREEN_OBJECT* target = page_object_at(page_manager, px, py);
        // Example: with x 100 and offset -10, a release at pointer x 110 is the press point,
        // because 100 - (-10) = 110.
        if (px == x - drag_offset_x && py == y - drag_offset_y)
            event = BUTTON_DRAG_BACK_AT_START;
        else if (target == this)
            event = BUTTON_DRAG_ON_ITSELF;
        else
        {
            event = BUTTON_DRAG_DROPPED;
            armed = 0;
        }
        if (dragging)
            invalidate_ghost();
        drag_x = drag_y = -1;
        dragging = 0;
        // The drag state is cleared before the handler runs, so a handler that deletes the button
        // leaves nothing pending. Events not in drag_events are ignored.
        if ((drag_events & event) == 0)
            return 0;
        WM_DELETION_GUARD guard(deleted_flag);
        ACTION_CODE r = drag_handler(this, target, px, py, event, drag_arg_a, drag_arg_b);
        if (guard.gone())
            return r != 0 ? r : 1;
        return r;
    }
    return 0;
}

// Example: with y 5 and a hint 20 high, 5 - 20 is below 0, so the hint goes at y plus height, just
// under the button.
INT_S32 WM_BUTTON::hint_top(INT_S32 hint_height) const
{
    // Below the button when there is no room above it.
    return y - hint_height >= 0 ? y - hint_height : (INT_S32)y + height;
}

// In hint mode 0 the caption follows a hovering pointer after a delay. In any other mode it shows
// centred above the button while the button is down, and the focus is saved and later restored.
void WM_BUTTON::show_hint(INT_S16 px, INT_S16 py, bool over, bool left, bool* gone)
{
    if (!enabled)
    {
        hide_hint_caption();
        return;
    }
    INT_S32 cw = hint->get_width();
    INT_S32 ch = hint->get_height();
    if (hint_mode == 0)
    {
        if (!over)
        {
            hide_hint_caption();
            return;
        }
        INT_U32 t = wall_seconds();
        bool shown = popup_list_contains(hint);
        // A new hover or a press restarts the delay. The hint then appears once wall_seconds is
        // more than one past hint_time, which means at least two whole seconds.
        if (hint_x == -1 || left)
        {
            hint->hide(false, false);
            remove_popup(this, hint, false, false);
            hint_time = t;
            hint_x = px;
            hint_y = py;
        }
        else if (!shown && t > hint_time + 1)
        {
            // Above the button rather than above the pointer: the hint never
            // covers the button it explains nor its neighbours in a row.
            INT_S32 hx = hint_x, hy = hint_top(ch);
            clamp_to_screen(&hx, &hy, cw + hint_margin, ch);
            add_popup(this, hint, false);
            hint->show(false);
            hint->move_to((INT_S16)hx, (INT_S16)hy);
        }
        else if (px != hint_x || py != hint_y)
        {
            hint_x = px;
            hint_y = py;
            INT_S32 hx = px, hy = hint_top(ch);
            clamp_to_screen(&hx, &hy, cw + hint_margin, ch);
            hint->move_to((INT_S16)hx, (INT_S16)hy);
        }
        return;
    }
    // The other mode shows the hint while down and takes it away on release, giving the focus back
    // to what held it before.
    bool shown = popup_list_contains(hint) && hint->visible;
    if (down && !shown)
    {
        INT_S32 hx = x + (width - cw) / 2, hy = y - ch;
        clamp_to_screen(&hx, &hy, cw, ch);
        saved_focus = focus_object;
        add_popup(this, hint, false);
        hint->show(false);
        hint->move_to((INT_S16)hx, (INT_S16)hy);
    }
    else if (!down && shown)
    {
        hint->hide(false, false);
        remove_popup(this, hint, false, false);
        // The focus callbacks may delete this button: its fields first.
        WM_SCREEN_OBJECT* restore = saved_focus;
        saved_focus = nullptr;
        hint_x = hint_y = -1;
        if (restore != nullptr)
        {
            WM_DELETION_GUARD guard(deleted_flag, gone);
            restore->set_focus();
        }
    }
}

// Returns false when the hover callback deleted the button.
bool WM_BUTTON::set_mouse_over(bool over)
{
    mouse_over = over ? 1 : 0;
    if (hover_callback == nullptr)
        return true;
    WM_DELETION_GUARD guard(deleted_flag);
    hover_callback(this, mouse_over, hover_arg_a, hover_arg_b);
    return !guard.gone();
}

ACTION_CODE WM_BUTTON::call_back(INT_S32 event, bool* gone)
{
    // released is set only while the callback runs, so the callback can tell a release from a
    // press.
    released = (event == EVENT_RELEASE || event == EVENT_OUTSIDE) ? 1 : 0;
    if (event_callback == nullptr)
    {
        released = 0;
        // With no callback, a plain button still reports 1 as an action, while a menu item reports
        // 0.
        return menu_item ? 0 : 1;
    }
    play_click_sound();
    // Read before the call: the callback may delete the button.
    const ACTION_CODE quiet = menu_item ? 0 : 1;
    WM_DELETION_GUARD guard(deleted_flag, gone);
    ACTION_CODE r = event_callback(this, user_pointer, user_value);
    if (guard.gone())
        return r != 0 ? r : quiet;
    released = 0;
    return r != 0 ? r : quiet;
}

// The order of steps matters: key state, idle click, base processing, drag, hint, selection,
// spending the key, hover, then events. Each step that can run a callback returns at once if the
// button was deleted.
ACTION_CODE WM_BUTTON::process()
{
    KEYBOARD_INFO keyboard_use;
    MOUSE_INFO mouse_use;
    INT_S16 px = mouse_x, py = mouse_y;
    const bool pointer_over = is_over(px, py);
    bool over = pointer_over;
    bool left = (mouse_buttons & 1) != 0;
    bool right = false;
    bool auto_activation = false;
    // A menu item is armed only while the left button is held over it.
    if (menu_item)
        armed = (over && left) ? 1 : 0;

    const bool return_down = key_held(button_activation_key);
    const bool hot = hot_key != 0 && key_held(hot_key);
    const bool focused = focus_object == this || always_focused;
    // A key works the button from a new press of it that the frame offers
    // (held, or a letter already let go within the step) to its release; a
    // key held over from a press that acted elsewhere (a pop-up it closed)
    // does not. A key the button is still working on comes first.
    const bool new_return = focused && pending_key_new && pending_keysym == button_activation_key;
    const bool new_hot = hot_key != 0 && pending_key_new && pending_keysym == hot_key;
    INT_U32 working_key = 0;
    bool working_hot = false;
    bool worked_before = false;
    bool tapped = false;
    // The activation key works the button only while it has focus, and only if no hot-key press is
    // already in progress. A key already being worked keeps priority over a new one.
    if (focused && (was_return_down || (!was_hot_key_down && new_return)))
    {
        working_key = button_activation_key;
        worked_before = was_return_down != 0;
        // A tap is a new press whose key is already up within this step: pressed and released
        // between two frames.
        tapped = !worked_before && !return_down;
    }
    else if (was_hot_key_down || new_hot)
    {
        working_key = hot_key;
        working_hot = true;
        worked_before = was_hot_key_down != 0;
        tapped = !worked_before && !hot;
    }
    // A key gives the button the hover from its press to its release: told
    // once it is entered and once it is left, whatever the repeats.
    if (working_key == 0)
        key_hover_ended = 0;
    bool hover = over;
    if (working_key != 0)
    {
        over = true;
        // A key-worked button stays hovered unless end_key_hover_for_modal ended the hover, or the
        // pointer really is over it.
        hover = pointer_over || !key_hover_ended;
        // While a key works the button it behaves as if the pointer were over it with the left
        // button down for as long as the key is held. A tap also counts as down for this one
        // frame.
        left = (working_hot ? hot : return_down) || tapped;
    }
    else
    {
        right = (mouse_buttons & 2) != 0;
        auto_activation = kind == BUTTON_AUTO_ACTIVATE;
    }
    // A key let go while another window had the keyboard, or held as the
    // focus went, ends its press without acting: the person let go of it
    // elsewhere, as of a pointer moved off the button.
    const bool let_go_elsewhere = working_key != 0 && worked_before && !(working_hot ? hot : return_down) &&
                                  key_let_go_elsewhere(working_key);
    // A tap whose press calls back keeps its release for the next frame, as
    // a key held for one frame.
    const bool release_next_frame = tapped && (activation & BUTTON_ON_PRESS);
    const bool still_working = working_key != 0 && ((working_hot ? hot : return_down) || release_next_frame);
    // These flags keep a key in progress for the next frame. A tap with on-press activation stays
    // in progress one extra frame, so its release comes then.
    was_return_down = still_working && !working_hot ? 1 : 0;
    was_hot_key_down = still_working && working_hot ? 1 : 0;
    // The idle-click step runs before everything else. When it moves the synthetic pointer, this
    // frame's processing ends at that point.
    if (idle_click_interval != 0 || idle_click_target != nullptr)
    {
        ACTION_CODE r = 0;
        if (idle_click_step(&r))
            return r;
    }

    // An auto-activate button presses as the pointer enters and releases as it leaves. A real
    // press over it is ignored for this frame.
    if (auto_activation)
    {
        if (over && !left)
        {
            down = 1;
            left = true;
        }
        else if (over && left)
            return 0;
        else
        {
            down = 0;
            left = false;
        }
    }

    bool base_gone = false;
    // The base object's processing comes first. Its result, a deletion, or hiding ends this frame
    // for the button.
    ACTION_CODE r = base_process(&base_gone);
    if (base_gone || r != 0 || !visible)
        return r;

    if (drag_handler != nullptr)
    {
        WM_DELETION_GUARD guard(deleted_flag);
        r = drag_step(px, py, over, left, right);
        if (guard.gone() || r != 0)
            return r;
    }
    if (hint != nullptr)
    {
        bool gone = false;
        show_hint(px, py, over, left, &gone);
        if (gone)
            return 0;
    }
    if (selected_query != nullptr)
    {
        WM_DELETION_GUARD guard(deleted_flag);
        INT_U8 now_selected = selected_query(this, selected_query_arg) ? 1 : 0;
        if (guard.gone())
            return 0;
        if (now_selected != selected)
        {
            selected = now_selected;
            redraw_label();
        }
    }
    if (!enabled)
        return 0;
    // The key that works the button is spent on it: a field's Return or
    // another button's hot key does not act on it as well.
    if (working_key != 0 && pending_keysym == working_key)
        get_last_keysym();

    // Hover changes are always reported to the callback, but the button repaints only when it has
    // an over look: an image, a colour or an icon.
    if (hover != (mouse_over != 0))
    {
        if (!set_mouse_over(hover))
            return 0;
        if (over_image.is_loaded() || visible_colour(mouse_over_colour) || visible_colour(mouse_over_text_colour) ||
            over_icon.width > 0)
            redraw_label();
    }
    // The key that worked it has come up (or works it no more): the hover it
    // gave ends in this frame, before any call-back, so a dialog run inside
    // that call-back (the modal progress dialog) shows one focus, its own.
    if (working_key != 0 && !still_working && mouse_over && !pointer_over && !end_hover())
        return 0;
    // Auto-depress buttons and menu items look pressed exactly while the pointer is over them.
    if ((kind == BUTTON_AUTO_DEPRESS || menu_item) && down != (over ? 1 : 0))
    {
        down = over ? 1 : 0;
        redraw_label();
    }

    if (let_go_elsewhere)
        armed = 0;
    INT_S32 event = EVENT_NONE;
    // A change of the left state over the button makes a press, or a release if the button was
    // armed. A release after repeats gives no release event, except for menu items.
    if ((over || auto_activation) && left != (was_left_down != 0))
    {
        if (left)
        {
            armed = 1;
            repeating = 0;
            repeat_time = frame_time;
            bool gone = false;
            set_focus(&gone);
            if (gone)
                return 0;
            event = EVENT_PRESS;
        }
        else if ((armed || menu_item) && !let_go_elsewhere)
        {
            armed = 0;
            if (!repeating || menu_item)
                event = EVENT_RELEASE;
            repeating = 0;
            repeat_time = 0;
        }
    }
    // An untapped-style tap, one with no on-press activation, is pressed and released in the same
    // frame, so a single release event fires.
    if (tapped && !release_next_frame && event == EVENT_PRESS)
    {
        // The tap's release, in the frame of its press.
        left = false;
        armed = 0;
        repeat_time = 0;
        event = EVENT_RELEASE;
    }
    // Letting go away from a button that was pressed on it gives the release-outside event, but
    // only when that activation flag is set.
    if ((activation & BUTTON_ON_RELEASE_OUTSIDE) && !over && was_left_down && !left && armed)
    {
        armed = 0;
        event = EVENT_OUTSIDE;
    }
    // Repeat waits button_repeat_delay after the press and button_repeat_interval after each
    // repeat. A repeat replaces any other event found in the same frame.
    if ((activation & BUTTON_ON_REPEAT) && over && (left || auto_activation) && (armed || menu_item))
    {
        INT_U32 delay = repeating ? button_repeat_interval : button_repeat_delay;
        if (frame_time - repeat_time > delay)
        {
            repeating = 1;
            repeat_time = frame_time;
            event = EVENT_REPEAT;
        }
    }

    ACTION_CODE code = 0;
    if (event != EVENT_NONE)
    {
        // A plain button's down state follows the left state at each event. Other kinds manage
        // down themselves above.
        if (kind == BUTTON_PLAIN)
            down = left ? 1 : 0;
        bool wanted = (event == EVENT_PRESS && (activation & BUTTON_ON_PRESS)) ||
                      (event == EVENT_RELEASE && (activation & BUTTON_ON_RELEASE)) ||
                      (event == EVENT_OUTSIDE && (activation & BUTTON_ON_RELEASE_OUTSIDE)) ||
                      (event == EVENT_REPEAT && (activation & BUTTON_ON_REPEAT));
        if (wanted)
        {
            // While a held key works it (a press, a repeat), a modal run
            // started in the call-back ends the hover the key gave.
            if (working_key != 0 && !pointer_over)
                key_callback_button = this;
            bool gone = false;
            code = call_back(event, &gone);
            key_callback_button = nullptr;
            if (gone)
                return code;
            // A pop-up it opened takes the input from now on: the button is
            // not processed while it shows, so a hot look from the press (or
            // the pointer) would stay beside the pop-up's own focus.
            if (mouse_over && covered_by_input_popup(this) && !set_mouse_over(false))
                return code;
        }
        if (selected_query != nullptr)
        {
            WM_DELETION_GUARD guard(deleted_flag);
            const INT_U8 now_selected = selected_query(this, selected_query_arg) ? 1 : 0;
            if (guard.gone())
                return code;
            selected = now_selected;
        }
        redraw_label();
    }
    // A plain button still drawn down after the release is drawn up again and disarmed.
    if (kind == BUTTON_PLAIN && !left && down)
    {
        down = 0;
        armed = 0;
        redraw_label();
    }

    // The first cursor shape that select_mouse_cursor accepts is chosen, falling back through the
    // shapes listed. It is requested from the page manager only if that shape is accepted too.
    if (over || drag_x != -1)
    {
        INT_U8 shape;
        if (drag_x != -1)
            shape = select_mouse_cursor(4, 1) ? 4 : 3;
        else if ((left || right || down) && select_mouse_cursor(2, 1))
            shape = 2;
        else if (drag_handler != nullptr && select_mouse_cursor(3, 1))
            shape = 3;
        else
            shape = 1;
        if (page_manager != nullptr && select_mouse_cursor(shape, 1))
            page_manager->cursor_request = (INT_S8)shape;
    }

    // These flags, with armed, carry the press state into the next frame's change checks. armed
    // never survives a frame in which left is up.
    was_left_down = left ? 1 : 0;
    was_right_down = right ? 1 : 0;
    if (!left)
        armed = 0;
    return code;
}
