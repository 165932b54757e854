#pragma once
// WM_GRID: the toolkit's list and table. Rows of cells, each cell an ordinary
// widget (caption, button, image) that the grid owns, places, scrolls,
// updates, processes and draws itself: cells are not children of the grid.
// Columns are proportional weights or fixed pixel widths; rows keep their end
// in content coordinates, so any row's position is known without summing. A
// vertical scroll bar bound to scroll_position appears while the content is
// taller than the view. Painting and input are in grid_painting.cpp.
//
// Row indexes, row ends and content heights are 32-bit: 1024 rows of 33
// pixels already pass 32767, and a grid without a row limit may hold more.
#include "core/folder.h"
#include "core/parameter.h"
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/image.h"
#include "graphics/image_set.h"
#include "wm/screen_object.h"
#include "wm/style_set.h"

class WM_SCROLLBAR;
class WM_LIST_BOX;
struct DIALOG_EFFECTS;
typedef ACTION_CODE (*LIST_BOX_CHANGE_CALLBACK)(WM_LIST_BOX* list_box, PTR_INT_CAST a, PTR_INT_CAST b);

// One row: its cells (owned), its height and its column layout.
struct GRID_ROW
{
    GRID_ROW();
    // Deletes the cells and the per-column arrays.
    ~GRID_ROW();
    GRID_ROW(const GRID_ROW&) = delete;
    GRID_ROW& operator=(const GRID_ROW&) = delete;

    // Columns with their widths (null: all 1), laid out for a grid width W. A
    // row whose column count differs is cleared first. When an array cannot be
    // allocated the row is left without columns.
    void init(INT_S32 grid_width, INT_S16 columns, const INT_S16* widths, const WM_STYLE_SET* style);
    // Deletes every cell widget and the arrays; no columns afterwards.
    void clear();
    // height = requested - y spacing (at least the cell gaps + 2), cell lines
    // recomputed, end_y moved by the change.
    void set_height(INT_S32 requested, const WM_STYLE_SET* style);
    // False without cells or for a column out of range; else hides the old
    // widget (deleting it with destroy_old) and stores the new one.
    bool set_cell(INT_S16 column, WM_SCREEN_OBJECT* widget, bool destroy_old);
    void put_cell(INT_S16 column, WM_SCREEN_OBJECT* widget, bool destroy_old);
    // Content rectangle of a cell relative to the grid's left edge and the
    // row's top; zeros for a bad column.
    void get_cell_rect(INT_S16 column, bool alternate, INT_S16* x1, INT_S16* y1, INT_S16* x2, INT_S16* y2) const;
    void relayout(INT_S32 grid_width, const WM_STYLE_SET* style);
    // Inside rect, edges included.
    [[nodiscard]] bool contains(INT_S16 px, INT_S16 py) const;
    // Height and cell lines of a new row of the requested height.
    void set_new_height(INT_S32 requested, const WM_STYLE_SET* style);
    [[nodiscard]] bool has_any_cell() const;

    INT_U8 highlighted;
    WM_SCREEN_OBJECT** cells;     // malloc'ed, zeroed; each owned, null = empty
    INT_S16 column_count;
    INT_U16 height;
    INT_U16 cell_top;
    INT_U16 cell_bottom;
    INT_S32 end_y;                // previous end_y + height + y spacing
    // Content columns relative to the grid's left edge (signed: a grid
    // narrower than its fixed columns gives negative positions, not wrapped).
    INT_S16* cell_x1;
    INT_S16* cell_x2;
    INT_S16* alt_cell_x1;         // with room kept for the scroll bar
    INT_S16* alt_cell_x2;
    INT_S16* column_widths;
    INT_U16 last_column_extra;
    INT_S16 rect_x1, rect_y1, rect_x2, rect_y2;   // where the row was last painted

private:
    void layout_columns(INT_S32 grid_width, const WM_STYLE_SET* style);
    void free_arrays();
};

class WM_GRID : public WM_SCREEN_OBJECT
{
public:
    // The screen object (visible, no callback), empty style sets, row image
    // sets and scroll position; the owner calls init next.
    WM_GRID();
    // clear (0), then the grid's own parts.
    ~WM_GRID() override;

    // Corners inclusive; widths null = all 1. The two style sets are copied.
    // row_height stays 0: the owner sets it before adding rows (for text
    // cells style_row_height, below), or rows are a few pixels high and their
    // text cells are drawn over one another.
    void init(INT_U16 x1, INT_U16 y1, INT_U16 x2, INT_U16 y2, INT_S16 columns, const INT_S16* widths,
              const WM_STYLE_SET* grid_style_in, const WM_STYLE_SET* scroll_bar_style_in);

    // Appends rows up to row and stores the widget (the grid owns it from then
    // on; a widget already there is deleted). Null for a negative row, a row at
    // or past row_limit, a failed allocation or a column outside the row: the
    // widget then stays the caller's.
    WM_SCREEN_OBJECT* set_cell(INT_S16 column, INT_S32 row, WM_SCREEN_OBJECT* widget);
    [[nodiscard]] WM_SCREEN_OBJECT* get_cell(INT_S16 column, INT_S32 row) const;
    void clear(bool keep_layout);
    bool find_cell(const WM_SCREEN_OBJECT* widget, INT_S32* row, INT_S16* column, bool forward) const;
    INT_U16 list_highlighted_rows(INT_S32* list, INT_S32 limit) const;
    void reset_rows(INT_S32 from, INT_S32 to);
    void remove_rows(INT_S32 from, INT_S32 to);

    // Cell factories: the widget built over the cell, then set_cell. A refused
    // cell deletes the widget and answers null.
    WM_SCREEN_OBJECT* add_text_cell(INT_S16 column, INT_S32 row, const char* text, const WM_STYLE_SET* style);
    WM_SCREEN_OBJECT* add_text_cell_ex(INT_S16 column, INT_S32 row, const char* text, const ARGB_COLOUR* text_colour,
                                       const ARGB_COLOUR* background, INT_U32 box_flags);
    WM_SCREEN_OBJECT* add_button_cell(INT_S16 column, INT_S32 row, const char* text, const WM_STYLE_SET* style,
                                      WM_EVENT_CALLBACK callback, void* user_pointer_in, PTR_INT_CAST user_value_in,
                                      INT_U8 activation);
    WM_SCREEN_OBJECT* add_button_cell_ex(INT_S16 column, INT_S32 row, const char* text,
                                         const ARGB_COLOUR* text_colour, const ARGB_COLOUR* second,
                                         INT_U32 draw_flags, WM_EVENT_CALLBACK callback, void* user_pointer_in,
                                         PTR_INT_CAST user_value_in, INT_U8 activation);
    // A WM_LIST_BOX over the cell (defined with the list box); the arguments
    // after the row are the list box's cell constructor's.
    WM_SCREEN_OBJECT* add_list_box_cell(INT_S16 column, INT_S32 row, INT_S32 ignored, INT_S16 count,
                                        const char* const* texts, INT_S16 selected_row,
                                        const WM_STYLE_SET* button_style, const WM_STYLE_SET* ignored_style,
                                        const WM_STYLE_SET* popup_style, const WM_STYLE_SET* ignored_style_2,
                                        const WM_STYLE_SET* item_style, LIST_BOX_CHANGE_CALLBACK callback,
                                        PTR_INT_CAST a, PTR_INT_CAST b, const WM_STYLE_SET* alternate_item_style,
                                        const DIALOG_EFFECTS* effects_record);
    WM_SCREEN_OBJECT* add_image_cell(INT_S16 column, INT_S32 row, const IMAGE* source, WM_EVENT_CALLBACK callback,
                                     void* user_pointer_in, PTR_INT_CAST user_value_in);
    WM_SCREEN_OBJECT* add_image_file_cell(INT_S16 column, INT_S32 row, const FOLDER& folder, const char* file_name,
                                          WM_EVENT_CALLBACK callback, void* user_pointer_in,
                                          PTR_INT_CAST user_value_in);

    // Widths for rows created from now on.
    void set_column_widths(INT_S16 count, const INT_S16* widths);
    // "3,1": false (widths unchanged) when the list is refused.
    bool set_column_widths_text(const char* text);

    bool load_row_images(const char* path_text, const char* name, const WM_STYLE_SET* style);
    bool load_row_images_from_folder(const FOLDER& folder, const char* name, const WM_STYLE_SET* style);
    void clear_row_images();
    [[nodiscard]] bool has_row_images() const;

    // Geometry and scrolling.
    bool get_cell_screen_rect(INT_S16 column, INT_S32 row, INT_S16* x1, INT_S16* y1, INT_S16* x2, INT_S16* y2);
    bool get_row_span(INT_S32 row, INT_S32* y1, INT_S32* y2) const;
    [[nodiscard]] bool is_row_visible(INT_S32 row) const;
    // Moving the focus into view calls out: both answer true when a focus
    // callback deleted the grid.
    bool apply_scroll();
    bool check_scroll();
    static INT_S32 scroll_step(WM_SCROLLBAR* bar, INT_S32 part);
    INT_S32 scroll_step_for(INT_S32 part) const;
    // Puts the row's end at the middle of the view; nothing for a missing row.
    void scroll_to_row(INT_S32 row);
    // Quotient and remainder of (inner height + y spacing) / rows; (0, 0) for
    // rows below 1.
    void page_row_slot(INT_S32 rows, INT_S32* quotient, INT_S32* remainder) const;

    // Focus (grid_painting.cpp).
    bool find_focused_cell(INT_S16* column, INT_S32* row, bool all_rows) const;
    // True when a focus callback deleted the grid.
    bool focus_cell(INT_S16 column, INT_S32 row);
    WM_SCREEN_OBJECT* find_neighbour_cell(INT_S32 direction, INT_S16 column, INT_S32 row, INT_S16* column_reached,
                                          INT_S32* row_reached, bool focusable_only) const;

    // Overrides.
    ACTION_CODE process() override;
    ACTION_CODE update(bool popups) override;
    WM_SCREEN_OBJECT* find_object_at(INT_S16 px, INT_S16 py) override;
    void move_to(INT_S16 new_x, INT_S16 new_y) override;
    void set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children) override;
    void set_depth(INT_S16 new_depth) override;
    void add_child(WM_SCREEN_OBJECT* child, bool relative) override;
    void remove_child(WM_SCREEN_OBJECT* child, bool destroy, bool make_relative) override;
    bool can_focus() override;
    void draw() override;
    void paint() override;

    // Terms of the layout (the grid style's gaps after init's defaults).
    [[nodiscard]] INT_S32 inner_height() const;
    [[nodiscard]] INT_S32 content_height() const;
    [[nodiscard]] INT_S32 row_top(INT_S32 row) const;
    [[nodiscard]] INT_S32 scroll_offset() const;
    // row_height raised to the cell gaps + 2.
    [[nodiscard]] INT_S32 new_row_height() const;
    [[nodiscard]] INT_S16 wheel_step_for_rows() const;

    // Fields, in order.
    GRID_ROW** rows;              // realloc'ed/free'd array; each row owned
    INT_S32 row_count;
    INT_S32 first_visible_row;
    INT_S32 last_visible_row;     // -1: none
    INT_S32 row_limit;            // -1: no limit
    INT_S16* column_widths;       // owned (new[]); > 0 weight, < 0 fixed pixels
    INT_S16 column_count;
    INT_S16 row_height;
    INT_S16 rows_per_page;
    WM_STYLE_SET grid_style;
    WM_STYLE_SET scroll_bar_style;
    INT_U16 two_tone_value;
    INT_S32 over_row;
    IMAGE_SET row_images[5];      // base, over, over_highlighted, highlighted, alternate
    INT_U8 keyboard_navigation;
    PARAMETER scroll_position;    // value = max at the top of the content
    WM_SCROLLBAR* scroll_bar;     // owned; null while not needed
    INT_S32 shown_scroll_value;
    INT_S32 shown_scroll_max;
    INT_S32 line_step;
    INT_S32 page_step;
    // Bumped whenever a row or cell may have been freed or moved (clear,
    // reset_rows, remove_rows, set_cell, remove_child): walks that call out
    // into cells stop when it changes.
    INT_U32 row_epoch = 0;

private:
    [[nodiscard]] INT_S32 scroll_value() const;
    [[nodiscard]] INT_S32 scroll_max() const;
    void set_scroll_value(INT_S64 v);
    void set_scroll_max(INT_S32 m);
    void place_cell(WM_SCREEN_OBJECT* cell, INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2);
    void set_scroll_bar_slider();
    void create_scroll_bar(INT_S16 top);
    WM_SCREEN_OBJECT* adopt(WM_SCREEN_OBJECT* widget, INT_S16 column, INT_S32 row);
    void cell_rect_for_new(INT_S16 column, INT_S32 row, INT_S16* x1, INT_S16* y1, INT_S16* x2, INT_S16* y2);
    void paint_background(INT_S32 r, const GRID_ROW* row, INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S32 k);
};

// Row images of the five kinds.
enum : INT_U8
{
    GRID_IMAGE_BASE = 0,
    GRID_IMAGE_OVER = 1,
    GRID_IMAGE_OVER_HIGHLIGHTED = 2,
    GRID_IMAGE_HIGHLIGHTED = 3,
    GRID_IMAGE_ALTERNATE = 4,
};

extern INT_S32 grid_default_row_limit;      // 1024
extern FLOAT_32 grid_scroll_speed_factor;   // 1.0

// Comma-separated "%hd" items into a shared table of 100 entries, valid until
// the next parse. False (table null, count 0) for an empty text, an item that
// is not a non-zero number, an item over 99 characters or over 100 items.
bool parse_short_list(const char* text, INT_S16** table, INT_S16* count);

// Style metrics the owners of grids size rows and grids by.
INT_S32 style_border_gaps_x(const WM_STYLE_SET* style);
INT_S32 style_border_gaps_y(const WM_STYLE_SET* style);
INT_S32 style_cell_gaps_x(const WM_STYLE_SET* style);
INT_S32 style_cell_gaps_y(const WM_STYLE_SET* style);
INT_S32 style_row_height(const WM_STYLE_SET* grid_style, const WM_STYLE_SET* text_style);
