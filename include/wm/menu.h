#pragma once
// WM_MENU: a push button that owns a pop-up menu (WM_FLOATING_MENU). A click
// opens the pop-up beside the button, a second click closes it. The pop-up is
// made with the button and lives as long as it; opening and closing only add
// it to and take it out of the pop-up list. Menus may be linked into a ring:
// while one of them is open, moving onto another switches to it at once. A
// menu inside a pop-up is a submenu; it opens to the right, on hover.
#include "core/types.h"
#include "wm/button.h"
#include "wm/dialog.h"
#include "wm/style_set.h"

class WM_FLOATING_MENU;
class WM_MENU;

// Called before the pop-up opens: (menu, a, b).
typedef void (*MENU_OPEN_CALLBACK)(WM_MENU* menu, PTR_INT_CAST a, PTR_INT_CAST b);

// Effects of a menu's pop-up when none are given: slide out when closing.
extern DIALOG_EFFECTS default_menu_effects;   // {0x60, 100, 200, 0xE0}
// 1: new menus become kind 0; 2: kind 2; 0: the style set decides.
extern INT_S32 default_menu_kind;

class WM_MENU : public WM_BUTTON
{
public:
    // Every style but the button style may be null.
    WM_MENU(INT_S16 x, INT_S16 y, INT_S16 w, INT_S16 h, const char* text, INT_S32 placement_in,
            const WM_STYLE_SET* button_style, const WM_STYLE_SET* popup_style, const WM_STYLE_SET* item_style,
            const WM_STYLE_SET* alternate_item_style, const WM_STYLE_SET* separator_style,
            const WM_STYLE_SET* up_arrow_style, const WM_STYLE_SET* down_arrow_style,
            const DIALOG_EFFECTS* effects_record, const WM_STYLE_SET* submenu_popup_style);
    // From colours (pointers, read): the button's face and a pop-up style made
    // of them.
    WM_MENU(INT_S16 x, INT_S16 y, INT_S16 w, INT_S16 h, const ARGB_COLOUR* background, const ARGB_COLOUR* foreground,
            const ARGB_COLOUR* highlight, const ARGB_COLOUR* highlight_text, const char* text, INT_U8 shown,
            INT_S32 placement_in, const DIALOG_EFFECTS* effects_record);
    // Leaves the ring and the pop-up list, deletes the pop-up.
    ~WM_MENU() override;

    void init(INT_S32 placement_in, const WM_STYLE_SET* popup_style, const WM_STYLE_SET* item_style,
              const WM_STYLE_SET* alternate_item_style, const WM_STYLE_SET* separator_style,
              const WM_STYLE_SET* up_arrow_style, const WM_STYLE_SET* down_arrow_style,
              const DIALOG_EFFECTS* effects_record, const WM_STYLE_SET* submenu_popup_style);
    // The button's event callback; always 0.
    static ACTION_CODE toggle_popup(WM_SCREEN_OBJECT* button, void* menu, PTR_INT_CAST unused);
    // Places the pop-up for the placement, turning to the other side when it
    // fits better there (a second pass never turns again).
    void position_popup();
    WM_MENU* link_ring(WM_MENU* other);
    WM_MENU* unlink_ring();
    WM_MENU* ring_member_at(INT_S16 px, INT_S16 py);
    // Clears the pressed, armed, hot and repeat states and redraws.
    void clear_button_states();

    // Overrides.
    void hide(bool hide_popups, bool recursive) override;
    ACTION_CODE process() override;
    ACTION_CODE update(bool popups) override;
    void move_to(INT_S16 new_x, INT_S16 new_y) override;
    void set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children) override;
    void set_depth(INT_S16 new_depth) override;
    void set_hot_key(INT_U32 keysym) override;

    // Fields, in order.
    WM_FLOATING_MENU* popup;         // owned; null when it could not be made
    INT_S32 placement;               // 0 below, 1 above, 2 left, 3 right
    INT_U8 open;
    WM_SCREEN_OBJECT* parent;        // borrowed: submenus only
    MENU_OPEN_CALLBACK open_callback;
    PTR_INT_CAST open_callback_a;
    PTR_INT_CAST open_callback_b;
    INT_S16 gap_x;
    INT_S16 gap_y;
    WM_MENU* ring_next;              // borrowed
    WM_MENU* ring_prev;              // borrowed

private:
    INT_S16 popup_min_width() const;
    void open_from_ring();
};
