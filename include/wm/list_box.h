#pragma once
// WM_LIST_BOX: a drop-down list. A menu button whose pop-up items are the
// choices and whose face shows the selected choice's text (shortened to fit)
// and icon. A click on an item selects it, the wheel over the box steps
// through the choices, and the owner hears of choices the user made through
// the change callback, once, in the next process.
#include "core/types.h"
#include "wm/menu.h"

class WM_LIST_BOX;

// (list box, a, b) -> action code.
typedef ACTION_CODE (*LIST_BOX_CHANGE_CALLBACK)(WM_LIST_BOX* list_box, PTR_INT_CAST a, PTR_INT_CAST b);

extern DIALOG_EFFECTS default_list_effects;   // {0x60, 100, 200, 0xE0}

// No choice selected.
constexpr INT_S16 LIST_BOX_NONE = (INT_S16)0xFFFF;

class WM_LIST_BOX : public WM_MENU
{
public:
    // texts: count choices (null entries are skipped as add_item skips them).
    WM_LIST_BOX(INT_S16 x, INT_S16 y, INT_S16 w, INT_S16 h, INT_S32 ignored, INT_S16 count, const char* const* texts,
                INT_S16 selected_row, const WM_STYLE_SET* button_style, const WM_STYLE_SET* popup_style,
                const WM_STYLE_SET* ignored_style, const WM_STYLE_SET* item_style,
                const WM_STYLE_SET* alternate_item_style, const WM_STYLE_SET* up_arrow_style,
                const WM_STYLE_SET* down_arrow_style, LIST_BOX_CHANGE_CALLBACK callback, PTR_INT_CAST a,
                PTR_INT_CAST b, const DIALOG_EFFECTS* effects_record);
    // The grid cell's form: no arrow styles.
    WM_LIST_BOX(INT_S16 x, INT_S16 y, INT_S16 w, INT_S16 h, INT_S32 ignored, INT_S16 count, const char* const* texts,
                INT_S16 selected_row, const WM_STYLE_SET* button_style, const WM_STYLE_SET* ignored_style,
                const WM_STYLE_SET* popup_style, const WM_STYLE_SET* ignored_style_2, const WM_STYLE_SET* item_style,
                LIST_BOX_CHANGE_CALLBACK callback, PTR_INT_CAST a, PTR_INT_CAST b,
                const WM_STYLE_SET* alternate_item_style, const DIALOG_EFFECTS* effects_record);
    // From colours (pointers, read).
    WM_LIST_BOX(INT_S16 x, INT_S16 y, INT_S16 w, INT_S16 h, INT_S32 ignored, INT_S16 count, const char* const* texts,
                INT_S16 selected_row, const ARGB_COLOUR* background, const ARGB_COLOUR* foreground,
                const ARGB_COLOUR* highlight, INT_U8 shown, LIST_BOX_CHANGE_CALLBACK callback, PTR_INT_CAST a,
                PTR_INT_CAST b, const DIALOG_EFFECTS* effects_record);
    ~WM_LIST_BOX() override;

    void fill(INT_S16 count, const char* const* texts, INT_S16 selected_row);
    // Null for a null text or without pop-up. keep_value: the value as given,
    // else the row.
    WM_BUTTON* add_item(const char* text, PTR_INT_CAST value, bool as_submenu, bool keep_value,
                        bool separator_before);
    void select(INT_S16 row, bool by_program);
    void select_value(PTR_INT_CAST value, bool by_program);
    void show_selection();
    void set_face_text(const char* text);
    static ACTION_CODE on_item(WM_SCREEN_OBJECT* item, void* list_box, PTR_INT_CAST value);

    ACTION_CODE process() override;
    void set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children) override;

    // Fields, in order.
    INT_S16 selected;                 // LIST_BOX_NONE: none
    INT_S16 reported;                 // -1
    INT_U8 changed_by_user;
    INT_U8 refresh;
    PTR_INT_CAST selected_value;
    INT_U8 show_image;                // 1
    INT_U8 mouse_over;                // over the box in the previous frame
    LIST_BOX_CHANGE_CALLBACK change_callback;
    PTR_INT_CAST change_a;
    PTR_INT_CAST change_b;
    INT_S16 count;                    // rows, separators included
};
