// The grid's painting in its three modes, its scroll bar, the draw walk over
// its cells, the per-frame input and the focus operations.
#include <cmath>

#include "platform/linux/event_pump.h"
#include "wm/deletion_guard.h"
#include "wm/frame_painter.h"
#include "wm/grid.h"
#include "wm/scroll_bar.h"

namespace
{

// Fully opaque black, used as the second colour of gradient boxes and as the colour of darkening
// boxes.
const ARGB_COLOUR BLACK = 0xFF000000;

// Key codes compared against pending_keysym in process(): the four arrows move focus between
// cells, and the others scroll the grid when its scroll bar owns the wheel.
constexpr INT_U32 KEY_HOME = 0xFF50;
constexpr INT_U32 KEY_LEFT = 0xFF51;
constexpr INT_U32 KEY_UP = 0xFF52;
constexpr INT_U32 KEY_RIGHT = 0xFF53;
constexpr INT_U32 KEY_DOWN = 0xFF54;
constexpr INT_U32 KEY_PRIOR = 0xFF55;
constexpr INT_U32 KEY_NEXT = 0xFF56;
constexpr INT_U32 KEY_END = 0xFF57;

// The value 0xFFFF counts as unset and reads as 0; any other value is returned as is, so gap(12)
// is 12.
INT_S32 gap(INT_U16 value)
{
    return value == 0xFFFF ? 0 : value;
}

// A colour counts as set only when its alpha is nonzero, so fully transparent style colours paint
// nothing.
bool is_set(ARGB_COLOUR c)
{
    return colour_alpha(c) != 0;
}

// Maps shading flag bits 0x10, 0x20, 0x40 and 0x80 to bits 1, 2, 4 and 8; for example 0x30 gives
// 3. A result of zero makes the painters use plain fill_rect and scale_brightness; any other
// result sends them through draw_gradient_box with these bits.
INT_U8 corner_bits(INT_U16 shading_flags)
{
    INT_U8 bits = 0;
    if (shading_flags & 0x10)
        bits |= 1;
    if (shading_flags & 0x20)
        bits |= 2;
    if (shading_flags & 0x40)
        bits |= 4;
    if (shading_flags & 0x80)
        bits |= 8;
    return bits;
}

// Clamps to the INT_S16 range, so 40000 becomes 32767 and -40000 becomes -32768, instead of
// wrapping when wide coordinate sums are narrowed.
INT_S16 s16(INT_S64 v)
{
    return (INT_S16)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

}   // namespace

// ---- Scroll bar ---------------------------------------------------------------------

void WM_GRID::create_scroll_bar(INT_S16 top)
{
    // The bar sits along the right edge inside the right and bottom border gaps and spans sbw+1
    // pixels; with x 0, width 200, br 2 and sbw 16 it runs from x 181 to 197. Its top comes from
    // the caller, so it can start below a fixed top row.
    const INT_S32 br = gap(grid_style.border_right_gap), bb = gap(grid_style.border_bottom_gap);
    const INT_S32 sbw = gap(grid_style.grid_scrollbar_width);
    scroll_bar = new WM_SCROLLBAR((INT_U16)s16(x + width - br - 1 - sbw), (INT_U16)top, s16(x + width - br - 1),
                                  s16(y + height - 1 - bb), &scroll_position, &scroll_bar_style, nullptr, nullptr, 0);
    // The bar's own wheel step is replaced only when the row-based step is positive.
    const INT_S16 step = wheel_step_for_rows();
    if (step > 0)
        scroll_bar->wheel_step = step;
    scroll_bar->set_depth(depth);
    // The grid pointer lets the static scroll_step callback reach this grid, and
    // set_scroll_bar_slider sizes the slider once the bar exists.
    scroll_bar->user_pointer = this;
    scroll_bar->step_callback = WM_GRID::scroll_step;
    set_scroll_bar_slider();
}

// ---- Painting -----------------------------------------------------------------------

void WM_GRID::paint_background(INT_S32 r, const GRID_ROW* row, INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2,
                               INT_S32 k)
{
    // Paints one row or cell background in the given rectangle; k is the slot position counted
    // from the first visible row, and r is the row index compared with over_row.
    IMAGE* target = drawing_target;
    const INT_U8 corners = corner_bits(grid_style.shading_flags);
    const bool odd = (k & 1) != 0;
    const bool highlighted = row->highlighted != 0;
    // With no corner bits, colour_box is a flat fill and darken scales brightness; otherwise both
    // go through a gradient box with radius 2.
    auto colour_box = [&](const ARGB_COLOUR* c) {
        if (corners == 0)
            target->fill_rect(x1, y1, x2, y2, c, 1);
        else
            target->draw_gradient_box(x1, y1, x2, y2, 2, corners, c, &BLACK, 0, 0);
    };
    auto darken = [&](INT_S8 percent) {
        if (corners == 0)
            target->scale_brightness(x1, y1, x2, y2, percent);
        else
            target->draw_gradient_box(x1, y1, x2, y2, 2, corners, &BLACK, &BLACK, percent, 3);
    };
    if (!has_row_images())
    {
        // Only the first match is painted: mouse-over colour, then highlight colour, then
        // darkening by 50, then the plain background colour.
        if (is_set(grid_style.mouse_over_colour) && r == over_row)
            colour_box(&grid_style.mouse_over_colour);
        else if (is_set(grid_style.highlight_colour) && highlighted)
            colour_box(&grid_style.highlight_colour);
        else if (grid_style.ssf & SSF_DARKENED_BACKGROUND)
            darken(50);
        else if (is_set(grid_style.bg_colour))
            colour_box(&grid_style.bg_colour);
    }
    else
    {
        // The base image set is the fallback; the over-and-highlighted, over, highlighted and
        // alternate sets are tried in that order, each only when loaded.
        IMAGE_SET* set = &row_images[GRID_IMAGE_BASE];
        if (r == over_row && highlighted && row_images[GRID_IMAGE_OVER_HIGHLIGHTED].is_loaded())
            set = &row_images[GRID_IMAGE_OVER_HIGHLIGHTED];
        else if (r == over_row && row_images[GRID_IMAGE_OVER].is_loaded())
            set = &row_images[GRID_IMAGE_OVER];
        else if (highlighted && row_images[GRID_IMAGE_HIGHLIGHTED].is_loaded())
            set = &row_images[GRID_IMAGE_HIGHLIGHTED];
        else if (odd && row_images[GRID_IMAGE_ALTERNATE].is_loaded())
            set = &row_images[GRID_IMAGE_ALTERNATE];
        set->draw(x1, y1, x2, y2, 1, target, 0, 0);
    }
    // Two-tone striping darkens odd slots by two_tone_value and skips highlighted rows. Parity
    // comes from k rather than r, so it is counted from the first visible row.
    if ((grid_style.ssef & SSEF_GRID_TWO_TONE) && odd && !highlighted)
    {
        if (corners == 0)
            target->scale_brightness(x1, y1, x2, y2, (INT_S16)two_tone_value);
        else
            target->draw_gradient_box(x1, y1, x2, y2, 2, corners, &BLACK, &BLACK, (INT_S8)two_tone_value, 3);
    }
    const INT_S32 ys = gap(grid_style.y_spacing);
    // The underline fills the y_spacing band under the rectangle; with y2 39 and spacing 3 it
    // covers y 40 to 42.
    if ((grid_style.ssef & SSEF_GRID_UNDERLINE_Y_SPACING) && ys != 0 && is_set(grid_style.underline_colour))
        target->fill_rect(x1, s16(y2 + 1), x2, s16(y2 + ys), &grid_style.underline_colour, 1);
}

void WM_GRID::paint()
{
    // Without a drawing target nothing is painted.
    IMAGE* target = drawing_target;
    if (target == nullptr)
        return;
    const INT_S32 bl = gap(grid_style.border_left_gap), br = gap(grid_style.border_right_gap),
                  bt = gap(grid_style.border_top_gap), bb = gap(grid_style.border_bottom_gap);
    const INT_S32 ys = gap(grid_style.y_spacing), sbw = gap(grid_style.grid_scrollbar_width);
    const INT_U32 ssef = grid_style.ssef;
    const bool fix_top = (ssef & SSEF_GRID_FIX_TOP_ROW) != 0;
    const bool only_used = (ssef & SSEF_GRID_ONLY_DRAW_USED_LINES) != 0;
    const INT_U8 corners = corner_bits(grid_style.shading_flags);
    const INT_S32 W = width, H = height;
    const INT_S32 inner = inner_height();

    // A row built from the default row_height and column widths. Its height rh counts the empty
    // slots that fill the space below the real rows, and it is the row painted in those slots.
    GRID_ROW template_row;
    template_row.set_new_height(row_height, &grid_style);
    template_row.init(width, column_count, column_widths, &grid_style);
    const INT_S32 rh = template_row.height;

    // The clip saved here is restored before each row and again at the end, so one row's
    // intersect_clip does not narrow the next.
    const CLIP_FIELDS saved = get_clip_fields(target);
    const bool any_visible = last_visible_row != -1 && row_count > 0;
    const INT_S32 first = first_visible_row, last = last_visible_row;
    const INT_S32 nvis = any_visible ? last - first + 1 : 0;
    // Height spanned by the visible rows: the end_y difference plus the first row's own height. If
    // first ends at 30 with height 30 and last ends at 90, used is 90.
    const INT_S32 used = any_visible ? rows[last]->end_y - rows[first]->end_y + rows[first]->height : 0;
    // Number of empty slots below the rows: rows_per_page minus the visible count when a page size
    // is set, otherwise (inner - used) / (rh + ys). With inner 200, used 90, rh 20 and ys 2 that
    // is 110 / 22 = 5.
    INT_S32 nfit = rows_per_page != 0 ? rows_per_page - nvis : (rh + ys > 0 ? (inner - used) / (rh + ys) : 0);
    if (nfit < 0)
        nfit = 0;
    INT_S32 pad = 0;
    const bool fits = row_count == 0 || content_height() <= inner;
    if (fits)
    {
        // Leftover pixels once the used rows, the nfit empty rows and the nfit-1 gaps between them
        // are taken away. With the numbers above, 200 - 90 - 100 - 8 = 2.
        pad = inner - used - nfit * rh - (nfit > 0 ? (nfit - 1) * ys : 0);
        if (pad < 0 || (ssef & SSEF_GRID_DONT_PAD_ODD_SPACE))
            pad = 0;
        // When everything fits, any scroll bar is destroyed, and a fixed top row gets no extra
        // width.
        delete scroll_bar;
        scroll_bar = nullptr;
        if (fix_top && row_count > 0)
            rows[0]->last_column_extra = 0;
    }
    else
    {
        INT_S32 bar_top = y + bt;
        // When content overflows and a fixed top row shortens the bar, row 0 is widened by sbw+1
        // over the bar's column, and the bar starts below row 0 and its spacing.
        if (fix_top && !(ssef & SSEF_GRID_NO_SCROLLBAR) && !(ssef & SSEF_GRID_DONT_SHORTEN_SCROLLBAR))
        {
            rows[0]->last_column_extra = (INT_U16)(sbw + 1);
            bar_top = y + bt + rows[0]->height + ys;
        }
        else
            rows[0]->last_column_extra = 0;
        if (!(ssef & SSEF_GRID_NO_SCROLLBAR))
        {
            // The bar is created on the first overflow; after that it is only moved, so its size
            // is the one computed at creation.
            if (scroll_bar == nullptr)
                create_scroll_bar(s16(bar_top));
            else
                scroll_bar->move_to(s16(x + W - 1 - br - sbw), s16(bar_top));
        }
    }
    // With only_used set, no template slots are painted; n is the number of slots that share the
    // padding.
    const INT_S32 empty_slots = only_used ? 0 : nfit;
    const INT_S32 n = nvis + nfit;
    // A present bar makes get_cell_rect use its other layout, and in lines mode it narrows each
    // row by sbw.
    const bool alternate = scroll_bar != nullptr;

    // Plain mode: one background for the whole grid first.
    const bool lines_mode = (ssef & SSEF_GRID_TYPE_LINES) != 0;
    const bool cells_mode = !lines_mode && (ssef & SSEF_GRID_TYPE_CELLS) != 0;
    const bool plain_mode = !lines_mode && !cells_mode;
    // The frame's corner size is clamped to 2..20 and is used as the radius of the whole-grid
    // background and border.
    INT_S16 grid_radius = frame_corner_size(target, x, y, s16(x + W - 1), s16(y + H - 1));
    if (grid_radius >= 20)
        grid_radius = 20;
    if (grid_radius < 2)
        grid_radius = 2;
    // Plain mode paints one background over the whole grid here; its rows later add only highlight
    // or two-tone marks on top.
    if (plain_mode)
    {
        const INT_S16 gx1 = x, gy1 = y, gx2 = s16(x + W - 1), gy2 = s16(y + H - 1);
        if (has_row_images())
            row_images[GRID_IMAGE_BASE].draw(gx1, gy1, gx2, gy2, 1, target, 0, 0);
        else if (corners == 0)
        {
            // Priority: darkening, then horizontal fade, then vertical fade, then the flat
            // background colour.
            if (grid_style.ssf & SSF_DARKENED_BACKGROUND)
                target->scale_brightness(gx1, gy1, gx2, gy2, 50);
            else if (grid_style.ssf & SSF_HFADING)
                target->gradient_horizontal(gx1, gy1, gx2, gy2, &grid_style.bg_colour, &grid_style.fading_colour, 1);
            else if (grid_style.ssf & SSF_VFADING)
                target->gradient_vertical(gx1, gy1, gx2, gy2, &grid_style.bg_colour, &grid_style.fading_colour, 1);
            else if (is_set(grid_style.bg_colour))
                target->fill_rect(gx1, gy1, gx2, gy2, &grid_style.bg_colour, 1);
        }
        else
        {
            if (grid_style.ssf & SSF_DARKENED_BACKGROUND)
                target->draw_gradient_box(gx1, gy1, gx2, gy2, grid_radius, corners, &BLACK, &BLACK, 50, 3);
            else if (grid_style.ssf & SSF_HFADING)
                target->draw_gradient_box(gx1, gy1, gx2, gy2, grid_radius, corners, &grid_style.bg_colour,
                                          &grid_style.fading_colour, 0, 1);
            else if (grid_style.ssf & SSF_VFADING)
                target->draw_gradient_box(gx1, gy1, gx2, gy2, grid_radius, corners, &grid_style.bg_colour,
                                          &grid_style.fading_colour, 0, 2);
            else if (is_set(grid_style.bg_colour))
                target->draw_gradient_box(gx1, gy1, gx2, gy2, grid_radius, corners, &grid_style.bg_colour, &BLACK, 0,
                                          0);
        }
    }

    INT_S32 acc = 0;
    // With pixel scrolling and overflow, the running offset starts at row_top(first) -
    // scroll_offset(), so the first row can sit partly above the inner top. a_offset keeps this
    // starting value.
    if (!fits && !(ssef & SSEF_GRID_SCROLL_BY_LINE) && row_count > 0)
        acc = row_top(first) - scroll_offset();
    const INT_S32 a_offset = acc;
    // Top of the area where scrolling rows are clipped; it lies below the fixed top row when there
    // is one.
    const INT_S32 inner_top = y + bt + ((row_count > 0 && fix_top) ? rows[0]->height + ys : 0);
    // Without visible rows the walk starts at first and covers only the empty slots; for example,
    // first 0 and nfit 5 give end_row 4.
    const INT_S32 end_row = (any_visible ? last : first - 1) + empty_slots;
    for (INT_S32 r = first; r <= end_row; r++)
    {
        // Slots past the last real row are painted with the template row.
        GRID_ROW* row = r < row_count ? rows[r] : &template_row;
        if (only_used && (row->column_count == 0 || !row->has_any_cell()))
            continue;
        const INT_S32 k = r - first;
        // The padding is spread over the slots, and the first pad % n slots get one more pixel;
        // with pad 7 and n 3, p is 3, 2 and 2.
        const INT_S32 p = pad > 0 && n > 0 ? pad / n + (k < pad % n ? 1 : 0) : 0;
        // When the top row is fixed, the first iteration paints row 0 at the top edge in place of
        // row first.
        const bool fixed_row = row_count > 0 && r == first && fix_top;
        put_clip_fields(target, saved);
        INT_S32 row_y1;
        INT_S32 drawn_r = r;
        if (fixed_row)
        {
            // When scrolled, row first is not painted in this pass; its cells are sized to the
            // inner width and moved one row height above where the scrolled rows start.
            if (first != 0)
            {
                GRID_ROW* hidden = rows[first];
                for (INT_S16 c = 0; c < hidden->column_count; c++)
                    if (hidden->cells[c] != nullptr)
                    {
                        hidden->cells[c]->set_size(s16(W - bl - br), (INT_S16)hidden->height, true);
                        hidden->cells[c]->move_to(s16(x + bl), s16(y + bt + a_offset - hidden->height));
                    }
            }
            row = rows[0];
            drawn_r = 0;
            row_y1 = y + bt;
        }
        else
        {
            // Scrolling rows are clipped to the area inside the borders and below any fixed row,
            // so partly scrolled rows are cut.
            target->intersect_clip(s16(x + bl), s16(inner_top), s16(x + W - 1 - br), s16(y + H - 1 - bb));
            row_y1 = y + bt + acc;
        }
        const INT_S32 row_y2 = row_y1 + row->height + p - 1;
        // The next row starts after this row's height, its share of padding and the row spacing.
        acc += row->height + p + ys;
        // Sizes each cell to its column rectangle and to the row's cell band plus p, positioned
        // from row_y1.
        auto place_cells = [&]() {
            for (INT_S16 c = 0; c < row->column_count; c++)
            {
                WM_SCREEN_OBJECT* cell = row->cells[c];
                if (cell == nullptr)
                    continue;
                INT_S16 cx1, cy1, cx2, cy2;
                row->get_cell_rect(c, alternate, &cx1, &cy1, &cx2, &cy2);
                cell->set_size(s16(cx2 - cx1 + 1), s16(row->cell_bottom - row->cell_top + p + 1), true);
                cell->move_to(s16(x + cx1), s16(row_y1 + row->cell_top));
            }
        };
        if (lines_mode)
        {
            const INT_S16 x1 = s16(x + bl);
            // The line spans the inner width, widened by last_column_extra and narrowed by sbw
            // when a bar is shown. With x 0, W 200, br 2 and sbw 16, a normal row ends at 181 and
            // a fixed row with an extra 17 ends at 198.
            const INT_S16 x2 = s16(x + W - br - 1 + row->last_column_extra - (alternate ? sbw : 0));
            paint_background(drawn_r, row, x1, s16(row_y1), x2, s16(row_y2), k);
            row->rect_x1 = x1;
            row->rect_y1 = s16(row_y1);
            row->rect_x2 = x2;
            row->rect_y2 = s16(row_y2);
            place_cells();
        }
        else if (cells_mode)
        {
            // Each cell gets its own background; the row's rect fields end up holding the last
            // cell's rectangle.
            for (INT_S16 c = 0; c < row->column_count; c++)
            {
                INT_S16 cx1, cy1, cx2, cy2;
                row->get_cell_rect(c, alternate, &cx1, &cy1, &cx2, &cy2);
                const INT_S16 x1 = s16(x + cx1), x2 = s16(x + cx2);
                const INT_S16 y1 = s16(row_y1 + row->cell_top), y2 = s16(row_y1 + row->cell_bottom + p);
                paint_background(drawn_r, row, x1, y1, x2, y2, k);
                if (row->cells[c] != nullptr)
                {
                    row->cells[c]->set_size(s16(x2 - x1 + 1), s16(y2 - y1 + 1), true);
                    row->cells[c]->move_to(x1, y1);
                }
                row->rect_x1 = x1;
                row->rect_y1 = y1;
                row->rect_x2 = x2;
                row->rect_y2 = y2;
            }
        }
        else
        {
            const INT_S16 x1 = s16(x + bl), x2 = s16(x + W - 1 - br);
            const INT_S16 y1 = s16(row_y1), y2 = s16(row_y2);
            // Non-highlighted rows only get two-tone darkening on odd slots, passing radius -1 to
            // the gradient box; highlighted rows get the mouse-over or highlight colour, or the
            // matching image.
            if (!row->highlighted)
            {
                if ((ssef & SSEF_GRID_TWO_TONE) && (k & 1))
                {
                    if (corners == 0)
                        target->scale_brightness(x1, y1, x2, y2, (INT_S16)two_tone_value);
                    else
                        target->draw_gradient_box(x1, y1, x2, y2, -1, corners, &BLACK, &BLACK, (INT_S8)two_tone_value,
                                                  3);
                }
            }
            else if (!has_row_images())
            {
                const ARGB_COLOUR* c = nullptr;
                if (is_set(grid_style.mouse_over_colour) && drawn_r == over_row)
                    c = &grid_style.mouse_over_colour;
                else if (is_set(grid_style.highlight_colour))
                    c = &grid_style.highlight_colour;
                if (c != nullptr)
                {
                    if (corners == 0)
                        target->fill_rect(x1, y1, x2, y2, c, 1);
                    else
                        target->draw_gradient_box(x1, y1, x2, y2, 2, corners, c, &BLACK, 0, 0);
                }
            }
            else
            {
                if (drawn_r == over_row && row_images[GRID_IMAGE_OVER_HIGHLIGHTED].is_loaded())
                    row_images[GRID_IMAGE_OVER_HIGHLIGHTED].draw(x1, y1, x2, y2, 1, target, 0, 0);
                else if (row_images[GRID_IMAGE_HIGHLIGHTED].is_loaded())
                    row_images[GRID_IMAGE_HIGHLIGHTED].draw(x1, y1, x2, y2, 1, target, 0, 0);
            }
            if ((ssef & SSEF_GRID_UNDERLINE_Y_SPACING) && ys != 0 && is_set(grid_style.underline_colour))
                target->fill_rect(x1, s16(y2 + 1), x2, s16(y2 + ys), &grid_style.underline_colour, 1);
            row->rect_x1 = x1;
            row->rect_y1 = y1;
            row->rect_x2 = x2;
            row->rect_y2 = y2;
            place_cells();
        }
    }
    // The saved clip is restored before the border, which is drawn over the full grid rectangle.
    put_clip_fields(target, saved);

    if (!has_row_images() && (grid_style.ssf & SSF_DRAW_BORDER))
    {
        // The border sides come from the shading flags, with FRAME_PRESSED forced on for an
        // indented border and off otherwise.
        INT_U16 sides = grid_style.shading_flags;
        if (grid_style.ssf & SSF_INDENT_BORDER)
            sides |= FRAME_PRESSED;
        else
            sides &= (INT_U16)~FRAME_PRESSED;
        // frame_outline_colour is shared state; it is switched to the text colour only for this
        // draw_frame call and then put back.
        const ARGB_COLOUR old_outline = frame_outline_colour;
        if (grid_style.ssf & SSF_USE_TEXT_COLOUR_FOR_OUTLINE)
            frame_outline_colour = grid_style.fg_colour;
        draw_frame(this, x, y, s16(x + W - 1), s16(y + H - 1), sides, &grid_style.bg_colour, 1, grid_radius);
        frame_outline_colour = old_outline;
    }
}

void WM_GRID::draw()
{
    // Nothing is drawn outside an active dirty-rect pass or while hidden.
    if (!dirty_rect_active() || !visible)
        return;
    IMAGE* target = drawing_target;
    // Only the outermost call, with no clip saved yet, clips to the current dirty rectangle and
    // restores the clip at the end; nested calls keep the clip already in place.
    const bool outer = !saved_clip.saved && target != nullptr;
    if (outer)
    {
        const DIRTY_RECT& r = dirty_list.rects[dirty_list.drawing_index];
        saved_clip.x1 = target->clip_left;
        saved_clip.x2 = target->clip_right;
        saved_clip.y1 = target->clip_top;
        saved_clip.y2 = target->clip_bottom;
        target->intersect_clip(r.left, r.top, r.right, r.bottom);
        saved_clip.saved = 1;
    }
    // Paints only when the grid meets the dirty rectangle and has a nonzero size; otherwise a
    // dirty grid is still marked drawn and clean.
    if (in_dirty_rect() && width >= 1 && height >= 1)
    {
        paint();
        drawn = 1;
        dirty = 0;
    }
    else if (dirty)
    {
        drawn = 1;
        dirty = 0;
    }
    if (target != nullptr)
    {
        const CLIP_FIELDS kept = get_clip_fields(target);
        const bool fix_top = (grid_style.ssef & SSEF_GRID_FIX_TOP_ROW) != 0 && row_count > 0;
        // Fixed-row cells are drawn under the outer clip first. The other rows are clipped below
        // them, so scrolled cells cannot draw over the fixed row.
        if (fix_top)
            for (INT_S16 c = 0; c < rows[0]->column_count; c++)
                if (rows[0]->cells[c] != nullptr)
                    rows[0]->cells[c]->draw();
        const INT_S32 bl = gap(grid_style.border_left_gap), br = gap(grid_style.border_right_gap),
                      bt = gap(grid_style.border_top_gap), bb = gap(grid_style.border_bottom_gap);
        const INT_S32 top = y + bt + (fix_top ? rows[0]->height + gap(grid_style.y_spacing) : 0);
        target->intersect_clip(s16(x + bl), s16(top), s16(x + width - 1 - br), s16(y + height - 1 - bb));
        for (INT_S32 r = first_visible_row; r <= last_visible_row && r < row_count; r++)
        {
            // Row 0 was already drawn above.
            if (fix_top && r == 0)
                continue;
            GRID_ROW* gr = rows[r];
            for (INT_S16 c = 0; c < gr->column_count; c++)
                if (gr->cells[c] != nullptr)
                    gr->cells[c]->draw();
        }
        put_clip_fields(target, kept);
    }
    // The bar is drawn after the cells, then each child that is not on the popup list.
    if (scroll_bar != nullptr)
        scroll_bar->draw();
    for (LLIST_NODE* node = children.head; node; node = node->next)
    {
        WM_SCREEN_OBJECT* child = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
        if (child && !popup_list_contains(child))
            child->draw();
    }
    // Puts back the clip saved on entry and clears the flag, so the next outer draw saves again.
    if (outer)
    {
        target->clip_left = saved_clip.x1;
        target->clip_right = saved_clip.x2;
        target->clip_top = saved_clip.y1;
        target->clip_bottom = saved_clip.y2;
        saved_clip.saved = 0;
    }
}

// ---- Input -------------------------------------------------------------------------

ACTION_CODE WM_GRID::process()
{
    // A hidden grid drops its mouse-over row and takes no input.
    if (!visible)
    {
        over_row = -1;
        return 0;
    }
    // Cells, the scroll bar and children call out: their callbacks may delete
    // the grid or change its rows, whatever they answer.
    bool gone = false;
    // The guard sets gone if the grid is deleted during any call below; every return after a
    // callout checks it before touching members.
    WM_DELETION_GUARD guard(deleted_flag, &gone);
    ACTION_CODE result = WM_SCREEN_OBJECT::process();
    if (gone)
        return result;
    MOUSE_INFO mouse;
    // Mouse coordinates are read once, before any callouts.
    const INT_S16 mx = mouse_x, my = mouse_y;
    // While the mouse is over the grid, the wheel belongs to the bar if there is one, otherwise to
    // the grid; a change of owner discards the pending count.
    if (is_over(mx, my))
    {
        WM_SCREEN_OBJECT* owner = scroll_bar != nullptr ? static_cast<WM_SCREEN_OBJECT*>(scroll_bar) : this;
        if (wheel_owner != owner)
        {
            wheel_owner = owner;
            wheel_count = 0;
        }
    }
    if (scroll_bar == nullptr && wheel_owner == this && wheel_count != 0)
    {
        // Without a bar, the grid applies the wheel itself; a count of -2 with a step of 24
        // changes the scroll value by -48.
        set_scroll_value((INT_S64)scroll_value() + (INT_S64)wheel_count * wheel_step_for_rows());
        wheel_count = 0;
    }
    if (keyboard_navigation)
    {
        KEYBOARD_INFO keyboard_use;
        const INT_U32 key = pending_keysym;
        INT_S16 column = 0;
        INT_S32 row = -1;
        const bool arrow = key == KEY_LEFT || key == KEY_RIGHT || key == KEY_UP || key == KEY_DOWN;
        // Arrows move focus only while a visible cell holds it; the key is then consumed.
        // Direction codes 0..3 are left, right, up and down, as find_neighbour_cell expects.
        if (arrow && find_focused_cell(&column, &row, false))
        {
            get_last_keysym();
            const INT_S32 direction = key == KEY_LEFT ? 0 : key == KEY_RIGHT ? 1 : key == KEY_UP ? 2 : 3;
            INT_S16 new_column = column;
            INT_S32 new_row = row;
            WM_SCREEN_OBJECT* next = find_neighbour_cell(direction, column, row, &new_column, &new_row, true);
            if (next != nullptr)
            {
                // set_focus may change the rows. Only if the epoch is unchanged are the two rows
                // still valid, and then the view scrolls by their end_y difference: going from
                // end_y 100 to 130 adds -30.
                const INT_U32 epoch = row_epoch;
                next->set_focus();
                if (gone)
                    return 0;
                if (row_epoch == epoch && !is_row_visible(new_row))
                    set_scroll_value((INT_S64)scroll_value() + rows[row]->end_y - rows[new_row]->end_y);
            }
        }
        else if (scroll_bar != nullptr && wheel_owner == scroll_bar)
        {
            // Home sets scroll_max() and End sets 0, so larger values lie toward the top. Up and
            // Page Up add a step and Down and Page Down subtract one; the control modifier changes
            // which step kind arrow keys pass to scroll_step_for.
            const bool ctrl = control_with(pending_key_modifiers);
            bool taken = true;
            switch (key)
            {
            case KEY_HOME:
                set_scroll_value(scroll_max());
                break;
            case KEY_UP:
                set_scroll_value((INT_S64)scroll_value() + scroll_step_for(ctrl ? 3 : 1));
                break;
            case KEY_DOWN:
                set_scroll_value((INT_S64)scroll_value() - scroll_step_for(ctrl ? 4 : 2));
                break;
            case KEY_PRIOR:
                set_scroll_value((INT_S64)scroll_value() + scroll_step_for(3));
                break;
            case KEY_NEXT:
                set_scroll_value((INT_S64)scroll_value() - scroll_step_for(4));
                break;
            case KEY_END:
                set_scroll_value(0);
                break;
            default:
                taken = false;
            }
            // A handled key is consumed and the grid is repainted.
            if (taken)
            {
                get_last_keysym();
                if (visible)
                    show(false);
            }
        }
    }
    // The bar gets input only if nothing earlier produced a result.
    if (result == 0 && scroll_bar != nullptr)
    {
        result = scroll_bar->process();
        if (gone)
            return result;
    }
    // A cell that cleared, refilled or removed rows ends the walk: the row it
    // stood in may be freed. Nothing of a row is read after its cells' calls
    // unless the rows are unchanged.
    const INT_U32 epoch = row_epoch;
    INT_S32 over = -1;
    const INT_U32 ssef = grid_style.ssef;
    // The fixed row's cells need their own pass only when scrolled, because otherwise row 0 is
    // covered by the visible-row loop below.
    if (first_visible_row != 0 && (ssef & SSEF_GRID_FIX_TOP_ROW) && row_count > 0)
    {
        for (INT_S16 c = 0; result == 0 && row_epoch == epoch && c < rows[0]->column_count; c++)
        {
            WM_SCREEN_OBJECT* cell = rows[0]->cells[c];
            if (cell == nullptr)
                continue;
            result = cell->process();
            if (gone)
                return result;
        }
        if (row_epoch == epoch && rows[0]->contains(mx, my))
            over = 0;
    }
    const INT_S32 bottom_line = y + height - 1 - gap(grid_style.border_bottom_gap);
    const INT_S32 inner = inner_height();
    for (INT_S32 r = first_visible_row; result == 0 && row_epoch == epoch && r <= last_visible_row && r < row_count;
         r++)
    {
        for (INT_S16 c = 0; result == 0 && row_epoch == epoch && c < rows[r]->column_count; c++)
        {
            WM_SCREEN_OBJECT* cell = rows[r]->cells[c];
            if (cell == nullptr || !cell->visible)
                continue;
            // Cells whose vertical middle is at or below the bottom border line take no input
            // unless they are taller than the inner area. For example, with the line at 300, a
            // cell at y 280 with height 40 is skipped.
            const bool below = bottom_line <= cell->y + cell->height / 2;
            if (below && cell->height <= inner)
                continue;
            result = cell->process();
            if (gone)
                return result;
        }
        // Later rows overwrite over, so the last row containing the mouse wins.
        if (row_epoch == epoch && rows[r]->contains(mx, my))
            over = r;
    }
    // over_row changes, with a repaint, only when mouse-over is shown by an image or colour.
    if (over != over_row && (row_images[GRID_IMAGE_OVER].is_loaded() || is_set(grid_style.mouse_over_colour)))
    {
        over_row = over;
        if (visible)
            show(false);
    }
    (void)check_scroll();
    return result;
}

// ---- Focus -------------------------------------------------------------------------

bool WM_GRID::find_focused_cell(INT_S16* column, INT_S32* row, bool all_rows) const
{
    // Scans rows in order and reports the first cell equal to the focus object; unless all_rows is
    // set, only visible rows of a visible grid count.
    if (focus_object == nullptr)
        return false;
    for (INT_S32 r = 0; r < row_count; r++)
    {
        if (!all_rows && !(visible && is_row_visible(r)))
            continue;
        const GRID_ROW* gr = rows[r];
        for (INT_S16 c = 0; c < gr->column_count; c++)
            if (gr->cells[c] == focus_object)
            {
                *column = c;
                *row = r;
                return true;
            }
    }
    return false;
}

// Returns true only when the grid was deleted during set_focus, and false otherwise, even when
// focus moved. The reference row is the row of the focused visible cell, or else the first visible
// row.
bool WM_GRID::focus_cell(INT_S16 column, INT_S32 row)
{
    WM_SCREEN_OBJECT* cell = get_cell(column, row);
    if (cell == nullptr || !cell->can_focus())
        return false;
    INT_S16 focus_column = 0;
    INT_S32 reference = first_visible_row;
    INT_S32 found_row = -1;
    if (find_focused_cell(&focus_column, &found_row, false))
        reference = found_row;
    {
        // The focus callbacks may delete the grid or change its rows.
        const INT_U32 epoch = row_epoch;
        WM_DELETION_GUARD guard(deleted_flag);
        cell->set_focus();
        if (guard.gone())
            return true;
        if (row_epoch != epoch)
            return false;
    }
    // A target row that is not visible is scrolled into the reference row's place by their end_y
    // difference.
    if (visible && is_row_visible(row))
        return false;
    // A reference of row 0 becomes row 1 for any target past row 0, and a reference past the end
    // is clamped to the last row.
    if (row >= 1 && reference == 0)
        reference = 1;
    if (reference >= row_count)
        reference = row_count - 1;
    set_scroll_value((INT_S64)scroll_value() + rows[reference]->end_y - rows[row]->end_y);
    return false;
}

WM_SCREEN_OBJECT* WM_GRID::find_neighbour_cell(INT_S32 direction, INT_S16 column, INT_S32 row,
                                               INT_S16* column_reached, INT_S32* row_reached,
                                               bool focusable_only) const
{
    // Steps one index at a time until it meets a visible cell, which must also accept focus when
    // focusable_only is set, or reaches an edge. The last index reached is reported even when no
    // cell is found.
    INT_S32 c = column, r = row;
    WM_SCREEN_OBJECT* answer = nullptr;
    const bool across = direction == 0 || direction == 1;
    // With an out-of-range row for horizontal moves, or a negative column for vertical ones, cells
    // are not looked up. Moving right then stops at once, while the other directions run to their
    // edge.
    const bool index_only = across ? row < 0 || row >= row_count : column < 0;
    while (true)
    {
        if (direction == 0)
        {
            if (c <= 0)
                break;
            c--;
        }
        else if (direction == 1)
        {
            const INT_S32 last_column = index_only ? c : rows[r]->column_count - 1;
            if (c >= last_column)
                break;
            c++;
        }
        else if (direction == 2)
        {
            if (r <= 0)
                break;
            r--;
        }
        else if (direction == 3)
        {
            if (r >= row_count - 1)
                break;
            r++;
        }
        else
            break;
        if (index_only)
            continue;
        // For example, moving right from column 2 in a five-column row whose column 3 is hidden
        // returns column 4.
        WM_SCREEN_OBJECT* cell = get_cell((INT_S16)c, r);
        if (cell != nullptr && cell->visible && (!focusable_only || cell->can_focus()))
        {
            answer = cell;
            break;
        }
    }
    if (column_reached)
        *column_reached = (INT_S16)c;
    if (row_reached)
        *row_reached = r;
    return answer;
}
