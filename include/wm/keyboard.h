#pragma once
// The on-screen keyboard. WM_KEYBOARD lays out one WM_BUTTON per key in a
// WM_GRID after a KEYBOARD_LAYOUT, relabels the keys for the SHIFT, CAPS and
// Ext modes, and feeds pressed keys into the platform's input one frame later
// (characters into the keyboard queue, special keys as the last key press),
// exactly as if they had been typed. WM_KEYBOARD_DIALOG is the dialog a text
// entry field opens to type with the mouse: a copy of the field's text on
// top, the keyboard below and a "Close" button.
#include "core/types.h"
#include "platform/linux/event_pump.h"
#include "wm/dialog.h"
#include "wm/screen_object.h"
#include "wm/style_set.h"

class WM_TEXT_EDIT;
class WM_BUTTON;
class WM_GRID;

// A layout the program holds in its data (no file form). Widths are weights
// in half-key units. The layout must be complete: at most 5 rows of at most 15
// keys, and a code for every key of every row in every plane.
struct KEYBOARD_LAYOUT
{
    INT_S16 row_count;                // at most 5
    INT_S16 rows[5][16];              // per row: key count (at most 15), then each key's width
    const char* labels[11];           // backspace, TAB, SHIFT, CAPS, Ext, Space, Enter, left, down, up, right
    const INT_U8* planes[4][5];       // per plane and row one byte per key (zero bytes occur)
};

// Key codes of the planes below 33; any other code is that Latin-1 character.
enum : INT_U8
{
    KEY_CODE_NONE = 0,
    KEY_CODE_SHIFT = 2,
    KEY_CODE_CAPS = 3,
    KEY_CODE_EXT = 4,
    KEY_CODE_ENTER = 5,
    KEY_CODE_BACKSPACE = 8,
    KEY_CODE_TAB = 9,
    KEY_CODE_LEFT = 12,
    KEY_CODE_DOWN = 13,
    KEY_CODE_UP = 14,
    KEY_CODE_RIGHT = 15,
    KEY_CODE_SPACE = 32,
};

// Key types, the keys' user pointer.
enum : INT_S32
{
    KEY_TYPE_CHARACTER = 1,
    KEY_TYPE_BACKSPACE = 2,
    KEY_TYPE_TAB = 3,
    KEY_TYPE_ENTER = 4,
    KEY_TYPE_LEFT = 5,
    KEY_TYPE_DOWN = 6,
    KEY_TYPE_UP = 7,
    KEY_TYPE_RIGHT = 8,
    KEY_TYPE_CAPS = 9,
    KEY_TYPE_SHIFT = 10,
    KEY_TYPE_EXT = 11,
};

// The built-in UK layout with a Latin-1 accent plane, and the current one
// handed to keyboard dialogs.
extern KEYBOARD_LAYOUT builtin_keyboard_layout;
extern KEYBOARD_LAYOUT* keyboard_layout;   // borrowed

class WM_KEYBOARD : public WM_SCREEN_OBJECT
{
public:
    // Corners inclusive. The key style is read, not kept (null: the default
    // button style); the layout is
    // borrowed and must outlive the keyboard.
    WM_KEYBOARD(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const WM_STYLE_SET* key_style,
                KEYBOARD_LAYOUT* layout_in, INT_U8 activation_in, INT_U8 menu_item_mode_in, INT_U8 key_hints_in);
    // The grid and its keys go with the children; the queue use with the member.
    ~WM_KEYBOARD() override;

    // Delivers a pending key press and character (and nothing else that
    // frame); otherwise the keys, then the arrow keys move the marked key.
    ACTION_CODE process() override;

    // Sets up the key grid: no border, border gaps 1, cell gaps 0, spacing 1,
    // rows_per_page rows filling the height.
    static void init_grid(WM_GRID* grid, INT_S16 grid_width, INT_S16 grid_height, INT_S16 columns,
                          const INT_S16* widths, INT_S16 rows_per_page, const ARGB_COLOUR* colour);
    // Labels, types and characters of every key for the current plane; the
    // marked key is answered.
    WM_BUTTON* relabel();
    // The keys' event callback: (key, key type, keyboard). Always 0.
    static ACTION_CODE on_key(WM_SCREEN_OBJECT* key, void* key_type, PTR_INT_CAST keyboard);
    // The keys' selected query: the mode of a CAPS, SHIFT or Ext key.
    static bool toggle_state(WM_BUTTON* key, void* keyboard);
    void set_enter_active(bool enabled);
    [[nodiscard]] bool enter_active();

    // The key button at a row and column, or null.
    [[nodiscard]] WM_BUTTON* key_at(INT_S32 row, INT_S16 column) const;

    // Fields, in order.
    KEYBOARD_LAYOUT* layout;       // borrowed
    WM_GRID* keys;                 // a child (owned through the child list)
    KEYBOARD_INFO queue_use;       // keeps a keyboard queue while the keyboard lives
    INT_U32 send_keysym;           // delivered at the next process; 0 none
    INT_U8 send_char;              // queued at the next process; 0 none
    INT_U8 shift;
    INT_U8 caps;
    INT_U8 ext;
    INT_U8 menu_item_mode;         // every key's menu_item
    INT_S16 marked_row;            // the key treated as focused; -1 none
    INT_S16 marked_column;
    INT_U8 activation;             // every key's activation except Enter's
    INT_U8 key_hints;              // keys show their label above them while pressed

private:
    void mark(INT_S32 row, INT_S16 column);
};

class WM_KEYBOARD_DIALOG : public WM_DIALOG
{
public:
    // Position, size, title and the three dialog style sets go to WM_DIALOG
    // (-1 centres, null sets are the defaults); text, max_length, edit_style
    // and the edit callback, pointer and value build the dialog's own field.
    // close_finishes: "Close" answers 4 (removed from the pop-ups and deleted)
    // instead of 2 (a close request).
    WM_KEYBOARD_DIALOG(INT_S16 x, INT_S16 y, INT_S16 width, INT_S16 height, const char* title, const char* text,
                       INT_U16 max_length, WM_EVENT_CALLBACK edit_callback, void* edit_user_pointer,
                       PTR_INT_CAST edit_user_value, const WM_STYLE_SET* key_style, const WM_STYLE_SET* edit_style,
                       const WM_STYLE_SET* dialog_style_1, const WM_STYLE_SET* dialog_style_2,
                       const WM_STYLE_SET* dialog_style_3, KEYBOARD_LAYOUT* layout, INT_U8 activation,
                       INT_U8 close_finishes, INT_U8 menu_item_mode, INT_U8 key_hints);
    // Clears keyboard_dialog when it names this dialog.
    ~WM_KEYBOARD_DIALOG() override;

    // The "Close" button's handler: answers its user pointer as the action code.
    static ACTION_CODE on_close(WM_SCREEN_OBJECT* button, void* user_pointer, PTR_INT_CAST user_value);

    // Fields, in order (children of the client area).
    WM_TEXT_EDIT* text_edit;
    WM_KEYBOARD* keyboard;
    WM_BUTTON* close_button;
};
