// The on-screen keyboard: the built-in layout, WM_KEYBOARD and the dialog a
// text entry field opens to type with the mouse.
#include "wm/keyboard.h"

#include "graphics/text.h"
#include "wm/button.h"
#include "wm/frame_dispatch.h"
#include "wm/grid.h"
#include "wm/text_edit.h"

// ---- The built-in layout ------------------------------------------------------

namespace
{

// Row 0: the digits.
const INT_U8 row0_normal[14] = {'`', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', KEY_CODE_BACKSPACE};
const INT_U8 row0_shifted[14] = {'`', '!', '"', 0xA3, '$', '%', '^', '&', '*', '(', ')', '_', '+', KEY_CODE_BACKSPACE};
// Row 1: TAB, the top letters, and a last key that is not there.
const INT_U8 row1_normal[15] = {KEY_CODE_TAB, 'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', '#', 0};
const INT_U8 row1_shifted[15] = {KEY_CODE_TAB, 'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', '~', 0};
// The Ext planes give the ten letter positions of rows 1 to 3 their own codes. TAB, the
// punctuation and the special keys stay as in the normal and shifted rows.
const INT_U8 row1_ext[15] = {KEY_CODE_TAB, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9,
                             '[', ']', '#', 0};
const INT_U8 row1_ext_shifted[15] = {KEY_CODE_TAB, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9,
                                     '{', '}', '~', 0};
// Row 2: CAPS, the middle letters, Enter.
const INT_U8 row2_normal[13] = {KEY_CODE_CAPS, 'a', 's', 'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'',
                                KEY_CODE_ENTER};
const INT_U8 row2_shifted[13] = {KEY_CODE_CAPS, 'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '@',
                                 KEY_CODE_ENTER};
const INT_U8 row2_ext[13] = {KEY_CODE_CAPS, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF2, 0xF3, '\'',
                             KEY_CODE_ENTER};
const INT_U8 row2_ext_shifted[13] = {KEY_CODE_CAPS, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3,
                                     '@', KEY_CODE_ENTER};
// Row 3: SHIFT, the bottom letters, up, and a last key that is not there.
// The Ext shifted plane keeps the small thorn (0xFE) in its tenth place.
const INT_U8 row3_normal[14] = {KEY_CODE_SHIFT, 'z', 'x', 'c', 'v', 'b', 'n', 'm', ',', '.', '/', '\\',
                                KEY_CODE_UP, 0};
const INT_U8 row3_shifted[14] = {KEY_CODE_SHIFT, 'Z', 'X', 'C', 'V', 'B', 'N', 'M', '<', '>', '?', '|',
                                 KEY_CODE_UP, 0};
const INT_U8 row3_ext[14] = {KEY_CODE_SHIFT, 0xF4, 0xF5, 0xF6, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, '\\',
                             KEY_CODE_UP, 0};
const INT_U8 row3_ext_shifted[14] = {KEY_CODE_SHIFT, 0xD4, 0xD5, 0xD6, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xFE,
                                     '|', KEY_CODE_UP, 0};
// Row 4: Ext, the space bar and the cursor keys, with gaps.
const INT_U8 row4_all[7] = {KEY_CODE_EXT, 0, KEY_CODE_SPACE, 0, KEY_CODE_LEFT, KEY_CODE_DOWN, KEY_CODE_RIGHT};

// Type and label entry of the special codes; label -1 for character keys.
struct SPECIAL_KEY
{
    INT_U8 code;
    INT_S32 type;
    // Index into the layout's labels. For example, SHIFT has label 2, which is "SHIFT" in the
    // built-in layout.
    INT_S32 label;
};

// relabel searches this list by code; any code not found is typed as a character key.
const SPECIAL_KEY special_keys[] = {
    {KEY_CODE_SHIFT, KEY_TYPE_SHIFT, 2},    {KEY_CODE_CAPS, KEY_TYPE_CAPS, 3},
    {KEY_CODE_EXT, KEY_TYPE_EXT, 4},        {KEY_CODE_ENTER, KEY_TYPE_ENTER, 6},
    {KEY_CODE_BACKSPACE, KEY_TYPE_BACKSPACE, 0}, {KEY_CODE_TAB, KEY_TYPE_TAB, 1},
    {KEY_CODE_LEFT, KEY_TYPE_LEFT, 7},      {KEY_CODE_DOWN, KEY_TYPE_DOWN, 8},
    {KEY_CODE_UP, KEY_TYPE_UP, 9},          {KEY_CODE_RIGHT, KEY_TYPE_RIGHT, 10},
};

// Reads back the type that relabel stored in the key's user_pointer.
INT_S32 key_type_of(const WM_SCREEN_OBJECT* key)
{
    return (INT_S32)(PTR_INT_CAST)key->user_pointer;
}

}   // namespace

// Each rows entry is a key count followed by that many column widths for the grid. Row 4, for
// example, has 7 keys with Space 12 wide between two 4-wide gap columns. The four planes are, in
// order, normal, shifted, Ext and Ext shifted, as relabel indexes them. Row 0 is the same in the
// Ext planes.
KEYBOARD_LAYOUT builtin_keyboard_layout = {
    5,
    {
        {14, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4},
        {15, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1},
        {13, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4},
        {14, 5, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1},
        {7, 4, 4, 12, 4, 2, 2, 2},
    },
    {"<-", "TAB", "SHIFT", "CAPS", "Ext", "Space", "Enter", "<-", "dn", "up", "->"},
    {
        {row0_normal, row1_normal, row2_normal, row3_normal, row4_all},
        {row0_shifted, row1_shifted, row2_shifted, row3_shifted, row4_all},
        {row0_normal, row1_ext, row2_ext, row3_ext, row4_all},
        {row0_shifted, row1_ext_shifted, row2_ext_shifted, row3_ext_shifted, row4_all},
    },
};
KEYBOARD_LAYOUT* keyboard_layout = &builtin_keyboard_layout;

// ---- WM_KEYBOARD ------------------------------------------------------------------

WM_KEYBOARD::WM_KEYBOARD(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const WM_STYLE_SET* key_style,
                         KEYBOARD_LAYOUT* layout_in, INT_U8 activation_in, INT_U8 menu_item_mode_in,
                         INT_U8 key_hints_in)
    : WM_SCREEN_OBJECT(1, nullptr, nullptr, 0),
      layout(layout_in),
      keys(nullptr),
      send_keysym(0),
      send_char(0),
      shift(0),
      caps(0),
      ext(0),
      menu_item_mode(menu_item_mode_in),
      marked_row(-1),
      marked_column(-1),
      activation(activation_in),
      key_hints(key_hints_in)
{
    x = x1;
    y = y1;
    width = (INT_S16)(x2 - x1 + 1);
    height = (INT_S16)(y2 - y1 + 1);
    // At most five rows are used, and a null layout gives none.
    const INT_S16 row_count = layout != nullptr ? (layout->row_count > 5 ? 5 : layout->row_count) : 0;

    // A null key style takes the default button style.
    if (key_style == nullptr)
    {
        fill_default_button_style();
        key_style = &default_button_style;
    }
    keys = new WM_GRID();
    const ARGB_COLOUR transparent = default_colour;
    // The grid is set up with row 0's columns. With no rows, it gets one column and one row.
    const INT_S16 first_count = row_count > 0 ? layout->rows[0][0] : 1;
    // Width minus one is passed here and init_grid subtracts one more for the inclusive corner. A
    // 300-wide keyboard thus gets a 299-wide grid.
    init_grid(keys, (INT_S16)(width - 1), (INT_S16)(height - 1), first_count,
              row_count > 0 ? &layout->rows[0][1] : nullptr, (INT_S16)(row_count > 0 ? row_count : 1), &transparent);
    add_child(keys, true);

    for (INT_S16 r = 0; r < row_count; r++)
    {
        // Each row has its own columns.
        INT_S16 count = layout->rows[r][0];
        // Rows are capped at 15 keys, and empty rows are skipped.
        if (count > 15)
            count = 15;
        if (count < 1)
            continue;
        // Column widths are set per row before that row's cells are added, since each row has its
        // own widths.
        keys->set_column_widths(count, &layout->rows[r][1]);
        for (INT_S16 c = 0; c < count; c++)
        {
            // Every key calls on_key with this keyboard as the value. Its text, code and type are
            // filled in later by relabel.
            WM_SCREEN_OBJECT* cell = keys->add_button_cell(c, r, "", key_style, on_key,
                                                           (void*)(PTR_INT_CAST)KEY_TYPE_CHARACTER,
                                                           (PTR_INT_CAST)this, activation);
            if (cell == nullptr)
                continue;
            WM_BUTTON* key = static_cast<WM_BUTTON*>(cell);
            // Keys show whatever the style's visible byte says (set_hint
            // clears the default button style's); keys that are not there
            // are hidden by relabel.
            key->visible = 1;
            key->dirty = 1;
            // A placeholder code that relabel overwrites for every key.
            key->click_arg1 = 32;
            // The button asks toggle_state whether it shows as selected, which lights SHIFT, CAPS
            // and Ext while they are on.
            key->selected_query = toggle_state;
            key->selected_query_arg = this;
            key->selected = toggle_state(key, this) ? 1 : 0;
            key->menu_item = menu_item_mode;
        }
    }
    // Must run after all cells exist: it assigns every key's label, code and type and picks the
    // marked key.
    relabel();
    type_flags |= WM_TYPE_KEYBOARD;
}

WM_KEYBOARD::~WM_KEYBOARD() = default;

void WM_KEYBOARD::init_grid(WM_GRID* grid, INT_S16 grid_width, INT_S16 grid_height, INT_S16 columns,
                            const INT_S16* widths, INT_S16 rows_per_page, const ARGB_COLOUR* colour)
{
    WM_STYLE_SET style;
    style.shading_flags = 15;
    style.scrollbar_slider_width = 25;
    style.font_id = 255;
    style.font_x_sz = 0xFFFF;
    style.font_y_sz = 0xFFFF;
    style.bg_colour = colour != nullptr ? *colour : 0;
    style.border_left_gap = style.border_right_gap = style.border_top_gap = style.border_bottom_gap = 0xFFFF;
    style.cell_left_gap = style.cell_right_gap = style.cell_top_gap = style.cell_bottom_gap = 0xFFFF;
    style.x_spacing = 1;
    style.y_spacing = 1;
    style.ssf = 0;
    // The corners are inclusive, so the grid spans exactly grid_width by grid_height pixels.
    grid->init(0, 0, (INT_U16)(grid_width - 1), (INT_U16)(grid_height - 1), columns, widths, &style, &style);
    grid->rows_per_page = rows_per_page;
    // set_size only acts on a change: this makes it compute the row height
    // of rows_per_page rows.
    const INT_S16 w = grid->width;
    grid->width = (INT_S16)(w - 1);
    grid->set_size(w, grid->height, false);
}

WM_BUTTON* WM_KEYBOARD::key_at(INT_S32 row, INT_S16 column) const
{
    if (keys == nullptr)
        return nullptr;
    // get_cell takes the column first, then the row.
    WM_SCREEN_OBJECT* cell = keys->get_cell(column, row);
    if (cell == nullptr || !(cell->type_flags & WM_TYPE_BUTTON))
        return nullptr;
    return static_cast<WM_BUTTON*>(cell);
}

WM_BUTTON* WM_KEYBOARD::relabel()
{
    // Shift and caps cancel each other. For example, shift=1, caps=1 and ext=1 give plane 2, the
    // unshifted Ext plane.
    INT_S32 plane = shift != caps ? 1 : 0;
    if (ext)
        plane += 2;
    const INT_S16 row_count = layout != nullptr ? (layout->row_count > 5 ? 5 : layout->row_count) : 0;
    for (INT_S16 r = 0; r < row_count; r++)
    {
        const INT_U8* codes = layout->planes[plane][r];
        INT_S16 count = layout->rows[r][0];
        if (count > 15)
            count = 15;
        for (INT_S16 c = 0; c < count; c++)
        {
            WM_BUTTON* key = key_at(r, c);
            if (key == nullptr)
                continue;
            // Activation and menu mode are reset on every relabel, so Enter's release-only
            // activation below is reapplied each time.
            key->activation = activation;
            key->menu_item = menu_item_mode;
            // A plane row that is null reads as code 0 for every key.
            const INT_U8 code = codes != nullptr ? codes[c] : 0;
            char label_buffer[2] = {0, 0};
            const char* label = label_buffer;
            INT_S32 type = KEY_TYPE_CHARACTER;
            if (code == KEY_CODE_NONE)
            {
                // A key that is not there stays hidden for good.
                if (key->visible)
                    key->hide(false, false);
                // Nothing here sets visible back to 1, so a hidden key stays hidden across
                // relabels.
                key->click_arg1 = 0;
            }
            else
            {
                const SPECIAL_KEY* special = nullptr;
                for (const SPECIAL_KEY& s : special_keys)
                    if (s.code == code)
                        special = &s;
                if (special != nullptr)
                {
                    type = special->type;
                    label = layout->labels[special->label];
                    if (type == KEY_TYPE_ENTER)
                    {
                        // Enter reacts on release. The first Enter found becomes the marked key
                        // when none is marked yet.
                        key->activation = BUTTON_ON_RELEASE;
                        if (marked_row == -1)
                        {
                            marked_row = r;
                            marked_column = c;
                        }
                    }
                }
                else
                {
                    // Character keys show their own byte as a one-character label; the space key
                    // shows label 5 instead.
                    label_buffer[0] = (char)code;
                    if (code == KEY_CODE_SPACE)
                        label = layout->labels[5];
                }
                key->click_arg1 = code;
            }
            // key_type_of, and through it toggle_state, set_enter_active and enter_active, read
            // the type stored here.
            key->user_pointer = (void*)(PTR_INT_CAST)type;
            key->set_text(label != nullptr ? label : "", false);
            if (key_hints)
            {
                key->set_hint(label);
                key->hint_mode = 1;
            }
        }
    }
    // Without an Enter key, the marked key falls back to the top-left cell.
    if (marked_row == -1)
    {
        marked_row = 0;
        marked_column = 0;
    }
    WM_BUTTON* marked = key_at(marked_row, marked_column);
    if (marked != nullptr)
        marked->always_focused = 1;
    return marked;
}

ACTION_CODE WM_KEYBOARD::on_key(WM_SCREEN_OBJECT* key, void* key_type, PTR_INT_CAST keyboard_value)
{
    // The keyboard pointer arrives as the value given to each key at construction.
    WM_KEYBOARD* keyboard = reinterpret_cast<WM_KEYBOARD*>(keyboard_value);
    if (keyboard == nullptr || key == nullptr)
        return 0;
    const INT_S32 type = (INT_S32)(PTR_INT_CAST)key_type;
    INT_U32 keysym = 0;
    INT_U8 character = 0;
    bool releases_shift = false;
    // Character keys send only a character taken from click_arg1. The arrows send only a keysym,
    // and Enter sends both but leaves shift on. CAPS and SHIFT send their own keysym, while Ext
    // sends nothing. All three modifiers flip their state, relabel and return early.
    switch (type)
    {
    case KEY_TYPE_CHARACTER:
        character = (INT_U8)(key->click_arg1 & 0xFF);
        releases_shift = true;
        break;
    case KEY_TYPE_BACKSPACE:
        keysym = 0xFF08;
        character = 8;
        releases_shift = true;
        break;
    case KEY_TYPE_TAB:
        keysym = 0xFF09;
        character = 9;
        releases_shift = true;
        break;
    case KEY_TYPE_ENTER:
        keysym = 0xFF0D;
        character = 10;
        break;
    case KEY_TYPE_LEFT:
        keysym = 0xFF51;
        break;
    case KEY_TYPE_DOWN:
        keysym = 0xFF54;
        break;
    case KEY_TYPE_UP:
        keysym = 0xFF52;
        break;
    case KEY_TYPE_RIGHT:
        keysym = 0xFF53;
        break;
    case KEY_TYPE_CAPS:
        keyboard->send_keysym = 0xFFE5;
        keyboard->send_char = 0;
        keyboard->caps ^= 1;
        keyboard->relabel();
        return 0;
    case KEY_TYPE_SHIFT:
        keyboard->send_keysym = 0xFFE1;
        keyboard->send_char = 0;
        keyboard->shift ^= 1;
        keyboard->relabel();
        return 0;
    case KEY_TYPE_EXT:
        keyboard->ext ^= 1;
        keyboard->relabel();
        return 0;
    default:
        return 0;
    }
    // A second press before the next frame replaces the first.
    keyboard->send_keysym = keysym;
    keyboard->send_char = character;
    // Shift lasts for one key: after a character, backspace or tab it drops and the labels revert.
    // For example, SHIFT then 'a' types 'A' and returns to the normal plane. Caps is not released.
    if (releases_shift && keyboard->shift)
    {
        keyboard->shift = 0;
        keyboard->relabel();
    }
    return 0;
}

bool WM_KEYBOARD::toggle_state(WM_BUTTON* key, void* keyboard_pointer)
{
    const WM_KEYBOARD* keyboard = static_cast<const WM_KEYBOARD*>(keyboard_pointer);
    // Keys other than the three modifiers never show as selected.
    if (key == nullptr || keyboard == nullptr)
        return false;
    switch (key_type_of(key))
    {
    case KEY_TYPE_CAPS:
        return keyboard->caps != 0;
    case KEY_TYPE_SHIFT:
        return keyboard->shift != 0;
    case KEY_TYPE_EXT:
        return keyboard->ext != 0;
    default:
        return false;
    }
}

void WM_KEYBOARD::set_enter_active(bool enabled)
{
    if (keys == nullptr)
        return;
    for (INT_S32 r = 0; r < keys->row_count; r++)
        for (INT_S16 c = 0; c < 16; c++)
        {
            WM_BUTTON* key = key_at(r, c);
            if (key == nullptr || key_type_of(key) != KEY_TYPE_ENTER)
                continue;
            const INT_U8 value = enabled ? 1 : 0;
            // Keys already in the wanted state are neither changed nor redrawn.
            if (key->enabled == value)
                continue;
            key->enabled = value;
            // A disabled Enter also loses its pressed look, so it does not stay drawn down.
            if (!enabled)
                key->down = 0;
            key->redraw_label();
        }
}

// True if any Enter key on the keyboard is enabled.
bool WM_KEYBOARD::enter_active()
{
    if (keys == nullptr)
        return false;
    for (INT_S32 r = 0; r < keys->row_count; r++)
        for (INT_S16 c = 0; c < 16; c++)
        {
            WM_BUTTON* key = key_at(r, c);
            if (key != nullptr && key_type_of(key) == KEY_TYPE_ENTER && key->enabled)
                return true;
        }
    return false;
}

void WM_KEYBOARD::mark(INT_S32 row, INT_S16 column)
{
    WM_BUTTON* old_key = key_at(marked_row, marked_column);
    WM_BUTTON* new_key = key_at(row, column);
    // Nothing changes when the target cell has no button or is already marked.
    if (new_key == nullptr || new_key == old_key)
        return;
    new_key->always_focused = 1;
    new_key->redraw_label();
    if (old_key != nullptr)
    {
        old_key->always_focused = 0;
        old_key->redraw_label();
    }
    marked_row = (INT_S16)row;
    marked_column = column;
}

ACTION_CODE WM_KEYBOARD::process()
{
    KEYBOARD_INFO queue_in_use;
    // A key pressed through on_key is delivered on the next call as a keysym, a queued character
    // or both. That call then returns without base processing.
    if (send_keysym != 0 || send_char != 0)
    {
        if (send_keysym != 0)
            set_last_keysym(send_keysym);
        if (send_char != 0)
            key_queue_push((INT_U32)(INT_S32)(INT_S8)send_char);
        send_keysym = 0;
        send_char = 0;
        return 0;
    }

    bool base_gone = false;
    ACTION_CODE code = base_process(&base_gone);
    if (base_gone)
        return code;
    // Arrow keysyms become the direction codes for find_neighbour_cell: left 0, right 1, up 2,
    // down 3.
    INT_S32 direction = -1;
    switch (pending_keysym)
    {
    case 0xFF51:
        direction = 0;
        break;
    case 0xFF52:
        direction = 2;
        break;
    case 0xFF53:
        direction = 1;
        break;
    case 0xFF54:
        direction = 3;
        break;
    default:
        break;
    }
    if (direction != -1 && keys != nullptr)
    {
        // The arrow keysym is consumed so nothing else acts on it.
        get_last_keysym();
        INT_S16 column = 0;
        INT_S32 row = 0;
        // The mark moves only when a neighbouring cell exists in that direction.
        if (keys->find_neighbour_cell(direction, marked_column, marked_row, &column, &row, false) != nullptr)
            mark(row, column);
    }
    return code;
}

// ---- WM_KEYBOARD_DIALOG ----------------------------------------------------------------

WM_KEYBOARD_DIALOG::WM_KEYBOARD_DIALOG(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h, const char* title_text,
                                       const char* text, INT_U16 max_length, WM_EVENT_CALLBACK edit_callback,
                                       void* edit_user_pointer, PTR_INT_CAST edit_user_value,
                                       const WM_STYLE_SET* key_style, const WM_STYLE_SET* edit_style,
                                       const WM_STYLE_SET* dialog_style_1, const WM_STYLE_SET* dialog_style_2,
                                       const WM_STYLE_SET* dialog_style_3, KEYBOARD_LAYOUT* layout,
                                       INT_U8 activation, INT_U8 close_finishes, INT_U8 menu_item_mode,
                                       INT_U8 key_hints)
    : WM_DIALOG(px, py, w, h, title_text, dialog_style_1, dialog_style_2, dialog_style_3, nullptr),
      text_edit(nullptr),
      keyboard(nullptr),
      close_button(nullptr)
{
    const INT_S32 cw = client->width > 0 ? client->width : 1;
    // cb is the client's last row, an inclusive bottom coordinate.
    const INT_S32 cb = client->height - 1;
    const WM_STYLE_SET& close_style = contents_style_set;
    // A y_spacing of 0xFFFF is treated as no spacing.
    const INT_S32 spacing = close_style.y_spacing == 0xFFFF ? 0 : close_style.y_spacing;

    const WM_STYLE_SET* field_style = edit_style != nullptr ? edit_style : &contents_style_set;
    text_edit = new WM_TEXT_EDIT(0, 0, (INT_U16)cw, max_length, text, field_style, edit_callback, edit_user_pointer,
                                 edit_user_value);

    // The Close button is as wide as its text plus the left and right border gaps.
    const INT_S32 close_width =
        text_width(drawing_target, close_style.font_id, close_style.font_x_sz, close_style.font_y_sz, "Close",
                   (INT_U32)-1, 0) +
        style_gap(close_style, close_style.border_left_gap) + style_gap(close_style, close_style.border_right_gap);
    const INT_S32 close_height = style_font_height(close_style) + style_gap(close_style, close_style.border_top_gap) +
                                 style_gap(close_style, close_style.border_bottom_gap);

    // The keyboard fills the space between the field and the Close button. For example, with a
    // field height of 24, spacing 4, cb=199 and a close height of 20, it spans rows 28..171.
    INT_S32 keys_top = text_edit->height + spacing;
    INT_S32 keys_bottom = cb - 2 * spacing - close_height;
    // A client too short for this collapses the keyboard to the single row keys_top.
    if (keys_bottom < keys_top)
        keys_bottom = keys_top;
    keyboard = new WM_KEYBOARD(0, (INT_S16)keys_top, (INT_S16)(cw - 1), (INT_S16)keys_bottom,
                               key_style != nullptr ? key_style : &contents_style_set, layout, activation,
                               menu_item_mode, key_hints);
    // The keyboard first, so the field reads what it delivers in the same frame.
    add_child(keyboard, true);
    add_child(text_edit, true);

    // The Close button sits at the bottom-right corner, and its left and top edges are clamped at
    // 0.
    const INT_S32 close_x1 = cw - 1 - close_width, close_y1 = cb - close_height;
    close_button = new WM_BUTTON((INT_U16)(close_x1 > 0 ? close_x1 : 0), (INT_U16)(close_y1 > 0 ? close_y1 : 0),
                                 (INT_S16)(cw - 1), (INT_S16)cb, &close_style, "Close", "", on_close,
                                 (void*)(PTR_INT_CAST)(close_finishes ? ACTION_POPUP_FINISHED : ACTION_CLOSE_DIALOG),
                                 0, BUTTON_ON_RELEASE);
    add_child(close_button, true);
    type_flags |= WM_TYPE_KEYBOARD_DIALOG;
    // Closed by its Close button, the pop-up list deletes it (the field asks
    // keyboard_dialog, which the destructor clears).
    child_close_result = 1;
}

WM_KEYBOARD_DIALOG::~WM_KEYBOARD_DIALOG()
{
    // The fields ask keyboard_dialog whether it is still visible: it must not
    // name a dialog that is gone.
    if (keyboard_dialog == this)
        keyboard_dialog = nullptr;
}

ACTION_CODE WM_KEYBOARD_DIALOG::on_close(WM_SCREEN_OBJECT*, void* user_pointer, PTR_INT_CAST)
{
    // Returns the action code stored as the Close button's user pointer.
    return (ACTION_CODE)(PTR_INT_CAST)user_pointer;
}
