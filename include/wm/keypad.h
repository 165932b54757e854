#pragma once
// WM_NUMPAD: the dialog "Numeric Keypad". Sixteen keys and the keyboard edit
// a right-aligned value line of 14 columns; "OK" stores the number in a bound
// numeric PARAMETER when it lies within the parameter's limits (else the line
// reads "Out Of Range"), and "OK" and "Cancel" are handed to the owner's event
// callback as (keypad, user pointer, 1 or 0). Without a callback both answer
// 2, a close request of the dialog.
#include "core/parameter.h"
#include "core/types.h"
#include "graphics/colour.h"
#include "platform/linux/event_pump.h"
#include "wm/dialog.h"
#include "wm/screen_object.h"

class WM_BUTTON;
class WM_SCRIPT;

// Key values: the keys' user pointer and check_value's key argument.
enum : INT_U8
{
    NUMPAD_CANCEL = 0,
    NUMPAD_CLEAR = 1,
    NUMPAD_BACK = 8,
    NUMPAD_OK = 10,
    NUMPAD_SIGN = 0x2B,    // "+/-": appends a '+', as the digits append themselves
    NUMPAD_MINUS = 0x2D,   // typed only: toggles the sign in front of the digits
    NUMPAD_POINT = 0x2E,
};

// Columns of the value line, and the bytes of a copy of it with its terminator.
constexpr INT_S32 NUMPAD_COLUMNS = 14;
constexpr INT_S32 NUMPAD_LINE_BYTES = NUMPAD_COLUMNS + 1;

class WM_NUMPAD : public WM_DIALOG
{
public:
    // The colours are read through the pointers (null or alpha 0 keeps the
    // default): A dialog and contents background, B title background, C title
    // text, D frame text, E highlight. An unsupported parameter kind leaves
    // the keypad unbound.
    WM_NUMPAD(INT_S16 x, INT_S16 y, PARAMETER* parameter, const char* caption, WM_EVENT_CALLBACK callback,
              void* user_pointer, const ARGB_COLOUR* colour_a, const ARGB_COLOUR* colour_b,
              const ARGB_COLOUR* colour_c, const ARGB_COLOUR* colour_d, const ARGB_COLOUR* colour_e, INT_U8 visible);
    // Keys and captions go with the dialog's children.
    ~WM_NUMPAD() override;

    // While hidden: binds a parameter of kind INT_S8, INT_S16, INT_S32,
    // FLOAT_32 or FLOAT_64, unbinds for null or any other kind. While visible:
    // nothing.
    void bind_parameter(PARAMETER* parameter);

    // The event callback of every key (key value as user pointer, the keypad
    // as user value); process hands it typed keys the same way. Keys act only
    // after the first paint since the keypad was shown and while the left
    // button is up; an unbound keypad acts on "Cancel" alone.
    static ACTION_CODE check_value(WM_SCREEN_OBJECT* key, void* key_value, PTR_INT_CAST keypad);

    // One key of K by ch + 15 pixels (corners inclusive, relative to the
    // client area) with the given colours (background, active, highlight,
    // text), added to the keypad. The keypad owns it through its children.
    static WM_BUTTON* add_key(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* const colours[4],
                              const char* text, INT_U8 key_value, WM_NUMPAD* keypad);

    // A copy of the value line (at most 14 characters) into line.
    void value_line(char line[NUMPAD_LINE_BYTES]) const;
    // Whether a parameter is bound.
    [[nodiscard]] bool bound() const { return parameter != nullptr; }

    // Overrides.
    ACTION_CODE process() override;
    void paint() override;

    // Fields, in order.
    INT_U8 ready;                  // set by the first paint since shown; keys wait for it
    INT_U8 fresh;                  // the line shows text nobody typed; the next character replaces it
    PARAMETER* parameter;          // borrowed; null when unbound
    WM_SCRIPT* upper_value;        // children of the client area
    WM_SCRIPT* lower_value;
    WM_SCRIPT* current_value;      // its text is the value line
    INT_S32 last_int_shown;
    FLOAT_64 last_double_shown;
    KEYBOARD_INFO queue_use;       // keeps a typed-character queue while the keypad lives

private:
    // K (one key column) and ch of the drawing target's default font.
    [[nodiscard]] static INT_S32 key_width();
    [[nodiscard]] static INT_S32 char_height();
    [[nodiscard]] bool floating() const;
    // Right-aligns the text in 14 columns (cut to 14) as the new value line.
    void set_line(const char* text);
    // Handles one key; true when the value line changed. Sets *result.
    bool apply_key(INT_U8 key, ACTION_CODE* result, bool* gone);
    // Stores the line's number when it reads within the parameter's type and
    // limits.
    bool store_line();
    // The owner's answer for OK (1) or Cancel (0).
    ACTION_CODE answer(INT_U8 result, bool* gone);
    // Moves a value caption so that its text ends at 4K on the row r.
    void place(WM_SCRIPT* caption, INT_S32 row);
    // Re-places the current value and, when the line changed, has the row
    // redrawn.
    void refresh_current(bool changed);
    // Reads the parameter into the line when it changed since last shown.
    void refresh_from_parameter();

};
