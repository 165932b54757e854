// The keyboard focus across pop-ups: hints leave it alone, and a pop-up that
// goes gives it back to the object that had it before.
#include "wm/popup_focus.h"

#include "wm/dialog.h"
#include "wm/grid.h"
#include "wm/redraw.h"

void (*popup_focus_fallback)() = nullptr;

namespace
{

// Plain data, so that objects destroyed during static destruction never
// meet a destroyed container.
struct REMEMBERED_FOCUS
{
    const WM_SCREEN_OBJECT* popup;   // borrowed; null once destroyed
    WM_SCREEN_OBJECT* focus;         // borrowed; null once destroyed (or none)
};

constexpr int REMEMBERED_LIMIT = 32;
REMEMBERED_FOCUS remembered[REMEMBERED_LIMIT];
int remembered_count = 0;

// Dialogs run outside the pop-up list, each until it is destroyed.
constexpr int MODAL_LIMIT = 32;
REMEMBERED_FOCUS modal_remembered[MODAL_LIMIT];
int modal_count = 0;

void drop_modal_entry(int index)
{
    for (int i = index; i + 1 < modal_count; i++)
        modal_remembered[i] = modal_remembered[i + 1];
    modal_count--;
}

int find_modal_entry(const WM_SCREEN_OBJECT* dialog)
{
    for (int i = 0; i < modal_count; i++)
        if (modal_remembered[i].popup == dialog)
            return i;
    return -1;
}

void drop_entry(int index)
{
    for (int i = index; i + 1 < remembered_count; i++)
        remembered[i] = remembered[i + 1];
    remembered_count--;
}

// The object's subtree, grid cells included, holds target.
bool subtree_holds(const WM_SCREEN_OBJECT* object, const WM_SCREEN_OBJECT* target)
{
    if (object == target)
        return true;
    for (LLIST_NODE* node = object->children.head; node; node = node->next)
        if (subtree_holds(static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node)), target))
            return true;
    if (object->type_flags & WM_TYPE_GRID)
    {
        const WM_GRID* grid = static_cast<const WM_GRID*>(object);
        for (INT_S32 row = 0; row < grid->row_count; row++)
            for (INT_S16 column = 0; column < grid->rows[row]->column_count; column++)
            {
                const WM_SCREEN_OBJECT* cell = const_cast<WM_GRID*>(grid)->get_cell(column, row);
                if (cell != nullptr && subtree_holds(cell, target))
                    return true;
            }
    }
    return false;
}

bool can_return_to(WM_SCREEN_OBJECT* object)
{
    if (object == nullptr || !object->visible || !object->can_focus())
        return false;
    WM_SCREEN_OBJECT* top = find_input_popup();
    return top == nullptr || subtree_holds(top, object);
}

}   // namespace

bool popup_takes_input(const WM_SCREEN_OBJECT* popup)
{
    return popup != nullptr && (popup->type_flags & WM_TYPE_SCRIPT) == 0;
}

WM_SCREEN_OBJECT* find_input_popup()
{
    for (LLIST_NODE* node = popup_list.tail; node; node = node->previous)
    {
        WM_SCREEN_OBJECT* popup = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
        if (popup != nullptr && popup->visible && popup_takes_input(popup))
            return popup;
    }
    return nullptr;
}

bool popup_answered(const WM_SCREEN_OBJECT* popup)
{
    return popup != nullptr && (popup->type_flags & WM_TYPE_DIALOG) != 0 &&
           static_cast<const WM_DIALOG*>(popup)->is_closing();
}

bool covered_by_input_popup(const WM_SCREEN_OBJECT* object)
{
    const WM_SCREEN_OBJECT* top = find_input_popup();
    return top != nullptr && !subtree_holds(top, object);
}

void remember_focus_for_popup(WM_SCREEN_OBJECT* popup)
{
    if (!popup_takes_input(popup))
        return;
    for (int i = 0; i < remembered_count; i++)
        if (remembered[i].popup == popup)
            return;
    if (remembered_count == REMEMBERED_LIMIT)
        drop_entry(0);
    remembered[remembered_count++] = REMEMBERED_FOCUS{popup, focus_object};
}

void forget_popup_focus(const WM_SCREEN_OBJECT* object)
{
    for (int i = 0; i < remembered_count; i++)
    {
        if (remembered[i].popup == object)
            remembered[i].popup = nullptr;
        if (remembered[i].focus == object)
            remembered[i].focus = nullptr;
    }
    for (int i = modal_count - 1; i >= 0; i--)
    {
        if (modal_remembered[i].popup == object)
            drop_modal_entry(i);
        else if (modal_remembered[i].focus == object)
            modal_remembered[i].focus = nullptr;
    }
}

void remember_focus_for_modal(WM_SCREEN_OBJECT* dialog)
{
    if (dialog == nullptr)
        return;
    int index = find_modal_entry(dialog);
    if (index >= 0 && (focus_object == nullptr || subtree_holds(dialog, focus_object)))
        return;
    if (index < 0)
    {
        if (modal_count == MODAL_LIMIT)
            drop_modal_entry(0);
        index = modal_count++;
    }
    const bool inside = focus_object != nullptr && subtree_holds(dialog, focus_object);
    modal_remembered[index] = REMEMBERED_FOCUS{dialog, inside ? nullptr : focus_object};
}

void return_focus_from_modal(WM_SCREEN_OBJECT* dialog)
{
    const int index = find_modal_entry(dialog);
    if (index < 0)
        return;
    WM_SCREEN_OBJECT* const back_to = modal_remembered[index].focus;
    drop_modal_entry(index);
    // Whoever ended the run may have put the focus somewhere on purpose.
    WM_SCREEN_OBJECT* const old = focus_object;
    if (old != nullptr && !subtree_holds(dialog, old))
        return;
    if (can_return_to(back_to))
    {
        back_to->WM_SCREEN_OBJECT::set_focus();
        return;
    }
    // Nothing to return to: the focus leaves the dialog, so no key reaches
    // a control of it the user no longer sees.
    if (old != nullptr)
    {
        focus_object = nullptr;
        if (old->visible)
            old->show(false);
        if (old->focus_callback)
            old->focus_callback(old, old->focus_argument);
    }
    if (popup_focus_fallback != nullptr && focus_object == nullptr && find_input_popup() == nullptr)
        popup_focus_fallback();
}

void return_focus_from_closed_popups()
{
    for (int i = remembered_count - 1; i >= 0; i--)
    {
        const REMEMBERED_FOCUS entry = remembered[i];
        if (entry.popup != nullptr && popup_list_contains(entry.popup))
            continue;
        drop_entry(i);
        // Whoever closed it may have put the focus somewhere on purpose;
        // only a focus that went with the pop-up is given back.
        if (focus_object != nullptr && (entry.popup == nullptr || !subtree_holds(entry.popup, focus_object)))
            continue;
        // The focus comes back as it went: a field keeps its cursor and
        // its text unselected (Tab or a click into it selects the text, and
        // the next letter would replace what was typed before the pop-up).
        if (can_return_to(entry.focus))
            entry.focus->WM_SCREEN_OBJECT::set_focus();
        else if (popup_focus_fallback != nullptr && find_input_popup() == nullptr)
            popup_focus_fallback();
    }
}
