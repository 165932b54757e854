// The scroll bar: construction, geometry, the skin and the per-frame input.
#include "wm/scroll_bar.h"

#include <cstdio>

#include "core/error.h"
#include "platform/linux/event_pump.h"
#include "wm/deletion_guard.h"
#include "wm/frame_painter.h"

// Ties a slider to an integer PARAMETER: the slider's pixel position shows the value's place
// between the parameter's minimum and maximum, and mouse, wheel and key input write new values
// back, clamped to that range. Every constructor goes through init, which checks the source and
// the box and calls update_slider to derive slider_travel and travel_start. slider_position,
// value_at_position and the hover and click tests all work from those two fields. process runs
// once per frame: it turns input into value changes and calls the event callback when the value
// differs from last_value. Wheel input goes only to the bar held in wheel_owner, which the most
// recent bar to run init or to be hovered takes.
WM_SCREEN_OBJECT* wheel_owner = nullptr;
// The first auto-repeat of a held part waits longer than scroll_repeat_delay after the click; each
// later step waits longer than scroll_repeat_interval. Both are compared against differences of
// frame_time.
INT_U32 scroll_repeat_delay = 500;
INT_U32 scroll_repeat_interval = 60;

// load_images fills each pattern with the base name, and the pattern's position is the image
// index. A bar without buttons loads only the entries before SCROLLBAR_IMAGE_LESS_UP.
const char* const scrollbar_image_formats[SCROLLBAR_IMAGES] = {
    "%s_bar",       "%s_bar_disabled", "%s_bar_over",       "%s_slider_up",  "%s_slider_down",
    "%s_slider_disabled", "%s_slider_over", "%s_less_up",   "%s_less_down",  "%s_less_disabled",
    "%s_less_over", "%s_more_up",      "%s_more_down",      "%s_more_disabled", "%s_more_over",
};

namespace
{

// handle_key compares these key codes with get_last_keysym().
constexpr INT_U32 KEY_HOME = 65360;
constexpr INT_U32 KEY_LEFT = 65361;
constexpr INT_U32 KEY_UP = 65362;
constexpr INT_U32 KEY_RIGHT = 65363;
constexpr INT_U32 KEY_DOWN = 65364;
constexpr INT_U32 KEY_PRIOR = 65365;
constexpr INT_U32 KEY_NEXT = 65366;
constexpr INT_U32 KEY_END = 65367;

// A null colour pointer gives 0.
ARGB_COLOUR colour_of(const ARGB_COLOUR* c)
{
    return c != nullptr ? *c : 0;
}

}   // namespace

// Builds a bar from a style set. Bits in ssef choose the orientation and whether the bar has
// buttons, and bits in shading_flags and ssf choose the look flags.
WM_SCROLLBAR::WM_SCROLLBAR(INT_U16 x1, INT_U16 y1, INT_S16 x2, INT_S16 y2, PARAMETER* source,
                           const WM_STYLE_SET* style, WM_EVENT_CALLBACK callback, void* user_pointer_in,
                           PTR_INT_CAST user_value_in)
    : WM_SCREEN_OBJECT(style != nullptr ? style->visible : 1, callback, user_pointer_in, user_value_in)
{
    set_fields_to_defaults();
    // When no style is given, a default-built WM_STYLE_SET supplies every setting read below.
    WM_STYLE_SET reset_style;
    if (style == nullptr)
        style = &reset_style;
    frame_style = style->shading_type;
    INT_U32 kind;
    if (style->ssef & SSEF_SB_HORIZONTAL)
        kind = (style->ssef & SSEF_SB_WITH_BUTTONS) ? SCROLLBAR_HORIZONTAL_BUTTONS : SCROLLBAR_HORIZONTAL;
    else
        kind = (style->ssef & SSEF_SB_WITH_BUTTONS) ? SCROLLBAR_VERTICAL_BUTTONS : SCROLLBAR_VERTICAL;
    INT_U8 look = 0;
    if (style->shading_flags & FRAME_CORNERS)
        look |= SCROLLBAR_LOOK_ROUNDED;
    if (style->ssf & SSF_VFADING)
        look |= SCROLLBAR_LOOK_VFADING;
    if (style->ssf & SSF_HFADING)
        look |= SCROLLBAR_LOOK_HFADING;
    if (style->ssf & SSF_DONT_RESIZE_IMAGE)
        look |= SCROLLBAR_LOOK_DONT_RESIZE;
    init((INT_S16)x1, (INT_S16)y1, x2, y2, (INT_S16)style->scrollbar_slider_width,
         (INT_S16)style->scrollbar_button_width, source, kind, look, &style->bg_colour, &style->active_colour,
         &style->active_colour, &style->fg_colour);
    // These settings come after init because init resets fields to their defaults. A disabled bar
    // ignores input in process, and show(false) is called so it is redrawn.
    if (style->ssf & SSF_DISABLED)
    {
        enabled = 0;
        if (visible)
            show(false);
    }
    if (style->image_filename != nullptr)
        load_images(style->image_path, style->image_filename, style);
    // A zero-alpha base colour leaves the colour set by the base class unchanged.
    if (colour_alpha(style->shading_base_colour) != 0)
        colour = style->shading_base_colour;
}

WM_SCROLLBAR::WM_SCROLLBAR(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 slider_length_in,
                           INT_S16 button_length_in, PARAMETER* source, INT_U32 orientation_in, INT_U8 look,
                           const ARGB_COLOUR* track, const ARGB_COLOUR* slider, const ARGB_COLOUR* button,
                           const ARGB_COLOUR* arrow, INT_U8 visible_in, WM_EVENT_CALLBACK callback,
                           void* user_pointer_in, PTR_INT_CAST user_value_in)
    : WM_SCREEN_OBJECT(visible_in, callback, user_pointer_in, user_value_in)
{
    set_fields_to_defaults();
    init(x1, y1, x2, y2, slider_length_in, button_length_in, source, orientation_in, look, track, slider, button,
         arrow);
}

// Returns a new heap object built by the explicit constructor. The caller owns it.
WM_SCROLLBAR* WM_SCROLLBAR::construct_variant(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2,
                                              INT_S16 slider_length_in, INT_S16 button_length_in, PARAMETER* source,
                                              INT_U32 orientation_in, INT_U8 look, const ARGB_COLOUR* track,
                                              const ARGB_COLOUR* slider, const ARGB_COLOUR* button,
                                              const ARGB_COLOUR* arrow, INT_U8 visible_in,
                                              WM_EVENT_CALLBACK callback, void* user_pointer_in,
                                              PTR_INT_CAST user_value_in)
{
    return new WM_SCROLLBAR(x1, y1, x2, y2, slider_length_in, button_length_in, source, orientation_in, look, track,
                            slider, button, arrow, visible_in, callback, user_pointer_in, user_value_in);
}

WM_SCROLLBAR::~WM_SCROLLBAR()
{
    // A widget made later at this address must not inherit the wheel.
    if (wheel_owner == this)
        wheel_owner = nullptr;
    // Releases every skin image slot.
    for (INT_S32 i = SCROLLBAR_IMAGES - 1; i >= 0; i--)
        images[i].clear();
}

// slider_length starts at 4, the smallest length init accepts.
void WM_SCROLLBAR::set_fields_to_defaults()
{
    orientation = SCROLLBAR_HORIZONTAL;
    value_source = nullptr;
    last_value = 0;
    slider_travel = 0;
    drag_offset = 0;
    travel_start = 0;
    slider_length = 4;
    button_length = 0;
    track_colour = slider_colour = button_colour = arrow_colour = 0;
    hover_colour = hover_arrow_colour = 0;
    dragging = 0;
    button_was_down = 0;
    look_flags = 0;
    large_step = 1;
    small_step = 1;
    enabled = 1;
    repeat_time = 0;
    repeat_part = SCROLL_PART_NONE;
    repeat_started = 0;
    step_callback = nullptr;
    value_changed = 0;
    wheel_step = 1;
    over_bar = over_slider = over_less = over_more = 0;
    keys_enabled = 1;
    wheel_enabled = 1;
    inverted = 0;
}

// Expects a non-null, non-pointer source with minimum <= maximum; each failed check is reported.
// Corners are swapped into order, and the box is made at least 4 pixels each way. For example,
// x1=10 and x2=11 become x2=13, which gives width 4.
void WM_SCROLLBAR::init(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 slider_length_in,
                        INT_S16 button_length_in, PARAMETER* source, INT_U32 orientation_in, INT_U8 look,
                        const ARGB_COLOUR* track, const ARGB_COLOUR* slider, const ARGB_COLOUR* button,
                        const ARGB_COLOUR* arrow)
{
    if (source == nullptr)
        report_error(0x72);
    if (source->type == POINTER_TYPE)
        report_error(0x73);
    if (source->get_minimum() > source->get_maximum())
        report_error(0x70);
    if (x1 > x2)
    {
        INT_S16 t = x1;
        x1 = x2;
        x2 = t;
    }
    if (y1 > y2)
    {
        INT_S16 t = y1;
        y1 = y2;
        y2 = t;
    }
    if (slider_length_in < 4)
    {
        report_warning(0x21);
        slider_length_in = 4;
    }
    if ((INT_S32)x2 - x1 < 3)
    {
        report_warning(0x20);
        x2 = (INT_S16)(x1 + 3);
    }
    if ((INT_S32)y2 - y1 < 3)
    {
        report_warning(0x20);
        y2 = (INT_S16)(y1 + 3);
    }
    // Any field set before this call goes back to its default.
    set_fields_to_defaults();
    value_source = source;
    x = x1;
    y = y1;
    width = (INT_S16)(x2 - x1 + 1);
    height = (INT_S16)(y2 - y1 + 1);
    orientation = orientation_in;
    button_length = button_length_in;
    slider_length = slider_length_in;
    track_colour = colour_of(track);
    slider_colour = colour_of(slider);
    button_colour = colour_of(button);
    arrow_colour = colour_of(arrow);
    // last_value starts at the source's value, so the first process does not call the callback.
    last_value = current_value();
    look_flags = look;
    // The AUTO look adds rounded corners and a fade across the bar's thickness: horizontal fading
    // for vertical bars and vertical fading for horizontal ones.
    if (look & SCROLLBAR_LOOK_AUTO)
        look_flags |= is_vertical() ? (SCROLLBAR_LOOK_ROUNDED | SCROLLBAR_LOOK_HFADING)
                                    : (SCROLLBAR_LOOK_ROUNDED | SCROLLBAR_LOOK_VFADING);
    update_slider();
    wheel_owner = this;
    wheel_count = 0;
    type_flags |= WM_TYPE_SCROLLBAR;
}

// slider_travel is the number of pixels the slider's reference edge can move, and travel_start is
// the first of them. For horizontal bars that edge is the slider's right end (x + s), and for
// vertical bars it is the top. For example, a horizontal bar with buttons, width 100, s 10 and b
// 15, gets travel 60 and start x+25. A box too short for the slider plus both buttons is reported.
void WM_SCROLLBAR::update_slider()
{
    const INT_S32 s = slider_length, b = button_length;
    switch (orientation)
    {
    case SCROLLBAR_HORIZONTAL:
        slider_travel = width - s;
        travel_start = x + s;
        break;
    case SCROLLBAR_HORIZONTAL_BUTTONS:
        if (width < s + 2 * b)
            report_error(0x70);
        slider_travel = width - s - 2 * b;
        travel_start = x + b + s;
        break;
    case SCROLLBAR_VERTICAL:
        slider_travel = height - s;
        travel_start = y;
        break;
    case SCROLLBAR_VERTICAL_BUTTONS:
        if (height < s + 2 * b)
            report_error(0x70);
        slider_travel = height - s - 2 * b;
        travel_start = y + b;
        break;
    default:
        report_error(0x74);
    }
}

// Gives the bar length without the two buttons, or 0 for an unknown orientation.
INT_S32 WM_SCROLLBAR::track_length() const
{
    switch (orientation)
    {
    case SCROLLBAR_HORIZONTAL:
        return width;
    case SCROLLBAR_HORIZONTAL_BUTTONS:
        return width - 2 * button_length;
    case SCROLLBAR_VERTICAL:
        return height;
    case SCROLLBAR_VERTICAL_BUTTONS:
        return height - 2 * button_length;
    default:
        return 0;
    }
}

// Copies images from the style when it has loaded them; otherwise it loads files named from the
// patterns. Button slots beyond count are always cleared. A null base name clears every slot.
// Returns whether the required set is complete.
bool WM_SCROLLBAR::load_images(const char* path_text, const char* base_name, const WM_STYLE_SET* style)
{
    const INT_S32 count = has_buttons() ? SCROLLBAR_IMAGES : SCROLLBAR_IMAGE_LESS_UP;
    if (style != nullptr && style->images_loaded())
    {
        for (INT_S32 i = 0; i < count; i++)
            if (style->state_images[STYLE_IMAGE_BAR + i] != nullptr)
                images[i].copy(style->state_images[STYLE_IMAGE_BAR + i]);
        for (INT_S32 i = count; i < SCROLLBAR_IMAGES; i++)
            images[i].clear();
        return images_complete();
    }
    if (base_name == nullptr)
    {
        clear_images();
        return false;
    }
    char name[256];
    for (INT_S32 i = 0; i < SCROLLBAR_IMAGES; i++)
    {
        // A slot past count gets n = -1 and is cleared.
        INT_S32 n = i < count ? snprintf(name, sizeof name, scrollbar_image_formats[i], base_name) : -1;
        // A name cut to the buffer would load another file: such a set stays empty.
        if (n < 0 || n >= (INT_S32)sizeof name)
            images[i].clear();
        else
            images[i].load(path_text, name, 0);
    }
    return images_complete();
}

// Turns the folder into path text and loads from it.
bool WM_SCROLLBAR::load_images_from_folder(const FOLDER& folder, const char* base_name, const WM_STYLE_SET* style)
{
    char path[FOLDER_PATH_SIZE];
    folder.get_path_text(path);
    return load_images(path, base_name, style);
}

void WM_SCROLLBAR::clear_images()
{
    for (INT_S32 i = 0; i < SCROLLBAR_IMAGES; i++)
        images[i].clear();
}

// A skin needs the bar and both slider states, plus the four button up and down images when the
// bar has buttons. The disabled and over images are optional. update_hover uses skin geometry only
// when this returns true.
bool WM_SCROLLBAR::images_complete() const
{
    if (!images[SCROLLBAR_IMAGE_BAR].is_loaded() || !images[SCROLLBAR_IMAGE_SLIDER_UP].is_loaded() ||
        !images[SCROLLBAR_IMAGE_SLIDER_DOWN].is_loaded())
        return false;
    if (!has_buttons())
        return true;
    return images[SCROLLBAR_IMAGE_LESS_UP].is_loaded() && images[SCROLLBAR_IMAGE_LESS_DOWN].is_loaded() &&
           images[SCROLLBAR_IMAGE_MORE_UP].is_loaded() && images[SCROLLBAR_IMAGE_MORE_DOWN].is_loaded();
}

// A step callback, when set, overrides the fixed steps. The guard sets *gone, or a local flag when
// gone is null, if the callback deletes the bar. Parts other than small and large give 0.
INT_S32 WM_SCROLLBAR::get_step(INT_S32 part, bool* gone)
{
    if (step_callback != nullptr)
    {
        bool own = false;
        WM_DELETION_GUARD guard(deleted_flag, gone != nullptr ? gone : &own);
        return step_callback(this, part);
    }
    if (part == SCROLL_PART_SMALL_UP || part == SCROLL_PART_SMALL_DOWN)
        return small_step;
    if (part == SCROLL_PART_LARGE_UP || part == SCROLL_PART_LARGE_DOWN)
        return large_step;
    return 0;
}

INT_S32 WM_SCROLLBAR::current_value() const
{
    return value_source->get_int(&value_source->value);
}

void WM_SCROLLBAR::write_value(INT_S64 v)
{
    // Wide ranges overflow 32 bits in v +- step; clamp here, where the value is
    // still exact, then let the source store it in its own type.
    const INT_S64 lo = value_source->get_minimum(), hi = value_source->get_maximum();
    if (v > hi)
        v = hi;
    if (v < lo)
        v = lo;
    // After clamping, set_int stores the value in the source's own type.
    value_source->set_int(&value_source->value, (INT_S32)v);
}

// Returns true only when the step callback deleted the bar, and callers must then return without
// touching members. UP parts add the step and DOWN parts subtract it, in 64 bits before clamping.
bool WM_SCROLLBAR::apply_part(INT_S32 part)
{
    bool gone = false;
    const INT_S64 step = get_step(part, &gone);
    if (gone)
        return true;
    if (part == SCROLL_PART_SMALL_UP || part == SCROLL_PART_LARGE_UP)
        write_value((INT_S64)current_value() + step);
    else if (part == SCROLL_PART_SMALL_DOWN || part == SCROLL_PART_LARGE_DOWN)
        write_value((INT_S64)current_value() - step);
    return false;
}

// Mirrors the value within the range. For example, with range 0..100, 30 becomes 70. process flips
// before handling input and flips back after, so the input code works on the mirrored value.
void WM_SCROLLBAR::flip_value()
{
    const INT_S64 lo = value_source->get_minimum(), hi = value_source->get_maximum();
    write_value(lo + hi - current_value());
}

// Maps a value to pixels in 64 bits. For example, with range 0..100, travel 90 and start 10, v=50
// gives 50*90/100+10 = 55 on a horizontal bar and 45+10 on a vertical one, where the maximum sits
// at the top. A collapsed range puts the slider at the bottom or the left.
INT_S32 WM_SCROLLBAR::slider_position(INT_S32 v) const
{
    const INT_S64 lo = value_source->get_minimum(), hi = value_source->get_maximum();
    const INT_S64 l = slider_travel, t = travel_start;
    if (hi == lo)
        return (INT_S32)(is_vertical() ? t + l : t);
    if (is_vertical())
        return (INT_S32)((hi - v) * l / (hi - lo) + t);
    return (INT_S32)((v - lo) * l / (hi - lo) + t);
}

// Gives slider_position as the 16-bit coordinate used by the hover test.
INT_S16 WM_SCROLLBAR::slider_position_16(INT_S32 v) const
{
    return (INT_S16)(slider_position(v) - travel_start + (INT_S16)travel_start);
}

// Inverse of slider_position. For example, with range 0..100, travel 90 and start 10, p=55 gives
// 45*100/90 = 50 on a horizontal bar. With no travel the value is unchanged, and a collapsed range
// gives the maximum.
INT_S32 WM_SCROLLBAR::value_at_position(INT_S32 p) const
{
    const INT_S64 lo = value_source->get_minimum(), hi = value_source->get_maximum();
    if (slider_travel <= 0)
        return current_value();
    if (lo == hi)
        return (INT_S32)hi;
    const INT_S64 offset = (INT_S64)(p - travel_start) * (hi - lo) / slider_travel;
    return (INT_S32)(is_vertical() ? hi - offset : lo + offset);
}

// Sets four hover flags from the mouse position. Strict comparisons leave out the outer pixel
// border. With a skin, each button spans the bar's full thickness and the bar area excludes the
// buttons; without one, the button areas are inset by 2 to 3 pixels. On vertical bars "less" is at
// the bottom, and on horizontal bars it is at the left.
void WM_SCROLLBAR::update_hover(INT_S16 mx, INT_S16 my)
{
    // While process works on the flipped value, so does the hover test.
    INT_S32 shown = last_value;
    if (inverted)
        shown = (INT_S32)((INT_S64)value_source->get_minimum() + value_source->get_maximum() - last_value);
    const INT_S32 pos = slider_position_16(shown);
    const INT_S32 s = slider_length, b = button_length, w = width, h = height;
    const bool skin = images_complete();
    INT_U8 slider_over, bar, less, more;
    if (is_vertical())
    {
        slider_over = x < mx && mx < x + w - 1 && pos < my && my < pos + s - 1;
        if (orientation == SCROLLBAR_VERTICAL_BUTTONS && skin)
            bar = x < mx && mx < x + w - 1 && y + b < my && my < y + h - 1 - b;
        else
            bar = x < mx && mx < x + w - 1 && y < my && my < y + h - 1;
        if (skin)
        {
            less = x < mx && mx < x + w - 1 && y + h - b < my && my < y + h - 1;
            more = x < mx && mx < x + w - 1 && y < my && my < y + b - 1;
        }
        else
        {
            less = x + 2 < mx && mx < x + w - 3 && y + h - b - 1 <= my && my < y + h - 3;
            more = x + 2 < mx && mx < x + w - 3 && y + 2 < my && my <= y + b;
        }
    }
    else
    {
        slider_over = pos - s < mx && mx < pos - 1 && y < my && my < y + h - 1;
        if (orientation == SCROLLBAR_HORIZONTAL_BUTTONS && skin)
            bar = x + b < mx && mx < x + w - b - 1 && y < my && my < y + h - 1;
        else
            bar = x < mx && mx < x + w - 1 && y < my && my < y + h - 1;
        if (skin)
        {
            less = x < mx && mx < x + b - 1 && y < my && my < y + h - 1;
            more = x + w - b < mx && mx < x + w - 1 && y < my && my < y + h - 1;
        }
        else
        {
            less = x + 2 < mx && mx <= x + b && y + 2 < my && my < y + h - 3;
            more = x + w - b - 3 < mx && mx < x + w - 3 && y + 2 < my && my < y + h - 3;
        }
    }
    // show(false) is called only when some flag changes; then the new flags are stored.
    if (bar != over_bar || slider_over != over_slider || less != over_less || more != over_more)
    {
        show(false);
        over_bar = bar;
        over_slider = slider_over;
        over_less = less;
        over_more = more;
    }
}

// a is the mouse coordinate along the bar, and pos comes from slider_position. For example, on a
// vertical bar with buttons where t=y+15, l=60, s=10 and pos=y+40: y+5 gives small up, y+30 gives
// large up, y+45 gives none because it is on the slider, and y+90 (past t+l+s) gives small down.
INT_S32 WM_SCROLLBAR::track_click_part(INT_S32 a, INT_S32 pos) const
{
    const INT_S32 t = travel_start, l = slider_travel, s = slider_length;
    if (!is_vertical())
    {
        if (orientation == SCROLLBAR_HORIZONTAL_BUTTONS && a < t - s)
            return SCROLL_PART_SMALL_DOWN;
        if (a < pos - s)
            return SCROLL_PART_LARGE_DOWN;
        if (orientation == SCROLLBAR_HORIZONTAL_BUTTONS && a > t + l)
            return SCROLL_PART_SMALL_UP;
        if (a > pos)
            return SCROLL_PART_LARGE_UP;
        return SCROLL_PART_NONE;
    }
    if (orientation == SCROLLBAR_VERTICAL_BUTTONS && a < t)
        return SCROLL_PART_SMALL_UP;
    if (a < pos)
        return SCROLL_PART_LARGE_UP;
    if (orientation == SCROLLBAR_VERTICAL_BUTTONS && a > t + l + s)
        return SCROLL_PART_SMALL_DOWN;
    if (a > pos + s)
        return SCROLL_PART_LARGE_DOWN;
    return SCROLL_PART_NONE;
}

// Returns true only if a step callback deleted the bar. On horizontal bars, Home and End jump to
// the minimum and maximum. On vertical bars they jump only with Control, Home to the maximum at
// the top and End to the minimum. Control turns the arrow keys into large steps.
bool WM_SCROLLBAR::handle_key()
{
    const bool ctrl = control_with(pending_key_modifiers);
    const INT_U32 key = get_last_keysym();
    const INT_S64 lo = value_source->get_minimum(), hi = value_source->get_maximum();
    if (!is_vertical())
    {
        switch (key)
        {
        case KEY_LEFT:
            return apply_part(ctrl ? SCROLL_PART_LARGE_DOWN : SCROLL_PART_SMALL_DOWN);
        case KEY_RIGHT:
            return apply_part(ctrl ? SCROLL_PART_LARGE_UP : SCROLL_PART_SMALL_UP);
        case KEY_HOME:
            write_value(lo);
            break;
        case KEY_END:
            write_value(hi);
            break;
        default:
            break;
        }
        return false;
    }
    switch (key)
    {
    case KEY_UP:
        return apply_part(ctrl ? SCROLL_PART_LARGE_UP : SCROLL_PART_SMALL_UP);
    case KEY_DOWN:
        return apply_part(ctrl ? SCROLL_PART_LARGE_DOWN : SCROLL_PART_SMALL_DOWN);
    case KEY_PRIOR:
        return apply_part(SCROLL_PART_LARGE_UP);
    case KEY_NEXT:
        return apply_part(SCROLL_PART_LARGE_DOWN);
    case KEY_HOME:
        if (ctrl)
            write_value(hi);
        break;
    case KEY_END:
        if (ctrl)
            write_value(lo);
        break;
    default:
        break;
    }
    return false;
}

// Does nothing more when base_process deleted the bar, returned an action, or the bar is hidden.
// value_changed reports a change made outside the bar since the last frame, so the callback can
// read it.
ACTION_CODE WM_SCROLLBAR::process()
{
    bool gone = false;
    ACTION_CODE result = base_process(&gone);
    if (gone || result != 0 || !visible)
        return result;
    MOUSE_INFO mouse;
    value_changed = current_value() != last_value;
    bool redraw = false;
    const bool was_enabled = enabled != 0;
    if (was_enabled)
    {
        if (inverted)
            flip_value();
        const INT_S16 mx = mouse_x, my = mouse_y;
        const bool button1 = (mouse_buttons & 1) != 0;
        update_hover(mx, my);
        const INT_S32 a = is_vertical() ? my : mx;
        const INT_S32 t = travel_start, l = slider_travel, s = slider_length;

        // Hovering hands the wheel to this bar when its wheel is enabled and resets the pending
        // count. Pressing outside the bar cancels auto-repeat.
        const bool over = is_over(mx, my);
        if (over)
        {
            if (wheel_owner != this && wheel_enabled)
            {
                wheel_owner = this;
                wheel_count = 0;
            }
        }
        else if (button1)
        {
            if (repeat_part != SCROLL_PART_NONE)
                redraw = true;
            repeat_part = SCROLL_PART_NONE;
        }
        if (wheel_owner == this && wheel_enabled && wheel_count != 0)
        {
            // The count is read as a signed 16-bit number. For example, -2 with wheel_step 3 moves
            // the value by -6 before clamping.
            write_value((INT_S64)current_value() + (INT_S64)(INT_S16)wheel_count * wheel_step);
            wheel_count = 0;
        }

        // A true result means the bar was deleted, so nothing after this line may run.
        if (focus_object == this && keys_enabled && handle_key())
            return 0;

        // Releasing the button ends both dragging and repeating.
        if (!button1)
        {
            if (dragging || repeat_part != SCROLL_PART_NONE)
                redraw = true;
            dragging = 0;
            repeat_part = SCROLL_PART_NONE;
        }
        else
        {
            bool skip_drag = false;
            if (over)
            {
                set_focus(&gone);
                if (gone)
                    return 0;
                if (repeat_part != SCROLL_PART_NONE)
                {
                    // With the default settings, the held part steps once at the click, again
                    // after more than 500, then after every 60 more.
                    const INT_U32 wait = repeat_started ? scroll_repeat_interval : scroll_repeat_delay;
                    if (frame_time - repeat_time > wait)
                    {
                        repeat_started = 1;
                        repeat_time = frame_time;
                        if (apply_part(repeat_part))
                            return 0;
                        redraw = true;
                    }
                    // While a part repeats, no drag can start.
                    skip_drag = true;
                }
                else if (!dragging)
                {
                    // A click on the slider gives SCROLL_PART_NONE and is left to the drag code
                    // below. Any other part steps once at once and starts the repeat timer.
                    const INT_S32 part = track_click_part(a, slider_position(current_value()));
                    if (part != SCROLL_PART_NONE)
                    {
                        repeat_part = part;
                        repeat_started = 0;
                        repeat_time = frame_time;
                        if (apply_part(part))
                            return 0;
                        redraw = true;
                    }
                }
            }
            if (!skip_drag)
            {
                // A drag starts only on the first frame of a press, so moving onto the bar with
                // the button held does not grab it. The drag zone is the slider's whole travel
                // range across the full thickness.
                if (repeat_part == SCROLL_PART_NONE && !button_was_down)
                {
                    bool in_zone;
                    if (is_vertical())
                        in_zone = x <= mx && mx < x + width && t <= my && my <= t + l + s;
                    else
                        in_zone = y <= my && my < y + height && t - s <= mx && mx <= t + l;
                    if (in_zone)
                    {
                        dragging = 1;
                        const INT_S32 pos = slider_position(current_value());
                        // Grabbing inside the slider keeps the grab point under the mouse.
                        // Otherwise the offset is 0, and the reference edge jumps to the mouse.
                        const bool inside = is_vertical() ? (pos < a && a < pos + s) : (pos - s < a && a < pos);
                        drag_offset = inside ? pos - a + 1 : 0;
                    }
                }
                if (dragging)
                {
                    INT_S32 p = a + drag_offset;
                    // Positions within one pixel of either end snap to it, so the minimum and
                    // maximum are reachable. For example, with t=10, p=11 becomes 10.
                    if (p <= t + 1)
                        p = t;
                    if (p >= t + l - 1)
                        p = t + l;
                    write_value(value_at_position(p));
                }
            }
        }
    }
    if (was_enabled)
    {
        // button_was_down is only updated while enabled; the value is flipped back before the
        // change test.
        button_was_down = (mouse_buttons & 1) != 0;
        if (inverted)
            flip_value();
    }
    // Any change this frame, by input or by a step callback, redraws the bar and calls the
    // callback.
    const INT_S32 now = current_value();
    if (now != last_value)
    {
        if (visible)
            show(false);
        // The callback may read last_value and value_changed, so both are
        // written after it, and only while the bar still exists.
        if (event_callback != nullptr)
        {
            WM_DELETION_GUARD guard(deleted_flag, &gone);
            result = event_callback(this, user_pointer, user_value);
            if (gone)
                return result;
        }
        last_value = current_value();
    }
    else if (redraw && visible)
        show(false);
    // value_changed holds only for this frame's callback.
    value_changed = 0;
    return result;
}

// travel_start depends on the position, so slider geometry is recomputed after a real move.
void WM_SCROLLBAR::move_to(INT_S16 new_x, INT_S16 new_y)
{
    if (new_x == x && new_y == y)
        return;
    WM_SCREEN_OBJECT::move_to(new_x, new_y);
    update_slider();
}

// Slider travel depends on the size; update_slider reports a size too small for the slider plus
// both buttons.
void WM_SCROLLBAR::set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children)
{
    if (new_width == width && new_height == height)
        return;
    WM_SCREEN_OBJECT::set_size(new_width, new_height, resize_children);
    update_slider();
}

// Keyboard focus needs the bar enabled, keys enabled and the focusable flag set.
bool WM_SCROLLBAR::can_focus()
{
    return enabled && keys_enabled && focusable;
}
