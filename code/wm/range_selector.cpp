// The range selector: five grid cells bound to a PARAMETER. The grid draws
// everything; the selector only keeps the label and the buttons' states in
// step with the parameter.
#include "wm/range_selector.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "core/marn_string.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/click_sound.h"
#include "wm/grid.h"

namespace
{

// Placeholders %l, %c and %u stand for the bound minimum, current value and maximum. With a range
// of 0 to 10 and a value of 4 the label reads 0<4<10. Every bind resets the template to this one.
const char* const DEFAULT_TEMPLATE = "%l<%c<%u";
// Column widths used when the caller passes none. A non-null column_widths must hold five entries,
// one per column.
const INT_S16 DEFAULT_WIDTHS[5] = {1, 1, 5, 1, 1};
// Button faces indexed by column, so the RANGE_CELL_ constants must be the indexes 0 to 4 in this
// order. The label column's empty entry is never used for a button.
const char* const FACES[5] = {"<<", "<", "", ">", ">>"};

// -1 stands for the style set's "not set".
INT_U16 gap_or_default(INT_S32 value)
{
    // Any other value is truncated to 16 bits: 300 stays 300, while -2 becomes 0xFFFE.
    return value == -1 ? (INT_U16)0xFFFF : (INT_U16)value;
}

// Appends text to the label, stopping at RANGE_LABEL_MAX characters.
void append(char* label, INT_S32* length, const char* text)
{
    // label must hold RANGE_LABEL_MAX + 1 characters. length advances in place so successive calls
    // chain, and the terminator is rewritten even when nothing more fits.
    while (*text != '\0' && *length < RANGE_LABEL_MAX)
        label[(*length)++] = *text++;
    label[*length] = '\0';
}

void set_button_enabled(WM_BUTTON* button, bool on)
{
    // Nothing happens when the state already matches, so a repeated refresh costs no repaint.
    if ((button->enabled != 0) == on)
        return;
    button->enabled = on ? 1 : 0;
    // A disabled button stops tracking the mouse: its last-seen press would
    // swallow the first click after it is enabled again.
    if (!on)
    {
        button->down = 0;
        button->armed = 0;
        button->was_left_down = 0;
    }
    // show(false) marks the button dirty and invalidates its area so the new state gets painted; a
    // hidden button is only updated in its fields.
    if (button->visible)
        button->show(false);
}

}   // namespace

// Style form: builds the grid as a child, then one button per non-label column and the text cell,
// and binds last so that format_label and update_buttons find the cells already in place.
WM_RANGE_SELECTOR::WM_RANGE_SELECTOR(INT_U16 x1, INT_U16 y1, INT_U16 x2, INT_U16 y2, PARAMETER* value,
                                     const WM_STYLE_SET* first_style, const WM_STYLE_SET* previous_style,
                                     const WM_STYLE_SET* label_style, const WM_STYLE_SET* next_style,
                                     const WM_STYLE_SET* last_style, WM_EVENT_CALLBACK handler,
                                     void* user_pointer_in, PTR_INT_CAST user_value_in, const INT_U16* column_widths)
    : WM_SCREEN_OBJECT(1, handler, user_pointer_in, user_value_in), bound_value(nullptr), grid(nullptr),
      label_template(nullptr)
{
    build_grid(x1, y1, x2, y2, column_widths, false);
    const WM_STYLE_SET* styles[5] = {first_style, previous_style, nullptr, next_style, last_style};
    // Only the four button columns take a style from this array; the label takes label_style as
    // given, null included.
    for (INT_S16 column : {RANGE_CELL_FIRST, RANGE_CELL_PREVIOUS, RANGE_CELL_NEXT, RANGE_CELL_LAST})
    {
        // A button needs a style: a missing one takes the default button style.
        if (styles[column] == nullptr)
        {
            // fill_default_button_style runs before each use, so default_button_style is filled
            // whichever style is missing first.
            fill_default_button_style();
            styles[column] = &default_button_style;
        }
        grid->add_button_cell(column, 0, FACES[column], styles[column], on_button, this, 0, 6);
    }
    grid->add_text_cell(RANGE_CELL_LABEL, 0, "", label_style);
    bind(x1, y1, x2, y2, value);
}

// Colour form: every button and the label are drawn with the same two colours instead of style
// sets, and the buttons get 5 where the style form passes 6 as the last argument.
WM_RANGE_SELECTOR::WM_RANGE_SELECTOR(INT_U16 x1, INT_U16 y1, INT_U16 x2, INT_U16 y2, PARAMETER* value,
                                     const ARGB_COLOUR* first_colour, const ARGB_COLOUR* second_colour,
                                     WM_EVENT_CALLBACK handler, void* user_pointer_in, PTR_INT_CAST user_value_in,
                                     const INT_U16* column_widths)
    : WM_SCREEN_OBJECT(1, handler, user_pointer_in, user_value_in), bound_value(nullptr), grid(nullptr),
      label_template(nullptr)
{
    build_grid(x1, y1, x2, y2, column_widths, true);
    for (INT_S16 column : {RANGE_CELL_FIRST, RANGE_CELL_PREVIOUS, RANGE_CELL_NEXT, RANGE_CELL_LAST})
        grid->add_button_cell_ex(column, 0, FACES[column], first_colour, second_colour, 0, on_button, this, 0, 5);
    grid->add_text_cell_ex(RANGE_CELL_LABEL, 0, "", first_colour, second_colour, 0);
    bind(x1, y1, x2, y2, value);
}

// The grid was added as a child, so the base destructor lets it go; only the template string is
// freed here.
WM_RANGE_SELECTOR::~WM_RANGE_SELECTOR()
{
    // bound_value belongs to the owner, which may be half destroyed by now.
    delete[] label_template;
    label_template = nullptr;
}

void WM_RANGE_SELECTOR::build_grid(INT_U16 x1, INT_U16 y1, INT_U16 x2, INT_U16 y2, const INT_U16* column_widths,
                                   bool colour_form)
{
    // Takes the five widths from the caller when given, else from DEFAULT_WIDTHS, narrowing each
    // to 16 bits.
    INT_S16 widths[5];
    for (int i = 0; i < 5; i++)
        widths[i] = column_widths != nullptr ? (INT_S16)column_widths[i] : DEFAULT_WIDTHS[i];
    // The grid background is default_colour with its red and blue channels exchanged.
    const ARGB_COLOUR background = colour_red_blue_swapped(default_colour);
    grid = new WM_GRID();
    // Both forms use one row, options 0 and an unset font. The colour form sets slider, borders,
    // gaps and spacing to 0. The style form passes slider 25, leaves borders and cell gaps unset,
    // which init_grid stores as 0xFFFF, and sets both spacings to 1.
    if (colour_form)
        init_grid(grid, x1, y1, x2, y2, 5, widths, 1, &background, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    else
        init_grid(grid, x1, y1, x2, y2, 5, widths, 1, &background, 0, 25, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                  -1, 1, 1);
    // Added with relative false, because the grid was already given absolute screen coordinates.
    add_child(grid, false);
}

INT_U32 WM_RANGE_SELECTOR::grid_style_flags(INT_U8 options)
{
    // Bits 0 to 2 of options pick one of eight flag words from this table; options 0 gives 0.
    static const INT_U32 words[8] = {0, 0x20, 0x05, 0x25, 0x03, 0x23, 0x07, 0x27};
    INT_U32 word = words[options & 7];
    // Bit 5 adds SSF_DONT_RESIZE_IMAGE on top of the table word.
    if (options & 0x20)
        word |= SSF_DONT_RESIZE_IMAGE;
    return word;
}

INT_U32 WM_RANGE_SELECTOR::grid_extended_flags(INT_U8 options)
{
    // Bits 3 and 4 of options map to the fix-top-row and two-tone grid flags; other bits are
    // ignored here.
    INT_U32 word = 0;
    if (options & 0x08)
        word |= SSEF_GRID_FIX_TOP_ROW;
    if (options & 0x10)
        word |= SSEF_GRID_TWO_TONE;
    return word;
}

void WM_RANGE_SELECTOR::init_grid(WM_GRID* target_grid, INT_U16 x1, INT_U16 y1, INT_U16 x2, INT_U16 y2,
                                  INT_S16 columns, const INT_S16* widths, INT_U16 row_gap,
                                  const ARGB_COLOUR* background, INT_U8 options, INT_S32 slider_width,
                                  INT_S32 font_slot, INT_S32 font_width, INT_S32 font_height, INT_S32 left_border,
                                  INT_S32 right_border, INT_S32 top_border, INT_S32 bottom_border,
                                  INT_S32 left_cell_gap, INT_S32 right_cell_gap, INT_S32 top_cell_gap,
                                  INT_S32 bottom_cell_gap, INT_S32 x_spacing, INT_S32 y_spacing)
{
    if (target_grid == nullptr)
        return;
    // One style set serves as both style arguments of init below. Fields not set here keep
    // whatever WM_STYLE_SET's construction gives them, and ssef is OR'd onto its value rather than
    // replaced.
    WM_STYLE_SET style;
    style.shading_flags = 15;
    style.bg_colour = background != nullptr ? *background : 0;
    style.ssf = grid_style_flags(options);
    style.ssef |= grid_extended_flags(options);
    style.scrollbar_slider_width = gap_or_default(slider_width);
    // A font slot of -1 becomes the 8-bit not-set value 0xFF; other slots are truncated to 8 bits.
    style.font_id = font_slot == -1 ? (INT_U8)0xFF : (INT_U8)font_slot;
    style.font_x_sz = gap_or_default(font_width);
    style.font_y_sz = gap_or_default(font_height);
    style.border_left_gap = gap_or_default(left_border);
    style.border_right_gap = gap_or_default(right_border);
    style.border_top_gap = gap_or_default(top_border);
    style.border_bottom_gap = gap_or_default(bottom_border);
    style.cell_left_gap = gap_or_default(left_cell_gap);
    style.cell_right_gap = gap_or_default(right_cell_gap);
    style.cell_top_gap = gap_or_default(top_cell_gap);
    style.cell_bottom_gap = gap_or_default(bottom_cell_gap);
    style.x_spacing = gap_or_default(x_spacing);
    style.y_spacing = gap_or_default(y_spacing);
    target_grid->init(x1, y1, x2, y2, columns, widths, &style, &style);
    // The row_gap argument is stored as rows_per_page.
    target_grid->rows_per_page = (INT_S16)row_gap;
    // set_size acts only on a change: this makes it lay the rows out again.
    const INT_S16 w = target_grid->width;
    // For a width of 200 the field is first set to 199, so set_size(200, ...) sees a change,
    // invalidates and stores 200 again. Children are not resized, and fixed_size would still block
    // the call.
    target_grid->width = (INT_S16)(w - 1);
    target_grid->set_size(w, target_grid->height, false);
}

void WM_RANGE_SELECTOR::bind(INT_U16 x1, INT_U16 y1, INT_U16 x2, INT_U16 y2, PARAMETER* value)
{
    // Width and height count both corners: x1 of 10 and x2 of 109 give a width of 100.
    x = (INT_S16)x1;
    y = (INT_S16)y1;
    width = (INT_S16)(x2 - x1 + 1);
    height = (INT_S16)(y2 - y1 + 1);
    bound_value = value;
    // The cache starts as a copy of the bound parameter, range before value, so the first process
    // finds no change. Without a parameter the cache is left as it is.
    if (bound_value != nullptr)
    {
        cached_value.set_int(&cached_value.minimum, bound_value->get_minimum());
        cached_value.set_int(&cached_value.maximum, bound_value->get_maximum());
        cached_value.set_int(&cached_value.value, bound_value->get_int(&bound_value->value));
    }
    // Any earlier template is replaced by the default. If the copy fails, the label cell keeps its
    // empty text.
    delete[] label_template;
    label_template = copy_text(DEFAULT_TEMPLATE);
    if (label_template != nullptr)
        format_label();
    update_buttons();
    // The type flag and the created hook come last, so the hook sees a fully built selector.
    type_flags |= WM_TYPE_RANGE_SELECTOR;
    if (object_created_hook != nullptr)
        object_created_hook(this, object_created_argument);
}

void WM_RANGE_SELECTOR::format_label()
{
    if (label_template == nullptr || grid == nullptr)
        return;
    char label[RANGE_LABEL_MAX + 1];
    INT_S32 length = 0;
    label[0] = '\0';
    // Copies the template one character at a time and expands the placeholders. The loop also
    // stops once the label is full, so a long template is cut at RANGE_LABEL_MAX characters.
    for (const char* p = label_template; *p != '\0' && length < RANGE_LABEL_MAX; p++)
    {
        if (*p != '%')
        {
            label[length++] = *p;
            label[length] = '\0';
            continue;
        }
        // A % at the very end of the template is dropped.
        p++;
        if (*p == '\0')
            break;
        char number[16];
        const PARAMETER_CELL* cell = nullptr;
        // Reads the bound parameter itself, not cached_value. Without a bound parameter, cell
        // stays null and each placeholder prints 0.
        if (bound_value != nullptr)
            cell = *p == 'l' ? &bound_value->minimum : *p == 'u' ? &bound_value->maximum
                                                   : *p == 'c' ? &bound_value->value : nullptr;
        // Any other character after % is copied as it is, so %% yields one % and %x yields x.
        if (*p == 'l' || *p == 'u' || *p == 'c')
        {
            snprintf(number, sizeof number, "%d", cell != nullptr ? (int)bound_value->get_int(cell) : 0);
            append(label, &length, number);
        }
        else
        {
            label[length++] = *p;
            label[length] = '\0';
        }
    }
    // The text is set only when the label cell is a script cell; otherwise the formatted label
    // goes nowhere.
    WM_SCREEN_OBJECT* cell = grid->get_cell(RANGE_CELL_LABEL, 0);
    if (cell != nullptr && (cell->type_flags & WM_TYPE_SCRIPT))
        static_cast<WM_SCRIPT*>(cell)->set_text(label, false);
}

// Returns false and keeps the old template when text is null or the copy fails. The copy is made
// before the old template is freed, so a failure loses nothing.
bool WM_RANGE_SELECTOR::set_label_template(const char* text)
{
    if (text == nullptr)
        return false;
    char* copy = copy_text(text);
    if (copy == nullptr)
        return false;
    delete[] label_template;
    label_template = copy;
    format_label();
    return true;
}

const char* WM_RANGE_SELECTOR::label_text() const
{
    // Returns the label cell's own text, or an empty literal when the cell is missing, is not a
    // script cell or holds no string.
    WM_SCREEN_OBJECT* cell = grid != nullptr ? grid->get_cell(RANGE_CELL_LABEL, 0) : nullptr;
    if (cell == nullptr || !(cell->type_flags & WM_TYPE_SCRIPT))
        return "";
    const WM_SCRIPT* caption = static_cast<WM_SCRIPT*>(cell);
    if (caption->text.type != STRING_TYPE || caption->text.value.text == nullptr)
        return "";
    return caption->text.value.text;
}

WM_BUTTON* WM_RANGE_SELECTOR::button_cell(INT_S16 column) const
{
    WM_SCREEN_OBJECT* cell = grid != nullptr ? grid->get_cell(column, 0) : nullptr;
    if (cell == nullptr || !(cell->type_flags & WM_TYPE_BUTTON))
        return nullptr;
    return static_cast<WM_BUTTON*>(cell);
}

void WM_RANGE_SELECTOR::update_buttons()
{
    // Without a bound parameter the buttons keep whatever state and targets they had.
    if (bound_value == nullptr)
        return;
    const INT_S32 value = bound_value->get_int(&bound_value->value);
    const INT_S32 minimum = bound_value->get_minimum();
    const INT_S32 maximum = bound_value->get_maximum();
    struct STEP
    {
        INT_S16 column;
        bool enabled;
        INT_S64 target;
    };
    // Each button gets its enabled state and the value a press should set. With a range of 0 to 10
    // and a value of 0, first and previous are disabled (targets 0 and -1) while next targets 1
    // and last targets 10. The 64-bit targets keep value + 1 from overflowing at the 32-bit
    // maximum.
    const STEP steps[4] = {{RANGE_CELL_FIRST, value > minimum, minimum},
                           {RANGE_CELL_PREVIOUS, value > minimum, (INT_S64)value - 1},
                           {RANGE_CELL_NEXT, value < maximum, (INT_S64)value + 1},
                           {RANGE_CELL_LAST, value < maximum, maximum}};
    for (const STEP& step : steps)
    {
        WM_BUTTON* button = button_cell(step.column);
        if (button == nullptr)
            continue;
        set_button_enabled(button, step.enabled);
        // The target goes into the button's user_value, which on_button receives as target when
        // the button is pressed.
        button->user_value = (PTR_INT_CAST)step.target;
    }
}

ACTION_CODE WM_RANGE_SELECTOR::on_button(WM_SCREEN_OBJECT*, void* selector_in, PTR_INT_CAST target)
{
    WM_RANGE_SELECTOR* selector = static_cast<WM_RANGE_SELECTOR*>(selector_in);
    if (selector == nullptr)
        return 0;
    if (selector->bound_value != nullptr)
    {
        // Targets are built from 32-bit values, ±1 at most: clamp before narrowing.
        INT_S64 t = (INT_S64)target;
        if (t > 0x7FFFFFFF)
            t = 0x7FFFFFFF;
        if (t < -0x7FFFFFFF - 1)
            t = -0x7FFFFFFF - 1;
        // cached_value is not touched here, so the next process sees the new value as a change and
        // refreshes label and buttons once more.
        selector->bound_value->set_int(&selector->bound_value->value, (INT_S32)t);
    }
    // Label and buttons are refreshed even when no parameter is bound.
    selector->format_label();
    selector->update_buttons();
    // The click sound plays only when a handler exists. The handler's answer becomes this
    // callback's answer; without a handler the answer is 0.
    if (selector->event_callback == nullptr)
        return 0;
    play_click_sound();
    return selector->event_callback(selector, selector->user_pointer, selector->user_value);
}

ACTION_CODE WM_RANGE_SELECTOR::process()
{
    if (bound_value != nullptr)
    {
        const INT_S32 value = bound_value->get_int(&bound_value->value);
        const INT_S32 minimum = bound_value->get_minimum();
        const INT_S32 maximum = bound_value->get_maximum();
        // A change in any of value, minimum or maximum refreshes both buttons and label. An
        // unchanged parameter costs three reads per frame.
        if (value != cached_value.get_int(&cached_value.value) || minimum != cached_value.get_minimum() ||
            maximum != cached_value.get_maximum())
        {
            // Range first, so the stored value is not clamped by the old one.
            cached_value.set_int(&cached_value.minimum, minimum);
            cached_value.set_int(&cached_value.maximum, maximum);
            cached_value.set_int(&cached_value.value, value);
            update_buttons();
            format_label();
        }
    }
    // The base process then runs the children, which is how the grid and its cells get their turn.
    return WM_SCREEN_OBJECT::process();
}
