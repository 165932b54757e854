#pragma once
// WM_FLAGS_SELECT: a dialog that switches up to 64 named flags on and off, one
// check box per name in a one-column grid that scrolls past ten rows, with OK
// and Cancel below. The flags live in two 32-bit words. OK and Cancel call the
// handler given to build as handler(dialog, action, 1 or 0); the dialog does
// not close itself: the owner reads get_flags on OK and closes it.
// Each check box carries its flag number in data_word and its grid row in
// data_word_2.
#include "core/types.h"
#include "wm/button.h"
#include "wm/dialog.h"
#include "wm/style_set.h"

class WM_GRID;

// Button ids (the buttons' user pointers).
enum : INT_U32
{
    FLAGS_SELECT_OK = 1,
    FLAGS_SELECT_CANCEL = 2,
    FLAGS_SELECT_CHECK_BOX = 3,
};

// The most flags (and names) the dialog holds.
constexpr INT_S16 FLAGS_SELECT_MAX_NAMES = 64;

class WM_FLAGS_SELECT : public WM_DIALOG
{
public:
    // The dialog base (x or y of -1 centres) with the default style sets and
    // effects; check_box_style at its defaults. build comes next.
    WM_FLAGS_SELECT(INT_S16 x, INT_S16 y, INT_S16 width, INT_S16 height, const char* title_text);
    // free_names, then the dialog.
    ~WM_FLAGS_SELECT() override;

    // Makes the buttons and the grid, then the (empty) check boxes; sets the
    // type bit 0x800. handler and action are the dialog's event callback and
    // user pointer. The style sets are copied; null ones take defaults.
    void build(WM_EVENT_CALLBACK handler, INT_U32 action, const WM_STYLE_SET* check_box_style_in,
               const WM_STYLE_SET* grid_style);
    // Copies the first min(count, 64) names (null slots stay null and get no
    // check box) and the flag words, then makes the check boxes.
    void set_flags(INT_U32 low, INT_U32 high, const char* const* names_in, INT_U16 count);
    void get_flags(INT_U32* low, INT_U32* high) const;
    // Frees the copied names and empties the grid, deleting its check boxes.
    void free_names();
    // One check box per name, then fits the dialog around them and centres
    // it. The width starts from the dialog's current width, so each run widens
    // the dialog.
    void build_check_boxes();
    // Handler of OK (id 1), Cancel (id 2) and the check boxes (id 3): (widget,
    // id, dialog).
    static ACTION_CODE on_button(WM_SCREEN_OBJECT* widget, void* id, PTR_INT_CAST dialog);

    // Measures of the layout from the dialog's style sets.
    [[nodiscard]] INT_S32 button_width() const;    // BW
    [[nodiscard]] INT_S32 button_height() const;   // BH
    [[nodiscard]] INT_S32 client_width() const;    // CW
    [[nodiscard]] INT_S32 frame_width() const;     // FW = width - CW

    // Fields, in order.
    INT_U32 flags_low;               // flags 0-31
    INT_U32 flags_high;              // flags 32-63
    WM_BUTTON* ok_button;            // a child of the client area (owned through it)
    WM_BUTTON* cancel_button;        // likewise
    WM_GRID* grid;                   // likewise; owns the check boxes as cells
    char** names;                    // owned (new[]), name_count slots; each owned (new[]) or null
    INT_S16 name_count;
    INT_S16 shown_count;
    WM_STYLE_SET check_box_style;
    INT_U8 has_check_box_style;
};
