#pragma once
// WM_FLOATING_MENU: the pop-up of a menu button. A dialog whose client area
// holds a one-column grid of items: buttons with their own callbacks,
// submenus (menu buttons whose pop-ups open to the right on hover) and
// separators. It sizes itself to its items and to the page area; items that
// do not fit scroll, with a "^" and a "v" arrow button standing in the first
// and last visible rows. Driven by the mouse, the cursor keys, Page Up/Down,
// Home, End, type-ahead, Return and Escape; choosing, Escape or a click
// outside close it with the pop-ups it was opened from.
//
// Items moved out of a row for an arrow are kept aside (displaced_up and
// displaced_down), never deleted, and go back before the grid is changed: each
// item and arrow is deleted exactly once, by the destructor.
#include "core/types.h"
#include "wm/button.h"
#include "wm/dialog.h"
#include "wm/grid.h"
#include "wm/screen_object.h"
#include "wm/style_set.h"

class WM_MENU;

// Fade in, fade out and fades while dragged; no slide.
extern DIALOG_EFFECTS default_popup_effects;   // {0x0F, 200, 200, 0xE0}

class WM_FLOATING_MENU : public WM_DIALOG
{
public:
    // A 50 x 50 dialog at (x, y); the optional style sets are copied, the
    // alternate style is referred to (the contents style set when null).
    // Null effects take default_popup_effects.
    WM_FLOATING_MENU(INT_S16 x, INT_S16 y, const char* title_text, const WM_STYLE_SET* frame_style,
                     const WM_STYLE_SET* title_style, const WM_STYLE_SET* contents_style,
                     const WM_STYLE_SET* alternate, INT_U8 draggable_option, INT_U8 not_owned_flag,
                     const WM_STYLE_SET* separator, const WM_STYLE_SET* up_arrow, const WM_STYLE_SET* down_arrow,
                     const DIALOG_EFFECTS* effects_record, const WM_STYLE_SET* submenu_popup);
    ~WM_FLOATING_MENU() override;

    // Appends an item (activation on release inside, a menu item, not
    // focusable). Null for a null text or without grid; an item the grid
    // refuses is deleted and null answered (the counts do not grow).
    WM_BUTTON* add_item(const char* text, WM_EVENT_CALLBACK callback, void* item_user_pointer,
                        PTR_INT_CAST item_user_value, bool separator_before);
    // Appends a submenu (placement right, auto-activate); null as add_item.
    WM_MENU* add_submenu(const char* text, bool separator_before, bool arrow, const WM_STYLE_SET* item_style,
                         const WM_STYLE_SET* alternate);
    void add_separator();
    // The button (menu) of a row; an arrow row answers the displaced item.
    WM_BUTTON* get_item(INT_S32 row);
    WM_MENU* get_submenu(INT_S32 row);
    // The object a row holds, the displaced item for an arrow row.
    WM_SCREEN_OBJECT* row_object(INT_S32 row);

    // Size, visible rows and position from the items and the page area.
    void relayout();
    void reset_items();
    void set_keyboard_navigation(bool on);
    void hide_all();
    // test_visibility false skips the hidden test of this pop-up.
    bool is_over_tree(INT_S16 px, INT_S16 py, bool test_visibility = true);
    void hide_parents(bool all);
    void close_parents(bool all);
    static ACTION_CODE on_arrow(WM_SCREEN_OBJECT* button, void* popup, PTR_INT_CAST direction);
    void update_arrow_rows();
    // Puts each displaced item back into its row; the arrows leave the grid.
    void restore_displaced_items();
    void remove_arrow_rows() { restore_displaced_items(); }
    // Every item deleted, the grid's layout kept, counts and input state reset.
    void remove_all_items();

    // Overrides.
    ACTION_CODE process() override;
    void hide(bool hide_popups, bool recursive) override;
    void set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children) override;
    void set_title(const char* text) override;
    WM_GRID* item_grid() override;

    // Fields, in order. Row counts are 32-bit like the grid's rows.
    WM_GRID* grid;                   // owned through the client area's child list
    INT_S32 row_count;
    INT_S32 item_count;              // lowest bit: style of the next item
    INT_S32 first_visible;
    INT_S32 hidden_height;
    INT_S32 last_visible;
    INT_S16 min_width;
    WM_STYLE_SET grid_style;
    const WM_STYLE_SET* alternate_style;    // borrowed
    WM_STYLE_SET* separator_style;           // owned copy or null
    WM_STYLE_SET* up_arrow_style;            // owned copy or null
    WM_STYLE_SET* down_arrow_style;          // owned copy or null
    WM_STYLE_SET* submenu_popup_style;       // owned copy or null
    INT_U8 mouse_was_down;
    INT_U8 cancel_was_down;
    INT_U8 activate_was_down;
    INT_U8 ignore_mouse;
    INT_U8 was_visible;
    // The constructor's drag option; WM_DIALOG::draggable follows it each frame.
    INT_U8 draggable;
    INT_U8 finished;
    WM_SCREEN_OBJECT* displaced_up;          // owned while out of the grid
    WM_SCREEN_OBJECT* displaced_down;        // owned while out of the grid
    WM_BUTTON* up_arrow;                     // owned
    WM_BUTTON* down_arrow;                   // owned
    INT_S32 up_arrow_row;
    INT_S32 down_arrow_row;
    WM_MENU* owner;                          // borrowed
    INT_U32 extra_cancel_key;
    INT_U8 cancel_must_release;
    INT_U32 typed_time;
    char typed[6];

private:
    void close_self();
    void choose();
    bool row_is_separator(INT_S32 row);
    INT_S32 row_height_of(INT_S32 row) const;
    INT_S32 grid_scroll_value() const;
    void set_grid_scroll_value(INT_S64 value);
    void scroll_by_one(bool up);
    void displace(INT_S32 row, bool up);
    void put_back(WM_SCREEN_OBJECT** displaced, INT_S32* row, WM_BUTTON* arrow);
    void place_in_row(WM_SCREEN_OBJECT* object, INT_S32 row);
    INT_S32 focused_row();
    // True when a focus callback deleted the menu.
    [[nodiscard]] bool type_ahead();
};
