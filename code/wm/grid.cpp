// The grid: construction, rows and cells, the cell factories, the column and
// row layout, scrolling and the widget overrides other than painting and
// input (grid_painting.cpp).
#include "wm/grid.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "graphics/image_file.h"
#include "platform/linux/event_pump.h"
#include "wm/button.h"
#include "wm/deletion_guard.h"
#include "wm/caption.h"
#include "wm/image_widget.h"
#include "wm/scroll_bar.h"

// Copied into row_limit by the constructor and by init. set_cell refuses any row at or past
// row_limit unless the limit is -1.
INT_S32 grid_default_row_limit = 1024;
// Scales the wheel step in wheel_step_for_rows; exactly 0 makes that step 1.
FLOAT_32 grid_scroll_speed_factor = 1.0f;

namespace
{

// Rows beyond this are refused even without a row limit: the row array and
// the content height stay far from overflow and from huge allocations.
constexpr INT_S32 GRID_MAX_ROWS = 1 << 20;

// 0xFFFF marks a style value as unset, and here it reads as 0.
INT_S32 gap(INT_U16 value)
{
    return value == 0xFFFF ? 0 : value;
}

// Every style gap and spacing the layout needs, each already passed through gap: border gaps left,
// right, top and bottom, then cell gaps in the same order, then x and y spacing and the scroll bar
// width.
struct TERMS
{
    INT_S32 bl, br, bt, bb, cl, cr, ct, cb, xs, ys, sbw;
};

TERMS terms_of(const WM_STYLE_SET* s)
{
    return {gap(s->border_left_gap), gap(s->border_right_gap), gap(s->border_top_gap), gap(s->border_bottom_gap),
            gap(s->cell_left_gap),   gap(s->cell_right_gap),   gap(s->cell_top_gap),   gap(s->cell_bottom_gap),
            gap(s->x_spacing),       gap(s->y_spacing),        gap(s->grid_scrollbar_width)};
}

// Saturates to the 16-bit coordinate range instead of wrapping.
INT_S16 clamp16(INT_S64 v)
{
    return (INT_S16)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// The border gap that 0xFFFF stands for.
INT_S32 default_border_gap(const WM_STYLE_SET* style)
{
    // With a drawn border the gap is the frame width plus one, so cells start one pixel inside the
    // frame; without a border it is one pixel.
    return (style->ssf & SSF_DRAW_BORDER) ? frame_style_border_width(style->shading_type) + 1 : 1;
}

// Shared storage behind the result of parse_short_list. Every call overwrites it, so a caller must
// copy the table before the next parse, as set_column_widths does.
INT_S16 parse_table[100];

}   // namespace

// ---- GRID_ROW -------------------------------------------------------------------

GRID_ROW::GRID_ROW()
    : highlighted(0), cells(nullptr), column_count(0), height(0), cell_top(0), cell_bottom(0), end_y(0),
      cell_x1(nullptr), cell_x2(nullptr), alt_cell_x1(nullptr), alt_cell_x2(nullptr), column_widths(nullptr),
      last_column_extra(0), rect_x1(0), rect_y1(0), rect_x2(0), rect_y2(0)
{
}

// Deletes every cell widget the row still holds, then its arrays.
GRID_ROW::~GRID_ROW()
{
    clear();
}

// cells comes from calloc and the other arrays from new[], hence the two ways of freeing. The
// widgets in cells are not deleted here; clear does that first.
void GRID_ROW::free_arrays()
{
    free(cells);
    delete[] cell_x1;
    delete[] cell_x2;
    delete[] alt_cell_x1;
    delete[] alt_cell_x2;
    delete[] column_widths;
    cells = nullptr;
    cell_x1 = cell_x2 = alt_cell_x1 = alt_cell_x2 = nullptr;
    column_widths = nullptr;
    column_count = 0;
}

// Each slot is emptied before its widget is deleted, so the row never points at a widget that is
// being destroyed.
void GRID_ROW::clear()
{
    if (cells != nullptr)
        for (INT_S16 i = 0; i < column_count; i++)
        {
            WM_SCREEN_OBJECT* cell = cells[i];
            cells[i] = nullptr;
            delete cell;
        }
    free_arrays();
}

// If the column count is unchanged, the existing cells and arrays are kept and only the widths and
// positions are rewritten; a different count deletes the cells first. Fewer than one column leaves
// the row empty. If any allocation fails the row is cleared, so column_count stays 0 and set_cell
// and get_cell refuse it. Null widths give every column weight 1.
void GRID_ROW::init(INT_S32 grid_width, INT_S16 columns, const INT_S16* widths, const WM_STYLE_SET* style)
{
    if (columns != column_count)
        clear();
    if (columns < 1)
        return;
    if (cells == nullptr)
        cells = static_cast<WM_SCREEN_OBJECT**>(calloc((size_t)columns, sizeof(WM_SCREEN_OBJECT*)));
    if (cell_x1 == nullptr)
    {
        cell_x1 = new (std::nothrow) INT_S16[columns];
        cell_x2 = new (std::nothrow) INT_S16[columns];
        alt_cell_x1 = new (std::nothrow) INT_S16[columns];
        alt_cell_x2 = new (std::nothrow) INT_S16[columns];
        column_widths = new (std::nothrow) INT_S16[columns];
    }
    if (!cells || !cell_x1 || !cell_x2 || !alt_cell_x1 || !alt_cell_x2 || !column_widths)
    {
        clear();
        return;
    }
    column_count = columns;
    for (INT_S16 i = 0; i < columns; i++)
        column_widths[i] = widths != nullptr ? widths[i] : 1;
    layout_columns(grid_width, style);
}

// A width of zero or more is a weight that shares the leftover room. A negative width w is a fixed
// column of -w pixels, which comes off the room first, together with its cell gaps and x spacing.
// Example: grid 200, bl = br = 2, cl = cr = 1, xs = 2, widths {1, -20, 1}: fixed 24, avail 172; x1
// comes to 4, 90 and 114 and x2 to 85, 109 and 196, so the fixed column is 20 pixels wide.
void GRID_ROW::layout_columns(INT_S32 grid_width, const WM_STYLE_SET* style)
{
    const TERMS t = terms_of(style);
    INT_S64 weights = 0, fixed = 0;
    for (INT_S16 i = 0; i < column_count; i++)
    {
        const INT_S32 w = column_widths[i];
        if (w >= 0)
            weights += w;
        else
            fixed += t.cl + t.cr + t.xs - w;
    }
    const INT_S64 avail = (grid_width - t.bl - t.br) - fixed;
    // The alternate layout also takes the scroll bar width out of the shared room, for use while a
    // scroll bar is shown.
    const INT_S64 avail_alt = avail - t.sbw;
    INT_S64 acc_weight = 0, acc_fixed = 0;
    for (INT_S16 i = 0; i < column_count; i++)
    {
        // Each cell starts after the border gap, all fixed columns before it, its own left gap and
        // half the x spacing. The weighted share is then added in proportion to the weights of the
        // columns before it.
        const INT_S64 base = t.bl + acc_fixed + t.cl + t.xs / 2;
        // With all weights zero, columns are placed by their fixed parts alone.
        cell_x1[i] = clamp16(base + (weights != 0 ? acc_weight * avail / weights : 0));
        alt_cell_x1[i] = clamp16(base + (weights != 0 ? acc_weight * avail_alt / weights : 0));
        if (i > 0)
        {
            // A column ends where the next one starts, less the next cell's left gap, the spacing
            // and its own right gap, and less one more for the inclusive end.
            cell_x2[i - 1] = clamp16((INT_S64)cell_x1[i] - t.cl - t.xs - t.cr - 1);
            alt_cell_x2[i - 1] = clamp16((INT_S64)alt_cell_x1[i] - t.cl - t.xs - t.cr - 1);
        }
        const INT_S32 w = column_widths[i];
        if (w >= 0)
            acc_weight += w;
        else
            acc_fixed += t.cl + t.cr + t.xs - w;
    }
    if (column_count > 0)
    {
        // The last column runs to the right border. In the alternate layout it also stops short of
        // the scroll bar, and one pixel further in.
        cell_x2[column_count - 1] = clamp16((INT_S64)grid_width - t.br - t.cr - 1);
        alt_cell_x2[column_count - 1] = clamp16((INT_S64)grid_width - t.br - t.cr - t.sbw - 2);
    }
}

// Only rows whose arrays all exist are laid out again, so a row left empty by a failed allocation
// or by zero columns stays as it is.
void GRID_ROW::relayout(INT_S32 grid_width, const WM_STYLE_SET* style)
{
    if (cells && cell_x1 && cell_x2 && alt_cell_x1 && alt_cell_x2 && column_widths)
        layout_columns(grid_width, style);
}

// Heights of ct + cb + 1 or less become ct + cb + 2, and anything above 0xFFFF is capped. cell_top
// is the top gap and cell_bottom is h - 1 - ct - cb: a request of 20 with ct 2 and cb 3 gives cell
// rows 2 to 14.
void GRID_ROW::set_new_height(INT_S32 requested, const WM_STYLE_SET* style)
{
    const TERMS t = terms_of(style);
    INT_S32 h = requested;
    if (t.ct + t.cb + 1 >= h)
        h = t.ct + t.cb + 2;
    if (h > 0xFFFF)
        h = 0xFFFF;
    height = (INT_U16)h;
    cell_top = (INT_U16)t.ct;
    cell_bottom = (INT_U16)(h - 1 - t.ct - t.cb);
}

// The request includes the y spacing, which is taken off first. Only this row's end_y moves by the
// change in height.
void GRID_ROW::set_height(INT_S32 requested, const WM_STYLE_SET* style)
{
    const INT_S32 old = height;
    set_new_height(requested - terms_of(style).ys, style);
    end_y += (INT_S32)height - old;
}

// Checked wrapper: for a row without cells, or a column outside 0 to column_count - 1, it returns
// false and the widget stays with the caller.
bool GRID_ROW::set_cell(INT_S16 column, WM_SCREEN_OBJECT* widget, bool destroy_old)
{
    if (cells == nullptr || column < 0 || column >= column_count)
        return false;
    put_cell(column, widget, destroy_old);
    return true;
}

// Unchecked, so the caller must already have verified column. A replaced widget is hidden, and
// deleted only with destroy_old; otherwise the caller keeps it. Putting in the widget that is
// already there changes nothing.
void GRID_ROW::put_cell(INT_S16 column, WM_SCREEN_OBJECT* widget, bool destroy_old)
{
    WM_SCREEN_OBJECT* old = cells[column];
    cells[column] = widget;
    if (old != nullptr && old != widget)
    {
        old->hide(false, false);
        if (destroy_old)
            delete old;
    }
}

// The rectangle is relative to the grid's left edge and the row's top. alternate picks the layout
// that leaves room for the scroll bar, and the last column is widened by last_column_extra. An
// invalid row or column yields all zeros.
void GRID_ROW::get_cell_rect(INT_S16 column, bool alternate, INT_S16* x1, INT_S16* y1, INT_S16* x2,
                             INT_S16* y2) const
{
    if (cells == nullptr || cell_x1 == nullptr || column < 0 || column >= column_count)
    {
        *x1 = *y1 = *x2 = *y2 = 0;
        return;
    }
    *x1 = alternate ? alt_cell_x1[column] : cell_x1[column];
    *x2 = alternate ? alt_cell_x2[column] : cell_x2[column];
    if (column == column_count - 1)
        *x2 = clamp16((INT_S32)*x2 + last_column_extra);
    *y1 = (INT_S16)cell_top;
    *y2 = (INT_S16)cell_bottom;
}

// Inclusive on all four edges of the stored rect.
bool GRID_ROW::contains(INT_S16 px, INT_S16 py) const
{
    return rect_x1 <= px && px <= rect_x2 && rect_y1 <= py && py <= rect_y2;
}

bool GRID_ROW::has_any_cell() const
{
    if (cells == nullptr)
        return false;
    for (INT_S16 i = 0; i < column_count; i++)
        if (cells[i] != nullptr)
            return true;
    return false;
}

// ---- Construction -----------------------------------------------------------------

WM_GRID::WM_GRID()
    : WM_SCREEN_OBJECT(1, nullptr, nullptr, 0), rows(nullptr), row_count(0), first_visible_row(0),
      last_visible_row(-1), row_limit(grid_default_row_limit), column_widths(nullptr), column_count(0), row_height(0),
      rows_per_page(0), two_tone_value(20), over_row(-1), keyboard_navigation(0), scroll_bar(nullptr),
      shown_scroll_value(0), shown_scroll_max(0), line_step(0), page_step(0)
{
}

// clear(false) deletes every row, and with them every cell widget, as well as the scroll bar and
// the column widths.
WM_GRID::~WM_GRID()
{
    // A widget made later at this address must not inherit the wheel.
    if (wheel_owner == this)
        wheel_owner = nullptr;
    clear(false);
    for (IMAGE_SET& set : row_images)
        set.clear();
}

void WM_GRID::init(INT_U16 x1, INT_U16 y1, INT_U16 x2, INT_U16 y2, INT_S16 columns, const INT_S16* widths,
                   const WM_STYLE_SET* grid_style_in, const WM_STYLE_SET* scroll_bar_style_in)
{
    // With these set to null first, clear(false) finds nothing to delete and only resets the
    // layout and scroll state.
    row_limit = grid_default_row_limit;
    rows = nullptr;
    row_count = 0;
    column_widths = nullptr;
    scroll_bar = nullptr;
    clear(false);
    WM_STYLE_SET reset_style;
    // When no style is given, a default-constructed style is used.
    grid_style.copy(grid_style_in != nullptr ? grid_style_in : &reset_style);
    IMAGE* target = drawing_target;
    // An unset font size takes the drawing target's character size; with no target it stays unset.
    if (grid_style.font_x_sz == 0xFFFF && target != nullptr)
        grid_style.font_x_sz = target->char_width;
    if (grid_style.font_y_sz == 0xFFFF && target != nullptr)
        grid_style.font_y_sz = target->char_height;
    // After these loops none of the eight border and cell gaps is still 0xFFFF: border gaps get
    // default_border_gap and cell gaps get 0. The spacings and the scroll bar width may stay unset
    // and are read through gap.
    const INT_U16 border = (INT_U16)default_border_gap(&grid_style);
    INT_U16* borders[4] = {&grid_style.border_left_gap, &grid_style.border_right_gap, &grid_style.border_top_gap,
                           &grid_style.border_bottom_gap};
    for (INT_U16* b : borders)
        if (*b == 0xFFFF)
            *b = border;
    INT_U16* cell_gaps[4] = {&grid_style.cell_left_gap, &grid_style.cell_right_gap, &grid_style.cell_top_gap,
                             &grid_style.cell_bottom_gap};
    for (INT_U16* c : cell_gaps)
        if (*c == 0xFFFF)
            *c = 0;
    x = (INT_S16)x1;
    y = (INT_S16)y1;
    height = (INT_S16)(y2 - y1 + 1);
    width = (INT_S16)(x2 - x1 + 1);
    scroll_bar_style.copy(scroll_bar_style_in != nullptr ? scroll_bar_style_in : &reset_style);
    two_tone_value = grid_style.grid_two_tone_value;
    over_row = -1;
    keyboard_navigation = 0;
    line_step = page_step = 0;
    // A size under 2 in either direction becomes 6 by 6.
    if (width < 2 || height < 2)
        width = height = 6;
    // Without columns the widths stay as clear(false) left them, null and 0, so rows made before
    // set_column_widths get no cells.
    if (columns > 0)
        set_column_widths(columns, widths);
    load_row_images(grid_style.image_path, grid_style.image_filename, &grid_style);
    type_flags |= WM_TYPE_GRID;
    frame_style = grid_style.shading_type;
    // The first grid to initialise while nobody owns the wheel takes it, and its count is reset.
    if (wheel_owner == nullptr)
    {
        wheel_owner = this;
        wheel_count = 0;
    }
}

// ---- Terms ------------------------------------------------------------------------

INT_S32 WM_GRID::inner_height() const
{
    // The height between the top and bottom border gaps.
    const TERMS t = terms_of(&grid_style);
    return height - t.bt - t.bb;
}

// Each row's end_y includes the y spacing after it, which the last row does not need: rows of 20
// with spacing 2 end at 22 and 44, so the content is 42.
INT_S32 WM_GRID::content_height() const
{
    if (row_count == 0)
        return 0;
    return rows[row_count - 1]->end_y - terms_of(&grid_style).ys;
}

// Rows are chained: a row starts where the one before it ends, and row 0 starts at 0. row - 1 must
// be below row_count.
INT_S32 WM_GRID::row_top(INT_S32 row) const
{
    return row <= 0 ? 0 : rows[row - 1]->end_y;
}

INT_S32 WM_GRID::scroll_value() const
{
    return scroll_position.get_int(&scroll_position.value);
}

INT_S32 WM_GRID::scroll_max() const
{
    return scroll_position.get_maximum();
}

// The value counts from the bottom: with maximum 100, value 100 is offset 0, the top, and value 0
// is offset 100. Raising the maximum and the value together therefore keeps the view still.
INT_S32 WM_GRID::scroll_offset() const
{
    return (INT_S32)((INT_S64)scroll_max() - scroll_value());
}

// Clamped to the range 0 to scroll_max, upper bound first; set_scroll_max never stores a negative
// maximum.
void WM_GRID::set_scroll_value(INT_S64 v)
{
    const INT_S64 hi = scroll_max();
    if (v > hi)
        v = hi;
    if (v < 0)
        v = 0;
    scroll_position.set_int(&scroll_position.value, (INT_S32)v);
}

// The maximum comes out negative when all content fits, hence the floor of 0.
void WM_GRID::set_scroll_max(INT_S32 m)
{
    scroll_position.set_int(&scroll_position.maximum, m < 0 ? 0 : m);
}

// Applies the same minimum as GRID_ROW::set_new_height, for rows not yet made, but without its
// 0xFFFF cap.
INT_S32 WM_GRID::new_row_height() const
{
    const TERMS t = terms_of(&grid_style);
    INT_S32 h = row_height;
    if (t.ct + t.cb + 1 >= h)
        h = t.ct + t.cb + 2;
    return h;
}

// Takes half the row height, rounded down, times the factor, then rounds: row height 25 and factor
// 1.5 give 12 * 1.5 = 18. The result is kept within 0 to 32767.
INT_S16 WM_GRID::wheel_step_for_rows() const
{
    if (grid_scroll_speed_factor == 0.0f)
        return 1;
    const long step = lround((double)(row_height / 2) * grid_scroll_speed_factor);
    return (INT_S16)(step > 0 ? (step > 32767 ? 32767 : step) : 0);
}

// ---- Rows and cells ---------------------------------------------------------------

WM_SCREEN_OBJECT* WM_GRID::get_cell(INT_S16 column, INT_S32 row) const
{
    // An out-of-range row or column, or a row without cells, gives null.
    if (row < 0 || row >= row_count)
        return nullptr;
    const GRID_ROW* r = rows[row];
    if (r->cells == nullptr || column < 0 || column >= r->column_count)
        return nullptr;
    return r->cells[column];
}

// Takes an inclusive rectangle; the size is set before the move.
void WM_GRID::place_cell(WM_SCREEN_OBJECT* cell, INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2)
{
    cell->set_size((INT_S16)(x2 - x1 + 1), (INT_S16)(y2 - y1 + 1), true);
    cell->move_to(x1, y1);
}

// The slider's share of the track equals the visible share of the content: track 100, inner 150
// and content 600 give 25. The length is then raised to the style minimum, cut to the track
// length, and kept at 4 or more.
void WM_GRID::set_scroll_bar_slider()
{
    if (scroll_bar == nullptr)
        return;
    const INT_S64 content = content_height();
    INT_S64 length = content > 0 ? (INT_S64)scroll_bar->track_length() * inner_height() / content : 0;
    if (length < scroll_bar_style.scrollbar_slider_width)
        length = scroll_bar_style.scrollbar_slider_width;
    // A slider longer than its track would be fatal in update_slider.
    INT_S64 room = scroll_bar->track_length();
    if (length > room)
        length = room;
    scroll_bar->slider_length = (INT_S16)(length < 4 ? 4 : length);
    scroll_bar->update_slider();
    // The scroll bar is redrawn only when it is shown.
    if (scroll_bar->visible)
        scroll_bar->show(false);
}

// Rows up to row are created as needed, empty and sized from the grid's row height and column
// widths. Returns the widget once it is stored, or null if refused; a refused widget stays with
// the caller, and adopt deletes it.
WM_SCREEN_OBJECT* WM_GRID::set_cell(INT_S16 column, INT_S32 row, WM_SCREEN_OBJECT* widget)
{
    // GRID_MAX_ROWS applies even when row_limit is -1, which means no limit.
    if (row < 0 || row >= GRID_MAX_ROWS)
        return nullptr;
    if (row_limit != -1 && row >= row_limit)
        return nullptr;
    const INT_S32 inner = inner_height();
    // Taken before any rows are added, so the code below can tell when the grid becomes
    // scrollable.
    const bool was_scrollable = row_count > 0 && content_height() > inner;
    if (row >= row_count)
    {
        // On failure realloc leaves rows intact, so a refused growth changes nothing.
        GRID_ROW** grown = static_cast<GRID_ROW**>(realloc(rows, sizeof(GRID_ROW*) * (size_t)(row + 1)));
        if (grown == nullptr)
            return nullptr;
        rows = grown;
        if (last_visible_row == -1)
            last_visible_row = 0;
        const TERMS t = terms_of(&grid_style);
        INT_S64 added = 0;
        const INT_S32 old_count = row_count;
        // row_count rises with each new row, so row_top(r) can read the row just made and end_y
        // chains on from it. last_visible_row follows the new rows while their top lies within the
        // inner height of the first visible row's top.
        for (INT_S32 r = old_count; r <= row; r++)
        {
            GRID_ROW* new_row = new GRID_ROW();
            rows[r] = new_row;
            row_count = r + 1;
            new_row->set_new_height(row_height, &grid_style);
            new_row->init(width, column_count, column_widths, &grid_style);
            new_row->end_y = row_top(r) + new_row->height + t.ys;
            added += new_row->height + t.ys;
            if (row_top(r) - row_top(first_visible_row) <= inner)
                last_visible_row = r;
        }
        // The added pixels go onto both the maximum and the value. Once the view was already
        // scrollable, the offset from the top (max minus value) therefore stays put.
        set_scroll_max(content_height() - inner);
        set_scroll_value((INT_S64)scroll_value() + added);
    }
    // get_cell_screen_rect spreads spare height over the rows only while the content fits. When
    // the content first overflows, the existing cells move to their unpadded places.
    if (!was_scrollable && content_height() > inner && row != 0)
    {
        for (INT_S32 r = 0; r < row; r++)
            for (INT_S16 c = 0; c < rows[r]->column_count; c++)
                if (rows[r]->cells[c] != nullptr)
                {
                    INT_S16 x1, y1, x2, y2;
                    get_cell_screen_rect(c, r, &x1, &y1, &x2, &y2);
                    place_cell(rows[r]->cells[c], x1, y1, x2, y2);
                }
    }
    if (widget != nullptr)
    {
        // The new cell shares the grid's depth and is placed before it is stored.
        widget->set_depth(depth);
        if (visible)
            show(false);
        INT_S16 x1, y1, x2, y2;
        get_cell_screen_rect(column, row, &x1, &y1, &x2, &y2);
        place_cell(widget, x1, y1, x2, y2);
    }
    set_scroll_bar_slider();
    // Bumped on every change to the rows. The loops in update that call into cells stop when a
    // cell's call-out has changed them.
    row_epoch++;
    GRID_ROW* target_row = rows[row];
    // A row without cells (from zero columns or a failed allocation), or a column out of range,
    // refuses the widget even though it has been placed.
    if (target_row->cells == nullptr || column < 0 || column >= target_row->column_count)
        return nullptr;
    // Any widget already in that cell is hidden and deleted.
    target_row->put_cell(column, widget, true);
    return widget;
}

// keep_layout keeps the column widths, row height and rows_per_page for rows added afterwards. The
// rows, their cell widgets and the scroll bar go either way.
void WM_GRID::clear(bool keep_layout)
{
    row_epoch++;
    for (INT_S32 r = 0; r < row_count; r++)
        delete rows[r];
    free(rows);
    rows = nullptr;
    delete scroll_bar;
    scroll_bar = nullptr;
    if (!keep_layout)
    {
        delete[] column_widths;
        column_widths = nullptr;
        column_count = 0;
        row_height = 0;
        rows_per_page = 0;
    }
    row_count = 0;
    first_visible_row = 0;
    last_visible_row = -1;
    scroll_position.set_int(&scroll_position.maximum, 0);
    scroll_position.set_int(&scroll_position.value, 0);
    shown_scroll_value = shown_scroll_max = 0;
    if (visible)
        show(false);
}

// A linear search from the first or the last row in which the first match wins, so with forward
// false the last row holding the widget is reported. Either out pointer may be null.
bool WM_GRID::find_cell(const WM_SCREEN_OBJECT* widget, INT_S32* row, INT_S16* column, bool forward) const
{
    for (INT_S32 i = 0; i < row_count; i++)
    {
        const INT_S32 r = forward ? i : row_count - 1 - i;
        const GRID_ROW* gr = rows[r];
        if (gr->cells == nullptr)
            continue;
        for (INT_S16 c = 0; c < gr->column_count; c++)
            if (gr->cells[c] == widget)
            {
                if (row)
                    *row = r;
                if (column)
                    *column = c;
                return true;
            }
    }
    return false;
}

// With a null list this counts the highlighted rows. With a list, only highlighted rows below
// limit are counted, each stored at the index equal to its own row number.
INT_U16 WM_GRID::list_highlighted_rows(INT_S32* list, INT_S32 limit) const
{
    INT_U16 n = 0;
    for (INT_S32 r = 0; r < row_count; r++)
    {
        if (!rows[r]->highlighted)
            continue;
        if (list == nullptr)
            n++;
        else if (r < limit)
        {
            list[r] = r;
            n++;
        }
    }
    return n;
}

// The range is clamped to the existing rows. Each row in it loses its cell widgets and is rebuilt
// from the grid's current columns, keeping its height and end_y.
void WM_GRID::reset_rows(INT_S32 from, INT_S32 to)
{
    if (from < 0)
        from = 0;
    if (to >= row_count)
        to = row_count - 1;
    row_epoch++;
    for (INT_S32 r = from; r <= to; r++)
    {
        rows[r]->clear();
        rows[r]->init(width, column_count, column_widths, &grid_style);
    }
    if (visible)
        show(false);
}

// Rebuilds the grid from the kept rows. The old array is detached so that clear(true) leaves those
// rows alone, then each kept row's widgets are moved into the next index through set_cell. A
// reversed or out-of-range span does nothing.
void WM_GRID::remove_rows(INT_S32 from, INT_S32 to)
{
    if (from < 0 || from > to || to >= row_count)
        return;
    GRID_ROW** old_rows = rows;
    const INT_S32 old_count = row_count;
    rows = nullptr;
    row_count = 0;
    clear(true);
    const INT_S16 saved_height = row_height;
    INT_S16* saved_widths = column_widths;
    const INT_S16 saved_count = column_count;
    INT_S32 next = 0;
    for (INT_S32 r = 0; r < old_count; r++)
    {
        GRID_ROW* old = old_rows[r];
        if (r < from || r > to)
        {
            // The row's own widths and height, for this one re-add.
            column_widths = old->column_widths;
            column_count = old->column_count;
            row_height = (INT_S16)old->height;
            const TERMS t = terms_of(&grid_style);
            (void)t;
            bool any = false;
            for (INT_S16 c = 0; c < old->column_count; c++)
            {
                WM_SCREEN_OBJECT* cell = old->cells[c];
                if (cell == nullptr)
                    continue;
                old->cells[c] = nullptr;
                any = true;
                // A cell that set_cell refuses, for example past row_limit, has already been taken
                // out of old and is deleted here.
                if (set_cell(c, next, cell) == nullptr)
                    delete cell;
            }
            // A row without widgets is still re-added, so it keeps its place in the order.
            if (!any)
                set_cell(0, next, nullptr);
            // set_cell may have refused the row, in which case rows[next] does not exist.
            if (next < row_count)
                rows[next]->highlighted = old->highlighted;
            next++;
        }
        // Its cells have been moved out or set to null, so only its arrays are freed.
        delete old;
    }
    free(old_rows);
    // clear(true) did not touch column_widths, so the grid's own widths come back unchanged.
    column_widths = saved_widths;
    column_count = saved_count;
    row_height = saved_height;
    if (visible)
        show(false);
}

// ---- Factories ---------------------------------------------------------------------

void WM_GRID::cell_rect_for_new(INT_S16 column, INT_S32 row, INT_S16* x1, INT_S16* y1, INT_S16* x2, INT_S16* y2)
{
    // A rectangle narrower or shorter than one pixel is raised to one pixel, so new widgets never
    // get a negative size.
    get_cell_screen_rect(column, row, x1, y1, x2, y2);
    if (*x2 < *x1)
        *x2 = *x1;
    if (*y2 < *y1)
        *y2 = *y1;
}

// Every factory goes through here. A widget that set_cell refuses is deleted, since the factory
// made it and nothing else refers to it.
WM_SCREEN_OBJECT* WM_GRID::adopt(WM_SCREEN_OBJECT* widget, INT_S16 column, INT_S32 row)
{
    if (set_cell(column, row, widget) == nullptr)
    {
        // Refused: nobody else would ever free it.
        delete widget;
        return nullptr;
    }
    return widget;
}

WM_SCREEN_OBJECT* WM_GRID::add_text_cell(INT_S16 column, INT_S32 row, const char* text, const WM_STYLE_SET* style)
{
    INT_S16 x1, y1, x2, y2;
    cell_rect_for_new(column, row, &x1, &y1, &x2, &y2);
    return adopt(new WM_SCRIPT(x1, y1, x2, y2, style, text), column, row);
}

WM_SCREEN_OBJECT* WM_GRID::add_text_cell_ex(INT_S16 column, INT_S32 row, const char* text,
                                            const ARGB_COLOUR* text_colour, const ARGB_COLOUR* background,
                                            INT_U32 box_flags)
{
    INT_S16 x1, y1, x2, y2;
    cell_rect_for_new(column, row, &x1, &y1, &x2, &y2);
    // The caption takes the grid's font and font size along with the given colours and box flags.
    WM_SCRIPT* caption = new WM_SCRIPT(x1, y1, x2, y2, text, (INT_S8)grid_style.font_id, grid_style.font_x_sz,
                                       grid_style.font_y_sz, text_colour, background, box_flags, 0xFFFF, 0xFFFF,
                                       0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    return adopt(caption, column, row);
}

WM_SCREEN_OBJECT* WM_GRID::add_button_cell(INT_S16 column, INT_S32 row, const char* text, const WM_STYLE_SET* style,
                                           WM_EVENT_CALLBACK callback, void* user_pointer_in,
                                           PTR_INT_CAST user_value_in, INT_U8 activation)
{
    INT_S16 x1, y1, x2, y2;
    cell_rect_for_new(column, row, &x1, &y1, &x2, &y2);
    // Built from the given style and text at the cell's rectangle.
    WM_BUTTON* button = new WM_BUTTON((INT_U16)x1, (INT_U16)y1, x2, y2, style, text, nullptr, callback,
                                      user_pointer_in, user_value_in, activation);
    return adopt(button, column, row);
}

WM_SCREEN_OBJECT* WM_GRID::add_button_cell_ex(INT_S16 column, INT_S32 row, const char* text,
                                              const ARGB_COLOUR* text_colour, const ARGB_COLOUR* second,
                                              INT_U32 draw_flags, WM_EVENT_CALLBACK callback, void* user_pointer_in,
                                              PTR_INT_CAST user_value_in, INT_U8 activation)
{
    INT_S16 x1, y1, x2, y2;
    cell_rect_for_new(column, row, &x1, &y1, &x2, &y2);
    // Made in two steps so the grid's font and font size apply. second is passed for two of the
    // colours, and the text colour is replaced afterwards only when one is given.
    WM_BUTTON* button = new WM_BUTTON(1, callback, user_pointer_in, user_value_in);
    const ARGB_COLOUR none = default_colour;
    button->init((INT_U16)x1, (INT_U16)y1, x2, y2, text, second, second, &none, BUTTON_PLAIN, grid_style.font_id,
                 grid_style.font_x_sz, grid_style.font_y_sz, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                 activation);
    if (text_colour != nullptr)
        button->text_colour = *text_colour;
    button->draw_flags = draw_flags;
    return adopt(button, column, row);
}

WM_SCREEN_OBJECT* WM_GRID::add_image_cell(INT_S16 column, INT_S32 row, const IMAGE* source,
                                          WM_EVENT_CALLBACK callback, void* user_pointer_in,
                                          PTR_INT_CAST user_value_in)
{
    INT_S16 x1, y1, x2, y2;
    cell_rect_for_new(column, row, &x1, &y1, &x2, &y2);
    WM_IMAGE* picture = new WM_IMAGE((INT_U16)x1, (INT_U16)y1, (INT_U16)(x2 - x1 + 1), (INT_U16)(y2 - y1 + 1), 1,
                                     callback, user_pointer_in, user_value_in, 2);
    // The source pixels are copied into the widget's own image, so the caller keeps the source. A
    // null or empty source leaves the picture blank.
    if (source != nullptr && source->width > 0 && source->height > 0)
    {
        picture->image.create(source->width, source->height);
        picture->image.copy_from(source, 0, 0, 0, 0, source->width, source->height, 1);
    }
    return adopt(picture, column, row);
}

WM_SCREEN_OBJECT* WM_GRID::add_image_file_cell(INT_S16 column, INT_S32 row, const FOLDER& folder,
                                               const char* file_name, WM_EVENT_CALLBACK callback,
                                               void* user_pointer_in, PTR_INT_CAST user_value_in)
{
    INT_S16 x1, y1, x2, y2;
    cell_rect_for_new(column, row, &x1, &y1, &x2, &y2);
    const INT_S16 w = (INT_S16)(x2 - x1 + 1), h = (INT_S16)(y2 - y1 + 1);
    WM_IMAGE* picture =
        new WM_IMAGE((INT_U16)x1, (INT_U16)y1, (INT_U16)w, (INT_U16)h, 1, callback, user_pointer_in, user_value_in, 2);
    // A file that does not load leaves the picture empty.
    (void)load_image(&picture->image, folder, file_name, w, h);
    return adopt(picture, column, row);
}

// ---- Layout and styles ---------------------------------------------------------------

void WM_GRID::set_column_widths(INT_S16 count, const INT_S16* widths)
{
    // A count of zero or less is ignored. The widths are copied, and rows that already exist keep
    // their old layout until they are reset or re-added.
    if (count <= 0)
        return;
    INT_S16* copy = new INT_S16[count];
    for (INT_S16 i = 0; i < count; i++)
        copy[i] = widths != nullptr ? widths[i] : 1;
    delete[] column_widths;
    column_widths = copy;
    column_count = count;
}

// A list such as "2,-30,1" gives two weighted columns on either side of a fixed column 30 pixels
// wide.
bool WM_GRID::set_column_widths_text(const char* text)
{
    INT_S16* table = nullptr;
    INT_S16 count = 0;
    if (!parse_short_list(text, &table, &count) || count < 1)
        return false;
    set_column_widths(count, table);
    return true;
}

// Parses comma-separated non-zero shorts into parse_table. An empty text, an empty or unparsable
// item, or a zero refuses the whole list and leaves table null and count 0. Example: "2,-30,1"
// gives count 3. sscanf stops at the first character that is not part of the number, so "3px"
// reads as 3.
bool parse_short_list(const char* text, INT_S16** table, INT_S16* count)
{
    *table = nullptr;
    *count = 0;
    if (text == nullptr || *text == 0)
        return false;
    INT_S16 n = 0;
    const char* p = text;
    while (true)
    {
        const char* end = strchr(p, ',');
        const size_t length = end != nullptr ? (size_t)(end - p) : strlen(p);
        // The table has 100 entries and an item 99 characters: beyond them the
        // list is refused, not cut.
        if (length > 99 || n >= 100)
            return false;
        char item[100];
        memcpy(item, p, length);
        item[length] = 0;
        short v = 0;
        if (sscanf(item, "%hd", &v) != 1 || v == 0)
            return false;
        parse_table[n++] = v;
        if (end == nullptr)
            break;
        p = end + 1;
    }
    *table = parse_table;
    *count = n;
    return true;
}

// Loaded style images take precedence: the five slots map to row_images 0 to 4 as base, over, over
// highlighted, highlighted and alternate. Otherwise a name loads the files name, name_over and so
// on from path_text, and a null name clears all five. The result only says whether the
// GRID_IMAGE_BASE image is loaded.
bool WM_GRID::load_row_images(const char* path_text, const char* name, const WM_STYLE_SET* style)
{
    if (style != nullptr && style->images_loaded())
    {
        const INT_U8 slots[5] = {STYLE_IMAGE_BASE, STYLE_IMAGE_OVER, STYLE_IMAGE_OVER_HIGHLIGHTED,
                                 STYLE_IMAGE_HIGHLIGHTED, STYLE_IMAGE_ALTERNATE};
        for (int i = 0; i < 5; i++)
        {
            if (style->state_images[slots[i]] != nullptr)
                row_images[i].copy(style->state_images[slots[i]]);
            else
                row_images[i].clear();
        }
        return has_row_images();
    }
    if (name == nullptr)
    {
        clear_row_images();
        return false;
    }
    const char* formats[5] = {"%s", "%s_over", "%s_over_highlighted", "%s_highlighted", "%s_alternate"};
    char buffer[256];
    for (int i = 0; i < 5; i++)
    {
        const int n = snprintf(buffer, sizeof buffer, formats[i], name);
        // A cut name would name another file.
        if (n < 0 || n >= (int)sizeof buffer)
            row_images[i].clear();
        else
            row_images[i].load(path_text, buffer, 0);
    }
    return has_row_images();
}

bool WM_GRID::load_row_images_from_folder(const FOLDER& folder, const char* name, const WM_STYLE_SET* style)
{
    char path[FOLDER_PATH_SIZE];
    folder.get_path_text(path);
    return load_row_images(path, name, style);
}

void WM_GRID::clear_row_images()
{
    for (IMAGE_SET& set : row_images)
        set.clear();
}

bool WM_GRID::has_row_images() const
{
    return row_images[GRID_IMAGE_BASE].is_loaded();
}

// Computes what init would make of the border gaps, for a style not yet given to a grid; unset
// gaps count as default_border_gap.
INT_S32 style_border_gaps_x(const WM_STYLE_SET* style)
{
    const INT_S32 d = default_border_gap(style);
    return (style->border_left_gap == 0xFFFF ? d : style->border_left_gap) +
           (style->border_right_gap == 0xFFFF ? d : style->border_right_gap);
}

INT_S32 style_border_gaps_y(const WM_STYLE_SET* style)
{
    const INT_S32 d = default_border_gap(style);
    return (style->border_top_gap == 0xFFFF ? d : style->border_top_gap) +
           (style->border_bottom_gap == 0xFFFF ? d : style->border_bottom_gap);
}

// Unset cell gaps count as 0, as in init.
INT_S32 style_cell_gaps_x(const WM_STYLE_SET* style)
{
    return gap(style->cell_left_gap) + gap(style->cell_right_gap);
}

INT_S32 style_cell_gaps_y(const WM_STYLE_SET* style)
{
    return gap(style->cell_top_gap) + gap(style->cell_bottom_gap);
}

// A row tall enough for one line of text: the text style's font height and its top and bottom
// border gaps, plus the grid's cell gaps and y spacing. Without a text style, the grid style
// serves for both.
INT_S32 style_row_height(const WM_STYLE_SET* grid_style_in, const WM_STYLE_SET* text_style)
{
    if (text_style == nullptr)
        text_style = grid_style_in;
    const INT_S32 h = style_font_height(*text_style) + style_gap(*text_style, text_style->border_top_gap) +
                      style_gap(*text_style, text_style->border_bottom_gap);
    return h + gap(grid_style_in->cell_top_gap) + gap(grid_style_in->cell_bottom_gap) + gap(grid_style_in->y_spacing);
}

// ---- Geometry and scrolling -------------------------------------------------------------

bool WM_GRID::get_cell_screen_rect(INT_S16 column, INT_S32 row, INT_S16* x1, INT_S16* y1, INT_S16* x2, INT_S16* y2)
{
    *x1 = *y1 = *x2 = *y2 = 0;
    // Returns whether the cell would be on screen now. Rows past row_count are placed as if they
    // had been created with the current row height and columns.
    if (row < 0)
        return false;
    const TERMS t = terms_of(&grid_style);
    const INT_S32 inner = inner_height();
    const INT_S32 rh = new_row_height();
    const INT_S32 slot = rh + t.ys;
    const INT_S32 first = first_visible_row, last = last_visible_row;
    const bool any_visible = last != -1 && row_count > 0;
    // nvis and used describe the visible rows; nfit counts how many more default slots (row height
    // plus spacing) fit in the space left.
    const INT_S32 nvis = any_visible ? last - first + 1 : 0;
    const INT_S32 used = any_visible ? rows[last]->end_y - row_top(first) : 0;
    INT_S32 nfit = slot > 0 ? (inner - used) / slot : 0;
    if (nfit < 0)
        nfit = 0;
    // With nothing visible and nothing fitting there is still one slot, so n below is never 0.
    if (nvis == 0 && nfit == 0)
        nfit = 1;
    INT_S32 pad = 0;
    // While the content fits, the height left over after the rows is spread over them, unless
    // SSEF_GRID_DONT_PAD_ODD_SPACE is set.
    if (row_count == 0 || content_height() <= inner)
    {
        pad = inner - used - nfit * rh - (nfit > 0 ? (nfit - 1) * t.ys : 0);
        if (pad < 0 || (grid_style.ssef & SSEF_GRID_DONT_PAD_ODD_SPACE))
            pad = 0;
    }
    INT_S64 offset;
    bool shown;
    GRID_ROW template_row;
    const GRID_ROW* source;
    if (row < row_count)
    {
        // Offsets are measured from the first visible row's top, so rows above it get negative
        // offsets.
        offset = (INT_S64)row_top(row) - row_top(first);
        shown = first <= row && row <= last;
        source = rows[row];
    }
    else
    {
        // A future row k places after the last visible one sits k slots below the used height.
        const INT_S32 k = any_visible ? row - (last + 1) : row;
        offset = (INT_S64)used + (INT_S64)k * slot;
        shown = k < nfit;
        // A temporary row with null cells, used for geometry only.
        template_row.set_new_height(row_height, &grid_style);
        template_row.init(width, column_count, column_widths, &grid_style);
        source = &template_row;
    }
    const INT_S32 n = nvis + nfit;
    const INT_S64 k = (INT_S64)row - first;
    // The padding is shared out evenly, and each of the first pad % n rows moves one pixel
    // further. Example: inner 100, no rows, row height 20, spacing 2: nfit 4 and pad 14, so row 2
    // moves by 14 / 4 * 2 + 2 = 8, to offset 52.
    if (pad > 0 && k >= 0 && n > 0)
        offset += (pad / n) * k + (k < pad % n ? k : pad % n);
    INT_S16 cx1, cy1, cx2, cy2;
    // The narrower alternate layout is used whenever the grid has a scroll bar.
    source->get_cell_rect(column, scroll_bar != nullptr, &cx1, &cy1, &cx2, &cy2);
    *x1 = clamp16((INT_S64)x + cx1);
    *x2 = clamp16((INT_S64)x + cx2);
    *y1 = clamp16((INT_S64)y + t.bt + offset + cy1);
    *y2 = clamp16((INT_S64)y + t.bt + offset + cy2 + (pad > 0 && k >= 0 && k < pad ? 1 : 0));
    return shown;
}

// Gives the screen rows a row covers, inclusive. The scroll offset applies only while the content
// exceeds the inner height. Example: y 10, bt 2, row_top 44, offset 30 and height 20 give 26 to
// 45.
bool WM_GRID::get_row_span(INT_S32 row, INT_S32* y1, INT_S32* y2) const
{
    if (row < 0 || row >= row_count)
        return false;
    const TERMS t = terms_of(&grid_style);
    INT_S32 top = y + t.bt + row_top(row);
    if (content_height() > inner_height())
        top -= scroll_offset();
    *y1 = top;
    *y2 = top + rows[row]->height - 1;
    return true;
}

// True only when the whole row lies inside the border gaps, and below row 0 when the top row is
// fixed.
bool WM_GRID::is_row_visible(INT_S32 row) const
{
    INT_S32 y1, y2;
    if (!visible || !get_row_span(row, &y1, &y2))
        return false;
    const TERMS t = terms_of(&grid_style);
    INT_S32 top = y + t.bt;
    if ((grid_style.ssef & SSEF_GRID_FIX_TOP_ROW) && row_count > 0)
        top += rows[0]->height;
    return y1 >= top && y2 <= y + height - 1 - t.bb;
}

// Brings first_visible_row and last_visible_row into line with the scroll position, then keeps
// focus on a visible row. Returns true only when a focus change deleted the grid; the caller must
// then not touch it.
bool WM_GRID::apply_scroll()
{
    INT_S16 focus_column = 0;
    INT_S32 focus_row = -1;
    const bool focused = find_focused_cell(&focus_column, &focus_row, true);
    // Recorded first, so check_scroll sees no change until the position moves again.
    shown_scroll_value = scroll_value();
    shown_scroll_max = scroll_max();
    const INT_S32 offset = scroll_offset();
    if (row_count > 0)
    {
        if (first_visible_row >= row_count)
            first_visible_row = row_count - 1;
        // Steps back while the row above still ends past the offset, otherwise forward past rows
        // that end at or before it. With end_y 22, 44, 66 and offset 30, first_visible_row becomes
        // 1.
        if (first_visible_row > 0 && rows[first_visible_row - 1]->end_y > offset)
        {
            while (first_visible_row > 0 && rows[first_visible_row - 1]->end_y > offset)
                first_visible_row--;
        }
        else
        {
            while (first_visible_row < row_count - 1 && rows[first_visible_row]->end_y <= offset)
                first_visible_row++;
        }
        // a is zero or negative: the part of the first row that is scrolled off. A row counts as
        // visible when its top lies within the inner height.
        const INT_S32 a = row_top(first_visible_row) - offset;
        const INT_S32 inner = inner_height();
        last_visible_row = -1;
        for (INT_S32 r = first_visible_row; r < row_count; r++)
        {
            if (row_top(r) - row_top(first_visible_row) + a <= inner)
                last_visible_row = r;
            else
                break;
        }
    }
    // Focus leaves a row that has scrolled out of view. If the focused row is below the middle,
    // the search runs upward for the nearest fully visible row, otherwise downward, and the cell
    // in the same column takes focus.
    if (focused && (!visible || !is_row_visible(focus_row)))
    {
        INT_S32 found = -1;
        if (visible && last_visible_row != -1)
        {
            const INT_S32 mid = first_visible_row + (last_visible_row - first_visible_row) / 2;
            if (focus_row > mid)
            {
                for (INT_S32 r = focus_row - 1; r >= 0; r--)
                    if (is_row_visible(r))
                    {
                        found = r;
                        break;
                    }
            }
            else
            {
                for (INT_S32 r = focus_row + 1; r < row_count; r++)
                    if (is_row_visible(r))
                    {
                        found = r;
                        break;
                    }
            }
        }
        if (found != -1)
        {
            WM_SCREEN_OBJECT* cell = get_cell(focus_column, found);
            if (cell != nullptr)
            {
                // set_focus may run call-outs that delete the grid, and the guard reports it.
                WM_DELETION_GUARD guard(deleted_flag);
                cell->set_focus();
                if (guard.gone())
                    return true;
            }
        }
    }
    if (visible)
        show(false);
    return false;
}

// Runs apply_scroll only when the value or the maximum has changed since it last ran; set_size
// forces a run by setting both records to -1.
bool WM_GRID::check_scroll()
{
    if (row_count > 0 && (scroll_value() != shown_scroll_value || scroll_max() != shown_scroll_max))
        return apply_scroll();
    return false;
}

// Static step callback for the scroll bar. The grid is its user_pointer, and a null bar or pointer
// gives 0.
INT_S32 WM_GRID::scroll_step(WM_SCROLLBAR* bar, INT_S32 part)
{
    const WM_GRID* grid = bar != nullptr ? static_cast<const WM_GRID*>(bar->user_pointer) : nullptr;
    return grid != nullptr ? grid->scroll_step_for(part) : 0;
}

// Parts 1 and 2 are line steps, and parts 3 and 4 page steps. A non-zero line_step or page_step
// overrides the computed value. r is the first row ending past the offset, and d is how far the
// view's top lies into it. Example: end_y 22, 44, 66 and offset 30 give r 1 and d 8; part 1
// returns 8 to reach row 1's top, and part 2 returns 14 to reach its end.
INT_S32 WM_GRID::scroll_step_for(INT_S32 part) const
{
    if ((part == 1 || part == 2) && line_step != 0)
        return line_step;
    if ((part == 3 || part == 4) && page_step != 0)
        return page_step;
    if (row_count == 0)
        return 0;
    const TERMS t = terms_of(&grid_style);
    const INT_S32 offset = scroll_offset();
    const INT_S32 inner = inner_height();
    INT_S32 r = row_count - 1;
    for (INT_S32 i = first_visible_row < 0 ? 0 : first_visible_row; i < row_count; i++)
        if (rows[i]->end_y > offset)
        {
            r = i;
            break;
        }
    const INT_S32 d = offset - row_top(r);
    switch (part)
    {
    case 1:
        if (d > 0)
            return d;
        // At row 0 with d 0 there is nothing before it to step to.
        if (r == 0)
            return 0;
        return rows[r - 1]->height + t.ys;
    case 2:
        return rows[r]->end_y - offset;
    case 3:
    {
        // top_end is where the view would begin if it ended at row r's end. k walks back to the
        // first row ending after that point, and the step is d plus the height from k's end to r's
        // end.
        const INT_S32 top_end = rows[r]->end_y - inner;
        if (r == 0 || top_end >= rows[r - 1]->end_y)
            return d;
        INT_S32 k = r - 1;
        while (k > 0 && top_end < rows[k - 1]->end_y)
            k--;
        return d + rows[r]->end_y - rows[k]->end_y;
    }
    case 4:
    {
        // r2 is the first row ending at or beyond one inner height past row r's end, capped at the
        // last row. The step runs to the end of the row before r2, less d.
        INT_S32 r2 = r;
        while (r2 < row_count && rows[r2]->end_y < rows[r]->end_y + inner - 1)
            r2++;
        if (r2 >= row_count)
            r2 = row_count - 1;
        if (r2 < 1)
            return 0;
        return rows[r2 - 1]->end_y - rows[r]->end_y - d;
    }
    default:
        return 0;
    }
}

// A row that is not fully visible is centred. With end_y 200, height 104, gaps 4 and no fixed row,
// the target offset is 200 - 50 = 150; it is clamped to 0 to max and stored as max - target.
void WM_GRID::scroll_to_row(INT_S32 row)
{
    if (row < 0 || row >= row_count)
        return;
    if (!(visible && is_row_visible(row)))
    {
        const TERMS t = terms_of(&grid_style);
        const INT_S32 f = (grid_style.ssef & SSEF_GRID_FIX_TOP_ROW) ? rows[0]->height : 0;
        INT_S64 target = (INT_S64)rows[row]->end_y - (height - (t.bt + t.bb) - f) / 2;
        const INT_S64 max = scroll_max();
        if (target > max)
            target = max;
        if (target < 0)
            target = 0;
        set_scroll_value(max - target);
    }
    // Applies the new position at once.
    if (visible && row_count > 0)
        check_scroll();
}

// Splits the inner height plus one spacing among count rows: inner 100, spacing 2 and count 4 give
// 25 with 2 left over. A count under 1 gives zeros.
void WM_GRID::page_row_slot(INT_S32 count, INT_S32* quotient, INT_S32* remainder) const
{
    if (count < 1)
    {
        *quotient = *remainder = 0;
        return;
    }
    const INT_S32 total = inner_height() + terms_of(&grid_style).ys;
    *quotient = total / count;
    *remainder = total % count;
}

// ---- Overrides ---------------------------------------------------------------------------

ACTION_CODE WM_GRID::update(bool popups)
{
    // A hidden grid updates neither its scroll bar nor its cells.
    if (!visible)
        return 0;
    // As in process: a cell's call-out may delete the grid or change its rows.
    bool gone = false;
    WM_DELETION_GUARD guard(deleted_flag, &gone);
    // The scroll bar and then the cells run only while no update so far has returned a non-zero
    // action.
    ACTION_CODE result = WM_SCREEN_OBJECT::update(popups);
    if (result == 0 && !gone && scroll_bar != nullptr)
        result = scroll_bar->update(popups);
    if (gone)
        return result;
    const INT_U32 epoch = row_epoch;
    // A fixed top row still shows when scrolled away, so its cells are updated too. Every loop
    // stops once row_epoch moves, because the rows it walks may have been freed.
    if (result == 0 && (grid_style.ssef & SSEF_GRID_FIX_TOP_ROW) && first_visible_row != 0 && row_count > 0)
    {
        for (INT_S16 c = 0; result == 0 && row_epoch == epoch && c < rows[0]->column_count; c++)
            if (rows[0]->cells[c] != nullptr)
            {
                result = rows[0]->cells[c]->update(popups);
                if (gone)
                    return result;
            }
    }
    // Only the cells of visible rows are updated.
    for (INT_S32 r = first_visible_row; result == 0 && row_epoch == epoch && r <= last_visible_row && r < row_count;
         r++)
        for (INT_S16 c = 0; result == 0 && row_epoch == epoch && c < rows[r]->column_count; c++)
            if (rows[r]->cells[c] != nullptr)
            {
                result = rows[r]->cells[c]->update(popups);
                if (gone)
                    return result;
            }
    // Applies any scrolling the updates caused.
    check_scroll();
    return result;
}

// Later hits replace earlier ones, so a cell beats the scroll bar and a fixed top-row cell beats a
// cell scrolled beneath it. Without a hit, the grid itself answers.
WM_SCREEN_OBJECT* WM_GRID::find_object_at(INT_S16 px, INT_S16 py)
{
    if (!visible || !is_over(px, py))
        return nullptr;
    WM_SCREEN_OBJECT* answer = this;
    if (scroll_bar != nullptr)
    {
        WM_SCREEN_OBJECT* hit = scroll_bar->find_object_at(px, py);
        if (hit != nullptr)
            answer = hit;
    }
    for (INT_S32 r = first_visible_row; r <= last_visible_row && r < row_count; r++)
    {
        GRID_ROW* gr = rows[r];
        for (INT_S16 c = 0; c < gr->column_count; c++)
            if (gr->cells[c] != nullptr)
            {
                WM_SCREEN_OBJECT* hit = gr->cells[c]->find_object_at(px, py);
                if (hit != nullptr)
                    answer = hit;
            }
    }
    if ((grid_style.ssef & SSEF_GRID_FIX_TOP_ROW) && first_visible_row != 0 && row_count > 0)
    {
        GRID_ROW* r0 = rows[0];
        for (INT_S16 c = 0; c < r0->column_count; c++)
            if (r0->cells[c] != nullptr)
            {
                WM_SCREEN_OBJECT* hit = r0->cells[c]->find_object_at(px, py);
                if (hit != nullptr)
                    answer = hit;
            }
    }
    return answer;
}

void WM_GRID::move_to(INT_S16 new_x, INT_S16 new_y)
{
    if (new_x == x && new_y == y)
        return;
    // Every cell, shown or not, moves by the same delta, clamped to 16 bits.
    const INT_S32 dx = new_x - x, dy = new_y - y;
    for (INT_S32 r = 0; r < row_count; r++)
    {
        GRID_ROW* gr = rows[r];
        for (INT_S16 c = 0; c < gr->column_count; c++)
            if (gr->cells[c] != nullptr)
                gr->cells[c]->move_to(clamp16((INT_S64)gr->cells[c]->x + dx), clamp16((INT_S64)gr->cells[c]->y + dy));
    }
    WM_SCREEN_OBJECT::move_to(new_x, new_y);
}

void WM_GRID::set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children)
{
    if (new_width == width && new_height == height)
        return;
    // The scroll bar is deleted and left null.
    WM_SCREEN_OBJECT::set_size(new_width, new_height, resize_children);
    delete scroll_bar;
    scroll_bar = nullptr;
    const TERMS t = terms_of(&grid_style);
    // With rows_per_page set, the row height is chosen so that many rows fill the inner height:
    // height 104, gaps 2 and 2, spacing 2 and 4 rows give (100 + 2) / 4 - 2 = 23, and never less
    // than 1.
    if (rows_per_page != 0)
    {
        INT_S32 h = (height - t.bt - t.bb + t.ys) / rows_per_page - t.ys;
        if (h < 1)
            h = 1;
        row_height = (INT_S16)(h > 32767 ? 32767 : h);
    }
    const INT_S32 inner = inner_height();
    if (rows == nullptr)
        return;
    if (row_count == 0)
    {
        last_visible_row = -1;
        return;
    }
    // Heights first: the scroll range depends on them.
    for (INT_S32 r = 0; r < row_count; r++)
    {
        GRID_ROW* gr = rows[r];
        if (rows_per_page != 0)
            gr->set_new_height(row_height, &grid_style);
        // end_y is chained again after any height change, and each row is laid out for the new
        // width.
        gr->end_y = row_top(r) + gr->height + t.ys;
        gr->relayout(width, &grid_style);
    }
    const INT_S32 old_max = scroll_max();
    set_scroll_max(content_height() - inner);
    if (scroll_max() != old_max && visible)
        show(false);
    // -1 forces apply_scroll to recompute the visible rows even when the value and maximum are
    // unchanged.
    shown_scroll_value = shown_scroll_max = -1;
    // A true result means the grid was deleted during a focus change.
    if (apply_scroll())
        return;
    // last_visible_row is extended to every row that starts within the inner height. a is the
    // scrolled-off part of the first row and counts only while scrolling is possible.
    const INT_S32 a = content_height() > inner ? row_top(first_visible_row) - scroll_offset() : 0;
    for (INT_S32 r = first_visible_row; r < row_count; r++)
        if (row_top(r) - row_top(first_visible_row) + a <= inner)
            last_visible_row = r;
}

// The depth goes to the scroll bar and to every cell, shown or not.
void WM_GRID::set_depth(INT_S16 new_depth)
{
    WM_SCREEN_OBJECT::set_depth(new_depth);
    if (scroll_bar != nullptr)
        scroll_bar->set_depth(new_depth);
    for (INT_S32 r = 0; r < row_count; r++)
    {
        GRID_ROW* gr = rows[r];
        for (INT_S16 c = 0; c < gr->column_count; c++)
            if (gr->cells[c] != nullptr)
                gr->cells[c]->set_depth(new_depth);
    }
}

void WM_GRID::add_child(WM_SCREEN_OBJECT* child, bool relative)
{
    WM_SCREEN_OBJECT::add_child(child, relative);
}

// A cell widget is taken out of its slot, hidden, and deleted only with destroy, without passing
// through the base class, so make_relative has no effect for cells. Other children go to the base.
void WM_GRID::remove_child(WM_SCREEN_OBJECT* child, bool destroy, bool make_relative)
{
    INT_S32 row;
    INT_S16 column;
    if (child != nullptr && find_cell(child, &row, &column, true))
    {
        child->hide(false, false);
        rows[row]->cells[column] = nullptr;
        row_epoch++;
        if (destroy)
            delete child;
        return;
    }
    WM_SCREEN_OBJECT::remove_child(child, destroy, make_relative);
}

// The grid itself never takes focus; its cells do, as apply_scroll shows when it calls set_focus
// on a cell.
bool WM_GRID::can_focus()
{
    return false;
}
