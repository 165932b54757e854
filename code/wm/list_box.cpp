/*
 * A drop-down list box built on WM_MENU: each text becomes a popup item whose action is on_item,
 * and the button face mirrors the selected row's text (cut to fit) and icon through
 * show_selection. The selection changes through select and select_value, through on_item when an
 * item is clicked, and through the mouse wheel in process. process reports each change once,
 * comparing selected with reported, and calls change_callback only for changes marked as the
 * user's. The grid gets a helper that builds one over a cell and hands it to the cell.
 */
#include "wm/list_box.h"

#include <cstring>
#include <string>

#include "graphics/text.h"
#include "platform/linux/event_pump.h"
#include "wm/deletion_guard.h"
#include "wm/floating_menu.h"
#include "wm/grid.h"

// Used by each constructor when no effects record is passed.
DIALOG_EFFECTS default_list_effects = {0x60, 100, 200, 0xE0};

WM_LIST_BOX::WM_LIST_BOX(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h, INT_S32, INT_S16 n, const char* const* texts,
                         INT_S16 selected_row, const WM_STYLE_SET* button_style, const WM_STYLE_SET* popup_style,
                         const WM_STYLE_SET*, const WM_STYLE_SET* item_style, const WM_STYLE_SET* alternate_item_style,
                         const WM_STYLE_SET* up_arrow_style, const WM_STYLE_SET* down_arrow_style,
                         LIST_BOX_CHANGE_CALLBACK callback, PTR_INT_CAST a, PTR_INT_CAST b,
                         const DIALOG_EFFECTS* effects_record)
    : WM_MENU(px, py, w, h, "", 0, button_style, popup_style, item_style, alternate_item_style, nullptr,
              up_arrow_style, down_arrow_style, effects_record != nullptr ? effects_record : &default_list_effects,
              nullptr),
      selected(LIST_BOX_NONE), reported(-1), changed_by_user(0), refresh(0), selected_value(0), show_image(1),
      mouse_over(0), change_callback(callback), change_a(a), change_b(b), count(0)
{
    fill(n, texts, selected_row);
}

// Forwards to the style constructor; the two unnamed style arguments and the arrow styles are
// passed on as null.
WM_LIST_BOX::WM_LIST_BOX(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h, INT_S32 ignored, INT_S16 n,
                         const char* const* texts, INT_S16 selected_row, const WM_STYLE_SET* button_style,
                         const WM_STYLE_SET*, const WM_STYLE_SET* popup_style, const WM_STYLE_SET*,
                         const WM_STYLE_SET* item_style, LIST_BOX_CHANGE_CALLBACK callback, PTR_INT_CAST a,
                         PTR_INT_CAST b, const WM_STYLE_SET* alternate_item_style,
                         const DIALOG_EFFECTS* effects_record)
    : WM_LIST_BOX(px, py, w, h, ignored, n, texts, selected_row, button_style, popup_style, nullptr, item_style,
                  alternate_item_style, nullptr, nullptr, callback, a, b, effects_record)
{
}

WM_LIST_BOX::WM_LIST_BOX(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h, INT_S32, INT_S16 n, const char* const* texts,
                         INT_S16 selected_row, const ARGB_COLOUR* background, const ARGB_COLOUR* foreground,
                         const ARGB_COLOUR* highlight, INT_U8 shown, LIST_BOX_CHANGE_CALLBACK callback,
                         PTR_INT_CAST a, PTR_INT_CAST b, const DIALOG_EFFECTS* effects_record)
    : WM_MENU(px, py, w, h, background, foreground, highlight, foreground, "", shown, 0,
              effects_record != nullptr ? effects_record : &default_list_effects),
      selected(LIST_BOX_NONE), reported(-1), changed_by_user(0), refresh(0), selected_value(0), show_image(1),
      mouse_over(0), change_callback(callback), change_a(a), change_b(b), count(0)
{
    // The colour constructor sets left-aligned face text with a down arrow before the rows are
    // filled.
    draw_flags = BDF_LEFT_TEXT | BDF_DOWN_ARROW;
    fill(n, texts, selected_row);
}

WM_LIST_BOX::~WM_LIST_BOX() = default;

// Resets the state and adds one row per non-null text, numbered by count, so {"a", null, "b"}
// gives values 0 and 1. The start row is clamped: 9 with three rows becomes 2, and -1 becomes 0.
// changed_by_user is cleared so this first choice is never reported through the callback.
void WM_LIST_BOX::fill(INT_S16 n, const char* const* texts, INT_S16 selected_row)
{
    type_flags |= WM_TYPE_LIST_BOX;
    show_image = 1;
    count = 0;
    refresh = 0;
    mouse_over = 0;
    selected = LIST_BOX_NONE;
    reported = -1;
    for (INT_S16 i = 0; texts != nullptr && i < n; i++)
    {
        if (texts[i] == nullptr)
            continue;
        if (popup != nullptr)
            popup->add_item(texts[i], on_item, this, count, false);
        position_popup();
        count++;
    }
    if (count < 1)
        return;
    INT_S16 row = selected_row;
    if (row > count - 1)
        row = (INT_S16)(count - 1);
    if (row < 0)
        row = 0;
    if (row != selected)
    {
        selected = row;
        show_selection();
        redraw_label();
        changed_by_user = 0;
    }
}

// A separator advances count first, so the default value skips a number: with count 3 and a
// separator the item gets value 4 and count ends at 5. A submenu also takes a count but its value
// is not set here.
WM_BUTTON* WM_LIST_BOX::add_item(const char* text, PTR_INT_CAST value, bool as_submenu, bool keep_value,
                                 bool separator_before)
{
    if (text == nullptr)
        return nullptr;
    WM_BUTTON* item = nullptr;
    INT_S16 row = count;
    if (as_submenu)
    {
        if (popup != nullptr)
            item = popup->add_submenu(text, separator_before, false, nullptr, nullptr);
    }
    else
    {
        if (separator_before)
            count++;
        if (!keep_value)
            value = count;
        if (popup != nullptr)
            item = popup->add_item(text, on_item, this, value, separator_before);
    }
    position_popup();
    // The face is refreshed when the selected row is the one just added, so an early selection
    // shows once its item exists.
    if (selected != LIST_BOX_NONE && (selected == count || selected == row))
        show_selection();
    count++;
    return item;
}

// Out-of-range rows are clamped as in fill; an empty list or an unchanged row does nothing.
// by_program false marks the change for process to report.
void WM_LIST_BOX::select(INT_S16 row, bool by_program)
{
    if (count < 1)
        return;
    if (row > count - 1)
        row = (INT_S16)(count - 1);
    if (row < 0)
        row = 0;
    if (row == selected)
        return;
    selected = row;
    show_selection();
    if (visible)
        redraw_label();
    changed_by_user = by_program ? 0 : 1;
}

// Selects the first row whose item is not a submenu and carries the value; when none matches the
// selection stays.
void WM_LIST_BOX::select_value(PTR_INT_CAST value, bool by_program)
{
    if (popup == nullptr)
        return;
    for (INT_S32 r = 0; r < popup->row_count; r++)
    {
        WM_BUTTON* item = popup->get_item(r);
        if (item != nullptr && !(item->type_flags & WM_TYPE_MENU) && item->user_value == value)
        {
            select((INT_S16)r, by_program);
            return;
        }
    }
}

// The item's icon is copied only when it has pixels and a size; otherwise the box's icon is
// emptied. A missing item leaves selected_value as it was and blanks the face.
void WM_LIST_BOX::show_selection()
{
    WM_BUTTON* item = popup != nullptr ? popup->get_item(selected) : nullptr;
    if (item != nullptr)
    {
        selected_value = item->user_value;
        if (show_image)
        {
            if (item->icon.width > 0 && item->icon.height > 0 && item->icon.pixels != nullptr)
            {
                icon.create(item->icon.width, item->icon.height);
                icon.copy_from(&item->icon, 0, 0, 0, 0, item->icon.width, item->icon.height, 1);
            }
            else
                icon.create(0, 0);
            if (visible)
                redraw_label();
        }
    }
    set_face_text(item != nullptr ? item->text : "");
}

void WM_LIST_BOX::set_face_text(const char* face)
{
    std::string shown = face != nullptr ? face : "";
    IMAGE* target = drawing_target;
    const INT_S32 room = (INT_S32)width - left_gap - right_gap;
    // Characters are removed from the end until the text fits the width minus both gaps; a text
    // too wide even for one character leaves the face empty.
    while (!shown.empty() &&
           text_width(target, font_id, (INT_U16)font_x_size, (INT_U16)font_y_size, shown.c_str(), (INT_U32)-1, 0) >
               room)
        shown.pop_back();
    set_text(shown.c_str(), false);
}

// The clicked item is matched by pointer to its popup row; the change is marked as the user's and
// reported later by process, not here.
ACTION_CODE WM_LIST_BOX::on_item(WM_SCREEN_OBJECT* item, void* list_box, PTR_INT_CAST)
{
    WM_LIST_BOX* box = static_cast<WM_LIST_BOX*>(list_box);
    if (box == nullptr || box->popup == nullptr)
        return 0;
    for (INT_S32 r = 0; r < box->popup->row_count; r++)
    {
        if (box->popup->get_item(r) != item)
            continue;
        if (r != box->selected)
        {
            box->selected = (INT_S16)r;
            box->show_selection();
            if (box->visible)
                box->redraw_label();
            box->changed_by_user = 1;
        }
        break;
    }
    return 0;
}

ACTION_CODE WM_LIST_BOX::process()
{
    bool gone = false;
    ACTION_CODE result;
    {
        WM_DELETION_GUARD guard(deleted_flag, &gone);
        result = WM_MENU::process();
    }
    // The menu's own processing runs first; when it deleted the box or returned a result, the
    // wheel and reporting wait.
    if (gone || result != 0)
        return result;
    const INT_S16 px = mouse_x, py = mouse_y;
    if (!WM_BUTTON::is_over(px, py))
        mouse_over = 0;
    else if (mouse_over)
    {
        // The wheel is only read once the pointer has stayed over the box since the previous
        // frame; on entering, the count is cleared so turns made elsewhere are dropped. Example:
        // row 5 with 2 steps moves to row 3; with no selection the wheel picks row 0.
        if (wheel_count != 0)
        {
            const INT_S32 steps = wheel_count;
            wheel_count = 0;
            if (count > 0 && selected != LIST_BOX_NONE)
            {
                INT_S32 row = selected - steps;
                if (row < 0)
                    row = 0;
                if (row > count - 1)
                    row = count - 1;
                if (row != selected)
                    select((INT_S16)row, false);
            }
            else if (count > 0)
                select(0, false);
        }
    }
    else
    {
        wheel_count = 0;
        mouse_over = 1;
    }
    // Nothing more is done unless the selection differs from the last one reported or a resize
    // asked for a refresh.
    if (selected == reported && refresh == 0)
        return result;
    refresh = 0;
    show_selection();
    if (selected != reported)
    {
        if (changed_by_user && change_callback != nullptr)
        {
            // was_left_down reads as set while the callback runs and is restored afterwards.
            const INT_U8 saved = was_left_down;
            was_left_down = 1;
            // The callback may delete the box (or its grid or dialog): then
            // neither was_left_down nor reported is written.
            WM_DELETION_GUARD guard(deleted_flag, &gone);
            result = change_callback(this, change_a, change_b);
            if (gone)
                return result;
            was_left_down = saved;
        }
        reported = selected;
    }
    return result;
}

void WM_LIST_BOX::set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children)
{
    WM_MENU::set_size(new_width, new_height, resize_children);
    // The next process call runs show_selection again, fitting the face text to the new width.
    refresh = 1;
}

// The grid's list-box cell: the list box built over the cell.
WM_SCREEN_OBJECT* WM_GRID::add_list_box_cell(INT_S16 column, INT_S32 row, INT_S32 ignored, INT_S16 n,
                                             const char* const* texts, INT_S16 selected_row,
                                             const WM_STYLE_SET* button_style, const WM_STYLE_SET* ignored_style,
                                             const WM_STYLE_SET* popup_style, const WM_STYLE_SET* ignored_style_2,
                                             const WM_STYLE_SET* item_style, LIST_BOX_CHANGE_CALLBACK callback,
                                             PTR_INT_CAST a, PTR_INT_CAST b, const WM_STYLE_SET* alternate_item_style,
                                             const DIALOG_EFFECTS* effects_record)
{
    // Without a button style no box is built.
    if (button_style == nullptr)
        return nullptr;
    INT_S16 x1, y1, x2, y2;
    get_cell_screen_rect(column, row, &x1, &y1, &x2, &y2);
    // A reversed cell rectangle is clamped so the box is at least one pixel wide and tall.
    if (x2 < x1)
        x2 = x1;
    if (y2 < y1)
        y2 = y1;
    WM_LIST_BOX* box = new WM_LIST_BOX(x1, y1, (INT_S16)(x2 - x1 + 1), (INT_S16)(y2 - y1 + 1), ignored, n, texts,
                                       selected_row, button_style, ignored_style, popup_style, ignored_style_2,
                                       item_style, callback, a, b, alternate_item_style, effects_record);
    if (set_cell(column, row, box) == nullptr)
    {
        // Refused: nobody else would ever free it.
        delete box;
        return nullptr;
    }
    return box;
}
