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

// The focus to give back, per pop-up, oldest first; a full list forgets its
// oldest entry.
struct REMEMBERED_LIST
{
    static constexpr int LIMIT = 32;
    REMEMBERED_FOCUS entries[LIMIT];
    int count;

    void drop(int index)
    {
        for (int i = index; i + 1 < count; i++)
            entries[i] = entries[i + 1];
        count--;
    }
    int find(const WM_SCREEN_OBJECT* popup) const
    {
        for (int i = 0; i < count; i++)
            if (entries[i].popup == popup)
                return i;
        return -1;
    }
    // The entry's index, appended when new.
    int add(const WM_SCREEN_OBJECT* popup)
    {
        const int index = find(popup);
        if (index >= 0)
            return index;
        if (count == LIMIT)
            drop(0);
        entries[count] = REMEMBERED_FOCUS{popup, nullptr};
        return count++;
    }
};

// Pop-ups in the list, and dialogs run outside it (each until it is
// destroyed).
REMEMBERED_LIST remembered;
REMEMBERED_LIST modal_remembered;

bool can_return_to(WM_SCREEN_OBJECT* object)
{
    if (object == nullptr || !object->visible || !object->can_focus())
        return false;
    WM_SCREEN_OBJECT* top = find_input_popup();
    return top == nullptr || subtree_holds(top, object);
}

// The focus went with the pop-up: it is none, or inside the pop-up (null
// once destroyed). Otherwise whoever closed it put the focus somewhere on
// purpose.
bool focus_went_with(const WM_SCREEN_OBJECT* popup)
{
    return focus_object == nullptr || (popup != nullptr && subtree_holds(popup, focus_object));
}

// The focus comes back as it went: a field keeps its cursor and its text
// unselected (Tab or a click into it selects the text, and the next letter
// would replace what was typed before the pop-up). False when the object
// cannot take it.
bool give_focus_back(WM_SCREEN_OBJECT* object)
{
    if (!can_return_to(object))
        return false;
    object->WM_SCREEN_OBJECT::set_focus();
    return true;
}

}   // namespace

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
    if (!popup_takes_input(popup) || remembered.find(popup) >= 0)
        return;
    remembered.entries[remembered.add(popup)].focus = focus_object;
}

void forget_popup_focus(const WM_SCREEN_OBJECT* object)
{
    for (int i = 0; i < remembered.count; i++)
    {
        if (remembered.entries[i].popup == object)
            remembered.entries[i].popup = nullptr;
        if (remembered.entries[i].focus == object)
            remembered.entries[i].focus = nullptr;
    }
    for (int i = modal_remembered.count - 1; i >= 0; i--)
    {
        if (modal_remembered.entries[i].popup == object)
            modal_remembered.drop(i);
        else if (modal_remembered.entries[i].focus == object)
            modal_remembered.entries[i].focus = nullptr;
    }
    for (MODAL_RUN* run = modal_runs; run != nullptr; run = run->outer)
    {
        if (run->dialog == object)
            run->dialog = nullptr;
        if (run->focus == object)
            run->focus = nullptr;
    }
}

void remember_focus_for_modal(WM_SCREEN_OBJECT* dialog)
{
    if (dialog == nullptr)
        return;
    const bool outside = !focus_went_with(dialog);
    const bool known = modal_remembered.find(dialog) >= 0;
    if (known && !outside)
        return;
    modal_remembered.entries[modal_remembered.add(dialog)].focus = outside ? focus_object : nullptr;
}

MODAL_RUN* modal_runs = nullptr;

void begin_modal_run(MODAL_RUN* run, WM_SCREEN_OBJECT* dialog)
{
    remember_focus_for_modal(dialog);
    const int index = modal_remembered.find(dialog);
    *run = MODAL_RUN{dialog, index >= 0 ? modal_remembered.entries[index].focus : nullptr, modal_runs};
    modal_runs = run;
}

void end_modal_run(MODAL_RUN* run)
{
    // Unchained first, so nothing the focus callbacks start finds it. Runs
    // nest as calls do: the one ending is the innermost.
    modal_runs = run->outer;
    // The entry stays while the dialog lives: run again, it gives the focus
    // back where this run did.
    if (!focus_went_with(run->dialog) || give_focus_back(run->focus))
        return;
    // Nothing to return to: the focus leaves the dialog, so no key reaches
    // a control of it the user no longer sees.
    if (WM_SCREEN_OBJECT* const old = focus_object)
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
    for (int i = remembered.count - 1; i >= 0; i--)
    {
        const REMEMBERED_FOCUS entry = remembered.entries[i];
        if (entry.popup != nullptr && popup_list_contains(entry.popup))
            continue;
        remembered.drop(i);
        if (focus_went_with(entry.popup) && !give_focus_back(entry.focus) && popup_focus_fallback != nullptr &&
            find_input_popup() == nullptr)
            popup_focus_fallback();
    }
}
