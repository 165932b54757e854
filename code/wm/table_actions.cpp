// The table's rebuild and the user actions: header clicks, the Columns and
// Filters menus, column sets, the column dialog and the search dialog.
#include <initializer_list>
#include <new>

#include "wm/button.h"
#include "wm/deletion_guard.h"
#include "wm/caption.h"
#include "wm/flags_select.h"
#include "wm/floating_menu.h"
#include "wm/grid.h"
#include "wm/menu.h"
#include "wm/page_manager.h"
#include "wm/range_selector.h"
#include "wm/redraw.h"
#include "wm/table.h"
#include "wm/text_edit.h"
#include "wm/text_edit_dialog.h"

namespace
{

// The button's image becomes a whole copy of the icon (empty for an empty one).
void copy_icon(WM_BUTTON* button, const IMAGE& icon)
{
    // The icon is created at the source size even when pixels are null, leaving a blank image of
    // that size.
    if (button == nullptr)
        return;
    button->icon.create(icon.width, icon.height);
    if (icon.width > 0 && icon.height > 0 && icon.pixels != nullptr)
        button->icon.copy_from(&icon, 0, 0, 0, 0, icon.width, icon.height, 1);
}

void set_button_enabled(WM_BUTTON* button, bool on)
{
    // Nothing is done when the state already matches.
    if (button == nullptr || (button->enabled != 0) == on)
        return;
    if (button->visible)
        button->redraw_label();
    button->enabled = on ? 1 : 0;
    // A disabled button is also released, so it is not left pressed.
    if (!on)
        button->down = 0;
}

// A current filter or column set: the tick image when there is one, else
// the item's selected state.
void set_item_mark(WM_BUTTON* item, const IMAGE& tick, bool on)
{
    if (item == nullptr)
        return;
    if (tick.width != 0)
    {
        if (on)
            copy_icon(item, tick);
        else
            item->icon.create(0, 0);
        if (item->visible)
            item->redraw_label();
    }
    else
        item->set_selected(on ? 1 : 0);
}

// The table of a dialog that a table opened, else null.
WM_TABLE* dialog_table(const WM_SCREEN_OBJECT* dialog)
{
    // Only dialogs handled by on_action carry a table in their data word. That word is 0 after the
    // table's destructor has run, and the cast then gives null.
    if (dialog->event_callback != WM_TABLE::on_action)
        return nullptr;
    return reinterpret_cast<WM_TABLE*>(dialog->data_word);
}

void set_face(WM_BUTTON* button, const char* text)
{
    if (button != nullptr)
        (void)button->set_text(text, false);
}

}   // namespace

// ---- Rebuild ------------------------------------------------------------------------------

void WM_TABLE::rebuild()
{
    if (grid == nullptr)
        return;
    // The widths of the shown columns are packed in column order. For example, with four columns
    // where 0 and 2 are shown with widths 80 and 120, the result is {80, 120} and a count of 2.
    visible_count = 0;
    for (INT_S16 k = 0; k < column_count; k++)
        if (column_visible[k])
            visible_widths[visible_count++] = columns[k].width;
    // No shown column: one column of width 1 (the arrays hold at least one entry).
    if (visible_count == 0)
    {
        visible_widths[0] = 1;
        visible_count = 1;
    }
    // filter_name is null when no filter is set or when the current filter's name is null.
    const char* filter_name = filter >= 0 && filter < filter_count && filter_names[filter] != nullptr
                                  ? filter_names[filter]
                                  : nullptr;

    // The face is the current filter's name, "" for a null name, or the Filters text when no
    // filter is set.
    if (filter_on_menu && filters_menu != nullptr)
        set_face(filters_menu, filter >= 0 ? (filter_name != nullptr ? filter_name : "")
                                           : table_text(TABLE_TEXT_FILTERS));
    if (filter_label != nullptr)
    {
        MARN_STRING text(table_text(TABLE_TEXT_CURRENT_FILTER));
        // This gives, for example, "Current Filter: " followed by the filter name, or by "None"
        // when no filter is set.
        text.append(filter >= 0 ? (filter_name != nullptr ? filter_name : "") : table_text(TABLE_TEXT_NONE));
        filter_label->set_text(text.text != nullptr ? text.text : "", false);
    }
    if (search_button != nullptr)
    {
        // The face is the search prefix followed by the current search text.
        MARN_STRING text(search_prefix.text);
        text.append(search_text.text);
        set_face(search_button, text.text != nullptr ? text.text : "");
    }
    if (clear_callback != nullptr)
    {
        // The owner's callbacks may delete the table (a page rebuilt from them).
        WM_DELETION_GUARD guard(deleted_flag);
        clear_callback(this, clear_user);
        if (guard.gone())
            return;
    }

    // The grid is cleared before the widths are set and the header row is refilled.
    grid->clear(true);
    // Column records hold grid widths: a fixed width is a negative INT_S16.
    grid->set_column_widths((INT_S16)visible_count, reinterpret_cast<const INT_S16*>(visible_widths));

    INT_S16 position = 0;
    for (INT_S16 k = 0; k < column_count; k++)
    {
        if (!column_visible[k])
            continue;
        // For example, sort_column 3 gives column k = 2 the plus style, -3 gives it the minus
        // style, and every other shown column gets the plain header style.
        const WM_STYLE_SET* style = sort_column == k + 1    ? &header_style_plus
                                    : sort_column == -(k + 1) ? &header_style_minus
                                                              : &header_style;
        WM_SCREEN_OBJECT* cell =
            grid->add_button_cell(position, 0, columns[k].title.text != nullptr ? columns[k].title.text : "", style,
                                  on_action, (void*)(PTR_INT_CAST)TABLE_ACTION_HEADER, (PTR_INT_CAST)this,
                                  BUTTON_ON_RELEASE);
        if (cell != nullptr)
        {
            WM_BUTTON* button = static_cast<WM_BUTTON*>(cell);
            // The user word is the column index k, not the grid position. on_action turns it into
            // the sort code k + 1.
            button->set_user_word((PTR_INT_CAST)k);
            button->set_hint(columns[k].hint.text);
        }
        position++;
    }

    // The menu is refilled on every rebuild so that the Reset enabled state and the column set
    // marks follow the current columns.
    if (columns_menu != nullptr && columns_menu->popup != nullptr)
        fill_columns_menu();

    // The owner's populate callback gets the page range, the visibility array, the sort code and
    // the filter index.
    if (populate_callback != nullptr)
        populate_callback(this, &page, column_visible, sort_column, filter, populate_user);
}

// Empties the Columns popup and refills it with Change, Reset and one item per column set,
// repositioning the popup after each addition.
void WM_TABLE::fill_columns_menu()
{
    const INT_U64 shown = get_visible_columns();
    const INT_U64 defaults = get_default_columns();
    WM_FLOATING_MENU* popup = columns_menu->popup;
    popup->remove_arrow_rows();
    popup->remove_all_items();
    columns_menu->position_popup();

    WM_BUTTON* change = popup->add_item(table_text(TABLE_TEXT_CHANGE), on_action,
                                        (void*)(PTR_INT_CAST)TABLE_ACTION_COLUMNS, (PTR_INT_CAST)this, false);
    if (change != nullptr)
        change->activation = BUTTON_ON_RELEASE;
    columns_menu->position_popup();
    WM_BUTTON* reset = popup->add_item(table_text(TABLE_TEXT_RESET), on_action,
                                       (void*)(PTR_INT_CAST)TABLE_ACTION_RESET, (PTR_INT_CAST)this, false);
    if (reset != nullptr)
        reset->activation = BUTTON_ON_RELEASE;
    columns_menu->position_popup();
    // Reset is enabled only when the shown columns differ from the defaults.
    set_button_enabled(reset, shown != defaults);

    for (INT_S16 j = 0; j < column_set_count; j++)
    {
        const TABLE_COLUMN_SET& set = column_sets[j];
        const char* name = set.name.text != nullptr && set.name.text[0] != 0 ? set.name.text
                                                                             : table_text(TABLE_TEXT_UNKNOWN);
        WM_BUTTON* item = popup->add_item(name, on_action, (void*)(PTR_INT_CAST)TABLE_ACTION_COLUMN_SET,
                                          (PTR_INT_CAST)this, j == 0);
        columns_menu->position_popup();
        if (item == nullptr)
            continue;
        item->activation = BUTTON_ON_RELEASE;
        item->set_user_word((PTR_INT_CAST)j);
        // A set is marked only when its 64-bit mask equals the shown mask exactly.
        const INT_U64 mask = (INT_U64)set.mask_low | ((INT_U64)set.mask_high << 32);
        set_item_mark(item, tick_image, mask == shown);
    }
}

// ---- Filters and column sets --------------------------------------------------------------

void WM_TABLE::select_filter(INT_S16 f)
{
    // -1 means no filter and is accepted. Any other value outside 0 to filter_count - 1 is
    // ignored.
    if (f < -1 || f >= filter_count)
        return;
    // Picking the current filter clears it: with filter 2, f = 2 gives -1, while f = 0 gives 0.
    filter = f == filter ? -1 : f;
    if (filters_menu != nullptr && filters_menu->popup != nullptr)
    {
        WM_FLOATING_MENU* popup = filters_menu->popup;
        for (INT_S32 row = 0; row < popup->row_count; row++)
        {
            WM_BUTTON* item = popup->get_item(row);
            if (item != nullptr)
                set_item_mark(item, tick_image, item->data_word == (PTR_INT_CAST)(INT_S32)filter && filter >= 0);
        }
    }
    rebuild();
}

void WM_TABLE::set_column_sets(const TABLE_COLUMN_SET* sets, INT_S16 count)
{
    // The old sets are always dropped. If the new allocation fails, the table is left with no sets
    // and returns before rebuilding, so the menu keeps its old items until the next rebuild.
    delete[] column_sets;
    column_sets = nullptr;
    column_set_count = 0;
    if (count > 0 && sets != nullptr)
    {
        column_sets = new (std::nothrow) TABLE_COLUMN_SET[count];
        if (column_sets == nullptr)
            return;
        for (INT_S16 j = 0; j < count; j++)
        {
            column_sets[j].name.set(sets[j].name.text);
            column_sets[j].mask_low = sets[j].mask_low;
            column_sets[j].mask_high = sets[j].mask_high;
        }
        column_set_count = count;
    }
    rebuild();
}

// ---- Actions ------------------------------------------------------------------------------

ACTION_CODE WM_TABLE::on_action(WM_SCREEN_OBJECT* widget, void* action_pointer, PTR_INT_CAST user)
{
    const PTR_INT_CAST action = (PTR_INT_CAST)action_pointer;
    // Action 0, and any action above TABLE_ACTION_SEARCH, is ignored.
    if (widget == nullptr || action == 0 || action > TABLE_ACTION_SEARCH)
        return 0;
    WM_TABLE* table = reinterpret_cast<WM_TABLE*>(user);

    // Dialog reports: user is 1 for OK and 0 for Cancel, and the table is the
    // data word of a dialog a table opened (its handler is this one), 0 once
    // that table is gone. Any other dialog's data word is not a table.
    if (action == TABLE_ACTION_COLUMNS && (widget->type_flags & WM_TYPE_FLAGS_SELECT))
    {
        WM_FLAGS_SELECT* dialog = static_cast<WM_FLAGS_SELECT*>(widget);
        WM_TABLE* owner = dialog_table(dialog);
        if (user != 0 && owner != nullptr)
        {
            // OK only stores the chosen mask. process applies it and rebuilds on the next frame.
            dialog->get_flags(&owner->pending_mask_low, &owner->pending_mask_high);
            owner->pending_columns = 1;
        }
        // The dialog is closed on both OK and Cancel.
        dialog->close(1);
        return 0;
    }
    // The search dialog reports itself; other visible dialogs play no part.
    if (action == TABLE_ACTION_SEARCH && (widget->type_flags & WM_TYPE_TEXT_EDIT_DIALOG))
    {
        WM_TEXT_EDIT_DIALOG* dialog = static_cast<WM_TEXT_EDIT_DIALOG*>(widget);
        WM_TABLE* owner = dialog_table(dialog);
        if (user == 0 || owner == nullptr)
            return 2;
        owner->search_text.set(dialog->text_edit != nullptr ? dialog->text_edit->text.text : nullptr);
        owner->pending_rebuild = 1;
        return 2;
    }
    if (table == nullptr)
        return 0;

    switch (action)
    {
    case TABLE_ACTION_PAGE:
        // The page selector has already changed page, so only the grid needs refilling.
        table->rebuild();
        return 0;
    case TABLE_ACTION_COLUMNS:
        table->open_column_dialog();
        return 0;
    case TABLE_ACTION_RESET: {
        const INT_U64 defaults = table->get_default_columns();
        // The defaults go through the pending mask so that process applies them like any other
        // column change.
        table->pending_mask_low = (INT_U32)defaults;
        table->pending_mask_high = (INT_U32)(defaults >> 32);
        table->pending_columns = 1;
        return 0;
    }
    case TABLE_ACTION_HEADER: {
        const INT_S16 c = (INT_S16)(widget->data_word + 1);
        // Clicks cycle a column through c, then -c, then 0. For example, for column k = 1 (c = 2),
        // sort 0 becomes 2, 2 becomes -2, and -2 becomes 0.
        table->pending_sort = table->sort_column == c ? (INT_S16)-c : (table->sort_column == -c ? 0 : c);
        return 0;
    }
    case TABLE_ACTION_FILTER:
        // The item's data word is the filter index set when the Filters menu was built.
        table->pending_filter = (INT_S16)widget->data_word;
        return 0;
    case TABLE_ACTION_COLUMN_SET: {
        // The sets may have gone (a failed set_column_sets) while the items stay.
        const PTR_INT_CAST j = widget->data_word;
        if (table->column_sets == nullptr || j >= (PTR_INT_CAST)(INT_S32)table->column_set_count)
            return 0;
        table->pending_mask_low = table->column_sets[j].mask_low;
        table->pending_mask_high = table->column_sets[j].mask_high;
        table->pending_columns = 1;
        return 0;
    }
    case TABLE_ACTION_SEARCH:
        table->open_search_dialog();
        return 0;
    default:
        return 0;
    }
}

void WM_TABLE::open_column_dialog()
{
    // Opens a flag dialog preset to the shown columns, with the column hints as flag labels. Its
    // report comes back to on_action as TABLE_ACTION_COLUMNS.
    const INT_U64 shown = get_visible_columns();
    WM_FLAGS_SELECT* dialog = new WM_FLAGS_SELECT(-1, -1, 200, 100, "Select Flags");
    dialog->build(on_action, TABLE_ACTION_COLUMNS, column_dialog_style, column_dialog_grid_style);
    dialog->set_title(table_text(TABLE_TEXT_COLUMN_DIALOG_TITLE));
    const struct
    {
        WM_BUTTON* button;
        TABLE_TEXT face;
        const IMAGE* icon;
    } buttons[2] = {{dialog->ok_button, TABLE_TEXT_OK, &ok_icon}, {dialog->cancel_button, TABLE_TEXT_CANCEL, &cancel_icon}};
    for (const auto& entry : buttons)
    {
        if (entry.button == nullptr)
            continue;
        set_face(entry.button, table_text(entry.face));
        copy_icon(entry.button, *entry.icon);
        if (entry.button->visible)
            entry.button->redraw_label();
    }
    // The 64-bit mask is split into the low and high 32-bit words the dialog takes.
    dialog->set_flags((INT_U32)shown, (INT_U32)(shown >> 32), column_hints, (INT_U16)column_count);
    // This is the word that dialog_table reads back when the dialog reports.
    dialog->data_word = (PTR_INT_CAST)this;
    // The dialog is attached to the page manager's first area when there is one, else to the
    // table.
    WM_SCREEN_OBJECT* owner = page_manager != nullptr ? static_cast<WM_SCREEN_OBJECT*>(&page_manager->areas[0])
                                                      : static_cast<WM_SCREEN_OBJECT*>(this);
    add_popup(owner, dialog, false);
}

void WM_TABLE::open_search_dialog()
{
    // The default styles are initialised before default_dialog_frame_style is read as the
    // fallback.
    WM_DIALOG::init_default_styles();
    WM_STYLE_SET style;
    style.copy(search_dialog_style != nullptr ? search_dialog_style : &default_dialog_frame_style);
    WM_TEXT_EDIT_DIALOG* dialog =
        new WM_TEXT_EDIT_DIALOG(-1, -1, search_dialog_width, search_dialog_height, &style, 1, on_action,
                                (void*)(PTR_INT_CAST)TABLE_ACTION_SEARCH, table_text(TABLE_TEXT_OK),
                                table_text(TABLE_TEXT_CANCEL), table_text(TABLE_TEXT_SEARCH_DIALOG_TITLE), 256);
    // The edit box starts with the current search text.
    if (dialog->text_edit != nullptr)
        dialog->text_edit->set_text(search_text.text);
    if (dialog->prompt != nullptr)
        dialog->prompt->set_text(table_text(TABLE_TEXT_SEARCH_PROMPT), false);
    for (WM_BUTTON* button : {dialog->ok_button, dialog->cancel_button})
        if (button != nullptr)
        {
            copy_icon(button, button == dialog->ok_button ? ok_icon : cancel_icon);
            if (button->visible)
                button->redraw_label();
            // Both buttons are made focusable.
            button->focusable = 1;
        }
    dialog->data_word = (PTR_INT_CAST)this;
    // OK and Cancel answer 2: the table keeps no pointer, the pop-up list
    // deletes the closed dialog.
    dialog->child_close_result = 1;
    add_popup(search_button != nullptr ? static_cast<WM_SCREEN_OBJECT*>(search_button)
                                       : static_cast<WM_SCREEN_OBJECT*>(this),
              dialog, false);
}
