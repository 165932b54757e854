#pragma once
// WM_TABLE: one page of tabular data in a WM_GRID. Row 0 of the grid is a
// header of column buttons (clicking one steps the sort of that column);
// rows 1 and on are the owner's, filled by its populate callback at the end
// of every rebuild. Above the grid a toolbar strip holds, as the constructor
// flags choose, a page selector, a Columns menu (column dialog, Reset and
// named column sets), a Filters menu with a current-filter label and a search
// button. The table keeps the user's choices (shown columns, sort column,
// filter, search text, page) but no row data.
//
// User actions only record requests; the table's next process applies them
// before its children process that frame, because a rebuild deletes and
// recreates the header buttons that reported them.
//
// The table sits at (x1, y1); its children are placed at the absolute
// positions the rectangle gives.
#include "core/marn_string.h"
#include "core/parameter.h"
#include "core/types.h"
#include "graphics/image.h"
#include "wm/screen_object.h"
#include "wm/style_set.h"

class WM_BUTTON;
class WM_GRID;
class WM_MENU;
class WM_RANGE_SELECTOR;
class WM_SCRIPT;
class WM_TABLE;

// One column as the caller describes it; the table keeps its own copies.
struct TABLE_COLUMN
{
    INT_U16 width;              // a WM_GRID column width: >= 0 weight, as INT_S16 < 0 fixed pixels
    INT_U8 visible_by_default;
    MARN_STRING title;          // header text
    MARN_STRING hint;           // header hint; the column's name in the column dialog
};

// A named set of shown columns: column k is bit k of mask_low (k < 32), else
// bit k - 32 of mask_high.
struct TABLE_COLUMN_SET
{
    MARN_STRING name;
    INT_U32 mask_low;
    INT_U32 mask_high;
};

// (table, page, column_visible, sort column, filter, populate_user).
// The callback adds rows 1 and on to table->grid. The grid keeps at most
// grid->row_limit rows (grid_default_row_limit, 1024, when it was made; the
// header is row 0): set_cell past it answers null and those rows are simply
// missing, so one page shows at most 1023. Page the data, or lift the limit
// after construction (grid->row_limit = -1: up to 1048576 rows).
typedef void (*TABLE_POPULATE_CALLBACK)(WM_TABLE* table, PARAMETER* page, INT_U8* column_visible,
                                        INT_S16 sort_column, INT_S16 filter, PTR_INT_CAST user);
// (table, clear_user): called before the grid is emptied and when the table dies.
typedef void (*TABLE_CLEAR_CALLBACK)(WM_TABLE* table, PTR_INT_CAST user);

// Constructor flags.
enum : INT_U8
{
    tf_no_paging = 0x01,
    tf_no_columns_menu = 0x02,
    tf_no_filters_menu = 0x04,      // also left out without filters
    tf_no_filter_label = 0x08,      // the label exists only with the Filters menu
    tf_search = 0x10,
    tf_filter_on_menu = 0x20,       // the Filters menu's face names the current filter
};

// Action numbers: the user pointer of every button, item and dialog of a table.
enum : INT_U32
{
    TABLE_ACTION_PAGE = 1,
    TABLE_ACTION_COLUMNS = 2,
    TABLE_ACTION_RESET = 3,
    TABLE_ACTION_HEADER = 4,
    TABLE_ACTION_FILTER = 5,
    TABLE_ACTION_COLUMN_SET = 6,
    TABLE_ACTION_SEARCH = 7,
};

constexpr INT_S16 TABLE_MAX_COLUMNS = 64;
// No request waits in pending_sort or pending_filter.
constexpr INT_S16 TABLE_NO_REQUEST = (INT_S16)0x8000;

// The texts every table shows, read each time they are used; an application
// may change them before it builds its tables.
enum TABLE_TEXT : INT_S32
{
    TABLE_TEXT_CURRENT_FILTER = 0,   // "Current Filter: "
    TABLE_TEXT_SEARCH,               // "Search: "
    TABLE_TEXT_PAGE_TEMPLATE,        // "Page %c of %u"
    TABLE_TEXT_FIRST_PAGE_HINT,
    TABLE_TEXT_PREVIOUS_PAGE_HINT,
    TABLE_TEXT_NEXT_PAGE_HINT,
    TABLE_TEXT_LAST_PAGE_HINT,
    TABLE_TEXT_COLUMNS,
    TABLE_TEXT_COLUMNS_HINT,
    TABLE_TEXT_FILTERS,
    TABLE_TEXT_FILTERS_HINT,
    TABLE_TEXT_SEARCH_HINT,
    TABLE_TEXT_NONE,
    TABLE_TEXT_CHANGE,
    TABLE_TEXT_RESET,
    TABLE_TEXT_UNKNOWN,
    TABLE_TEXT_COLUMN_DIALOG_TITLE,
    TABLE_TEXT_SEARCH_DIALOG_TITLE,
    TABLE_TEXT_SEARCH_PROMPT,
    TABLE_TEXT_OK,
    TABLE_TEXT_CANCEL,
    TABLE_TEXT_COUNT
};

// Built in this order before main and released in the reverse order.
extern MARN_STRING table_texts[TABLE_TEXT_COUNT];
// Puts every table text back to its built-in value.
void init_table_texts();
// The current text (never null).
const char* table_text(TABLE_TEXT which);

class WM_TABLE : public WM_SCREEN_OBJECT
{
public:
    // Corners inclusive. columns holds at least column_count records (more
    // than 64 are cut to 64); filter names are copied. Style sets, in order:
    // menu, menu pop-up, label (also measures the search button), the page
    // selector's first, previous, label, next and last cells, grid cell,
    // header, header sorted minus, header sorted plus, grid (null = cell),
    // menu pop-up button, menu pop-up item, column dialog check box, column
    // dialog grid, Columns menu (null = menu), Filters menu (null = menu),
    // search button (null = label). The header styles are copied; the column
    // dialog's two and the menu pop-up item style (which the menus' pop-ups
    // refer to) are borrowed and must outlive the table; the rest are read.
    // page_cell_widths: five comma-separated numbers or null. When a column
    // array cannot be allocated the table has no toolbar and no grid.
    WM_TABLE(INT_U16 x1, INT_U16 y1, INT_U16 x2, INT_U16 y2, INT_U16 page_count, INT_U16 row_gap_in,
             INT_U16 column_count_in, const TABLE_COLUMN* columns_in, const char* const* filter_names_in,
             INT_U16 filter_count_in, TABLE_POPULATE_CALLBACK populate, INT_U8 flags,
             const WM_STYLE_SET* menu_style, const WM_STYLE_SET* menu_popup_style, const WM_STYLE_SET* label_style,
             const WM_STYLE_SET* first_style, const WM_STYLE_SET* previous_style,
             const WM_STYLE_SET* page_label_style, const WM_STYLE_SET* next_style, const WM_STYLE_SET* last_style,
             const WM_STYLE_SET* cell_style, const WM_STYLE_SET* header_style_in,
             const WM_STYLE_SET* header_style_minus_in, const WM_STYLE_SET* header_style_plus_in,
             const WM_STYLE_SET* grid_style, const WM_STYLE_SET* menu_popup_button_style,
             const WM_STYLE_SET* menu_popup_item_style, WM_STYLE_SET* column_dialog_style_in,
             WM_STYLE_SET* column_dialog_grid_style_in, const WM_STYLE_SET* columns_menu_style,
             const WM_STYLE_SET* filters_menu_style, const WM_STYLE_SET* search_button_style, INT_U16 gap_in,
             INT_U16 page_selector_width_in, const char* page_cell_widths, INT_U16 search_button_width_in,
             INT_U8 rebuild_at_once);
    // clear_callback, then the table's own copies; the dialogs it opened that
    // are still open lose their table (their report then only closes them);
    // the base deletes the toolbar and the grid.
    ~WM_TABLE() override;

    // Header row, toolbar faces, Columns menu items, then populate_callback.
    void rebuild();
    // Handler of every button, menu item and dialog of a table: (widget,
    // action number, table or, from a dialog, 1 for OK and 0 for Cancel).
    // 2 when a dialog is to close, else 0.
    static ACTION_CODE on_action(WM_SCREEN_OBJECT* widget, void* action, PTR_INT_CAST user);

    // Column k shown exactly when its bit is set; a hidden sort column ends
    // the sort; then rebuild.
    void set_visible_columns(INT_U32 mask_low, INT_U32 mask_high);
    [[nodiscard]] INT_U64 get_visible_columns() const;
    [[nodiscard]] INT_U64 get_default_columns() const;
    // Ignored outside -column_count..column_count, when unchanged, or when
    // the column is hidden; else sort_column = n and rebuild.
    void set_sort_column(INT_S16 n);
    // -1 = none; the current filter again clears it; out of range ignored.
    void select_filter(INT_S16 f);
    // Copies the sets (names and masks) and rebuilds; a failed allocation
    // keeps no sets and skips the rebuild.
    void set_column_sets(const TABLE_COLUMN_SET* sets, INT_S16 count);
    // Clamped into the page range; rebuild when the page changed.
    void set_page(INT_S16 n);
    // Nothing below 1 or for the current count; rebuild when the page moved.
    void set_page_count(INT_S16 n);

    // total - max(h(a) + extra, h(b) + extra, 0) with h = top gap + bottom
    // gap + font height of the style; a null style takes no part.
    static INT_U16 remaining_height(INT_U16 total, const WM_STYLE_SET* style_a, const WM_STYLE_SET* style_b,
                                    INT_S16 extra);

    // Applies waiting requests (sort, filter, columns, rebuild), then the
    // base process.
    ACTION_CODE process() override;
    void set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children) override;

    // Fields, in order.
    INT_U16 gap;                       // between toolbar widgets and below them
    INT_U16 page_selector_width;
    INT_U16 search_button_width;       // 0: computed
    IMAGE ok_icon;                     // copied onto the dialogs' OK buttons
    IMAGE cancel_icon;
    MARN_STRING search_prefix;         // "Search: " with a search button
    WM_GRID* grid;                     // a child; null when construction stopped early
    WM_RANGE_SELECTOR* page_selector;  // a child or null
    WM_MENU* columns_menu;             // a child or null
    WM_MENU* filters_menu;             // a child or null
    WM_SCRIPT* filter_label;           // a child or null
    WM_BUTTON* search_button;          // a child or null
    INT_U16 bar_height;                // toolbar strip, gap included; 0 without toolbar
    INT_U16 row_gap;                   // the grid's rows_per_page
    WM_STYLE_SET header_style;
    WM_STYLE_SET header_style_minus;
    WM_STYLE_SET header_style_plus;
    IMAGE tick_image;                  // "menu_item_active" of "$ICONDATA"; empty when missing
    WM_STYLE_SET* column_dialog_style;        // borrowed
    WM_STYLE_SET* column_dialog_grid_style;   // borrowed
    WM_STYLE_SET* search_dialog_style;        // borrowed; null = the first default dialog style
    INT_S16 search_dialog_width;       // -1: 450
    INT_S16 search_dialog_height;      // -1: 180
    INT_U8* column_visible;            // owned (new[]), column_count entries
    TABLE_COLUMN* columns;             // owned (new[])
    INT_U16* visible_widths;           // owned (new[]); visible_count used
    const char** column_hints;         // owned array (new[]) of borrowed texts of the column copies
    INT_S16 column_count;
    INT_U16 visible_count;
    char** filter_names;               // owned (new[]), each owned (new[]) or null; null without filters
    INT_S16 filter_count;
    TABLE_COLUMN_SET* column_sets;     // owned (new[]); null without sets
    INT_S16 column_set_count;
    MARN_STRING search_text;
    INT_U8 filter_on_menu;
    PARAMETER page;                    // INT_S16, 1 .. page count
    TABLE_POPULATE_CALLBACK populate_callback;
    PTR_INT_CAST populate_user;
    INT_S16 sort_column;               // 0 none; k + 1 or -(k + 1): column k
    INT_S16 pending_sort;              // TABLE_NO_REQUEST: none
    INT_S16 filter;                    // -1 none
    INT_S16 pending_filter;            // TABLE_NO_REQUEST: none
    INT_U8 pending_columns;
    INT_U32 pending_mask_low;
    INT_U32 pending_mask_high;
    INT_U8 pending_rebuild;
    TABLE_CLEAR_CALLBACK clear_callback;
    PTR_INT_CAST clear_user;

private:
    // Shown columns from a mask; a hidden sort column ends the sort.
    void apply_column_mask(INT_U32 mask_low, INT_U32 mask_high);
    [[nodiscard]] bool column_shown(INT_S16 k) const;
    // Sort numbers a request may set.
    [[nodiscard]] bool sort_allowed(INT_S16 n) const;
    void make_page_selector(INT_U16 x2, INT_U16 y1, const WM_STYLE_SET* const styles[5],
                            const char* page_cell_widths);
    void fill_columns_menu();
    void open_column_dialog();
    void open_search_dialog();
    // The grid recomputes its rows at its current size.
    void relayout_grid();
};
