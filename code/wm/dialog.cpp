/*
 * Implements WM_DIALOG, a movable framed window whose two direct children are a title script and a
 * WM_MANAGER client area, with user content routed into the client. Construction copies three
 * style sets (frame, title, contents). init then resolves unset gaps, places the children and
 * starts the opening effect. paint draws the frame and calls layout so the children follow the
 * current position. draw clips to the resting rectangle or root area, can grey or darken the
 * screen behind a pop-up, and blends the whole dialog through an off-screen image when alpha lies
 * between 0 and 255. process handles dragging by the title or background and turns a child's close
 * request into close().
 */
#include "wm/dialog.h"

#include <new>

#include "core/error.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "wm/caption.h"
#include "wm/deletion_guard.h"
#include "wm/frame_dispatch.h"
#include "wm/frame_painter.h"
#include "wm/grid.h"
#include "wm/page_manager.h"
#include "wm/redraw.h"

// Copied into a dialog's effects by the constructor, and again by init whenever no effects record
// is passed, so later edits reach only dialogs set up afterwards.
DIALOG_EFFECTS default_dialog_effects = {0x047C, 300, 1000, 0xC0};
// Read once per dialog in init into draggable; 0 stops dialogs set up afterwards from being
// dragged by process.
INT_U8 dialogs_draggable = 1;
// Nonzero makes process move the dialog on every mouse step while dragging; 0 draws only an
// outline and moves the dialog once, on release.
INT_U8 dialog_live_drag = 1;
// Either of these two makes draw grey or darken the whole target behind a visible pop-up dialog;
// hide invalidates the screen so the shading goes away again.
INT_U8 dialog_shade_greyscale = 0;
INT_U8 dialog_shade_darken = 0;

namespace
{

// Named constants give the drawing calls an addressable colour, since those calls take colours by
// pointer.
constexpr ARGB_COLOUR OPAQUE_BLACK = 0xFF000000;
constexpr ARGB_COLOUR OPAQUE_WHITE = 0xFFFFFFFF;

}   // namespace

// Fills the three shared default style sets once; the filled flag makes every later call return at
// once. Both the nine-argument constructor and construct_with_colours copy these sets, and the
// one-argument constructor runs this before either copy.
void WM_DIALOG::init_default_styles()
{
    if (default_dialog_styles_filled)
        return;
    default_dialog_styles_filled = 1;
    WM_STYLE_SET& frame = default_dialog_frame_style;
    frame.shading_type = 4;
    frame.fg_colour = 0xFFFF0000;   // AARRGGBB FF0000FF
    frame.bg_colour = 0xFFC0C0C0;
    // Clears bits 4 to 7, the corner nibble that paint reads as (shading_flags >> 4) & 0xF, so the
    // default frame is filled as a plain rectangle.
    frame.shading_flags &= 0xFF0F;
    WM_STYLE_SET& title_set = default_dialog_title_style;
    title_set.shading_type = 4;
    title_set.fg_colour = OPAQUE_BLACK;
    title_set.bg_colour = 0xFF0000FF;   // AARRGGBB FFFF0000
    WM_STYLE_SET& contents = default_dialog_contents_style;
    contents.shading_type = 4;
    contents.fg_colour = OPAQUE_BLACK;
    contents.bg_colour = 0xFFC0C0C0;
    contents.highlight_colour = 0xFF0000FF;
    contents.highlight_text_colour = OPAQUE_BLACK;
    contents.ssf = SSF_DRAW_BORDER;
    // Sets all four corner bits of the contents style, giving 15 where the frame default has 0.
    contents.shading_flags |= 0xF0;
    contents.border_left_gap = contents.border_right_gap = 4;
    contents.border_top_gap = contents.border_bottom_gap = 4;
}

// ---- Construction ------------------------------------------------------------------

WM_DIALOG::WM_DIALOG(INT_U8 shown)
    : WM_SCREEN_OBJECT(shown, nullptr, nullptr, 0), dragging(0), title(nullptr), drag_offset_x(0), drag_offset_y(0),
      drag_outline_x(0), drag_outline_y(0), client(nullptr), draggable(1), button_was_down(0), effect_toggle(1),
      frame_images(global_image_cache()), effects(default_dialog_effects), effect_duration(0), effect_start(0),
      close_result(0), skip_effects(0), alpha(0), start_alpha(0), target_alpha(0), slide_start_x(0),
      slide_start_y(0), slide_end_x(0), slide_end_y(0), opening(1)
{
    // Runs before any style copy: the constructor below and construct_with_colours both copy the
    // defaults only after this constructor's body ends.
    init_default_styles();
}

// A null style pointer picks the matching default set. After init, frame images come from the
// style's own loaded base image when it has one; otherwise they are loaded from the style's image
// path and file name. With no file name, the dialog keeps the frame_images it started with.
WM_DIALOG::WM_DIALOG(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h, const char* title_text,
                     const WM_STYLE_SET* frame_style, const WM_STYLE_SET* title_style,
                     const WM_STYLE_SET* contents_style, const DIALOG_EFFECTS* effects_record)
    : WM_DIALOG(frame_style ? frame_style->visible : default_dialog_frame_style.visible)
{
    frame_style_set.copy(frame_style ? frame_style : &default_dialog_frame_style);
    title_style_set.copy(title_style ? title_style : &default_dialog_title_style);
    contents_style_set.copy(contents_style ? contents_style : &default_dialog_contents_style);
    init(px, py, w, h, title_text, effects_record);
    if (frame_style_set.image_filename != nullptr)
    {
        if (frame_style_set.images_loaded())
        {
            if (frame_style_set.state_images[STYLE_IMAGE_BASE] != nullptr)
                frame_images.copy(frame_style_set.state_images[STYLE_IMAGE_BASE]);
        }
        else
            frame_images.load(frame_style_set.image_path, frame_style_set.image_filename, 0);
    }
}

// Builds a dialog from the default styles with up to eight colour overrides, taken in the order of
// fields below: frame bg and fg, title bg and fg, then contents bg, fg, highlight and highlight
// text. A null array, a null entry or a colour that visible_colour rejects keeps the default; for
// example, setting only colours[2] changes just the title background. The dialog is made with
// plain new, and the function keeps no other pointer to it.
WM_DIALOG* WM_DIALOG::construct_with_colours(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h, const char* title_text,
                                             const ARGB_COLOUR* colours[8], INT_U8 shown,
                                             const DIALOG_EFFECTS* effects_record)
{
    WM_DIALOG* dialog = new WM_DIALOG(shown);
    dialog->frame_style_set.copy(&default_dialog_frame_style);
    dialog->title_style_set.copy(&default_dialog_title_style);
    dialog->contents_style_set.copy(&default_dialog_contents_style);
    ARGB_COLOUR* fields[8] = {&dialog->frame_style_set.bg_colour,       &dialog->frame_style_set.fg_colour,
                              &dialog->title_style_set.bg_colour,       &dialog->title_style_set.fg_colour,
                              &dialog->contents_style_set.bg_colour,    &dialog->contents_style_set.fg_colour,
                              &dialog->contents_style_set.highlight_colour,
                              &dialog->contents_style_set.highlight_text_colour};
    for (int i = 0; i < 8; i++)
        if (colours != nullptr && colours[i] != nullptr && visible_colour(*colours[i]))
            *fields[i] = *colours[i];
    // init runs after the overrides, so the gaps it resolves and the colour it may take from
    // shading_base_colour come from the final style sets.
    dialog->init(px, py, w, h, title_text, effects_record);
    return dialog;
}

// A position of -1 centres the dialog on screen 0: screen width 800 and w 200 give x 300. A gap
// value of 0xFFFF counts as unset: the four border gaps and cell_top_gap take the frame's border
// width, and the other cell gaps become 0.
void WM_DIALOG::init(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h, const char* title_text,
                     const DIALOG_EFFECTS* effects_record)
{
    width = w;
    height = h;
    button_was_down = 0;
    dragging = 0;
    draggable = dialogs_draggable;
    x = px != -1 ? px : (INT_S16)(((INT_S32)get_screen_width(0) - w) / 2);
    y = py != -1 ? py : (INT_S16)(((INT_S32)get_screen_height(0) - h) / 2);

    WM_STYLE_SET& f = frame_style_set;
    const INT_U16 b = frame_border_width(this, f.shading_type);
    INT_U16* border_gaps[4] = {&f.border_left_gap, &f.border_right_gap, &f.border_top_gap, &f.border_bottom_gap};
    for (INT_U16* gap : border_gaps)
        if (*gap == 0xFFFF)
            *gap = b;
    if (f.cell_top_gap == 0xFFFF)
        f.cell_top_gap = b;
    INT_U16* cell_gaps[3] = {&f.cell_left_gap, &f.cell_right_gap, &f.cell_bottom_gap};
    for (INT_U16* gap : cell_gaps)
        if (*gap == 0xFFFF)
            *gap = 0;

    if (title_text != nullptr)
    {
        // A failed allocation is reported through report_error instead of throwing.
        title = new (std::nothrow) WM_SCRIPT((INT_S16)f.border_left_gap, (INT_S16)f.border_top_gap,
                                             (INT_S16)(w - f.border_right_gap - 1), (INT_S16)(f.border_top_gap - 2),
                                             &title_style_set, title_text);
        if (title == nullptr)
            report_error(0x63);
        // The base add_child is needed here: WM_DIALOG::add_child forwards to client, but the
        // title and client must be the dialog's own children.
        WM_SCREEN_OBJECT::add_child(title, true);
    }

    client = new WM_MANAGER();
    // Client height leaves room for the title band. For example, h 150, top and bottom gaps of 2,
    // cell_bottom_gap 0 and a 20-high title with cell_top_gap 2 give 150 - 2 - 2 - 0 - 22 = 124.
    const INT_S32 band = title_band();
    INT_S32 cw = (INT_S32)w - f.border_left_gap - f.border_right_gap - f.cell_left_gap - f.cell_right_gap;
    INT_S32 ch = (INT_S32)h - f.border_top_gap - f.border_bottom_gap - f.cell_bottom_gap - band;
    // A container of size 0 stands for the whole screen: keep a tiny dialog's one tiny.
    client->set_size((INT_S16)(cw > 0 ? cw : 1), (INT_S16)(ch > 0 ? ch : 1), false);
    client->move_to((INT_S16)(f.border_left_gap + f.cell_left_gap), (INT_S16)(f.border_top_gap + band));
    WM_SCREEN_OBJECT::add_child(client, true);

    effects = effects_record ? *effects_record : default_dialog_effects;
    close_result = 0;
    skip_effects = 0;
    alpha = 0;
    opening = 1;
    effect_toggle = 1;
    // Collapsing both slide points onto the resting place lets start_opening_effect measure any
    // slide-in from here.
    slide_start_x = slide_end_x = x;
    slide_start_y = slide_end_y = y;
    start_opening_effect();

    // Marks the object as a dialog in type_flags; the frame's shading base colour replaces the
    // object colour only when visible_colour accepts it.
    type_flags |= WM_TYPE_DIALOG;
    if (visible_colour(f.shading_base_colour))
        colour = f.shading_base_colour;
}

WM_DIALOG::~WM_DIALOG()
{
    // Hiding first snaps any running slide back to the resting place before the images are
    // released; create(0, 0) leaves the blend buffer empty.
    hide(false, false);
    frame_images.clear();
    blend_image.create(0, 0);
}

// ---- Layout --------------------------------------------------------------------------

INT_S32 WM_DIALOG::title_band() const
{
    // The height the title takes from the client: the title's height plus cell_top_gap, or 0
    // without a title.
    return title != nullptr ? title->height + frame_style_set.cell_top_gap : 0;
}

INT_U16 WM_DIALOG::top_inset() const
{
    // Distance from the dialog's top edge to the client's top edge.
    return (INT_U16)(frame_style_set.border_top_gap + title_band());
}

// Places the title and client in absolute coordinates from the dialog's x and y, resizing them
// only when their size changed. paint calls this every time, so children follow a slide or a drag.
// Client sizes are clamped to at least 1, as in init.
void WM_DIALOG::layout()
{
    const WM_STYLE_SET& f = frame_style_set;
    if (title != nullptr)
    {
        title->move_to((INT_S16)(x + f.border_left_gap), (INT_S16)(y + f.border_top_gap));
        INT_S16 tw = (INT_S16)(width - f.border_left_gap - f.border_right_gap);
        if (title->width != tw)
            title->set_size(tw, title->height, false);
    }
    if (client != nullptr)
    {
        INT_S32 cw = (INT_S32)width - f.border_left_gap - f.border_right_gap - f.cell_left_gap - f.cell_right_gap;
        INT_S32 ch = (INT_S32)height - f.border_top_gap - f.border_bottom_gap - f.cell_bottom_gap - title_band();
        cw = cw > 0 ? cw : 1;
        ch = ch > 0 ? ch : 1;
        if (client->width != cw || client->height != ch)
            client->set_size((INT_S16)cw, (INT_S16)ch, false);
        client->move_to((INT_S16)(x + f.border_left_gap + f.cell_left_gap), (INT_S16)(y + f.border_top_gap + title_band()));
    }
}

// A size equal to the current one returns at once, leaving the slide points and children
// untouched.
void WM_DIALOG::set_size(INT_S16 new_width, INT_S16 new_height, bool)
{
    if (new_width == width && new_height == height)
        return;
    if (x != slide_end_x || y != slide_end_y)
    {
        // The off-place point follows the new size. Measured against the
        // dialog itself, it stays one (new) size away from the resting point
        // on whichever side it lies.
        const INT_U16 flags = effects.flags;
        INT_S32 sx = slide_start_x, sy = slide_start_y;
        INT_S32 sw = get_screen_width(0), sh = get_screen_height(0);
        INT_S32 rx = 0, ry = 0, rw = sw, rh = sh;
        if (page_manager != nullptr && page_manager->area_count > 0)
        {
            WM_SCREEN_OBJECT* root = &page_manager->areas[0];
            rx = root->x, ry = root->y, rw = root->get_width(), rh = root->get_height();
        }
        // For example, self-relative from the left with resting x 100 and width 200 starts at
        // -100; a new width of 300 gives -100 + 200 - 300 = -200, again one width left of 100.
        if (flags & EFFECT_FROM_LEFT)
            sx = (flags & EFFECT_RELATIVE_SCREEN) ? -new_width
                 : (flags & EFFECT_RELATIVE_ROOT)  ? rx - new_width
                                                   : sx + width - new_width;
        if (flags & EFFECT_FROM_RIGHT)
            sx = (flags & EFFECT_RELATIVE_SCREEN) ? sw + new_width
                 : (flags & EFFECT_RELATIVE_ROOT)  ? rx + rw + new_width
                                                   : sx + new_width - width;
        if (flags & EFFECT_FROM_TOP)
            sy = (flags & EFFECT_RELATIVE_SCREEN) ? -new_height
                 : (flags & EFFECT_RELATIVE_ROOT)  ? ry - new_height
                                                   : sy + height - new_height;
        if (flags & EFFECT_FROM_BOTTOM)
            sy = (flags & EFFECT_RELATIVE_SCREEN) ? sh + new_height
                 : (flags & EFFECT_RELATIVE_ROOT)  ? ry + rh + new_height
                                                   : sy + new_height - height;
        slide_start_x = (INT_S16)sx;
        slide_start_y = (INT_S16)sy;
    }
    // The client subtracts one more pixel each way here: a new width of 200 with border gaps of 2
    // and cell gaps of 0 gives 195.
    WM_SCREEN_OBJECT::set_size(new_width, new_height, false);
    const WM_STYLE_SET& f = frame_style_set;
    if (title != nullptr)
        title->set_size((INT_S16)(new_width - f.border_left_gap - f.border_right_gap), title->height, false);
    if (client != nullptr)
    {
        INT_S32 cw = (INT_S32)new_width - f.border_left_gap - f.border_right_gap - f.cell_left_gap -
                     f.cell_right_gap - 1;
        INT_S32 ch = (INT_S32)new_height - f.border_top_gap - f.border_bottom_gap - f.cell_bottom_gap -
                     title_band() - 1;
        client->set_size((INT_S16)(cw > 0 ? cw : 1), (INT_S16)(ch > 0 ? ch : 1), false);
        client->move_to((INT_S16)(x + f.border_left_gap + f.cell_left_gap), (INT_S16)(y + f.border_top_gap + title_band()));
    }
}

// Content added to the dialog lands in the client area; it goes to the dialog itself only when no
// client exists.
void WM_DIALOG::add_child(WM_SCREEN_OBJECT* child, bool relative)
{
    if (client != nullptr)
        client->add_child(child, relative);
    else
        WM_SCREEN_OBJECT::add_child(child, relative);
}

// Mirrors add_child, so content is removed from the client.
void WM_DIALOG::remove_child(WM_SCREEN_OBJECT* child, bool destroy, bool make_relative)
{
    if (client != nullptr)
        client->remove_child(child, destroy, make_relative);
    else
        WM_SCREEN_OBJECT::remove_child(child, destroy, make_relative);
}

bool WM_DIALOG::can_focus()
{
    return false;
}

// Returns the resting place in both directions: an opening slide ends there (slide_end) and a
// closing slide starts there (slide_start).
INT_S16 WM_DIALOG::get_x()
{
    return opening ? slide_end_x : slide_start_x;
}

INT_S16 WM_DIALOG::get_y()
{
    return opening ? slide_end_y : slide_start_y;
}

INT_S16 WM_DIALOG::get_width()
{
    return width;
}

INT_S16 WM_DIALOG::get_height()
{
    return height;
}

INT_U8 WM_DIALOG::is_over_title(INT_S16 px, INT_S16 py)
{
    return title != nullptr && title->is_over(px, py) ? 1 : 0;
}

void WM_DIALOG::set_title(const char* text)
{
    if (title != nullptr)
        title->set_text(text, false);
}

// No title gives an empty string; a title whose value is not of the checked type gives null.
const char* WM_DIALOG::get_title_text()
{
    if (title == nullptr)
        return "";
    return title->text.type == 8 ? title->text.value.text : nullptr;
}

// Returns null here, which makes item_grid_focused false, so process never sets focus_seen through
// it.
WM_GRID* WM_DIALOG::item_grid()
{
    return nullptr;
}

// The folder's path is written into a local buffer of FOLDER_PATH_SIZE before delegating.
INT_U8 WM_DIALOG::set_frame_images(const FOLDER& folder, const char* base_name, const WM_STYLE_SET* style)
{
    char path[FOLDER_PATH_SIZE];
    folder.get_path_text(path, 0);
    return set_frame_images_from_path(path, base_name, style);
}

// Sources are tried in order. A style with loaded images lends its base image, if it has one.
// Without such a style, a null base_name clears the images and returns 0. Otherwise the named file
// is loaded. The result is 1 when images ended up loaded.
INT_U8 WM_DIALOG::set_frame_images_from_path(const char* path_text, const char* base_name,
                                             const WM_STYLE_SET* style)
{
    if (style != nullptr && style->images_loaded())
    {
        if (style->state_images[STYLE_IMAGE_BASE] != nullptr)
            frame_images.copy(style->state_images[STYLE_IMAGE_BASE]);
    }
    else if (base_name == nullptr)
    {
        frame_images.clear();
        return 0;
    }
    else
        frame_images.load(path_text, base_name, 0);
    return frame_images_loaded();
}

void WM_DIALOG::clear_frame_images()
{
    frame_images.clear();
}

INT_U8 WM_DIALOG::frame_images_loaded() const
{
    return frame_images.is_loaded() ? 1 : 0;
}

void WM_DIALOG::paint_title()
{
    if (title != nullptr)
        title->paint();
}

// Draws a white one-pixel box of the dialog's size at ox, oy. On each drag step process calls it
// at the old spot and then the new one, and once more on release.
void WM_DIALOG::draw_drag_outline(INT_S16 ox, INT_S16 oy)
{
    IMAGE* target = drawing_target;
    if (target == nullptr || target->pixels == nullptr || width < 1 || height < 1)
        return;
    target->draw_box(ox, oy, (INT_S16)(ox + width - 1), (INT_S16)(oy + height - 1), &OPAQUE_WHITE);
}

// A press counts as a drag start over the title, or inside the dialog's rectangle where no child
// of the client is hit; a press on a client control is left to that control.
bool WM_DIALOG::is_drag_spot(INT_S16 px, INT_S16 py)
{
    if (is_over_title(px, py))
        return true;
    if (px < x || px >= x + width || py < y || py >= y + height)
        return false;
    return client == nullptr || !client->child_hit_test(px, py);
}

// ---- Painting --------------------------------------------------------------------------

void WM_DIALOG::paint()
{
    IMAGE* target = drawing_target;
    // A fully transparent dialog paints nothing and skips layout as well.
    if (alpha == 0 || target == nullptr || target->pixels == nullptr)
        return;
    const INT_S16 x2 = (INT_S16)(x + width - 1), y2 = (INT_S16)(y + height - 1);
    const WM_STYLE_SET& f = frame_style_set;
    // Loaded frame images replace all the drawn shading below, outline and border included.
    if (frame_images.is_loaded())
        frame_images.draw(x, y, x2, y2, 1, target, 0, 0);
    else
    {
        const INT_U8 corners = (INT_U8)((f.shading_flags >> 4) & 0xF);
        // A darkened background dims what is already on the target instead of filling it: with
        // scale_brightness when there are no corners, with a gradient box when there are.
        if (f.ssf & SSF_DARKENED_BACKGROUND)
        {
            if (corners == 0)
                target->scale_brightness(x, y, x2, y2, 50);
            else
                target->draw_gradient_box(x, y, x2, y2, -1, corners, &OPAQUE_BLACK, &OPAQUE_BLACK, 50, 3);
        }
        else if (visible_colour(f.bg_colour))
        {
            if (corners == 0)
            {
                if (f.ssf & SSF_HFADING)
                    target->gradient_horizontal(x, y, x2, y2, &f.bg_colour, &f.fading_colour, 1);
                else if (f.ssf & SSF_VFADING)
                    target->gradient_vertical(x, y, x2, y2, &f.bg_colour, &f.fading_colour, 1);
                else
                    target->fill_rect(x, y, x2, y2, &f.bg_colour, 1);
            }
            // The gradient box divides by the span: a one-pixel span is filled plain.
            else if ((f.ssf & SSF_HFADING) && x2 > x)
                target->draw_gradient_box(x, y, x2, y2, -1, corners, &f.bg_colour, &f.fading_colour, 0, 1);
            else if ((f.ssf & SSF_VFADING) && !(f.ssf & SSF_HFADING) && y2 > y)
                target->draw_gradient_box(x, y, x2, y2, -1, corners, &f.bg_colour, &f.fading_colour, 0, 2);
            else
                target->draw_gradient_box(x, y, x2, y2, -1, corners, &f.bg_colour, &OPAQUE_BLACK, 0, 0);
        }
        // The outline colour is saved and put back around the border drawing, so the text-colour
        // outline applies to this frame only.
        const ARGB_COLOUR outline = frame_outline_colour;
        if (f.ssf & SSF_USE_TEXT_COLOUR_FOR_OUTLINE)
            frame_outline_colour = f.fg_colour;
        // An indented border adds FRAME_PRESSED and an outstanding one clears the top flag bit;
        // with neither flag, no border is drawn.
        if (f.ssf & SSF_INDENT_BORDER)
            draw_frame(this, x, y, x2, y2, (INT_U16)(f.shading_flags | FRAME_PRESSED), &f.bg_colour, f.shading_type,
                       -1);
        else if (f.ssf & SSF_OUTSTANDING_BORDER)
            draw_frame(this, x, y, x2, y2, (INT_U16)(f.shading_flags & 0x7FFF), &f.bg_colour, f.shading_type, -1);
        frame_outline_colour = outline;
    }
    // Children are placed after the frame, so their following draw uses the current x and y.
    layout();
}

void WM_DIALOG::draw()
{
    IMAGE* target = drawing_target;
    // Without a target or an active dirty rectangle, the base draw does everything, with no
    // shading, clipping or blend.
    if (target == nullptr || target->pixels == nullptr || !dirty_rect_active())
    {
        WM_SCREEN_OBJECT::draw();
        return;
    }
    const CLIP_FIELDS saved = get_clip_fields(target);

    // Shading applies only to a visible dialog in the pop-up list that is not a floating menu.
    // Before the first draw, the clip is widened to the whole target so all of it is shaded; the
    // saved clip is put back after each pass.
    if (visible && (dialog_shade_greyscale || dialog_shade_darken) && !(type_flags & WM_TYPE_FLOATING_MENU) &&
        popup_list_contains(this))
    {
        if (dialog_shade_greyscale)
        {
            if (!drawn)
                target->set_clip(0, 0, (INT_S16)(target->width - 1), (INT_S16)(target->height - 1));
            target->to_greyscale();
            put_clip_fields(target, saved);
        }
        if (dialog_shade_darken)
        {
            if (!drawn)
                target->set_clip(0, 0, (INT_S16)(target->width - 1), (INT_S16)(target->height - 1));
            target->scale_brightness(0, 0, (INT_S16)(get_screen_width(0) - 1), (INT_S16)(get_screen_height(0) - 1),
                                     50);
            put_clip_fields(target, saved);
        }
    }

    // With root-relative effects, the dialog is clipped to the root area. During a self-relative
    // slide it is clipped to its resting rectangle, so it seems to come out from behind its own
    // edge. At rest, or when screen-relative, it is clipped to its current rectangle.
    if ((effects.flags & EFFECT_RELATIVE_ROOT) && page_manager != nullptr && page_manager->area_count > 0)
    {
        WM_SCREEN_OBJECT* root = &page_manager->areas[0];
        target->intersect_clip(root->x, root->y, (INT_S16)(root->x + root->get_width() - 1),
                               (INT_S16)(root->y + root->get_height() - 1));
    }
    else
    {
        INT_S16 cx = x, cy = y;
        if (!((x == slide_end_x && y == slide_end_y) || (effects.flags & EFFECT_RELATIVE_SCREEN)))
        {
            cx = opening ? slide_end_x : slide_start_x;
            cy = opening ? slide_end_y : slide_start_y;
        }
        target->intersect_clip(cx, cy, (INT_S16)(cx + width - 1), (INT_S16)(cy + height - 1));
    }

    // The first draw of a visible dialog inside the dirty rectangle restarts the opening effect,
    // unless the dialog is closing.
    if (!drawn && visible && in_dirty_rect() && !closing)
        start_opening_effect();

    if (alpha == 255)
        WM_SCREEN_OBJECT::draw();
    else if (alpha != 0)
    {
        // The dirty rectangle is saved and reset to -1, so a value other than -1 after the base
        // draw shows that the children marked something.
        const INT_S16 dl = target->dirty_left, dr = target->dirty_right, dt = target->dirty_top,
                      db = target->dirty_bottom;
        target->dirty_left = target->dirty_right = target->dirty_top = target->dirty_bottom = -1;
        // Made only on this path: an opaque dialog needs no copy of what lies behind it.
        IMAGE behind;
        // behind keeps the pixels under the dialog. The drawn dialog is grabbed into blend_image,
        // behind is put back, and blend_image is drawn over it with the dialog's alpha.
        behind.create(width, height);
        behind.grab(x, y, target, 0);
        WM_SCREEN_OBJECT::draw();
        if (target->dirty_left != -1)
        {
            blend_image.create(width, height);
            blend_image.grab(x, y, target, 0);
            behind.draw(x, y, target, 1);
            blend_image.set_alpha(alpha, 0, 0);
            blend_image.draw(x, y, target, 0);
        }
        // The dirty area from before this draw is marked again, since it was cleared above.
        if (dl != -1)
            target->mark_dirty(dl, dt, dr, db);
    }
    else if (visible)
    {
        // At alpha 0 a visible dialog is marked drawn and clean without drawing anything, so the
        // opening effect above is not restarted on every pass.
        drawn = 1;
        dirty = 0;
    }
    put_clip_fields(target, saved);
}

// ---- Input -------------------------------------------------------------------------------

bool WM_DIALOG::item_grid_focused()
{
    WM_GRID* grid = item_grid();
    INT_S16 column = 0;
    INT_S32 row = 0;
    return grid != nullptr && grid->find_focused_cell(&column, &row, false);
}

ACTION_CODE WM_DIALOG::process()
{
    // A hidden dialog is processed only while a drag is still in progress.
    if (!visible && !dragging)
        return 0;
    // A floating menu with a focused grid cell reports focus_seen.
    if ((type_flags & WM_TYPE_FLOATING_MENU) && item_grid_focused())
        focus_seen = 1;

    const INT_S16 px = mouse_x, py = mouse_y;
    const bool left = (mouse_buttons & 1) != 0;
    if (left)
    {
        // While the left button is held during a drag, the dialog (or its outline when live drag
        // is off) follows the mouse by the grab offset. For example, dialog x 100 grabbed at 130
        // gives offset -30, so mouse x 200 puts it at 170. Children get no input on these steps.
        if (dragging)
        {
            if (!dialog_live_drag)
            {
                draw_drag_outline(drag_outline_x, drag_outline_y);
                drag_outline_x = (INT_S16)(px + drag_offset_x);
                drag_outline_y = (INT_S16)(py + drag_offset_y);
                draw_drag_outline(drag_outline_x, drag_outline_y);
            }
            else
                move_to((INT_S16)(px + drag_offset_x), (INT_S16)(py + drag_offset_y));
            button_was_down = 1;
            focus_seen = 1;
            return 0;
        }
        // A drag starts only on a fresh press (button not down on the previous call) over a drag
        // spot; the dialog fades to effects.dragging_alpha while it moves.
        if (!button_was_down && draggable && is_drag_spot(px, py))
        {
            dragging = 1;
            drag_outline_x = x;
            drag_outline_y = y;
            drag_offset_x = (INT_S16)(x - px);
            drag_offset_y = (INT_S16)(y - py);
            start_fade(effects.dragging_alpha);
            if (!dialog_live_drag)
                draw_drag_outline(x, y);
            button_was_down = 1;
            focus_seen = 1;
            return 0;
        }
    }
    else if (dragging)
    {
        // Release ends the drag and fades back to full; in outline mode it also draws the outline
        // once more and moves the dialog there.
        dragging = 0;
        start_fade(255);
        if (!dialog_live_drag)
        {
            draw_drag_outline(drag_outline_x, drag_outline_y);
            move_to(drag_outline_x, drag_outline_y);
        }
    }
    // A running effect also sets focus_seen.
    if (effect_running())
        focus_seen = 1;
    button_was_down = left ? 1 : 0;

    // Children are processed only while the dialog is visible and not fading towards 0.
    if (target_alpha == 0 || !visible)
        return 0;
    ACTION_CODE r;
    {
        // The guard reports whether the base process deleted the dialog; if so, r is returned
        // without touching any member.
        WM_DELETION_GUARD guard(deleted_flag);
        r = WM_SCREEN_OBJECT::process();
        if (guard.gone())
            return r;
    }
    // A child's close request hides the dialog; whether the pop-up list
    // then deletes it or its owner does is the dialog's own rule.
    switch (r)
    {
    case ACTION_CLOSE_DIALOG_5:
        close(child_close_result);
        return ACTION_REBUILD_PAGE;
    case ACTION_CLOSE_DIALOG:
        close(child_close_result);
        return 0;
    case ACTION_CLOSE_DIALOG_6:
        close(child_close_result);
        return ACTION_REBUILD_ALL;
    default:
        break;
    }
    // If child processing hid the dialog, it is closed with result 0.
    if (!visible && !dragging)
        close(0);
    return r;
}
