#pragma once
// WM_CHECK_BOX: an on/off switch made of two WM_BUTTON children, a square box
// that shows "X" while checked and a label with the text. A click on either
// toggles the state and calls the check box's own event callback.
#include "core/types.h"
#include "graphics/colour.h"
#include "wm/button.h"
#include "wm/screen_object.h"
#include "wm/style_set.h"

class WM_CHECK_BOX : public WM_SCREEN_OBJECT
{
public:
    // Corners inclusive; x2 or y2 of -1 sizes the check box to its font and text.
    WM_CHECK_BOX(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const WM_STYLE_SET* style, const char* text,
                 WM_EVENT_CALLBACK callback, void* user_pointer, PTR_INT_CAST user_value);
    // Sized to its font and text: the installer's form.
    WM_CHECK_BOX(INT_S16 px, INT_S16 py, const WM_STYLE_SET* style, const char* text, WM_EVENT_CALLBACK callback,
                 void* user_pointer, PTR_INT_CAST user_value);
    // From colours (face of the box, text); no style-set extras.
    WM_CHECK_BOX(INT_S16 px, INT_S16 py, const ARGB_COLOUR* first, const ARGB_COLOUR* second, const char* text,
                 INT_U8 font_id, INT_U16 font_x_size, INT_U16 font_y_size, WM_EVENT_CALLBACK callback,
                 void* user_pointer, PTR_INT_CAST user_value, INT_U8 shown);
    ~WM_CHECK_BOX() override;

    // Creates the two buttons and sizes the check box.
    void build(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* first, const ARGB_COLOUR* second,
               const char* text, INT_U8 font_id, INT_U16 font_x_size, INT_U16 font_y_size);
    // Any non-zero state checks.
    void set_checked(INT_U8 state);
    // The box button's selected query: the check box's state.
    static bool is_checked(WM_BUTTON* button, void* check_box);
    // The event callback of both buttons (user pointer: the check box).
    static ACTION_CODE box_clicked(WM_SCREEN_OBJECT* button, void* check_box, PTR_INT_CAST user_value);

    void hide(bool hide_popups, bool recursive) override;
    // The check box itself, never one of its buttons.
    WM_SCREEN_OBJECT* find_object_at(INT_S16 px, INT_S16 py) override;
    // Resizes and moves the buttons; the check box keeps its own size.
    void set_size(INT_S16 new_width, INT_S16 new_height, bool flag) override;
    // One Tab stop per check box: its box takes the focus, never the check
    // box itself. Return and space on the focused box toggle the state.
    bool can_focus() override;
    ACTION_CODE process() override;
    void paint() override;

    // Fields, in order.
    INT_S16 gap;        // between box and label: half the font width
    INT_U8 checked;
    WM_BUTTON* box;     // a child (owned through the child list)
    WM_BUTTON* label;   // a child (owned through the child list)

private:
    void apply_style_extras(const WM_STYLE_SET* style);
    void show_state();
};
