// The flag selection dialog: check boxes in a one-column grid, the dialog
// fitted around them. The dialog reports OK and Cancel to its owner, which
// closes it.
#include "wm/flags_select.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/utilities.h"
#include "graphics/text.h"
#include "platform/linux/window.h"
#include "wm/check_box.h"
#include "wm/click_sound.h"
#include "wm/grid.h"
#include "wm/scroll_bar.h"

namespace
{

// Rows shown before the grid scrolls.
constexpr INT_S32 VISIBLE_ROWS = 10;

}   // namespace

// The constructor only zeroes the flag words, pointers and counts, and passes null styles to
// WM_DIALOG; no button, grid or check box exists until build() is called.
WM_FLAGS_SELECT::WM_FLAGS_SELECT(INT_S16 x_in, INT_S16 y_in, INT_S16 width_in, INT_S16 height_in,
                                 const char* title_text)
    : WM_DIALOG(x_in, y_in, width_in, height_in, title_text, nullptr, nullptr, nullptr, nullptr), flags_low(0),
      flags_high(0), ok_button(nullptr), cancel_button(nullptr), grid(nullptr), names(nullptr), name_count(0),
      shown_count(0), has_check_box_style(0)
{
}

WM_FLAGS_SELECT::~WM_FLAGS_SELECT()
{
    // free_names deletes the copied names and clears the grid, so no name buffer outlives the
    // dialog.
    free_names();
}

// Both buttons share this width, taken from the longer label "Cancel" plus the style's left and
// right gaps, so "OK" fits as well.
INT_S32 WM_FLAGS_SELECT::button_width() const
{
    const WM_STYLE_SET& b = contents_style_set;
    return style_text_width(b, "Cancel") + style_gap(b, b.border_left_gap) + style_gap(b, b.border_right_gap);
}

INT_S32 WM_FLAGS_SELECT::button_height() const
{
    const WM_STYLE_SET& b = contents_style_set;
    return style_gap(b, b.border_top_gap) + style_gap(b, b.border_bottom_gap) + style_font_height(b);
}

// The client width is the dialog width less the frame's border and cell gaps on both sides; for
// example a width of 200 with gaps 2, 2, 3 and 3 gives 190.
INT_S32 WM_FLAGS_SELECT::client_width() const
{
    const WM_STYLE_SET& f = frame_style_set;
    return (INT_S32)width - f.border_left_gap - f.border_right_gap - f.cell_left_gap - f.cell_right_gap;
}

INT_S32 WM_FLAGS_SELECT::frame_width() const
{
    // This is the sum of the same four frame gaps; build_check_boxes adds it back when it turns a
    // content width into a dialog width.
    return (INT_S32)width - client_width();
}

// Every field is reset, so build may run on a dialog that already holds names. The action value
// travels in user_pointer and is handed back to the handler by on_button. Buttons and grid must
// exist before build_check_boxes, which moves and resizes them.
void WM_FLAGS_SELECT::build(WM_EVENT_CALLBACK handler, INT_U32 action, const WM_STYLE_SET* check_box_style_in,
                            const WM_STYLE_SET* grid_style)
{
    flags_low = flags_high = 0;
    grid = nullptr;
    names = nullptr;
    name_count = shown_count = 0;
    has_check_box_style = check_box_style_in != nullptr ? 1 : 0;
    if (check_box_style_in != nullptr)
        check_box_style.copy(check_box_style_in);
    event_callback = handler;
    user_pointer = reinterpret_cast<void*>((PTR_INT_CAST)action);

    const WM_STYLE_SET& f = frame_style_set;
    const INT_S32 bw = button_width(), bh = button_height(), cw = client_width();
    // The button row ends 11 pixels above the client's inner bottom edge.
    const INT_S32 y_buttons = (INT_S32)height - top_inset() - f.border_bottom_gap - f.cell_bottom_gap - 11 - bh;
    // The spare width is cut into thirds: OK starts at g and Cancel at bw + g2, which gives equal
    // gaps on both sides and between. With cw 190 and bw 50, the spare is 90, g is 30 and g2 is
    // 60, so OK spans 30..80 and Cancel 110..160.
    const INT_S32 g = (cw - 2 * bw) / 3, g2 = 2 * (cw - 2 * bw) / 3;
    void* const self = this;
    // The dialog's address goes in as each button's value, so the static on_button can find the
    // dialog; the id tells OK from Cancel.
    ok_button = new WM_BUTTON((INT_U16)g, (INT_U16)y_buttons, saturate_s16(g + bw), saturate_s16(y_buttons + bh), &contents_style_set,
                              "OK", nullptr, on_button, reinterpret_cast<void*>((PTR_INT_CAST)FLAGS_SELECT_OK),
                              reinterpret_cast<PTR_INT_CAST>(self), BUTTON_ON_RELEASE);
    add_child(ok_button, true);
    cancel_button = new WM_BUTTON((INT_U16)(bw + g2), (INT_U16)y_buttons, saturate_s16(2 * bw + g2), saturate_s16(y_buttons + bh),
                                  &contents_style_set, "Cancel", nullptr, on_button,
                                  reinterpret_cast<void*>((PTR_INT_CAST)FLAGS_SELECT_CANCEL),
                                  reinterpret_cast<PTR_INT_CAST>(self), BUTTON_ON_RELEASE);
    add_child(cancel_button, true);

    WM_STYLE_SET style;
    style.shading_flags = 15;
    style.scrollbar_slider_width = 25;
    style.bg_colour = colour_red_blue_swapped(default_colour);
    style.ssf = 0;
    style.font_id = 0xFF;
    style.font_x_sz = style.font_y_sz = 0xFFFF;
    style.border_left_gap = style.border_right_gap = style.border_top_gap = style.border_bottom_gap = 0xFFFF;
    style.cell_left_gap = style.cell_right_gap = style.cell_top_gap = style.cell_bottom_gap = 0xFFFF;
    style.x_spacing = style.y_spacing = 1;
    grid = new WM_GRID();
    // The grid has one column, starts at 10,10 and ends 10 pixels above the buttons and 11 pixels
    // short of the client's right edge.
    grid->init(10, 10, (INT_U16)saturate_s16(cw - 11), (INT_U16)saturate_s16(y_buttons - 10), 1, nullptr, &style, &style);
    grid->rows_per_page = 1;
    // set_size acts only on a change: this lays the grid out again.
    const INT_S16 w = grid->width;
    grid->width = (INT_S16)(w - 1);
    grid->set_size(w, grid->height, false);
    if (grid_style != nullptr)
        grid->scroll_bar_style.copy(grid_style);
    add_child(grid, true);

    // No names are set yet, so this sizes the dialog for zero rows.
    build_check_boxes();
    type_flags |= WM_TYPE_FLAGS_SELECT;
    // The hook runs last, so it sees a finished dialog with its type flag set.
    if (object_created_hook != nullptr)
        object_created_hook(this, object_created_argument);
}

// Names are deep-copied and the count is clipped to FLAGS_SELECT_MAX_NAMES. Bit i of low (i below
// 32) or of high (i from 32) belongs to name i. shown_count counts only the names copied; null
// names and failed copies stay null and get no check box.
void WM_FLAGS_SELECT::set_flags(INT_U32 low, INT_U32 high, const char* const* names_in, INT_U16 count)
{
    free_names();
    name_count = (INT_S16)(count > FLAGS_SELECT_MAX_NAMES ? FLAGS_SELECT_MAX_NAMES : count);
    flags_low = low;
    flags_high = high;
    shown_count = 0;
    if (name_count != 0 && names_in != nullptr)
    {
        names = new (std::nothrow) char*[name_count];
        // With a zero count the loop below does not run, so a failed array allocation leaves no
        // names and no boxes.
        if (names == nullptr)
            name_count = 0;
        for (INT_S16 i = 0; i < name_count; i++)
        {
            names[i] = nullptr;
            if (names_in[i] == nullptr)
                continue;
            const size_t n = strlen(names_in[i]);
            names[i] = new (std::nothrow) char[n + 1];
            if (names[i] == nullptr)
                continue;
            memcpy(names[i], names_in[i], n + 1);
            shown_count++;
        }
    }
    else
        name_count = 0;
    build_check_boxes();
}

void WM_FLAGS_SELECT::get_flags(INT_U32* low, INT_U32* high) const
{
    if (low != nullptr)
        *low = flags_low;
    if (high != nullptr)
        *high = flags_high;
}

// This loops over name_count, so it must run before name_count changes; set_flags calls it first.
void WM_FLAGS_SELECT::free_names()
{
    if (names != nullptr)
    {
        for (INT_S16 i = 0; i < name_count; i++)
            delete[] names[i];
        delete[] names;
    }
    names = nullptr;
    if (grid != nullptr)
        grid->clear(true);
}

// Each non-null name gets one check box. data_word keeps the name's index, which is its bit, and
// data_word_2 keeps its grid row. Skipped names leave no empty rows: with names a, null, c, the
// box for c has index 2 and row 1.
void WM_FLAGS_SELECT::build_check_boxes()
{
    if (grid == nullptr)
        return;
    const WM_STYLE_SET& f = frame_style_set;
    const WM_STYLE_SET& cell = grid->grid_style;
    // A y_spacing of 0xFFFF is read as no spacing.
    const INT_S32 ys = cell.y_spacing == 0xFFFF ? 0 : cell.y_spacing;
    INT_S32 w = width;
    INT_S32 rh = 0;
    INT_S32 row = 0;
    const ARGB_COLOUR face = colour_red_blue_swapped(default_colour);
    for (INT_S16 i = 0; names != nullptr && i < name_count; i++)
    {
        if (names[i] == nullptr)
            continue;
        void* const self = this;
        void* const id = reinterpret_cast<void*>((PTR_INT_CAST)FLAGS_SELECT_CHECK_BOX);
        WM_CHECK_BOX* box =
            has_check_box_style
                ? new WM_CHECK_BOX(0, 0, &check_box_style, names[i], on_button, id, reinterpret_cast<PTR_INT_CAST>(self))
                : new WM_CHECK_BOX(0, 0, &face, &f.fg_colour, names[i], 0xFF, 0xFFFF, 0xFFFF, on_button, id,
                                   reinterpret_cast<PTR_INT_CAST>(self), 1);
        box->data_word = i;
        box->data_word_2 = row;
        // Index 33, for example, reads bit 1 of flags_high.
        const INT_U32 word = i < 32 ? flags_low : flags_high;
        box->set_checked((word >> (i & 31)) & 1);
        if (box->width > w)
            w = box->width;
        // The row height comes from the first box, or from the grid style when that box reports
        // zero height.
        if (row == 0)
            rh = box->height != 0 ? box->height : style_row_height(&cell, nullptr);
        grid->rows_per_page = 0;
        const INT_S32 stored = rh - ys;
        // The grid is given the row height less the spacing, at least 1; rh 20 with ys 1 stores
        // 19.
        grid->row_height = saturate_s16(stored < 1 ? 1 : stored);
        if (grid->scroll_bar != nullptr && rh / 2 != 0)
            grid->scroll_bar->small_step = rh / 2;
        if (grid->set_cell(0, row, box) == nullptr)
        {
            // Refused: the grid did not take it.
            delete box;
            continue;
        }
        row++;
    }
    // The scroll bar's width is added only when more than VISIBLE_ROWS names were copied; the
    // count is of copied names, not of boxes the grid accepted.
    if (shown_count > VISIBLE_ROWS)
        w += cell.grid_scrollbar_width;
    INT_S32 c = w + cell.border_left_gap + cell.border_right_gap;
    const INT_S32 fw = frame_width();
    // Dialog width is the grid's content width and borders, plus 20 pixels, plus the frame.
    INT_S32 dw = c + 20 + fw;
    const INT_S32 rows_shown = std::min<INT_S32>(shown_count, VISIBLE_ROWS);
    const INT_S32 bh = button_height();
    // Height covers at most VISIBLE_ROWS rows plus 29 pixels, the grid borders, the title inset,
    // the frame bottom gaps and one button height; three rows of 20 give 60 + 29 plus those gaps.
    const INT_S32 dh = rows_shown * rh + 29 + cell.border_top_gap + cell.border_bottom_gap + top_inset() +
                       f.border_bottom_gap + f.cell_bottom_gap + bh;
    const WM_STYLE_SET& t = title_style_set;
    const char* title_text = title != nullptr ? get_title_text() : nullptr;
    const INT_S32 tw = style_gap(t, t.border_left_gap) + style_gap(t, t.border_right_gap) + fw +
                       (title_text != nullptr ? style_text_width(t, title_text) : 0);
    // A title wider than the content widens the dialog, and the grid grows to match.
    if (tw > dw)
    {
        dw = tw;
        c = tw - 20 - fw;
    }
    // With the size unchanged, neither buttons nor grid are moved or resized.
    if (dw == width && dh == height)
        return;
    set_size(saturate_s16(dw), saturate_s16(dh), false);
    // The resized dialog is centred on screen 0.
    move_to(saturate_s16(((INT_S32)get_screen_width(0) - dw) / 2), saturate_s16(((INT_S32)get_screen_height(0) - dh) / 2));
    const INT_S32 bw = button_width(), cw = client_width();
    const INT_S32 g = (cw - 2 * bw) / 3, g2 = 2 * (cw - 2 * bw) / 3;
    const INT_S32 bottom = dh - top_inset() - f.border_bottom_gap - f.cell_bottom_gap;
    // The buttons are placed from the client's origin with their bottoms on the client's inner
    // bottom, using the same third-splitting as build.
    if (client != nullptr)
    {
        if (ok_button != nullptr)
            ok_button->move_to(saturate_s16(client->x + g), saturate_s16(client->y + bottom - ok_button->height));
        if (cancel_button != nullptr)
            cancel_button->move_to(saturate_s16(client->x + bw + g2), saturate_s16(client->y + bottom - cancel_button->height));
    }
    const INT_S32 gh = cell.border_top_gap + cell.border_bottom_gap + rows_shown * rh;
    // The grid is never less than 20 pixels high, even with no rows.
    grid->set_size(saturate_s16(c), saturate_s16(gh > 20 ? gh : 20), true);
}

// One callback serves OK, Cancel and every check box; the dialog pointer comes in as the integer
// value.
ACTION_CODE WM_FLAGS_SELECT::on_button(WM_SCREEN_OBJECT* widget, void* id, PTR_INT_CAST dialog_in)
{
    WM_FLAGS_SELECT* dialog = reinterpret_cast<WM_FLAGS_SELECT*>(dialog_in);
    if (dialog == nullptr)
        return 0;
    const PTR_INT_CAST which = reinterpret_cast<PTR_INT_CAST>(id);
    if (which == FLAGS_SELECT_OK || which == FLAGS_SELECT_CANCEL)
    {
        const INT_U8 result = which == FLAGS_SELECT_OK ? 1 : 0;
        // user_value holds 1 for OK and 0 for Cancel even with no handler set; the click sounds
        // only when a handler exists, and the handler's action code is returned.
        dialog->user_value = result;
        if (dialog->event_callback == nullptr)
            return 0;
        play_click_sound();
        return dialog->event_callback(dialog, dialog->user_pointer, result);
    }
    if (which == FLAGS_SELECT_CHECK_BOX && widget != nullptr)
    {
        const PTR_INT_CAST flag = widget->data_word;
        // Indexes outside the name range are ignored.
        if (flag >= (PTR_INT_CAST)FLAGS_SELECT_MAX_NAMES)
            return 0;
        // The bit is toggled, read back, and the check box at the stored row is set to match. The
        // cell's type is checked before the cast.
        INT_U32* word = flag < 32 ? &dialog->flags_low : &dialog->flags_high;
        *word ^= (INT_U32)1 << (flag & 31);
        const bool on = ((*word >> (flag & 31)) & 1) != 0;
        WM_SCREEN_OBJECT* cell =
            dialog->grid != nullptr ? dialog->grid->get_cell(0, (INT_S32)widget->data_word_2) : nullptr;
        if (cell != nullptr && (cell->type_flags & WM_TYPE_CHECK_BOX))
            static_cast<WM_CHECK_BOX*>(cell)->set_checked(on ? 1 : 0);
    }
    return 0;
}
