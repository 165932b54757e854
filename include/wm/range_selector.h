#pragma once
// WM_RANGE_SELECTOR: shows and steps a numeric PARAMETER between its minimum
// and maximum in a row of five grid cells: "<<" (to the minimum), "<" (one
// down), a label, ">" (one up) and ">>" (to the maximum). The label comes from
// a template where "%l", "%c" and "%u" stand for the minimum, the value and the
// maximum. A press sets the parameter and calls the owner's handler as
// handler(selector, user pointer, user value); changes made to the parameter
// from outside show at the selector's next process, without a handler call.
// The selector paints nothing itself: its grid (a child) draws everything.
#include "core/parameter.h"
#include "core/types.h"
#include "graphics/colour.h"
#include "wm/screen_object.h"
#include "wm/style_set.h"

class WM_GRID;

// Columns of the grid's single row.
enum : INT_S16
{
    RANGE_CELL_FIRST = 0,
    RANGE_CELL_PREVIOUS = 1,
    RANGE_CELL_LABEL = 2,
    RANGE_CELL_NEXT = 3,
    RANGE_CELL_LAST = 4,
};

// The longest label format_label builds; a longer expansion is cut.
constexpr INT_S32 RANGE_LABEL_MAX = 255;

class WM_RANGE_SELECTOR : public WM_SCREEN_OBJECT
{
public:
    // Style form. Corners inclusive; value is borrowed and must outlive the
    // selector. Null column widths give 1, 1, 5, 1, 1 (grid weights). The
    // style sets are read, not kept.
    WM_RANGE_SELECTOR(INT_U16 x1, INT_U16 y1, INT_U16 x2, INT_U16 y2, PARAMETER* value,
                      const WM_STYLE_SET* first_style, const WM_STYLE_SET* previous_style,
                      const WM_STYLE_SET* label_style, const WM_STYLE_SET* next_style,
                      const WM_STYLE_SET* last_style, WM_EVENT_CALLBACK handler, void* user_pointer,
                      PTR_INT_CAST user_value, const INT_U16* column_widths);
    // Colour form: the buttons and the label take the two colours (null counts
    // as 0); the grid has no gaps and no spacing.
    WM_RANGE_SELECTOR(INT_U16 x1, INT_U16 y1, INT_U16 x2, INT_U16 y2, PARAMETER* value,
                      const ARGB_COLOUR* first_colour, const ARGB_COLOUR* second_colour, WM_EVENT_CALLBACK handler,
                      void* user_pointer, PTR_INT_CAST user_value, const INT_U16* column_widths);
    // Frees label_template; never reads bound_value (an owner's parameter may
    // already be gone when its children die).
    ~WM_RANGE_SELECTOR() override;

    // Expands label_template into the label cell (at most RANGE_LABEL_MAX
    // characters). A null template leaves the label as it is.
    void format_label();
    // Enables the four buttons from the bound value and sets their targets (the
    // buttons' user values); a cell that is not a button is skipped.
    void update_buttons();
    // Replaces label_template with a copy of the text (null keeps the old one)
    // and formats the label again. False when the copy cannot be made.
    bool set_label_template(const char* text);
    // The label cell's current text; "" when there is none.
    [[nodiscard]] const char* label_text() const;
    // The button of a cell, or null when the cell holds no button.
    [[nodiscard]] class WM_BUTTON* button_cell(INT_S16 column) const;

    // Handler of the four buttons: (button, selector, target).
    static ACTION_CODE on_button(WM_SCREEN_OBJECT* button, void* selector, PTR_INT_CAST target);

    // Initialises a grid with a plain style set made from these values (-1 =
    // the default 0xFF or 0xFFFF). Options: bits 0-2 pick the first style-flag
    // word, 0x08 fixes the top row, 0x10 two-tone rows, 0x20 keeps images
    // unscaled.
    static void init_grid(WM_GRID* grid, INT_U16 x1, INT_U16 y1, INT_U16 x2, INT_U16 y2, INT_S16 columns,
                          const INT_S16* widths, INT_U16 row_gap, const ARGB_COLOUR* background, INT_U8 options,
                          INT_S32 slider_width, INT_S32 font_slot, INT_S32 font_width, INT_S32 font_height,
                          INT_S32 left_border, INT_S32 right_border, INT_S32 top_border, INT_S32 bottom_border,
                          INT_S32 left_cell_gap, INT_S32 right_cell_gap, INT_S32 top_cell_gap,
                          INT_S32 bottom_cell_gap, INT_S32 x_spacing, INT_S32 y_spacing);
    // The first style-flag word of init_grid's options.
    static INT_U32 grid_style_flags(INT_U8 options);
    static INT_U32 grid_extended_flags(INT_U8 options);

    // Shared end of both constructors: position and size, binding, template,
    // label, buttons and the type bit.
    void bind(INT_U16 x1, INT_U16 y1, INT_U16 x2, INT_U16 y2, PARAMETER* value);

    // Follows outside changes of the bound parameter, then the base process.
    ACTION_CODE process() override;

    // Fields, in order.
    PARAMETER* bound_value;    // borrowed
    PARAMETER cached_value;    // INT_S32: value, minimum, maximum as last seen
    WM_GRID* grid;             // a child (owned through the child list)
    char* label_template;      // owned (new[]); null when the copy failed

private:
    void build_grid(INT_U16 x1, INT_U16 y1, INT_U16 x2, INT_U16 y2, const INT_U16* column_widths, bool colour_form);
};
