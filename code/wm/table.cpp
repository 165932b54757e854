/*
 * Builds a table widget made of a toolbar above a grid whose top row holds clickable column
 * headers. The toolbar can hold a page selector at the right edge, and from the left a Columns
 * menu, a Filters menu with an optional "Current Filter" label, and a search button. The file also
 * holds the replaceable UI strings and their defaults. The constructor copies the caller's column
 * records and filter names into arrays the table owns, places the toolbar widgets, sizes every
 * toolbar widget to one common height, and puts the grid below them. Requests raised by user
 * actions are stored as pending fields and applied in process() before the base processing,
 * because each rebuild calls owner callbacks that may delete the table. The setters for columns,
 * sort and page call rebuild directly.
 */
#include "wm/table.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "core/folder.h"
#include "core/marn_string.h"
#include "graphics/image_file.h"
#include "graphics/text.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/deletion_guard.h"
#include "wm/flags_select.h"
#include "wm/floating_menu.h"
#include "wm/grid.h"
#include "wm/menu.h"
#include "wm/range_selector.h"
#include "wm/redraw.h"
#include "wm/text_edit_dialog.h"

// ---- Texts ------------------------------------------------------------------------------

namespace
{

// The order must follow the TABLE_TEXT indices, because table_texts[i] starts from entry i and
// table_text(which) reads table_texts[which].
const char* const default_table_texts[TABLE_TEXT_COUNT] = {
    "Current Filter: ",
    "Search: ",
    "Page %c of %u",
    "Show first page.",
    "Show previous page.",
    "Show next page.",
    "Show last page.",
    "Columns",
    "Select the table columns you want to see.",
    "Filters",
    "Select a filter to reduce the amount of data shown.",
    "Select to enter a search string.",
    "None",
    "Change",
    "Reset",
    "Unknown",
    "Select Viewable Columns",
    "Enter Search String",
    "Enter string to search for:",
    "OK",
    "Cancel",
};

}   // namespace

// Array elements are built in index order and destroyed in the reverse order.
MARN_STRING table_texts[TABLE_TEXT_COUNT] = {
    default_table_texts[0],  default_table_texts[1],  default_table_texts[2],  default_table_texts[3],
    default_table_texts[4],  default_table_texts[5],  default_table_texts[6],  default_table_texts[7],
    default_table_texts[8],  default_table_texts[9],  default_table_texts[10], default_table_texts[11],
    default_table_texts[12], default_table_texts[13], default_table_texts[14], default_table_texts[15],
    default_table_texts[16], default_table_texts[17], default_table_texts[18], default_table_texts[19],
    default_table_texts[20],
};

// Sets each entry of table_texts back to its built-in default, whatever text it holds now.
void init_table_texts()
{
    for (INT_S32 i = 0; i < TABLE_TEXT_COUNT; i++)
        table_texts[i].set(default_table_texts[i]);
}

// Never returns null: an out-of-range index or an unset entry gives "", so callers can measure or
// print the result directly. make_page_selector relies on this when it tests the first character.
const char* table_text(TABLE_TEXT which)
{
    if (which < 0 || which >= TABLE_TEXT_COUNT || table_texts[which].text == nullptr)
        return "";
    return table_texts[which].text;
}

// ---- Style measures -----------------------------------------------------------------------

namespace
{

// Top gap + bottom gap + font height.
INT_S32 style_text_height(const WM_STYLE_SET* style)
{
    // This is the height of a one-line text widget in the style, used for the page selector and
    // for remaining_height.
    return style_gap(*style, style->border_top_gap) + style_gap(*style, style->border_bottom_gap) +
           style_font_height(*style);
}

INT_S32 style_side_gaps(const WM_STYLE_SET* style)
{
    return style_gap(*style, style->border_left_gap) + style_gap(*style, style->border_right_gap);
}

// Clamps into the INT_U16 range, so -5 gives 0 and 70000 gives 65535. bar_height is built with it.
INT_U16 clamp_u16(INT_S32 v)
{
    return (INT_U16)(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
}

}   // namespace

// Subtracts the taller of the two styles' text heights, plus extra, from total, and skips null
// styles. For example, total 200, style_a text height 20, style_b null and extra 4 give most = 24
// and a result of 176.
INT_U16 WM_TABLE::remaining_height(INT_U16 total, const WM_STYLE_SET* style_a, const WM_STYLE_SET* style_b,
                                   INT_S16 extra)
{
    // Starting at 0 means that with both styles null the result is total unchanged.
    INT_S32 most = 0;
    for (const WM_STYLE_SET* style : {style_a, style_b})
        if (style != nullptr)
        {
            const INT_S32 h = style_text_height(style) + extra;
            if (h > most)
                most = h;
        }
    return (INT_U16)(total - most);
}

// ---- Construction -------------------------------------------------------------------------

WM_TABLE::WM_TABLE(INT_U16 x1, INT_U16 y1, INT_U16 x2, INT_U16 y2, INT_U16 page_count, INT_U16 row_gap_in,
                   INT_U16 column_count_in, const TABLE_COLUMN* columns_in, const char* const* filter_names_in,
                   INT_U16 filter_count_in, TABLE_POPULATE_CALLBACK populate, INT_U8 flags,
                   const WM_STYLE_SET* menu_style, const WM_STYLE_SET* menu_popup_style,
                   const WM_STYLE_SET* label_style, const WM_STYLE_SET* first_style,
                   const WM_STYLE_SET* previous_style, const WM_STYLE_SET* page_label_style,
                   const WM_STYLE_SET* next_style, const WM_STYLE_SET* last_style, const WM_STYLE_SET* cell_style,
                   const WM_STYLE_SET* header_style_in, const WM_STYLE_SET* header_style_minus_in,
                   const WM_STYLE_SET* header_style_plus_in, const WM_STYLE_SET* grid_style,
                   const WM_STYLE_SET* menu_popup_button_style, const WM_STYLE_SET* menu_popup_item_style,
                   WM_STYLE_SET* column_dialog_style_in, WM_STYLE_SET* column_dialog_grid_style_in,
                   const WM_STYLE_SET* columns_menu_style, const WM_STYLE_SET* filters_menu_style,
                   const WM_STYLE_SET* search_button_style, INT_U16 gap_in, INT_U16 page_selector_width_in,
                   const char* page_cell_widths, INT_U16 search_button_width_in, INT_U8 rebuild_at_once)
    : WM_SCREEN_OBJECT(1, nullptr, nullptr, 0), gap(gap_in), page_selector_width(page_selector_width_in),
      search_button_width(search_button_width_in), grid(nullptr), page_selector(nullptr), columns_menu(nullptr),
      filters_menu(nullptr), filter_label(nullptr), search_button(nullptr), bar_height(0), row_gap(row_gap_in),
      column_dialog_style(column_dialog_style_in), column_dialog_grid_style(column_dialog_grid_style_in),
      search_dialog_style(nullptr), search_dialog_width(-1), search_dialog_height(-1), column_visible(nullptr),
      columns(nullptr), visible_widths(nullptr), column_hints(nullptr),
      column_count((INT_S16)(column_count_in > TABLE_MAX_COLUMNS ? TABLE_MAX_COLUMNS : column_count_in)),
      visible_count(0), filter_names(nullptr), filter_count(0), column_sets(nullptr), column_set_count(0),
      filter_on_menu((flags & tf_filter_on_menu) ? 1 : 0), populate_callback(populate), populate_user(0),
      sort_column(0), pending_sort(TABLE_NO_REQUEST), filter(-1), pending_filter(TABLE_NO_REQUEST),
      pending_columns(0), pending_mask_low(0), pending_mask_high(0), pending_rebuild(0), clear_callback(nullptr),
      clear_user(0)
{
    // The table sits at its rectangle's corner; children are added without
    // relative placement, so they stay at the absolute places given here.
    x = (INT_S16)x1;
    y = (INT_S16)y1;
    // The corners are inclusive, so x1 = 10 and x2 = 109 give a width of 100.
    width = (INT_S16)(x2 - x1 + 1);
    height = (INT_S16)(y2 - y1 + 1);

    // page is the integer range from 1 to page_count, starting at 1. The page selector shows it
    // and the populate callback receives it.
    page.set_type(INT_S16_TYPE);
    page.set_int(&page.minimum, 1);
    page.set_int(&page.maximum, page_count);
    page.set_int(&page.value, 1);

    // This is a default-built style that stands in for every null style argument in the
    // constructor.
    WM_STYLE_SET reset_style;
    const WM_STYLE_SET* label = label_style != nullptr ? label_style : &reset_style;
    // The three header styles are copied into members because rebuild hands their addresses to
    // header cells long after the caller's pointers could be gone. rebuild gives the plus style to
    // a column whose sort code is +(k+1), the minus style to one whose code is -(k+1), and the
    // plain style to the rest.
    header_style.copy(header_style_in != nullptr ? header_style_in : &reset_style);
    header_style_minus.copy(header_style_minus_in != nullptr ? header_style_minus_in : &reset_style);
    header_style_plus.copy(header_style_plus_in != nullptr ? header_style_plus_in : &reset_style);
    // Later code tests tick_image.width to choose between this image and a fallback. With no
    // image, filter items get a '-' mark, and set_item_mark uses the selected state instead.
    FOLDER icons;
    if (icons.set("$ICONDATA"))
        (void)load_image(&tick_image, icons, "menu_item_active", -1, -1);

    // Filter names, and the widest "Current Filter: <name>" label.
    const char* widest_name = table_text(TABLE_TEXT_FILTERS);
    INT_S32 label_width = 0;
    if (filter_names_in != nullptr && filter_count_in != 0)
    {
        // The count is capped at 0x7FFF so that it fits the INT_S16 filter_count.
        const INT_S16 count = (INT_S16)(filter_count_in > 0x7FFF ? 0x7FFF : filter_count_in);
        // The array is value-initialised so that skipped names stay null, which rebuild, the menu
        // loop and the destructor all test for.
        filter_names = new (std::nothrow) char*[count]();
        if (filter_names != nullptr)
        {
            // filter_count is set only after the allocation succeeds. On failure the table has no
            // filters, and the Filters menu below is skipped.
            filter_count = count;
            const INT_S32 prefix = style_text_width(*label, table_text(TABLE_TEXT_CURRENT_FILTER));
            for (INT_S16 i = 0; i < count; i++)
            {
                if (filter_names_in[i] == nullptr)
                    continue;
                filter_names[i] = copy_text(filter_names_in[i]);
                if (filter_names[i] == nullptr)
                    continue;
                // This is the full width of the "Current Filter: <name>" label. For example, side
                // gaps 4 + 4, a prefix of 90 and a name of 40 give 138.
                const INT_S32 w = style_side_gaps(label) + prefix + style_text_width(*label, filter_names[i]);
                if (w > label_width)
                {
                    label_width = w;
                    // The widest name becomes the Filters menu face when filter_on_menu is set.
                    widest_name = filter_names[i];
                }
            }
        }
    }

    // Column copies.
    column_visible = new (std::nothrow) INT_U8[column_count > 0 ? column_count : 1]();
    // Value-initialised: without column records every column stays the reset
    // record (width 0, hidden, empty title and hint).
    columns = new (std::nothrow) TABLE_COLUMN[column_count > 0 ? column_count : 1]();
    // Every array has at least one entry, even with zero columns, because rebuild writes
    // visible_widths[0] when no column is shown.
    visible_widths = new (std::nothrow) INT_U16[column_count > 0 ? column_count : 1]();
    column_hints = new (std::nothrow) const char*[column_count > 0 ? column_count : 1]();
    // The allocation is all or nothing. On any failure every array is freed and column_count
    // becomes 0, and the early return leaves grid null, so rebuild and relayout_grid do nothing
    // afterwards.
    if (column_visible == nullptr || columns == nullptr || visible_widths == nullptr || column_hints == nullptr)
    {
        delete[] column_visible;
        delete[] columns;
        delete[] visible_widths;
        delete[] column_hints;
        column_visible = nullptr;
        columns = nullptr;
        visible_widths = nullptr;
        column_hints = nullptr;
        column_count = 0;
        return;
    }
    // When columns_in is given, it must hold at least column_count records (the count is already
    // capped at TABLE_MAX_COLUMNS). Without it the columns keep the reset record.
    for (INT_S16 k = 0; k < column_count; k++)
    {
        if (columns_in != nullptr)
        {
            columns[k].width = columns_in[k].width;
            columns[k].visible_by_default = columns_in[k].visible_by_default;
            columns[k].title.set(columns_in[k].title.text);
            columns[k].hint.set(columns_in[k].hint.text);
        }
        // The visibility a column starts with is its default, which is also what the Reset item
        // restores.
        column_visible[k] = columns[k].visible_by_default;
        // Hints are never null, so the column dialog can take the array as it stands.
        column_hints[k] = columns[k].hint.text != nullptr ? columns[k].hint.text : "";
    }

    // Toolbar.
    INT_S32 off = 0;
    // Raises bar_height to the widget's height plus gap when that is taller. For example,
    // bar_height 0, a height of 22 and gap 4 give 26.
    auto add_to_bar = [this](INT_S32 widget_height) {
        bar_height = clamp_u16(bar_height > widget_height + gap ? bar_height : widget_height + gap);
    };
    // The page selector is made first at the right edge, so its height is already in bar_height
    // before the menus are added.
    if (!(flags & tf_no_paging))
    {
        const WM_STYLE_SET* styles[5] = {first_style, previous_style, page_label_style, next_style, last_style};
        make_page_selector(x2, y1, styles, page_cell_widths);
    }
    if (!(flags & tf_no_columns_menu))
    {
        columns_menu = new WM_MENU((INT_S16)x1, (INT_S16)y1, -1, -1, table_text(TABLE_TEXT_COLUMNS), 0,
                                   columns_menu_style != nullptr ? columns_menu_style : menu_style, menu_popup_style,
                                   menu_popup_button_style, menu_popup_item_style, nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
        columns_menu->set_hint(table_text(TABLE_TEXT_COLUMNS_HINT));
        add_child(columns_menu, false);
        add_to_bar(columns_menu->height);
        // off is the x offset from x1 where the next toolbar widget goes.
        off = columns_menu->width + gap;
    }
    if (!(flags & tf_no_filters_menu) && filter_count != 0)
    {
        // With filter_on_menu the menu face starts as the widest filter name. rebuild later
        // replaces it with the current filter or the Filters text.
        const char* face = filter_on_menu ? widest_name : table_text(TABLE_TEXT_FILTERS);
        filters_menu = new WM_MENU((INT_S16)(x1 + off), (INT_S16)y1, -1, -1, face, 0,
                                   filters_menu_style != nullptr ? filters_menu_style : menu_style, menu_popup_style,
                                   menu_popup_button_style, menu_popup_item_style, nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
        filters_menu->set_hint(table_text(TABLE_TEXT_FILTERS_HINT));
        add_child(filters_menu, false);
        if (filters_menu->popup != nullptr)
            for (INT_S16 i = 0; i < filter_count; i++)
            {
                // Null names get no item. Each item carries its original index, so the indices
                // still match filter_names.
                if (filter_names[i] == nullptr)
                    continue;
                WM_BUTTON* item = filters_menu->popup->add_item(filter_names[i], on_action,
                                                                (void*)(PTR_INT_CAST)TABLE_ACTION_FILTER,
                                                                (PTR_INT_CAST)this, false);
                if (item == nullptr)
                    continue;
                item->activation = BUTTON_ON_RELEASE;
                // The filter index stored here is read back as the item's data word by on_action
                // (as the pending filter) and by select_filter (to mark the current item).
                item->set_user_word((PTR_INT_CAST)i);
                // Without a tick image the item shows a '-' text mark instead.
                if (tick_image.width == 0)
                {
                    if (item->visible)
                        item->redraw_label();
                    item->mark[0] = '-';
                    item->mark[1] = 0;
                }
            }
        add_to_bar(filters_menu->height);
        INT_S32 next_x = off + gap + filters_menu->width;
        if (!(flags & tf_no_filter_label))
        {
            // The label is label_width wide and as high as the toolbar strip, using bar_height as
            // it stands after the menus.
            filter_label = new WM_SCRIPT((INT_S16)(x1 + next_x), (INT_S16)y1, (INT_S16)(x1 + next_x + label_width),
                                         (INT_S16)(y1 + bar_height - 1 - gap), label, "");
            add_child(filter_label, false);
            next_x += gap + filter_label->width;
        }
        off = next_x;
    }
    // Every toolbar widget is brought to one height, bar_height - gap, so that they line up. The
    // filter label, and the search button below, are built with that height directly.
    const INT_S16 strip = (INT_S16)(bar_height - gap);
    for (WM_SCREEN_OBJECT* widget : {(WM_SCREEN_OBJECT*)page_selector, (WM_SCREEN_OBJECT*)columns_menu,
                                     (WM_SCREEN_OBJECT*)filters_menu})
        if (widget != nullptr && widget->height != strip)
            widget->set_size(widget->width, strip, true);
    if (flags & tf_search)
    {
        search_prefix.set(table_text(TABLE_TEXT_SEARCH));
        const WM_STYLE_SET* style = search_button_style != nullptr ? search_button_style : label;
        // The width is chosen in order: the given width, else the widest filter label, else twice
        // the padded width of the "Search: " text. For example, gaps 8 and a text width of 52 give
        // 120.
        INT_S32 w = search_button_width;
        if (w == 0)
            w = label_width;
        if (w == 0)
            w = 2 * (style_side_gaps(label) + style_text_width(*label, table_text(TABLE_TEXT_SEARCH)));
        search_button = new WM_BUTTON((INT_U16)(x1 + off), y1, (INT_S16)(x1 + off + w),
                                      (INT_S16)(y1 + bar_height - 1 - gap), style, "",
                                      table_text(TABLE_TEXT_SEARCH_HINT), on_action,
                                      (void*)(PTR_INT_CAST)TABLE_ACTION_SEARCH, (PTR_INT_CAST)this, BUTTON_ON_RELEASE);
        add_child(search_button, false);
        add_to_bar(search_button->height);
        off += gap + search_button->width;
    }

    // Grid: the header row stays on top while the rows scroll.
    WM_STYLE_SET cells;
    cells.copy(cell_style != nullptr ? cell_style : &reset_style);
    cells.ssef |= SSEF_GRID_FIX_TOP_ROW;
    grid = new WM_GRID();
    // The grid fills the rectangle from just below the toolbar (y1 + bar_height) down to y2,
    // across the full width.
    grid->init(x1, (INT_U16)(y1 + bar_height), x2, y2, 1, nullptr, &cells,
               grid_style != nullptr ? grid_style : (cell_style != nullptr ? cell_style : &reset_style));
    // set_size assigns this again after each resize of the grid.
    grid->rows_per_page = (INT_S16)row_gap;
    relayout_grid();
    add_child(grid, false);

    // Without this flag the grid stays empty until the first rebuild, whether from a setter or
    // from a pending request handled in process.
    if (rebuild_at_once)
        rebuild();
}

// Creates the range selector over page, page_selector_width wide and ending at x2, one text line
// high in the label style (styles[2]). It sets the hints of the four button cells and raises
// bar_height to fit the selector.
void WM_TABLE::make_page_selector(INT_U16 x2, INT_U16 y1, const WM_STYLE_SET* const styles[5],
                                  const char* page_cell_widths)
{
    WM_STYLE_SET reset_style;
    const WM_STYLE_SET* label = styles[2] != nullptr ? styles[2] : &reset_style;
    const INT_S32 h = style_text_height(label);
    INT_U16 widths[5];
    const INT_U16* widths_given = nullptr;
    INT_S16* table = nullptr;
    INT_S16 count = 0;
    // The cell widths are used only when the string parses to exactly five values. Otherwise null
    // is passed and the selector uses its own widths.
    if (page_cell_widths != nullptr && parse_short_list(page_cell_widths, &table, &count) && count == 5)
    {
        for (int i = 0; i < 5; i++)
            widths[i] = (INT_U16)table[i];
        widths_given = widths;
    }
    page_selector = new WM_RANGE_SELECTOR((INT_U16)(x2 - page_selector_width), y1, x2, (INT_U16)(y1 + h), &page,
                                          styles[0], styles[1], label, styles[3], styles[4], on_action,
                                          (void*)(PTR_INT_CAST)TABLE_ACTION_PAGE, (PTR_INT_CAST)this, widths_given);
    const char* page_template = table_text(TABLE_TEXT_PAGE_TEMPLATE);
    // An emptied template text leaves the selector's own label in place.
    if (page_template[0] != 0)
        (void)page_selector->set_label_template(page_template);
    const struct
    {
        INT_S16 cell;
        TABLE_TEXT hint;
    } hints[4] = {{RANGE_CELL_FIRST, TABLE_TEXT_FIRST_PAGE_HINT},
                  {RANGE_CELL_PREVIOUS, TABLE_TEXT_PREVIOUS_PAGE_HINT},
                  {RANGE_CELL_NEXT, TABLE_TEXT_NEXT_PAGE_HINT},
                  {RANGE_CELL_LAST, TABLE_TEXT_LAST_PAGE_HINT}};
    for (const auto& entry : hints)
    {
        WM_BUTTON* button = page_selector->button_cell(entry.cell);
        // A cell that is not a button gives null and gets no hint.
        if (button != nullptr)
            button->set_hint(table_text(entry.hint));
    }
    add_child(page_selector, false);
    // bar_height becomes the larger of its current value and the selector's height plus gap.
    const INT_S32 with_gap = h + gap;
    if (with_gap > bar_height)
        bar_height = clamp_u16(with_gap);
}

// Forces the grid to lay out again at its current size. Lowering the width by one first means the
// following set_size call is a real size change rather than a same-size request.
void WM_TABLE::relayout_grid()
{
    if (grid == nullptr)
        return;
    const INT_S16 w = grid->width, h = grid->height;
    grid->width = (INT_S16)(w - 1);
    grid->set_size(w, h, true);
}

// ---- Destruction --------------------------------------------------------------------------

WM_TABLE::~WM_TABLE()
{
    // The clear callback runs first, while every member is still valid.
    if (clear_callback != nullptr)
        clear_callback(this, clear_user);
    // A dialog this table opened may outlive it (action 5 keeps pop-ups):
    // its report must not reach a freed table.
    for (LLIST_NODE* node = popup_list.head; node != nullptr; node = node->next)
    {
        WM_SCREEN_OBJECT* popup = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
        // Only dialogs that this table opened are affected. Setting their data word to 0 makes
        // dialog_table return null, and on_action then skips the owner update.
        if (popup != nullptr && popup->event_callback == on_action &&
            (popup->type_flags & (WM_TYPE_FLAGS_SELECT | WM_TYPE_TEXT_EDIT_DIALOG)) != 0 &&
            popup->data_word == (PTR_INT_CAST)this)
            popup->data_word = 0;
    }
    // The copied names are freed one by one, then the array that held them.
    if (filter_names != nullptr)
        for (INT_S16 i = 0; i < filter_count; i++)
            delete[] filter_names[i];
    delete[] filter_names;
    delete[] columns;
    delete[] column_visible;
    delete[] visible_widths;
    delete[] column_hints;
    delete[] column_sets;
    // The children (grid and toolbar) go with the base; the page selector
    // never reads page, which dies first.
}

// ---- Per frame and size -------------------------------------------------------------------

bool WM_TABLE::column_shown(INT_S16 k) const
{
    // Also returns false when the visibility array failed to allocate.
    return k >= 0 && k < column_count && column_visible != nullptr && column_visible[k] != 0;
}

// A sort code n stands for column k as +(k+1) or -(k+1), and 0 means unsorted. With column_count
// 5, n = -3 passes only if column 2 is shown. A code equal to the current one is refused, so it
// causes no rebuild.
bool WM_TABLE::sort_allowed(INT_S16 n) const
{
    if (n < -column_count || n > column_count || n == sort_column)
        return false;
    return n == 0 || column_shown((INT_S16)((n < 0 ? -n : n) - 1));
}

ACTION_CODE WM_TABLE::process()
{
    // Each rebuild calls the owner's clear and populate callbacks, which may
    // delete the table.
    bool gone = false;
    // gone becomes true if the table is deleted during a call below. After that, the method
    // returns 0 without touching members.
    WM_DELETION_GUARD guard(deleted_flag, &gone);
    if (pending_sort != TABLE_NO_REQUEST)
    {
        const INT_S16 request = pending_sort;
        // Each request is cleared before it is acted on, so a new request raised during the
        // rebuild is kept for the next frame.
        pending_sort = TABLE_NO_REQUEST;
        // A stale request is dropped here, for example a header click on a column that has since
        // been hidden.
        if (sort_allowed(request))
        {
            sort_column = request;
            rebuild();
            if (gone)
                return 0;
        }
    }
    if (pending_filter != TABLE_NO_REQUEST)
    {
        const INT_S16 request = pending_filter;
        pending_filter = TABLE_NO_REQUEST;
        // select_filter validates the index and toggles: picking the current filter again clears
        // it.
        select_filter(request);
        if (gone)
            return 0;
    }
    // The mask comes from the column dialog, the Reset item or a column set, and is applied here
    // in one step.
    if (pending_columns)
    {
        pending_columns = 0;
        apply_column_mask(pending_mask_low, pending_mask_high);
        rebuild();
        if (gone)
            return 0;
    }
    if (pending_rebuild)
    {
        pending_rebuild = 0;
        rebuild();
        if (gone)
            return 0;
    }
    return WM_SCREEN_OBJECT::process();
}

void WM_TABLE::set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children)
{
    // A same-size call returns before invalidating or rebuilding.
    if (new_width == width && new_height == height)
        return;
    if (visible)
        invalidate();
    if (resize_children && grid != nullptr)
    {
        // A table lower than its toolbar leaves no room for the grid, never a
        // negative height.
        const INT_S32 grid_height = (INT_S32)new_height - bar_height;
        // The grid keeps the full width and takes the height left below the toolbar.
        grid->set_size(new_width, (INT_S16)(grid_height > 0 ? grid_height : 0), true);
        grid->rows_per_page = (INT_S16)row_gap;
        relayout_grid();
        // The rebuild runs before width and height are updated below.
        rebuild();
        if (page_selector != nullptr)
            page_selector->move_to((INT_S16)(x + new_width - page_selector->width), page_selector->y);
    }
    width = new_width;
    height = new_height;
}

// ---- Columns and paging -------------------------------------------------------------------

void WM_TABLE::apply_column_mask(INT_U32 mask_low, INT_U32 mask_high)
{
    if (column_visible == nullptr)
        return;
    for (INT_S16 k = 0; k < column_count; k++)
    {
        // Columns 0 to 31 take their bit from mask_low and columns from 32 on take it from
        // mask_high. For example, column 33 reads bit 1 of mask_high.
        const INT_U32 word = k < 32 ? mask_low : mask_high;
        column_visible[k] = (word >> (k & 31)) & 1 ? 1 : 0;
    }
    // A sort on a column that is now hidden falls back to unsorted.
    if (sort_column != 0 && !column_shown((INT_S16)((sort_column < 0 ? -sort_column : sort_column) - 1)))
        sort_column = 0;
}

void WM_TABLE::set_visible_columns(INT_U32 mask_low, INT_U32 mask_high)
{
    apply_column_mask(mask_low, mask_high);
    rebuild();
}

INT_U64 WM_TABLE::get_visible_columns() const
{
    // Bit k is set for each shown column k, the same layout that set_visible_columns takes split
    // into two 32-bit words.
    INT_U64 mask = 0;
    for (INT_S16 k = 0; k < column_count; k++)
        if (column_shown(k))
            mask |= (INT_U64)1 << k;
    return mask;
}

INT_U64 WM_TABLE::get_default_columns() const
{
    INT_U64 mask = 0;
    // These are the columns' default visibilities. When they differ from the shown mask, the Reset
    // item is enabled.
    for (INT_S16 k = 0; k < column_count && columns != nullptr; k++)
        if (columns[k].visible_by_default)
            mask |= (INT_U64)1 << k;
    return mask;
}

void WM_TABLE::set_sort_column(INT_S16 n)
{
    if (!sort_allowed(n))
        return;
    sort_column = n;
    rebuild();
}

void WM_TABLE::set_page(INT_S16 n)
{
    // The value is read back after it is set, so a call that leaves it unchanged does not rebuild.
    const INT_S32 old = page.get_int(&page.value);
    page.set_int(&page.value, n);
    if (page.get_int(&page.value) != old)
        rebuild();
}

void WM_TABLE::set_page_count(INT_S16 n)
{
    // A count below 1, or one equal to the current maximum, is ignored.
    if (n < 1 || n == page.get_int(&page.maximum))
        return;
    const INT_S32 old = page.get_int(&page.value);
    page.set_int(&page.maximum, n);
    // The table rebuilds only when setting the maximum changed the current value as read back.
    if (page.get_int(&page.value) != old)
        rebuild();
}
