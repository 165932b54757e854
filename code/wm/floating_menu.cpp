/*
 * A pop-up menu dialog whose items, submenus and separators are rows of a one-column grid.
 * relayout sizes the menu to its widest entry and to as many rows as fit the page area, and keeps
 * it inside that area. When rows are hidden, the items in the first and last shown rows are
 * swapped out for arrow buttons (displaced) and must be put back before the grid changes, which
 * nearly every method does first. process runs once a frame: keys, type-ahead, and mouse releases
 * that choose an item or close the menu together with the menus above it.
 */
#include "wm/floating_menu.h"

#include "wm/deletion_guard.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/marn_string.h"
#include "graphics/text.h"
#include "platform/linux/desktop.h"
#include "platform/linux/event_pump.h"
#include "wm/caption.h"
#include "wm/frame_dispatch.h"
#include "wm/menu.h"
#include "wm/page_manager.h"
#include "wm/redraw.h"

// These effects are used when the constructor is given none.
DIALOG_EFFECTS default_popup_effects = {0x0F, 200, 200, 0xE0};

namespace
{

// Keysyms compared with pending_keysym in process.
constexpr INT_U32 KEY_ESCAPE = 65307;
constexpr INT_U32 KEY_HOME = 65360;
constexpr INT_U32 KEY_LEFT = 65361;
constexpr INT_U32 KEY_UP = 65362;
constexpr INT_U32 KEY_RIGHT = 65363;
constexpr INT_U32 KEY_DOWN = 65364;
constexpr INT_U32 KEY_PAGE_UP = 65365;
constexpr INT_U32 KEY_PAGE_DOWN = 65366;
constexpr INT_U32 KEY_END = 65367;

// How long type-ahead letters keep adding to one search.
constexpr INT_U32 TYPE_AHEAD_PAUSE = 400;

// The copy lives on the heap and belongs to the menu, which deletes it in its destructor; a null
// source gives null.
WM_STYLE_SET* copy_of(const WM_STYLE_SET* source)
{
    if (source == nullptr)
        return nullptr;
    WM_STYLE_SET* copy = new WM_STYLE_SET();
    copy->copy(source);
    return copy;
}

INT_S32 measure(const WM_STYLE_SET& style, const char* text)
{
    // Null or empty text measures 0 without calling text_width.
    if (text == nullptr || text[0] == 0)
        return 0;
    return text_width(drawing_target, style.font_id, style.font_x_sz, style.font_y_sz, text, (INT_U32)-1, 0);
}

// Buttons give their label; a script gives its text only when the value holds the text type. Any
// other object yields null, which measure turns into width 0.
const char* object_text(WM_SCREEN_OBJECT* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->type_flags & WM_TYPE_BUTTON)
        return static_cast<WM_BUTTON*>(object)->text;
    if (object->type_flags & WM_TYPE_SCRIPT)
    {
        WM_SCRIPT* caption = static_cast<WM_SCRIPT*>(object);
        return caption->text.type == 8 ? caption->text.value.text : nullptr;
    }
    return nullptr;
}

// The arrow's pressed, armed, hover and repeat states are cleared and its label redrawn, so it
// does not keep a pressed look when scrolling stops at an end.
void clear_states(WM_BUTTON* button)
{
    if (button == nullptr)
        return;
    button->down = 0;
    button->armed = 0;
    button->mouse_over = 0;
    button->repeating = 0;
    button->redraw_label();
}

}   // namespace

// ---- Construction ------------------------------------------------------------------

WM_FLOATING_MENU::WM_FLOATING_MENU(INT_S16 px, INT_S16 py, const char* title_text, const WM_STYLE_SET* frame_style,
                                   const WM_STYLE_SET* title_style, const WM_STYLE_SET* contents_style,
                                   const WM_STYLE_SET* alternate, INT_U8 draggable_option, INT_U8 not_owned_flag,
                                   const WM_STYLE_SET* separator, const WM_STYLE_SET* up_arrow_in,
                                   const WM_STYLE_SET* down_arrow_in, const DIALOG_EFFECTS* effects_record,
                                   const WM_STYLE_SET* submenu_popup)
    : WM_DIALOG(px, py, 50, 50, title_text, frame_style, title_style, contents_style,
                effects_record != nullptr ? effects_record : &default_popup_effects),
      grid(nullptr), row_count(0), item_count(0), first_visible(0), hidden_height(0), last_visible(0), min_width(0),
      alternate_style(nullptr), separator_style(copy_of(separator)), up_arrow_style(copy_of(up_arrow_in)),
      down_arrow_style(copy_of(down_arrow_in)), submenu_popup_style(copy_of(submenu_popup)), mouse_was_down(0),
      cancel_was_down(0), activate_was_down(0), ignore_mouse(1), was_visible(0), draggable(draggable_option),
      finished(0), displaced_up(nullptr), displaced_down(nullptr), up_arrow(nullptr), down_arrow(nullptr),
      up_arrow_row(-1), down_arrow_row(-1), owner(nullptr), extra_cancel_key(0), cancel_must_release(1),
      typed_time(0)
{
    // The alternate style falls back to the contents style; it is not copied, so the destructor
    // does not delete it.
    memset(typed, 0, sizeof typed);
    alternate_style = alternate != nullptr ? alternate : &contents_style_set;
    not_owned = not_owned_flag;
    grid_style.bg_colour = default_colour;
    grid_style.ssf = 0;
    grid_style.ssef = SSEF_GRID_SCROLL_BY_LINE | SSEF_GRID_NO_SCROLLBAR;
    grid_style.y_spacing = 0;

    grid = new WM_GRID();
    grid->init(0, 0, 50, 50, 1, nullptr, &grid_style, &grid_style);
    // A menu holds as many items as it is given.
    grid->row_limit = -1;
    // y_spacing read as signed 16 bits turns 0xFFFF into -1, which is clamped to 0.
    INT_S32 spacing = (INT_S16)frame_style_set.y_spacing;
    if (spacing < 0)
        spacing = 0;
    // A row is the frame font height plus its vertical cell gaps and spacing. It falls back to the
    // grid's style when that sum is 0. The grid's own spacing is then taken off, and the result is
    // kept between 1 and 32767.
    INT_S32 row = style_font_height(frame_style_set) + style_cell_gaps_y(&frame_style_set) + spacing;
    if (row == 0)
        row = style_row_height(&grid->grid_style, nullptr);
    row -= (INT_S16)grid->grid_style.y_spacing;
    if (row < 1)
        row = 1;
    grid->row_height = (INT_S16)(row > 32767 ? 32767 : row);
    // Keyboard navigation starts off; process turns it on at the first navigation key.
    grid->keyboard_navigation = 0;
    add_child(grid, true);
    // This gives the empty menu its first size and place.
    relayout();
    type_flags |= WM_TYPE_FLOATING_MENU;
}

WM_FLOATING_MENU::~WM_FLOATING_MENU()
{
    // The menu is hidden and navigation turned off before its parts are freed.
    WM_DIALOG::hide(false, false);
    set_keyboard_navigation(false);
    delete separator_style;
    separator_style = nullptr;
    delete up_arrow_style;
    up_arrow_style = nullptr;
    delete down_arrow_style;
    down_arrow_style = nullptr;
    // Displaced items are put back so the grid clear below deletes them with their rows.
    restore_displaced_items();
    // The items go with the rows; the arrows are out of the grid by now.
    if (grid != nullptr)
        grid->clear(true);
    delete up_arrow;
    up_arrow = nullptr;
    delete down_arrow;
    down_arrow = nullptr;
    delete submenu_popup_style;
    submenu_popup_style = nullptr;
    // Leaving the menu in popup_list would leave a dangling entry.
    if (popup_list_contains(this))
        ptr_list_unlink(popup_list, this);
}

// ---- Items ----------------------------------------------------------------------------

WM_BUTTON* WM_FLOATING_MENU::add_item(const char* text, WM_EVENT_CALLBACK callback, void* item_user_pointer,
                                      PTR_INT_CAST item_user_value, bool separator_before)
{
    // A null text, or no grid, gives null. Styles alternate on item_count, which separators do not
    // raise, so the striping follows items only.
    if (text == nullptr || grid == nullptr)
        return nullptr;
    if (separator_before)
        add_separator();
    // Restoring first means the new row's rect and the rows relayout measures are real items, not
    // arrows.
    restore_displaced_items();
    INT_S16 x1, y1, x2, y2;
    grid->get_cell_screen_rect(0, row_count, &x1, &y1, &x2, &y2);
    const WM_STYLE_SET* style = (item_count & 1) ? alternate_style : &contents_style_set;
    // The button takes the new row's screen rect, with the right and bottom edges clamped so they
    // never fall before the left and top.
    WM_BUTTON* item = new WM_BUTTON((INT_U16)x1, (INT_U16)y1, x2 < x1 ? x1 : x2, y2 < y1 ? y1 : y2, style, text,
                                    nullptr, callback, item_user_pointer, item_user_value, BUTTON_ON_RELEASE);
    item->menu_item = 1;
    item->focusable = 0;
    // When the grid refuses the cell, the button is deleted, the layout redone and null returned.
    if (grid->set_cell(0, row_count, item) == nullptr)
    {
        delete item;
        relayout();
        return nullptr;
    }
    row_count++;
    item_count++;
    relayout();
    return item;
}

// This works like add_item. On an odd row the submenu's item and alternate styles are swapped, so
// its own striping starts on the other stripe.
WM_MENU* WM_FLOATING_MENU::add_submenu(const char* text, bool separator_before, bool arrow,
                                       const WM_STYLE_SET* item_style, const WM_STYLE_SET* alternate)
{
    if (text == nullptr || grid == nullptr)
        return nullptr;
    if (separator_before)
        add_separator();
    restore_displaced_items();
    INT_S16 x1, y1, x2, y2;
    grid->get_cell_screen_rect(0, row_count, &x1, &y1, &x2, &y2);
    const bool odd = (item_count & 1) != 0;
    const WM_STYLE_SET* button_style = odd ? alternate_style : &contents_style_set;
    const WM_STYLE_SET* popup_style = submenu_popup_style != nullptr ? submenu_popup_style : &frame_style_set;
    const WM_STYLE_SET* given_item = item_style != nullptr ? item_style : &contents_style_set;
    const WM_STYLE_SET* given_alternate = alternate != nullptr ? alternate : alternate_style;
    WM_MENU* submenu =
        new WM_MENU(x1, y1, (INT_S16)(x2 - x1 + 1), (INT_S16)(y2 - y1 + 1), text, 3, button_style, popup_style,
                    odd ? given_alternate : given_item, odd ? given_item : given_alternate, separator_style,
                    up_arrow_style, down_arrow_style, nullptr, submenu_popup_style);
    submenu->focusable = 0;
    if (arrow)
        submenu->draw_flags |= BDF_RIGHT_ARROW;
    // The submenu's parent is the owning WM_MENU when there is one, else this menu; hide_parents
    // and close_parents climb this link.
    submenu->parent = owner != nullptr ? static_cast<WM_SCREEN_OBJECT*>(owner) : this;
    submenu->kind = BUTTON_AUTO_ACTIVATE;
    if (grid->set_cell(0, row_count, submenu) == nullptr)
    {
        delete submenu;
        relayout();
        return nullptr;
    }
    row_count++;
    item_count++;
    if (submenu->popup != nullptr)
        submenu->popup->min_width = grid->width;
    submenu->position_popup();
    relayout();
    if (submenu->popup != nullptr)
        submenu->popup->hide(false, false);
    submenu->clear_button_states();
    return submenu;
}

// The grid's row height is switched to the separator's height only while its rect is taken and the
// cell set, then put back. Separators add a row but not an item.
void WM_FLOATING_MENU::add_separator()
{
    if (grid == nullptr)
        return;
    restore_displaced_items();
    const INT_S16 saved = grid->row_height;
    const INT_S32 spacing = (INT_S16)grid->grid_style.y_spacing;
    INT_S32 h;
    WM_SCRIPT* separator;
    INT_S16 x1, y1, x2, y2;
    if (separator_style == nullptr)
    {
        // With no separator style, the row is 3 pixels less the grid spacing, at least 1.
        h = 3 - spacing;
        grid->row_height = (INT_S16)(h < 1 ? 1 : h);
        grid->get_cell_screen_rect(0, row_count, &x1, &y1, &x2, &y2);
        separator = new WM_SCRIPT(x1, y1, x2 < x1 ? x1 : x2, y2 < y1 ? y1 : y2, "", -1, 0xFFFF, 0xFFFF,
                                  &grid_style.bg_colour, &grid_style.bg_colour, sbf_indent_border, 0xFFFF, 0xFFFF,
                                  0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
        separator->frame_style = 4;
    }
    else
    {
        h = style_row_height(&grid->grid_style, separator_style) - spacing;
        grid->row_height = (INT_S16)(h < 1 ? 1 : (h > 32767 ? 32767 : h));
        grid->get_cell_screen_rect(0, row_count, &x1, &y1, &x2, &y2);
        separator = new WM_SCRIPT(x1, y1, x2 < x1 ? x1 : x2, y2 < y1 ? y1 : y2, separator_style, "");
    }
    if (grid->set_cell(0, row_count, separator) == nullptr)
        delete separator;
    else
        row_count++;
    grid->row_height = saved;
    relayout();
}

// For a row an arrow stands in, this returns the item held aside, not the arrow, so callers always
// see the menu's real entries.
WM_SCREEN_OBJECT* WM_FLOATING_MENU::row_object(INT_S32 row)
{
    if (grid == nullptr || row < 0 || row >= row_count)
        return nullptr;
    if (displaced_up != nullptr && row == up_arrow_row)
        return displaced_up;
    if (displaced_down != nullptr && row == down_arrow_row)
        return displaced_down;
    return grid->get_cell(0, row);
}

WM_BUTTON* WM_FLOATING_MENU::get_item(INT_S32 row)
{
    WM_SCREEN_OBJECT* object = row_object(row);
    return object != nullptr && (object->type_flags & WM_TYPE_BUTTON) ? static_cast<WM_BUTTON*>(object) : nullptr;
}

WM_MENU* WM_FLOATING_MENU::get_submenu(INT_S32 row)
{
    WM_SCREEN_OBJECT* object = row_object(row);
    return object != nullptr && (object->type_flags & WM_TYPE_MENU) ? static_cast<WM_MENU*>(object) : nullptr;
}

bool WM_FLOATING_MENU::row_is_separator(INT_S32 row)
{
    WM_SCREEN_OBJECT* object = row_object(row);
    return object != nullptr && (object->type_flags & WM_TYPE_SCRIPT) != 0;
}

void WM_FLOATING_MENU::remove_all_items()
{
    restore_displaced_items();
    if (grid != nullptr)
        grid->clear(true);
    row_count = item_count = 0;
    first_visible = last_visible = 0;
    hidden_height = 0;
    mouse_was_down = cancel_was_down = activate_was_down = 0;
}

// ---- Layout ---------------------------------------------------------------------------

INT_S32 WM_FLOATING_MENU::row_height_of(INT_S32 row) const
{
    // A row's height runs from its top to its end_y; rows out of range give 0.
    if (grid == nullptr || row < 0 || row >= grid->row_count)
        return 0;
    return grid->rows[row]->end_y - grid->row_top(row);
}

INT_S32 WM_FLOATING_MENU::grid_scroll_value() const
{
    // The scroll value counts up from the bottom: the maximum shows the first row and 0 the last,
    // which is why the code sets it as maximum minus hidden_height.
    return grid != nullptr ? grid->scroll_position.get_int(&grid->scroll_position.value) : 0;
}

void WM_FLOATING_MENU::set_grid_scroll_value(INT_S64 value)
{
    if (grid == nullptr)
        return;
    // Values are clamped to 0..maximum before they are stored.
    const INT_S64 high = grid->scroll_position.get_maximum();
    if (value > high)
        value = high;
    if (value < 0)
        value = 0;
    grid->scroll_position.set_int(&grid->scroll_position.value, (INT_S32)value);
}

// Width is the widest of the title and each row's text plus item and frame gaps, at least
// min_width. Height adds rows until the page area is full. Rows scrolled above the top go into
// first_visible and hidden_height. Afterwards the dialog and grid are resized, the scroll
// restored, the menu kept on the page and the arrows placed.
void WM_FLOATING_MENU::relayout()
{
    const WM_STYLE_SET& f = frame_style_set;
    const WM_STYLE_SET& contents = contents_style_set;
    const WM_STYLE_SET* gs = grid != nullptr ? &grid->grid_style : &grid_style;
    const INT_S32 frame_x = f.border_left_gap + f.border_right_gap;
    const INT_S32 frame_gaps_x = frame_x + f.cell_left_gap + f.cell_right_gap;
    INT_S32 w = 0;
    if (title != nullptr)
    {
        INT_U16 gap = 0;
        title_style_set.horizontal_gap(&gap);
        w = gap + measure(title_style_set, get_title_text());
    }
    w += frame_x;
    INT_S32 h = top_inset() + style_border_gaps_y(gs) + f.border_bottom_gap;

    INT_S16 left, top, right, bottom;
    get_page_area_rect(&left, &top, &right, &bottom);
    const INT_S32 room = bottom - top;
    INT_S32 offset = 0;
    // Scrolled-out rows are counted only when the grid's content is taller than its inside.
    if (grid != nullptr && grid->content_height() > grid->inner_height())
        offset = grid->scroll_offset();

    const INT_S32 border = frame_style_border_width(contents.shading_type);
    const INT_S32 item_gaps = (contents.border_left_gap == 0xFFFF ? border : contents.border_left_gap) +
                              (contents.border_right_gap == 0xFFFF ? border : contents.border_right_gap) +
                              style_border_gaps_x(gs) + style_cell_gaps_x(gs) + frame_gaps_x;
    first_visible = 0;
    hidden_height = 0;
    INT_S32 last_fit = -1;
    bool all_fit = true;
    for (INT_S32 r = 0; r < row_count; r++)
    {
        const INT_S32 rh = row_height_of(r);
        bool scrolled_out = false;
        // A row counts as scrolled out while more than 2 pixels remain hidden. With an offset of
        // 45 and rows of 20, the offset goes 45, 25, 5, -15, so rows 0 to 2 are out and
        // first_visible is 3.
        if (offset > 2)
        {
            first_visible++;
            hidden_height += rh;
            offset -= rh;
            scrolled_out = true;
        }
        // Every row is measured, scrolled out or not, so the width stays the same while scrolling.
        const INT_S32 item_width = item_gaps + measure(contents, object_text(row_object(r)));
        if (item_width > w)
            w = item_width;
        if (scrolled_out || !all_fit)
            continue;
        // With 100 pixels of room, 20 of frame and rows of 20, rows 0 to 3 fit at 100 and row 4
        // ends the shown part, so last_visible is 3.
        if (h + rh <= room)
        {
            h += rh;
            last_fit = r;
            continue;
        }
        all_fit = false;
        // Separators at the foot of the shown part are dropped, so the menu never ends on one.
        while (last_fit >= first_visible && row_is_separator(last_fit))
            h -= row_height_of(last_fit--);
    }
    const bool scrolling = first_visible > 0 || !all_fit;
    last_visible = all_fit ? row_count - 1 : last_fit;
    if (last_visible > row_count - 1)
        last_visible = row_count - 1;
    if (last_visible < 0)
        last_visible = 0;
    // min_width is a grid width, so the frame gaps are added before the compare.
    if (w < min_width + frame_gaps_x)
        w = min_width + frame_gaps_x;
    // A separator may not head a scrolled menu: the view moves one row past it, and its height
    // joins the hidden part.
    if (scrolling && first_visible < row_count && row_is_separator(first_visible))
    {
        const INT_S32 rh = row_height_of(first_visible);
        set_grid_scroll_value((INT_S64)grid_scroll_value() - rh);
        h -= rh;
        first_visible++;
        hidden_height += rh;
        if (grid != nullptr && grid->content_height() > grid->inner_height())
            offset = grid->scroll_offset() - hidden_height;
    }
    if (w > 32767)
        w = 32767;
    if (h > 32767)
        h = 32767;
    // The base set_size is called directly; this class's own set_size would call relayout again.
    WM_DIALOG::set_size((INT_S16)w, (INT_S16)h, false);
    if (grid != nullptr)
    {
        INT_S32 gw = w - frame_gaps_x;
        INT_S32 gh = h - top_inset() - f.border_bottom_gap - f.cell_bottom_gap;
        grid->set_size((INT_S16)(gw < 2 ? 2 : gw), (INT_S16)(gh < 2 ? 2 : gh), false);
        if (scrolling)
        {
            // Resizing may move the scroll, so it is set back to show the same first row.
            set_grid_scroll_value((INT_S64)grid->scroll_position.get_maximum() - hidden_height);
            grid->check_scroll();
        }
    }

    // Inside the page area.
    const INT_S16 rest_x = get_x(), rest_y = get_y();
    // The menu is kept inside the page area; when it is larger than the area, the left and top
    // edges win.
    INT_S32 nx = rest_x < left ? left : rest_x;
    INT_S32 ny = rest_y < top ? top : rest_y;
    if (nx + width - 1 > right)
        nx = right + 1 - width;
    if (ny + height - 1 > bottom)
        ny = bottom + 1 - height;
    if (nx < left)
        nx = left;
    if (ny < top)
        ny = top;
    if (nx != rest_x || ny != rest_y)
        move_to((INT_S16)nx, (INT_S16)ny);
    // The arrows are placed last, once size and scroll are final.
    update_arrow_rows();
}

// ---- Arrow rows -----------------------------------------------------------------------

void WM_FLOATING_MENU::place_in_row(WM_SCREEN_OBJECT* object, INT_S32 row)
{
    // The object takes the size of the row's first cell and its place, at the grid's x and the
    // row's span; if the row has no span, nothing changes.
    INT_S32 y1, y2;
    if (!grid->get_row_span(row, &y1, &y2))
        return;
    const GRID_ROW* r = grid->rows[row];
    INT_S16 cx1, cy1, cx2, cy2;
    r->get_cell_rect(0, grid->scroll_bar != nullptr, &cx1, &cy1, &cx2, &cy2);
    object->set_size((INT_S16)(cx2 - cx1 + 1), (INT_S16)(cy2 - cy1 + 1), true);
    object->move_to((INT_S16)(grid->x + cx1), (INT_S16)(y1 + cy1));
}

// The arrow button is made once and then reused. The row's item is taken from the cell without
// being deleted, hidden and kept in displaced_up or displaced_down with its row, and the arrow
// takes the cell. An up arrow passes 1 to on_arrow and a down arrow 0.
void WM_FLOATING_MENU::displace(INT_S32 row, bool up)
{
    GRID_ROW* r = grid->rows[row];
    if (r->cells == nullptr || r->column_count < 1 || r->cells[0] == nullptr)
        return;
    WM_BUTTON*& arrow = up ? up_arrow : down_arrow;
    if (arrow == nullptr)
    {
        const WM_STYLE_SET* style = up ? up_arrow_style : down_arrow_style;
        if (style == nullptr)
            style = &contents_style_set;
        // A style that sets SSEF_FM_HIDE_SCROLLING_ARROWS gets an arrow with empty text.
        const char* text = (style->ssef & SSEF_FM_HIDE_SCROLLING_ARROWS) ? "" : (up ? "^" : "v");
        INT_S16 x1, y1, x2, y2;
        grid->get_cell_screen_rect(0, row, &x1, &y1, &x2, &y2);
        arrow = new WM_BUTTON((INT_U16)x1, (INT_U16)y1, x2 < x1 ? x1 : x2, y2 < y1 ? y1 : y2, style, text, nullptr,
                              on_arrow, this, up ? 1 : 0, BUTTON_ON_PRESS | BUTTON_ON_REPEAT);
        arrow->kind = BUTTON_AUTO_ACTIVATE;
    }
    arrow->focusable = grid->keyboard_navigation;
    WM_SCREEN_OBJECT* item = r->cells[0];
    r->cells[0] = nullptr;
    item->hide(false, false);
    (up ? displaced_up : displaced_down) = item;
    (up ? up_arrow_row : down_arrow_row) = row;
    r->cells[0] = arrow;
    // The arrow takes the grid's depth, so it is drawn and hit-tested with the grid.
    arrow->set_depth(grid->depth);
    place_in_row(arrow, row);
    if (grid->visible)
        arrow->show(false);
    arrow->redraw_label();
}

void WM_FLOATING_MENU::update_arrow_rows()
{
    restore_displaced_items();
    // Arrows appear only when the content is taller than the grid.
    if (grid == nullptr || grid->row_count == 0 || grid->content_height() <= grid->inner_height())
        return;
    // Rows scrolled into view are placed now, so this frame's hit tests see
    // them where they will be painted.
    for (INT_S32 r = first_visible; r <= last_visible && r < grid->row_count; r++)
        if (WM_SCREEN_OBJECT* object = grid->get_cell(0, r))
            place_in_row(object, r);
    // The up arrow stands in the first shown row when rows are hidden above.
    if (first_visible > 0 && first_visible < grid->row_count)
        displace(first_visible, true);
    // The down arrow appears unless the view is at the bottom, and never in the row the up arrow
    // already took.
    if (grid_scroll_value() != 0 && last_visible < grid->row_count &&
        !(displaced_up != nullptr && last_visible == up_arrow_row))
        displace(last_visible, false);
}

void WM_FLOATING_MENU::put_back(WM_SCREEN_OBJECT** displaced, INT_S32* row, WM_BUTTON* arrow)
{
    // The holder and row are cleared first, so a second call does nothing.
    if (*displaced == nullptr)
        return;
    WM_SCREEN_OBJECT* item = *displaced;
    *displaced = nullptr;
    const INT_S32 r = *row;
    *row = -1;
    if (arrow != nullptr)
        arrow->hide(false, false);
    if (grid == nullptr || r < 0 || r >= grid->row_count || grid->rows[r]->cells == nullptr ||
        grid->rows[r]->column_count < 1)
    {
        // Its row is gone: nobody else holds it any more.
        delete item;
        return;
    }
    GRID_ROW* gr = grid->rows[r];
    // The arrow is taken out of the cell before the item goes back in.
    if (gr->cells[0] == arrow)
        gr->cells[0] = nullptr;
    gr->put_cell(0, item, true);
    place_in_row(item, r);
    if (grid->visible)
        item->show(false);
}

void WM_FLOATING_MENU::restore_displaced_items()
{
    put_back(&displaced_up, &up_arrow_row, up_arrow);
    put_back(&displaced_down, &down_arrow_row, down_arrow);
}

// Up scrolls so the row above the first shown row, or the nearest row above it that is no
// separator, lies just under the top. Down hides one more row: with maximum 200, hidden_height 40
// and a first shown row of 20, the value becomes 140.
void WM_FLOATING_MENU::scroll_by_one(bool up)
{
    if (grid == nullptr)
        return;
    const INT_S64 high = grid->scroll_position.get_maximum();
    if (up)
    {
        // A separator may not stay the first row: step over it, or the next
        // layout would scroll it out again and the menu would never rise.
        INT_S32 target = first_visible - 1;
        while (target > 0 && row_is_separator(target))
            target--;
        if (target < 0)
            target = 0;
        set_grid_scroll_value(high - grid->row_top(target) - 1);
    }
    else
        set_grid_scroll_value(high - (hidden_height + row_height_of(first_visible)));
    if (grid->visible)
        grid->check_scroll();
}

ACTION_CODE WM_FLOATING_MENU::on_arrow(WM_SCREEN_OBJECT*, void* popup_pointer, PTR_INT_CAST direction)
{
    // The popup comes in as the user pointer and the direction as the value; 1 means up.
    WM_FLOATING_MENU* popup = static_cast<WM_FLOATING_MENU*>(popup_pointer);
    if (popup == nullptr || popup->grid == nullptr)
        return 0;
    // Items are put back so the scroll and the new layout work on real rows.
    popup->restore_displaced_items();
    popup->scroll_by_one(direction == 1);
    popup->relayout();
    const INT_S32 value = popup->grid_scroll_value();
    // The maximum value means the first row is at the top.
    const bool at_top = value == popup->grid->scroll_position.get_maximum();
    if (at_top)
        clear_states(popup->up_arrow);
    if (value == 0)
        clear_states(popup->down_arrow);
    // At either end the arrow leaves and an item comes under the pointer: the
    // press that scrolled must not choose it when released.
    if (at_top || value == 0)
        popup->ignore_mouse = 1;
    return 0;
}

// ---- States ---------------------------------------------------------------------------

void WM_FLOATING_MENU::reset_items()
{
    // Each item loses its pressed and hover states, and the input tracking resets, so the next
    // showing starts with the mouse ignored and the cancel key needing a release.
    for (INT_S32 r = 0; r < row_count; r++)
    {
        WM_BUTTON* item = get_item(r);
        if (item == nullptr)
            continue;
        item->down = item->armed = item->mouse_over = item->repeating = 0;
        item->redraw_label();
    }
    ignore_mouse = 1;
    cancel_must_release = 1;
    mouse_was_down = cancel_was_down = activate_was_down = was_visible = 0;
    // The type-ahead buffer is emptied.
    typed[0] = 0;
    typed_time = 0;
}

void WM_FLOATING_MENU::set_keyboard_navigation(bool on)
{
    const INT_U8 value = on ? 1 : 0;
    // The row loop reaches displaced items through row_object but never the arrows, so those are
    // set on their own.
    for (INT_S32 r = 0; r < row_count; r++)
        if (WM_BUTTON* item = get_item(r))
            item->focusable = value;
    if (displaced_up != nullptr)
        displaced_up->focusable = value;
    if (displaced_down != nullptr)
        displaced_down->focusable = value;
    if (up_arrow != nullptr)
        up_arrow->focusable = value;
    if (down_arrow != nullptr)
        down_arrow->focusable = value;
    if (grid != nullptr)
        grid->keyboard_navigation = value;
}

void WM_FLOATING_MENU::hide_all()
{
    // Open submenu popups are hidden, depth first, before this menu.
    for (INT_S32 r = 0; r < row_count; r++)
    {
        WM_MENU* submenu = get_submenu(r);
        if (submenu != nullptr && submenu->popup != nullptr)
            submenu->popup->hide_all();
    }
    hide(false, false);
}

bool WM_FLOATING_MENU::is_over_tree(INT_S16 px, INT_S16 py, bool test_visibility)
{
    if (test_visibility && !visible)
        return false;
    // This tests the menu itself, each shown row's button, and each submenu button together with
    // its popup tree. With test_visibility false, a hidden menu is still tested.
    if (WM_SCREEN_OBJECT::hit_test(px, py) || (visible && is_over(px, py)))
        return true;
    // Rows scrolled out keep their old places: only the rows shown count.
    for (INT_S32 r = first_visible; r <= last_visible && r < row_count; r++)
    {
        WM_SCREEN_OBJECT* object = row_object(r);
        if (object == nullptr)
            continue;
        if (object->type_flags & WM_TYPE_MENU)
        {
            WM_MENU* submenu = static_cast<WM_MENU*>(object);
            if (submenu->is_over(px, py) || (submenu->popup != nullptr && submenu->popup->is_over_tree(px, py)))
                return true;
        }
        else if ((object->type_flags & WM_TYPE_BUTTON) && object->is_over(px, py))
            return true;
    }
    return false;
}

void WM_FLOATING_MENU::close_self()
{
    // An owned menu is closed with 1; a menu not owned is closed with 0 and its items are reset
    // for the next showing.
    close(not_owned ? 0 : 1);
    if (not_owned)
        reset_items();
}

// This climbs from the owner button to the menu holding it. If that holder is a WM_MENU, its popup
// is hidden and its button states cleared; if it is a floating menu, that menu is hidden. It stops
// at a menu with no owner or parent, or after one level when all is false.
void WM_FLOATING_MENU::hide_parents(bool all)
{
    WM_FLOATING_MENU* from = this;
    while (from != nullptr)
    {
        WM_MENU* menu = from->owner;
        if (menu == nullptr || !(menu->type_flags & WM_TYPE_MENU) || menu->parent == nullptr)
            return;
        WM_SCREEN_OBJECT* holder = menu->parent;
        WM_FLOATING_MENU* next = nullptr;
        if (holder->type_flags & WM_TYPE_MENU)
        {
            WM_MENU* holder_menu = static_cast<WM_MENU*>(holder);
            next = holder_menu->popup;
            if (next != nullptr)
                next->hide(false, false);
            holder_menu->clear_button_states();
        }
        else if (holder->type_flags & WM_TYPE_FLOATING_MENU)
        {
            next = static_cast<WM_FLOATING_MENU*>(holder);
            next->hide(false, false);
        }
        if (!all)
            return;
        from = next;
    }
}

void WM_FLOATING_MENU::close_parents(bool all)
{
    // This climbs the same chain as hide_parents but closes each menu with 0 instead of hiding it.
    WM_FLOATING_MENU* from = this;
    while (from != nullptr)
    {
        WM_MENU* menu = from->owner;
        if (menu == nullptr || !(menu->type_flags & WM_TYPE_MENU) || menu->parent == nullptr)
            return;
        WM_SCREEN_OBJECT* holder = menu->parent;
        WM_FLOATING_MENU* next = nullptr;
        if (holder->type_flags & WM_TYPE_MENU)
        {
            WM_MENU* holder_menu = static_cast<WM_MENU*>(holder);
            next = holder_menu->popup;
            if (next != nullptr)
                next->close(0);
            holder_menu->clear_button_states();
        }
        else if (holder->type_flags & WM_TYPE_FLOATING_MENU)
        {
            next = static_cast<WM_FLOATING_MENU*>(holder);
            next->close(0);
        }
        if (!all)
            return;
        from = next;
    }
}

void WM_FLOATING_MENU::choose()
{
    // The whole chain of open menus hides. A nonzero close_result sets finished, so the next
    // process returns ACTION_POPUP_FINISHED.
    hide(false, false);
    hide_parents(true);
    if (close_result != 0)
        finished = 1;
    if (owner != nullptr)
        owner->clear_button_states();
}

// ---- Per frame ------------------------------------------------------------------------

INT_S32 WM_FLOATING_MENU::focused_row()
{
    // -1 means no cell has focus.
    INT_S16 column = 0;
    INT_S32 row = -1;
    if (grid == nullptr || !grid->find_focused_cell(&column, &row, false))
        return -1;
    return row;
}

bool WM_FLOATING_MENU::type_ahead()
{
    // Every character queued, in order: letters typed in a row arrive in
    // one frame.
    bool any = false;
    // The whole key queue is read first, then one search runs with the final buffer.
    while (key_queue != nullptr && key_queue_last != -1 && key_queue[0] != 0)
    {
        const INT_U8 typed_char = key_queue_pop();
        const INT_U32 now = get_ms_time();
        const size_t length = strlen(typed);
        // Times come from get_ms_time. The unsigned difference stays correct when the clock wraps.
        // A pause longer than TYPE_AHEAD_PAUSE starts a new search.
        if (now - typed_time > TYPE_AHEAD_PAUSE)
        {
            typed[0] = (char)typed_char;
            typed[1] = 0;
        }
        else if (length <= 4)
        {
            typed[length] = (char)typed_char;
            typed[length + 1] = 0;
        }
        typed_time = now;
        any = true;
    }
    if (!any)
        return false;
    if (row_count == 0)
        return false;
    const INT_S32 focused = focused_row();
    // The search starts after the focused row and wraps around. With "Open" focused at row 0 and
    // "Options" at row 1, typing "o" moves to "Options".
    const INT_S32 start = focused >= 0 ? focused + 1 : 0;
    const INT_S16 n = (INT_S16)strlen(typed);
    for (INT_S32 i = 0; i < row_count; i++)
    {
        const INT_S32 r = (start + i) % row_count;
        WM_BUTTON* item = get_item(r);
        if (item == nullptr || item->text == nullptr || compare_no_case_n(item->text, typed, n) != 0)
            continue;
        set_keyboard_navigation(true);
        restore_displaced_items();
        // If the grid cannot focus the match, the layout is redone and process continues with the
        // frame.
        if (grid->focus_cell(0, r))
            return true;
        relayout();
        return false;
    }
    return false;
}

ACTION_CODE WM_FLOATING_MENU::process()
{
    if (finished)
        return ACTION_POPUP_FINISHED;
    KEYBOARD_INFO keyboard_use;
    // On becoming visible, the press that opened the menu is ignored and the extra cancel key must
    // first be let go.
    if (visible != was_visible)
    {
        was_visible = visible;
        if (visible)
        {
            cancel_must_release = 1;
            ignore_mouse = 1;
        }
    }
    if (!visible)
        return 0;

    if (grid != nullptr)
    {
        const INT_U32 key = pending_keysym;
        const bool page_key = key == KEY_PAGE_UP || key == KEY_PAGE_DOWN || key == KEY_HOME || key == KEY_END;
        const bool navigation_key = page_key || key == KEY_UP || key == KEY_DOWN || key == KEY_LEFT || key == KEY_RIGHT;
        // The first navigation key only turns navigation on and is read off with get_last_keysym.
        if (!grid->keyboard_navigation)
        {
            if (navigation_key)
            {
                get_last_keysym();
                set_keyboard_navigation(true);
            }
        }
        else if (page_key)
        {
            const INT_S32 r = focused_row();
            if (r >= 0)
            {
                get_last_keysym();
                // A page is the items shown: the rows the arrows stand in
                // hold none.
                const INT_S32 top = first_visible + (displaced_up != nullptr ? 1 : 0);
                const INT_S32 bottom = last_visible - (displaced_down != nullptr ? 1 : 0);
                restore_displaced_items();
                INT_S32 target = 0;
                // With the focus on row 5, top 3 and bottom 8, Page Up goes to min(0, 4) = 0 and
                // Page Down to max(9, 6) = 9; Home keeps the initial 0. The result is clamped to
                // the rows.
                if (key == KEY_PAGE_UP)
                    target = std::min(r + top - bottom, r - 1);
                else if (key == KEY_PAGE_DOWN)
                    target = std::max(r - 1 + bottom - top, r + 1);
                else if (key == KEY_END)
                    target = row_count - 1;
                if (target > row_count - 1)
                    target = row_count - 1;
                if (target < 0)
                    target = 0;
                if (grid->focus_cell(0, target))
                    return 0;
                relayout();
                // Scrolled just into view, the target may lie where an arrow
                // comes: one row further shows it.
                for (int step = 0; step < 2; step++)
                {
                    const bool under_up = displaced_up != nullptr && up_arrow_row == target;
                    const bool under_down = displaced_down != nullptr && down_arrow_row == target;
                    if (!under_up && !under_down)
                        break;
                    restore_displaced_items();
                    scroll_by_one(under_up);
                    relayout();
                }
            }
        }
        else if (key != 0 && focus_object != nullptr)
        {
            // With the focus on an arrow, the menu scrolls one row and the focus goes to the row
            // the arrow stood in.
            if (up_arrow != nullptr && displaced_up != nullptr && focus_object == up_arrow)
            {
                const INT_S32 row = first_visible;
                restore_displaced_items();
                scroll_by_one(true);
                if (grid->focus_cell(0, row))
                    return 0;
                relayout();
            }
            else if (down_arrow != nullptr && displaced_down != nullptr && focus_object == down_arrow)
            {
                const INT_S32 row = last_visible;
                restore_displaced_items();
                scroll_by_one(false);
                if (grid->focus_cell(0, row))
                    return 0;
                relayout();
            }
        }
        if (type_ahead())
            return 0;
    }

    // The extra cancel key counts only once it has been let go since the menu was shown.
    const bool cancel =
        key_held(KEY_ESCAPE) || (!cancel_must_release && extra_cancel_key != 0 && key_held(extra_cancel_key));
    const bool activate = key_held(button_activation_key);
    // Pressed and let go since the last frame: never held in a snapshot, the
    // key acts as one let go now. Asked before the items run: the focused
    // item spends the Return that works it.
    const bool cancel_tapped =
        !cancel && !cancel_was_down &&
        (key_tapped(KEY_ESCAPE) || (!cancel_must_release && extra_cancel_key != 0 && key_tapped(extra_cancel_key)));
    const bool activate_tapped = !activate && !activate_was_down && key_tapped(button_activation_key);
    const bool left = (mouse_buttons & 1) != 0;
    const bool right = (mouse_buttons & 2) != 0;

    // While ignore_mouse is set, the base dialog sees the left button up, so the press that opened
    // the menu reaches no item; the button state is restored afterwards.
    const bool hold_back = ignore_mouse && left;
    if (hold_back)
        set_mouse_button(1, false);
    WM_DIALOG::draggable = (draggable && !ignore_mouse) ? 1 : 0;
    const INT_S32 scroll_before = grid_scroll_value();
    ACTION_CODE result;
    bool deleted = false;   // a menu item's callback may delete the menu
    {
        WM_DELETION_GUARD guard(deleted_flag, &deleted);
        result = WM_DIALOG::process();
    }
    if (hold_back)
        set_mouse_button(1, true);
    // Once the menu is deleted, no member may be touched, so the result returns at once.
    if (deleted)
        return result;
    // When the base process scrolled the grid, the arrows are reworked and the first shown row
    // kept; if check_scroll reports a change, the frame ends here.
    if (grid != nullptr && grid_scroll_value() != scroll_before)
    {
        restore_displaced_items();
        relayout();
        set_grid_scroll_value((INT_S64)grid->scroll_position.get_maximum() - hidden_height);
        if (grid->visible && grid->check_scroll())
            return result;
        relayout();
    }

    // Cancel acts on release or on a tap, and closes this menu and every menu above it.
    if ((cancel_was_down && !cancel) || cancel_tapped)
    {
        if (cancel_tapped && (pending_keysym == KEY_ESCAPE || pending_keysym == extra_cancel_key))
            get_last_keysym();
        close_self();
        close_parents(true);
    }
    else if ((activate_was_down && !activate) || activate_tapped)
    {
        if (activate_tapped && pending_keysym == button_activation_key)
            get_last_keysym();
        // Activation with a focused item chooses; without one it closes the chain.
        if (focused_row() >= 0)
            choose();
        else
        {
            close_self();
            close_parents(true);
        }
    }

    const INT_S16 px = mouse_x, py = mouse_y;
    if (!ignore_mouse)
    {
        // A release after a press seen last frame is handled, unless it lands on the title or on
        // the owner's area outside its hit test.
        if (!left && !right && mouse_was_down)
        {
            const bool on_title = is_over_title(px, py) != 0;
            const bool beside_owner =
                owner != nullptr && owner->is_over(px, py) && !owner->WM_SCREEN_OBJECT::hit_test(px, py);
            if (!on_title && !beside_owner)
            {
                // Only items in rows shown are chosen: a release on an arrow or
                // a separator is no choice, and rows scrolled out keep old places.
                for (INT_S32 r = first_visible; r <= last_visible && r < row_count && grid != nullptr; r++)
                {
                    WM_SCREEN_OBJECT* object = grid->get_cell(0, r);
                    if (object == nullptr || object == up_arrow || object == down_arrow ||
                        !(object->type_flags & WM_TYPE_BUTTON) || (object->type_flags & WM_TYPE_MENU))
                        continue;
                    if (object->visible && object->is_over(px, py))
                    {
                        choose();
                        break;
                    }
                }
                // A release outside the menu tree, or after the menu was hidden, closes the chain.
                if (!visible || !is_over_tree(px, py, false))
                {
                    close_self();
                    close_parents(true);
                }
            }
        }
    }
    else if (!left && !right)
        ignore_mouse = 0;

    // The extra cancel key's lock ends as soon as it is not held.
    if (extra_cancel_key == 0 || !key_held(extra_cancel_key))
        cancel_must_release = 0;
    mouse_was_down = (left || right) ? 1 : 0;
    cancel_was_down = cancel ? 1 : 0;
    activate_was_down = activate ? 1 : 0;
    return result;
}

// ---- Overrides ------------------------------------------------------------------------

void WM_FLOATING_MENU::hide(bool hide_popups, bool recursive)
{
    WM_DIALOG::hide(hide_popups, recursive);
    // Navigation ends with every hide, so the next showing starts in mouse mode.
    set_keyboard_navigation(false);
}

void WM_FLOATING_MENU::set_size(INT_S16 new_width, INT_S16 new_height, bool)
{
    // The pop-up sizes itself.
    if (new_width != width || new_height != height)
        relayout();
}

void WM_FLOATING_MENU::set_title(const char* text)
{
    WM_DIALOG::set_title(text);
    // The title's width takes part in the menu width, so the layout is redone.
    relayout();
}

WM_GRID* WM_FLOATING_MENU::item_grid()
{
    return grid;
}
