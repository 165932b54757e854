// The progress bar: construction, the skin, stepping from blocking work and
// painting.
#include "wm/progress_bar.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "core/error.h"
#include "core/seams.h"
#include "graphics/text.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/desktop.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "wm/frame_painter.h"

// Wall-clock second of the last event pump done by step. It is shared by every bar, so blocking
// work pumps events at most once per second, whichever bar it steps.
INT_U32 progress_pump_second = 0;

namespace
{

// Reads the test seam's clock when one is set and time() otherwise, cut to 32 bits. The value is
// only compared for a change, never used as a date.
INT_U32 wall_second()
{
    return (INT_U32)(marn_seams.wall_clock != nullptr ? marn_seams.wall_clock() : time(nullptr));
}

// Returns a copy of the string on the heap, terminator included; the bar frees it with delete[]. A
// null string gives null.
char* copy_text(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = strlen(text) + 1;
    char* copy = new (std::nothrow) char[n];
    if (copy == nullptr)
        report_error(0x111);
    memcpy(copy, text, n);
    return copy;
}

// Size of one slice of an image set along one axis. A width is read through the set's cache when
// it has one, and an empty slot gives 0.
INT_S32 loaded_size(const IMAGE_SET& set, INT_U8 slot, bool widths)
{
    const IMAGE* image = set.images[slot];
    if (image == nullptr)
        return 0;
    if (!widths)
        return image->height;
    return set.cache != nullptr ? set.cache->loaded_width(image) : image->width;
}

// Total of the three fixed slices along one axis: left, middle and right for widths, or top,
// middle and bottom for heights. Paint uses it as the shortest length a filled image is drawn at;
// slices 4, 2 and 4 pixels wide give 10.
INT_S32 slice_sum(const IMAGE_SET& set, bool widths)
{
    if (widths)
        return loaded_size(set, IMAGE_SET_LEFT, true) + loaded_size(set, IMAGE_SET_MIDDLE, true) +
               loaded_size(set, IMAGE_SET_RIGHT, true);
    return loaded_size(set, IMAGE_SET_TOP, false) + loaded_size(set, IMAGE_SET_MIDDLE, false) +
           loaded_size(set, IMAGE_SET_BOTTOM, false);
}

// Passed for the two extra colour arguments of every draw_text_in_box call here.
const ARGB_COLOUR NO_COLOUR = 0;

}   // namespace

// Zero range, no strings, empty image sets and the default font values. The scroll interval of 300
// and frame style 6 are the same values init sets.
WM_PROGRESS_BAR::WM_PROGRESS_BAR()
    : WM_SCREEN_OBJECT(1, nullptr, nullptr, 0), title(nullptr), bar_text(nullptr), range(0), value(0), bg_colour(0),
      title_colour(0), bar_colour(0), bar_text_colour(0), empty_colour(0), alt_text_colour(0), font_id(0xFF),
      font_x_size(-1), font_y_size(-1), left_gap(0), right_gap(0), top_gap(0), bottom_gap(0), flags(0),
      last_x_scroll(0), last_y_scroll(0), x_scroll_speed(0), y_scroll_speed(0), scroll_interval(300),
      bar_frame_style(6)
{
    type_flags |= WM_TYPE_PROGRESS_BAR;
}

// A null style is replaced by a default-constructed WM_STYLE_SET. The style's SSF and SSEF bits
// are turned into the bar's own PROGRESS_ flags, then init sets the geometry and colours, then the
// style's remaining values override them.
WM_PROGRESS_BAR::WM_PROGRESS_BAR(INT_U16 x_in, INT_U16 y_in, INT_U16 width_in, INT_U16 height_in,
                                 const char* title_in, INT_S32 range_in, const WM_STYLE_SET* style)
    : WM_PROGRESS_BAR()
{
    WM_STYLE_SET reset_style;
    if (style == nullptr)
        style = &reset_style;
    // The style decides whether the bar starts visible, and a visible bar also starts dirty.
    visible = dirty = style->visible;
    frame_style = style->shading_type;
    INT_U8 f = 0;
    if (!(style->ssf & SSF_DRAW_BORDER))
        f |= PROGRESS_NO_BORDER;
    if (style->ssf & SSF_DONT_RESIZE_IMAGE)
        f |= PROGRESS_DONT_RESIZE_IMAGE;
    if (style->ssef & SSEF_PB_ONLY_DRAW_BAR)
        f |= PROGRESS_ONLY_BAR;
    if (style->ssef & SSEF_PB_VERTICAL)
        f |= PROGRESS_VERTICAL;
    if (style->ssef & SSEF_PB_NO_SHADING)
        f |= PROGRESS_NO_SHADING;
    if (style->ssef & SSEF_PB_POSITION_TEXT_ON_BAR)
        f |= PROGRESS_TEXT_ON_BAR;
    if (style->ssef & SSEF_PB_DRAW_ALT_PERCENTAGE)
        f |= PROGRESS_ALT_PERCENTAGE;
    // The style's background, foreground and highlight colours become the bar's background, title
    // and fill colours.
    init(x_in, y_in, width_in, height_in, title_in, range_in, &style->bg_colour, &style->fg_colour,
         &style->highlight_colour, f, style->font_id, (INT_S16)style->font_x_sz, (INT_S16)style->font_y_sz,
         (INT_S16)style->border_left_gap, (INT_S16)style->border_right_gap, (INT_S16)style->border_top_gap,
         (INT_S16)style->border_bottom_gap);
    // Must come after init, which resets bar_text_colour to the title colour.
    bar_text_colour = style->highlight_text_colour;
    // Images are only looked for when the style names a file. load_images then prefers the images
    // the style already holds.
    if (style->image_filename != nullptr)
        load_images(style->image_path, style->image_filename, style);
    // The shading base colour replaces the object's colour only when its alpha is nonzero.
    if (colour_alpha(style->shading_base_colour) != 0)
        colour = style->shading_base_colour;
}

// Frees both owned strings and empties all four image sets.
WM_PROGRESS_BAR::~WM_PROGRESS_BAR()
{
    delete[] title;
    delete[] bar_text;
    bg_image.clear();
    empty_image.clear();
    full_image.clear();
    alt_image.clear();
}

// Sets geometry, title, range and colours, and restarts value at 0 with no bar text. Font and gap
// arguments of -1 mean defaults: the drawing target's character size (8 without a target), half
// the font width beside the bar, and the font centred in the height above and below it.
void WM_PROGRESS_BAR::init(INT_U16 x_in, INT_U16 y_in, INT_U16 width_in, INT_U16 height_in, const char* title_in,
                           INT_S32 range_in, const ARGB_COLOUR* first, const ARGB_COLOUR* second,
                           const ARGB_COLOUR* third, INT_U8 flags_in, INT_U8 font, INT_S16 font_x, INT_S16 font_y,
                           INT_S16 left, INT_S16 right, INT_S16 top, INT_S16 bottom)
{
    // Reading the unsigned inputs as 16-bit signed values makes very large ones negative, so they
    // fail the bounds check against the screen get_alignment picks.
    const INT_S32 sx = (INT_S16)x_in, sy = (INT_S16)y_in;
    const INT_S16 screen = get_alignment(x_in, (INT_S16)y_in);
    if (sx < 0 || sy < 0 || sy + (INT_S32)height_in > get_screen_height((INT_U16)screen) ||
        sx + (INT_S32)width_in > get_screen_width((INT_U16)screen))
        report_error(0x110);
    x = (INT_S16)sx;
    y = (INT_S16)sy;
    width = (INT_S16)width_in;
    height = (INT_S16)height_in;
    flags = flags_in;
    // Frees any earlier strings, since init may run on a bar that already has them. A vertical bar
    // keeps no title.
    delete[] title;
    title = (flags & PROGRESS_VERTICAL) ? nullptr : copy_text(title_in);
    delete[] bar_text;
    bar_text = nullptr;
    range = range_in;
    value = 0;
    bg_colour = first != nullptr ? *first : 0;
    title_colour = second != nullptr ? *second : 0;
    bar_colour = third != nullptr ? *third : 0;
    // Bar text and alternative text start in the title colour until a caller sets them.
    bar_text_colour = title_colour;
    empty_colour = 0;
    alt_text_colour = title_colour;
    font_id = font;
    const IMAGE* target = drawing_target;
    font_x_size = font_x != -1 ? font_x : (target != nullptr ? (INT_S16)target->char_width : 8);
    font_y_size = font_y != -1 ? font_y : (target != nullptr ? (INT_S16)target->char_height : 8);
    left_gap = left != -1 ? left : (INT_S16)(font_x_size / 2);
    right_gap = right != -1 ? right : (INT_S16)(font_x_size / 2);
    // Example: height 20 with an 8-pixel font gives (20 - 8) / 2 = 6 above and below. A font
    // taller than the bar gives 0, not a negative gap.
    INT_S16 half = (INT_S16)((height - font_y_size) / 2);
    if (half < 0)
        half = 0;
    top_gap = top != -1 ? top : half;
    bottom_gap = bottom != -1 ? bottom : half;
    // Both scroll timers start now, so the first overlay scroll waits a full interval.
    last_x_scroll = last_y_scroll = get_ms_time();
    x_scroll_speed = y_scroll_speed = 0;
    scroll_interval = 300;
    bar_frame_style = 6;
    type_flags |= WM_TYPE_PROGRESS_BAR;
}

// When the style already holds loaded images, its state images are copied into the four sets; a
// slot the style lacks leaves that set as it was. Otherwise the files base_bg, base_empty,
// base_full and base_alt are loaded from path_text. The result tells whether the image face (empty
// and full) is ready.
bool WM_PROGRESS_BAR::load_images(const char* path_text, const char* base_name, const WM_STYLE_SET* style)
{
    if (style != nullptr && style->images_loaded())
    {
        const INT_U8 slots[4] = {STYLE_IMAGE_BG, STYLE_IMAGE_EMPTY, STYLE_IMAGE_FULL, STYLE_IMAGE_ALTERNATE};
        IMAGE_SET* sets[4] = {&bg_image, &empty_image, &full_image, &alt_image};
        for (int i = 0; i < 4; i++)
            if (style->state_images[slots[i]] != nullptr)
                sets[i]->copy(style->state_images[slots[i]]);
        return has_image_face();
    }
    if (base_name == nullptr)
    {
        // With no base name, the background, empty and full sets are emptied.
        clear_images();
        return false;
    }
    const char* formats[4] = {"%s_bg", "%s_empty", "%s_full", "%s_alt"};
    IMAGE_SET* sets[4] = {&bg_image, &empty_image, &full_image, &alt_image};
    char name[256];
    for (int i = 0; i < 4; i++)
    {
        // snprintf returns the length it wanted to write, so a value of 256 or more means the name
        // was cut.
        const int n = snprintf(name, sizeof name, formats[i], base_name);
        // A cut name would name another file: the set stays empty instead.
        if (n < 0 || n >= (int)sizeof name)
            sets[i]->clear();
        else
            sets[i]->load(path_text, name, 0);
    }
    return has_image_face();
}

// Turns the folder into path text and loads exactly as load_images does.
bool WM_PROGRESS_BAR::load_images_from_folder(const FOLDER& folder, const char* base_name, const WM_STYLE_SET* style)
{
    char path[FOLDER_PATH_SIZE];
    folder.get_path_text(path);
    return load_images(path, base_name, style);
}

// Image painting needs both the empty and the full set; the background and alternate sets are
// optional.
bool WM_PROGRESS_BAR::has_image_face() const
{
    return empty_image.is_loaded() && full_image.is_loaded();
}

void WM_PROGRESS_BAR::clear_images()
{
    bg_image.clear();
    empty_image.clear();
    full_image.clear();
}

// For blocking work that runs outside the event loop. Each call advances a moving overlay, but
// events are pumped only when the wall-clock second has changed since the last pump.
void WM_PROGRESS_BAR::step()
{
    scroll_if_moving();
    const INT_U32 second = wall_second();
    if (second != progress_pump_second)
    {
        progress_pump_second = second;
        pump_events();
    }
}

void WM_PROGRESS_BAR::set_text(const char* text, bool present)
{
    // The copy is taken before the old text is freed, so text may point into bar_text itself.
    char* copy = copy_text(text);
    delete[] bar_text;
    bar_text = copy;
    // Presenting redraws the bar, swaps its screen and steps at once. Otherwise only a visible bar
    // is passed to show(false).
    if (present)
    {
        redraw_now(this);
        swap_screens(get_alignment((INT_U16)x, y));
        step();
    }
    else if (visible)
        show(false);
}

void WM_PROGRESS_BAR::scroll_if_moving()
{
    if (x_scroll_speed != 0 || y_scroll_speed != 0)
        scroll();
}

// For each axis, moves the full image's overlay offset by the elapsed milliseconds divided by the
// speed's size, wrapped by the largest overlay size on that axis. Example: speed 10, 350 ms
// elapsed, overlay 64 wide and offset 40: 35 + 40 = 75, wrapped to 11. With speed -10 the offset
// becomes 5.
void WM_PROGRESS_BAR::scroll()
{
    const INT_U32 now = get_ms_time();
    const IMAGE* overlays[3] = {full_image.images[IMAGE_SET_CENTRED_OVERLAY],
                                full_image.images[IMAGE_SET_SCALED_OVERLAY],
                                full_image.images[IMAGE_SET_TILED_OVERLAY]};
    for (int axis = 0; axis < 2; axis++)
    {
        const bool horizontal = axis == 0;
        const INT_S32 speed = horizontal ? x_scroll_speed : y_scroll_speed;
        INT_U32& last = horizontal ? last_x_scroll : last_y_scroll;
        INT_S16& offset = horizontal ? full_image.overlay_x : full_image.overlay_y;
        INT_S32 m = 0;
        for (const IMAGE* overlay : overlays)
            if (overlay != nullptr)
            {
                const INT_S32 size = horizontal ? overlay->width : overlay->height;
                if (size > m)
                    m = size;
            }
        // An axis with no overlay, no speed, or no more than scroll_interval ms since its last
        // move is skipped. The unsigned subtraction still works when the millisecond counter
        // wraps.
        if (m == 0 || speed == 0 || !(now - last > (INT_U32)(INT_S32)scroll_interval))
            continue;
        const INT_S32 magnitude = speed < 0 ? -speed : speed;
        INT_S32 off = (INT_S32)(((now - last) / (INT_U32)magnitude) % (INT_U32)m);
        off = (speed < 0 ? -off : off) + offset;
        if (off > m)
            off -= m;
        if (off < 0)
            off += m;
        // The overlay is marked for recomposing only when the offset really changed.
        if (off != offset)
            full_image.recompose = 1;
        offset = (INT_S16)off;
        show(false);
        // The timer restarts only when this axis moved, so slow scrolls gather elapsed time.
        last = now;
    }
}

// Filled length along a bar of length d: d * value / range + 1, with the product taken in 64 bits.
// It is never less than 2b + 1, so the fill spans the border on both sides. Example: d 200, value
// 30, range 120 gives 51; a range of 0 gives all of d.
INT_S32 WM_PROGRESS_BAR::filled_length(INT_S32 d, INT_S32 b) const
{
    if (range == 0)
        return d;
    INT_S64 l = (INT_S64)d * value / range + 1;
    if (l < 2 * (INT_S64)b + 1)
        l = 2 * (INT_S64)b + 1;
    return (INT_S32)l;
}

// Truncating whole percent. The alternative text is the share still to go. Example: value 1 of 3
// gives 33% and 66%, so the two need not add to 100. A range of 0 shows 100%.
void WM_PROGRESS_BAR::percentage_text(char* buffer, INT_U32 size, bool alternative) const
{
    if (range == 0)
    {
        snprintf(buffer, size, "100%%");
        return;
    }
    const INT_S64 shown = alternative ? (INT_S64)100 * ((INT_S64)range - value) / range : (INT_S64)value * 100 / range;
    snprintf(buffer, size, "%ld%%", (long)shown);
}

// Moves the overlay before the base class update, so a bar scrolls inside the event loop as well
// as in step.
ACTION_CODE WM_PROGRESS_BAR::update(bool popups)
{
    scroll_if_moving();
    return WM_SCREEN_OBJECT::update(popups);
}

// A progress bar never takes the keyboard focus.
bool WM_PROGRESS_BAR::can_focus()
{
    return false;
}

// Paints the frame, title and empty track unless only the bar is wanted. It then paints the fill
// and the text. b is the border inside which the fill stays; it is 0 with the image face or in
// bar-only mode.
void WM_PROGRESS_BAR::paint()
{
    IMAGE* target = drawing_target;
    if (target == nullptr)
        return;
    // Painting marks the bar visible.
    visible = 1;
    const bool face = has_image_face();
    const INT_U8 stretch = (flags & PROGRESS_DONT_RESIZE_IMAGE) ? 0 : 1;
    const INT_S32 w = width, h = height;
    INT_S32 bw, bh, bx, by, b;
    if (!(flags & PROGRESS_ONLY_BAR))
    {
        if (face)
        {
            bg_image.draw(x, y, (INT_S16)(x + w - 1), (INT_S16)(y + h - 1), stretch, target, 0, 0);
            b = 0;
        }
        else
        {
            if (colour_alpha(bg_colour) != 0)
                target->fill_rect(x, y, (INT_S16)(x + w - 1), (INT_S16)(y + h - 1), &bg_colour, 1);
            if (!(flags & PROGRESS_NO_BORDER))
                draw_frame(this, x, y, (INT_S16)(x + w - 1), (INT_S16)(y + h - 1), 15, &bg_colour, 1, -1);
            b = frame_border_width(this, bar_frame_style);
        }
        // bw and bh are offsets of the last pixel, so the track spans bx..bx+bw inclusive.
        bw = w - left_gap - right_gap - 1;
        bh = h - top_gap - bottom_gap - 1;
        bx = x + left_gap;
        by = y + top_gap;
        if (title != nullptr)
        {
            const INT_S32 tw = text_width(target, font_id, (INT_U16)font_x_size, (INT_U16)font_y_size, title,
                                          0xFFFFFFFF, 0);
            // The title sits at the left and moves the track right. Example: left gap 4 and title
            // width 40 give bx = x + 48, with bw shrunk by 44.
            bw -= left_gap + tw;
            bx = x + 2 * left_gap + tw;
            if (!(flags & PROGRESS_VERTICAL))
                draw_text_in_box(target, (INT_S16)(x + left_gap), (INT_S16)(y + top_gap), (INT_S16)(x + left_gap + tw),
                                 (INT_S16)(y + h - 1 - bottom_gap), &title_colour, &NO_COLOUR, &NO_COLOUR,
                                 (INT_S8)font_id, (INT_U16)font_x_size, font_y_size, title, 0);
        }
        if (face)
            empty_image.draw((INT_S16)bx, (INT_S16)by, (INT_S16)(bx + bw), (INT_S16)(by + bh), stretch, target, 0, 0);
        else
            draw_frame(this, (INT_S16)bx, (INT_S16)by, (INT_S16)(bx + bw), (INT_S16)(by + bh), 0x800F, &bg_colour,
                       bar_frame_style, -1);
    }
    else
    {
        bw = w - 1 - right_gap - left_gap;
        bh = h - 1 - bottom_gap - top_gap;
        bx = x + left_gap;
        by = y + top_gap;
        b = 0;
    }

    const bool vertical = (flags & PROGRESS_VERTICAL) != 0;
    // The fill length is taken along the bar's own axis.
    INT_S32 l = filled_length(vertical ? bh : bw, b);
    char main_text[32], alt_text[32];
    percentage_text(main_text, sizeof main_text, false);
    percentage_text(alt_text, sizeof alt_text, true);
    const char* shown = bar_text != nullptr ? bar_text : main_text;
    // full is true when value equals range; only then is the alternate image left undrawn.
    const bool full = value == range;
    // Fills a rectangle and, unless shading is turned off, frames it in the bar frame style.
    auto part = [&](INT_S32 x1, INT_S32 y1, INT_S32 x2, INT_S32 y2, const ARGB_COLOUR* c) {
        target->fill_rect((INT_S16)x1, (INT_S16)y1, (INT_S16)x2, (INT_S16)y2, c, 1);
        if (!(flags & PROGRESS_NO_SHADING))
            draw_frame(this, (INT_S16)x1, (INT_S16)y1, (INT_S16)x2, (INT_S16)y2, 15, c, bar_frame_style, -1);
    };
    auto draw_set = [&](IMAGE_SET& set, INT_S32 x1, INT_S32 y1, INT_S32 x2, INT_S32 y2) {
        set.draw((INT_S16)x1, (INT_S16)y1, (INT_S16)x2, (INT_S16)y2, stretch, target, 0, 0);
    };
    INT_S32 top_of_fill = 0;   // vertical: the filled part's top
    if (!vertical)
    {
        if (!face)
        {
            part(bx + b, by + b, bx + l, by + bh - b, &bar_colour);
            if (colour_alpha(empty_colour) != 0)
                part(bx + l, by + b, bx + bw - b, by + bh - b, &empty_colour);
        }
        else
        {
            // The full image is never drawn shorter than its three slices, and is drawn only when
            // value is nonzero. The alternate image starts where the fill ends, but no earlier
            // than its own slice sum.
            const INT_S32 least = slice_sum(full_image, true);
            if (l < least)
                l = least;
            if (value != 0)
                draw_set(full_image, bx + b, by + b, bx + l, by + bh - b);
            if (alt_image.is_loaded())
            {
                INT_S32 boundary = l;
                const INT_S32 alt_least = slice_sum(alt_image, true);
                if (boundary < alt_least)
                    boundary = alt_least;
                if (!full)
                    draw_set(alt_image, bx + boundary, by + b, bx + bw - b, by + bh - b);
            }
        }
    }
    else
    {
        // A vertical bar fills upward from the bottom; o is the fill's top as an offset from by.
        INT_S32 o = bh - l;
        if (!face)
        {
            part(bx + b, by + o, bx + bw - b, by + bh - b, &bar_colour);
            if (colour_alpha(empty_colour) != 0)
                part(bx + b, by + b, bx + bw - b, by + o, &empty_colour);
        }
        else
        {
            // With images, o is raised to at least the height slice sum of the full set, and then
            // of the alternate set.
            const INT_S32 least = slice_sum(full_image, false);
            if (o < least)
                o = least;
            if (value != 0)
                draw_set(full_image, bx + b, by + o, bx + bw - b, by + bh - b);
            if (alt_image.is_loaded())
            {
                const INT_S32 alt_least = slice_sum(alt_image, false);
                if (o < alt_least)
                    o = alt_least;
                if (!full)
                    draw_set(alt_image, bx + b, by + b, bx + bw - b, by + o);
            }
        }
        top_of_fill = by + o;
    }

    const INT_S8 font = (INT_S8)font_id;
    auto text_box = [&](INT_S32 x1, INT_S32 y1, INT_S32 x2, INT_S32 y2, const ARGB_COLOUR* c, const char* text) {
        draw_text_in_box(target, (INT_S16)x1, (INT_S16)y1, (INT_S16)x2, (INT_S16)y2, c, &NO_COLOUR, &NO_COLOUR, font,
                         (INT_U16)font_x_size, font_y_size, text, 0);
    };
    // Odd heights get one more pixel at the bottom of the text box.
    const INT_S32 text_bottom = by + bh - b + (bh & 1);
    // When text is not placed on the bar, the shown text uses the whole inner box and no alternate
    // percentage is drawn.
    if (!(flags & PROGRESS_TEXT_ON_BAR))
    {
        text_box(bx + b, by + b, bx + bw - b, text_bottom, &bar_text_colour, shown);
        return;
    }
    if (!vertical)
    {
        // The text box ends at the fill's right edge. When the fill is no wider than the text, it
        // is widened to the text width plus 1 so the text still fits.
        const INT_S32 tw = text_width(target, font_id, (INT_U16)font_x_size, (INT_U16)font_y_size, shown, 0xFFFFFFFF, 0);
        INT_S32 right = bx + l;
        if (right - (bx + b) <= tw)
            right = bx + b + 1 + tw;
        text_box(bx + b, by + b, right, text_bottom, &bar_text_colour, shown);
        if (flags & PROGRESS_ALT_PERCENTAGE)
        {
            const INT_S32 aw =
                text_width(target, font_id, (INT_U16)font_x_size, (INT_U16)font_y_size, alt_text, 0xFFFFFFFF, 0);
            // The alternate text fills the unfilled part and is pulled left when that part is too
            // narrow for it.
            INT_S32 left = bx + l;
            if ((bx + bw - b) - left <= aw)
                left = bx + bw - b - 1 - aw;
            text_box(left, by + b, bx + bw - b, text_bottom, &alt_text_colour, alt_text);
        }
        return;
    }
    // Vertical bars put the text from the fill's top down, raised to keep one font height above
    // the bottom. The alternate text goes above the fill and is pushed down to at least one font
    // height.
    const INT_S32 fh = font_y_size;
    INT_S32 top = top_of_fill;
    if ((by + bh - b) - top_of_fill <= fh)
        top = by + bh - b - 1 - fh;
    text_box(bx + b, top, bx + bw - b, by + bh - b, &bar_text_colour, shown);
    if (flags & PROGRESS_ALT_PERCENTAGE)
    {
        INT_S32 end = top_of_fill;
        if (top_of_fill - (by + b) <= fh)
            end = by + b + 1 + fh;
        text_box(bx + b, by + b, bx + bw - b, end, &alt_text_colour, alt_text);
    }
}
