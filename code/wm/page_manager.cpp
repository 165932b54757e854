// Construction and destruction of the page manager, the page areas and their
// history, requesting and applying pages, and the manager's small services.
#include "wm/page_manager.h"

#include <cstdio>
#include <new>

#include "core/debug_stream.h"
#include "core/error.h"
#include "core/utilities.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/entry.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/sound_buffer.h"
#include "platform/linux/window.h"
#include "ptm/ptm_app_info.h"
#include "wm/click_sound.h"
#include "wm/dialog.h"
#include "wm/frame_dispatch.h"
#include "wm/redraw.h"

// The one manager in use: the constructor reports an error if another is set, and the destructor
// clears it.
WM_PAGE_MANAGER* page_manager = nullptr;

namespace
{

// Each emptied entry gets a fresh id, so it never matches the id of the page it held. go_back and
// go_forward skip only entries sharing the current id.
void empty_entry(PAGE_HISTORY_ENTRY* entry)
{
    entry->build = nullptr;
    entry->release = nullptr;
    entry->process = nullptr;
    entry->compare = nullptr;
    entry->leave = nullptr;
    entry->data = nullptr;
    entry->store = 0;
    entry->id = unique_time_stamp();
}

// Whether an entry of the area other than the given one holds the data.
bool data_held_elsewhere(const PAGE_AREA* area, const PAGE_HISTORY_ENTRY* except, const void* data)
{
    // Null data never counts as held, so entries without data are released normally.
    if (data == nullptr)
        return false;
    if (&area->pending != except && area->pending.data == data)
        return true;
    for (const PAGE_HISTORY_ENTRY& entry : area->history)
        if (&entry != except && entry.data == data)
            return true;
    return false;
}

// Discards an entry of the area. Data that another entry of the area still
// holds (the same page object requested again, a page ahead in the history
// requested anew) is passed on unreleased, so no page is built from freed data.
void discard_entry(PAGE_AREA* area, PAGE_HISTORY_ENTRY* entry)
{
    if (data_held_elsewhere(area, entry, entry->data))
        empty_entry(entry);
    else
        release_page_entry(entry);
}

// Drops the area's pending request: released unless a history entry holds its
// data.
void drop_pending(PAGE_AREA* area)
{
    bool held = false;
    if (area->pending.data != nullptr)
        for (const PAGE_HISTORY_ENTRY& entry : area->history)
            if (entry.data == area->pending.data)
                held = true;
    if (held)
        empty_entry(&area->pending);
    else
        release_page_entry(&area->pending);
}

// Marks a subtree hidden without invalidating anything.
void hide_quietly(WM_SCREEN_OBJECT* object)
{
    // Recurses through every child, so a whole area or pop-up tree is marked hidden and clean.
    if (object == nullptr)
        return;
    object->visible = 0;
    object->dirty = 0;
    for (LLIST_NODE* node = object->children.head; node; node = node->next)
        hide_quietly(static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node)));
}

// The current page's leave runs before its widgets are deleted.
void call_leave(PAGE_AREA* area)
{
    PAGE_HISTORY_ENTRY& entry = area->history[area->current];
    if (entry.leave)
        entry.leave();
}

}   // namespace

// ---- Entries ------------------------------------------------------------------

void release_page_entry(PAGE_HISTORY_ENTRY* entry)
{
    // The release function gets the data's address, so it can clear it; the entry is emptied
    // either way.
    if (entry == nullptr)
        return;
    if (entry->release)
        entry->release(&entry->data);
    empty_entry(entry);
}

// Every callback and the id must match. The compare function, if any, then decides; otherwise the
// data pointers must be the same. Two page objects requested with the same nonzero value share the
// id and page_compare calls them equal.
bool page_entries_equal(const PAGE_HISTORY_ENTRY* a, const PAGE_HISTORY_ENTRY* b)
{
    if (a->build != b->build || a->release != b->release || a->process != b->process ||
        a->compare != b->compare || a->leave != b->leave || a->id != b->id)
        return false;
    if (a->compare)
        return a->compare(a->data, b->data);
    return a->data == b->data;
}

// ---- Areas ----------------------------------------------------------------------

PAGE_AREA::PAGE_AREA() : current(0), count(1), requested(-1), rebuild(0)
{
    // count starts at 1: position 0 counts as in use even while empty.
    for (PAGE_HISTORY_ENTRY& entry : history)
        empty_entry(&entry);
    empty_entry(&pending);
}

PAGE_AREA::~PAGE_AREA() = default;

namespace
{

// reset_page_area; repaint false leaves the screen alone, for a manager that
// may be destroyed after the back buffer (a static object of another file).
void reset_area(PAGE_AREA* area, bool repaint)
{
    if (area == nullptr)
        return;
    // Saved before the children go and restored afterwards with dirty set to match, so an area
    // visible before the reset is redrawn.
    INT_U8 was_visible = area->visible;
    call_leave(area);
    area->delete_children(false, true);
    if (repaint)
        area->invalidate();
    area->visible = was_visible;
    area->dirty = was_visible;
    drop_pending(area);
    for (PAGE_HISTORY_ENTRY& entry : area->history)
        discard_entry(area, &entry);
    // Back to the state of a newly built area.
    area->current = 0;
    area->count = 1;
    area->requested = -1;
    area->rebuild = 0;
}

}   // namespace

void reset_page_area(PAGE_AREA* area)
{
    reset_area(area, true);
}

// ---- Construction ------------------------------------------------------------------

WM_PAGE_MANAGER::WM_PAGE_MANAGER(INT_S16 count, INT_S32 key_queue_size)
    : current_area(nullptr),
      areas(nullptr),
      area_count(0),
      current_index(0),
      fade_in_first_page(0),
      transition_duration(700),
      pointer_x(-1),
      pointer_y(-1),
      pointer_button(0),
      screen_width(0),
      screen_height(0),
      cursor_request(0)
{
    KEYBOARD_INFO keyboard_use;
    KEYBOARD_INFO::set_key_queue_size(key_queue_size);
    if (count < 1)
        report_error(0x69);
    if (page_manager != nullptr)
        report_error(0x6a);
    // With nothrow, a failed allocation gives null and is reported through report_error instead of
    // throwing.
    areas = new (std::nothrow) PAGE_AREA[count];
    if (areas == nullptr)
        report_error(0x6b);
    // A fresh area is already in the reset state; resetting it again would
    // only invalidate a screen that may not exist yet (the installer builds
    // its page manager before main, perhaps before the back buffer).
    page_manager = this;
    area_count = count;
    current_index = 0;
    current_area = &areas[0];
    // At library exit, the hook closes every page.
    library_exit_hook = page_manager_exit_hook;
    // Area i gets depth i; page_object_at likewise treats the highest index as topmost.
    for (INT_S16 i = 0; i < count; i++)
        areas[i].set_depth(i);
}

WM_PAGE_MANAGER::~WM_PAGE_MANAGER()
{
    // Nothing is repainted from here on: a static manager may outlive the
    // back buffer. Hiding the areas keeps their widgets' destructors from
    // invalidating too.
    for (LLIST_NODE* node = popup_list.head; node; node = node->next)
        hide_quietly(static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node)));
    // Each area is selected before its reset, because leave trampolines such as page_leave find
    // their page object through the manager's current area.
    for (INT_S16 i = 0; i < area_count; i++)
    {
        hide_quietly(&areas[i]);
        select_area(i);
        reset_area(&areas[i], false);
    }
    // A second pass, from the last area down, also deletes the remaining children with the first
    // flag set and discards any entry still holding data.
    for (INT_S16 i = (INT_S16)(area_count - 1); i >= 0; i--)
    {
        PAGE_AREA* area = &areas[i];
        reset_area(area, false);
        area->delete_children(true, true);
        discard_entry(area, &area->pending);
        for (PAGE_HISTORY_ENTRY& entry : area->history)
            discard_entry(area, &entry);
    }
    delete[] areas;
    areas = nullptr;
    current_area = nullptr;
    area_count = 0;
    current_index = 0;
    fade_in_first_page = 0;
    transition_duration = 0;
    // Cleared only if it still points at this manager.
    if (page_manager == this)
        page_manager = nullptr;
}

// ---- Area helpers ---------------------------------------------------------------------

INT_S16 WM_PAGE_MANAGER::area_index(INT_S16 area) const
{
    // -1 means the current area, and an out-of-range area gives -1: with 3 areas, 3 gives -1, and
    // -1 with current 1 gives 1.
    if (area == -1)
        area = current_index;
    return area >= 0 && area < area_count ? area : -1;
}

PAGE_AREA* WM_PAGE_MANAGER::area_at(INT_S16 area)
{
    INT_S16 index = area_index(area);
    return index < 0 ? nullptr : &areas[index];
}

// No range check: each caller passes an index already checked or taken from a loop over
// area_count.
void WM_PAGE_MANAGER::select_area(INT_S16 index)
{
    current_index = index;
    current_area = &areas[index];
}

// ---- Requests and application ------------------------------------------------------------

void WM_PAGE_MANAGER::request_page(INT_S16 area, PAGE_BUILD_FUNCTION build, PAGE_RELEASE_FUNCTION release,
                                   void* data, PAGE_PROCESS_FUNCTION process, INT_U8 store, INT_U32 id,
                                   PAGE_LEAVE_FUNCTION leave)
{
    // Records the request as the area's pending entry; nothing is built until apply_page. A null
    // build or an invalid area is ignored, and the area becomes current.
    INT_S16 index = area_index(area);
    if (build == nullptr || index < 0)
        return;
    select_area(index);
    PAGE_AREA* a = &areas[index];
    if (a->pending.data != nullptr)
    {
        // A request replaces one not yet applied; its data goes unless the new
        // request or a history entry holds it.
        if (a->pending.data == data)
            empty_entry(&a->pending);
        else
            drop_pending(a);
    }
    PAGE_HISTORY_ENTRY& pending = a->pending;
    pending.build = build;
    pending.release = release;
    pending.process = process;
    pending.data = data;
    pending.store = store;
    pending.leave = leave;
    // An id of 0 keeps the fresh id from empty_entry, so each such request counts as a new page in
    // the history.
    if (id != 0)
        pending.id = id;
    // A new request cancels a history jump set by go_to_page.
    a->requested = -1;
}

// Handles three cases. With nothing pending and no jump, it only rebuilds a current page flagged
// for rebuild. A jump moves to a stored position. A new request replaces the current page or is
// placed after it.
void WM_PAGE_MANAGER::apply_page(INT_S16 area)
{
    INT_S16 index = area_index(area);
    if (index < 0)
        return;
    PAGE_AREA* a = &areas[index];
    INT_U8 was_visible = a->visible;
    select_area(index);

    // A rebuild needs the area visible; the current entry is built again in place and the history
    // is untouched.
    if (a->pending.build == nullptr && a->requested == -1)
    {
        if (!a->rebuild || !a->visible)
            return;
        a->rebuild = 0;
        call_leave(a);
        a->delete_children(false, true);
        a->invalidate();
        a->visible = was_visible;
        a->dirty = was_visible;
        PAGE_HISTORY_ENTRY& entry = a->history[a->current];
        if (entry.build)
            entry.build(this);
        if (focus_object == nullptr)
            focus_next(this);
        redraw();
        return;
    }

    // The area is hidden during the change and given back its earlier visibility once the new page
    // is built.
    a->hide(false, true);
    call_leave(a);
    a->delete_children(false, true);

    if (a->requested != -1)
    {
        PAGE_HISTORY_ENTRY* leaving = &a->history[a->current];
        if (!leaving->store)
        {
            // A page that is not stored disappears when it is left: close the
            // gap so the positions stay contiguous.
            INT_S32 gone = a->current;
            discard_entry(a, leaving);
            // For example, with positions 0 to 3, current 1 not stored and requested 3: entry 1
            // goes, 2 and 3 move down, count becomes 3 and the jump lands on 2.
            for (INT_S32 p = gone + 1; p < PAGE_HISTORY_SIZE; p++)
            {
                a->history[p - 1] = a->history[p];
                empty_entry(&a->history[p]);
            }
            a->count--;
            if (a->requested > gone)
                a->requested--;
        }
        a->current = a->requested;
    }
    else
    {
        // Asking again for the page already shown replaces it instead of adding a second copy.
        if (page_entries_equal(&a->history[a->current], &a->pending))
            a->history[a->current].store = 0;
        // An unstored current page and every page ahead of it are discarded; the new page takes
        // its place.
        if (!a->history[a->current].store)
        {
            for (INT_S32 p = a->current; p < a->count; p++)
                discard_entry(a, &a->history[p]);
        }
        else
        {
            // A stored current page stays, and the new page goes one position after it, discarding
            // any forward history.
            a->current++;
            // With the history full, the oldest entry is dropped and the others shift down one, so
            // the new page lands at PAGE_HISTORY_SIZE - 1.
            if (a->current >= PAGE_HISTORY_SIZE)
            {
                discard_entry(a, &a->history[0]);
                for (INT_S32 p = 1; p < PAGE_HISTORY_SIZE; p++)
                    a->history[p - 1] = a->history[p];
                empty_entry(&a->history[PAGE_HISTORY_SIZE - 1]);
                a->current = PAGE_HISTORY_SIZE - 1;
            }
            else
            {
                for (INT_S32 p = a->current; p < a->count; p++)
                    discard_entry(a, &a->history[p]);
            }
        }
        a->history[a->current] = a->pending;
        // Positions after the new page are no longer in use.
        a->count = a->current + 1;
    }
    // Emptied without release: the history entry now holds the same data.
    empty_entry(&a->pending);
    a->requested = -1;

    PAGE_HISTORY_ENTRY& entry = a->history[a->current];
    if (entry.build)
        entry.build(this);
    // After a build, focus goes to the next object when none has it.
    if (focus_object == nullptr)
        focus_next(this);
    a->invalidate();
    a->visible = was_visible;
    a->dirty = was_visible;
    a->rebuild = 0;
}

// Applies each area once, starting at first_area and wrapping, with an invalid start treated as 0:
// with 3 areas and first 2 the order is 2, 0, 1. A single redraw follows.
void WM_PAGE_MANAGER::apply_all_pages(INT_S16 first_area)
{
    INT_S16 first = area_index(first_area);
    if (first < 0)
        first = 0;
    for (INT_S16 j = 0; j < area_count; j++)
        apply_page((INT_S16)((first + j) % area_count));
    redraw();
}

// ---- History -----------------------------------------------------------------------------

void WM_PAGE_MANAGER::go_to_page(INT_S32 index, INT_S16 area)
{
    // Only records the target; apply_page performs the jump. Asking for the current position flags
    // a rebuild instead, and a pending request is dropped because the jump replaces it.
    PAGE_AREA* a = area_at(area);
    if (a == nullptr || index < 0 || index >= a->count)
        return;
    if (index == a->current)
    {
        a->rebuild = 1;
        return;
    }
    select_area(area_index(area));
    drop_pending(a);
    a->requested = index;
}

void WM_PAGE_MANAGER::go_back(INT_S16 area)
{
    PAGE_AREA* a = area_at(area);
    if (a == nullptr)
        return;
    // Goes to the nearest earlier position with a different id: with ids 5, 9, 9 and current 2, it
    // goes to 0.
    INT_U32 id = a->history[a->current].id;
    for (INT_S32 p = a->current - 1; p >= 0; p--)
        if (a->history[p].id != id)
        {
            go_to_page(p, area);
            return;
        }
}

void WM_PAGE_MANAGER::go_forward(INT_S16 area)
{
    PAGE_AREA* a = area_at(area);
    if (a == nullptr)
        return;
    INT_U32 id = a->history[a->current].id;
    for (INT_S32 p = a->current + 1; p < a->count; p++)
        if (a->history[p].id != id)
        {
            go_to_page(p, area);
            return;
        }
}

// Also requires that the target has a build function, so an emptied slot does not count.
bool WM_PAGE_MANAGER::can_go_back(INT_S16 area)
{
    PAGE_AREA* a = area_at(area);
    if (a == nullptr)
        return false;
    INT_U32 id = a->history[a->current].id;
    for (INT_S32 p = a->current - 1; p >= 0; p--)
        if (a->history[p].id != id)
            return a->history[p].build != nullptr;
    return false;
}

bool WM_PAGE_MANAGER::can_go_forward(INT_S16 area)
{
    PAGE_AREA* a = area_at(area);
    if (a == nullptr)
        return false;
    INT_U32 id = a->history[a->current].id;
    for (INT_S32 p = a->current + 1; p < a->count; p++)
        if (a->history[p].id != id)
            return a->history[p].build != nullptr;
    return false;
}

// Discards every slot except the current one and moves that one to position 0. It is marked
// unstored, so the next new page replaces it.
void WM_PAGE_MANAGER::clear_other_pages(INT_S16 area)
{
    PAGE_AREA* a = area_at(area);
    if (a == nullptr)
        return;
    for (INT_S32 p = 0; p < PAGE_HISTORY_SIZE; p++)
        if (p != a->current)
            discard_entry(a, &a->history[p]);
    if (a->current != 0)
    {
        a->history[0] = a->history[a->current];
        empty_entry(&a->history[a->current]);
        a->current = 0;
    }
    a->history[0].store = 0;
    a->count = 1;
}

void WM_PAGE_MANAGER::remove_page(INT_S32 index, INT_S16 area)
{
    PAGE_AREA* a = area_at(area);
    // An index outside the positions in use would release an empty or foreign
    // slot and shrink the count below 1.
    if (a == nullptr || index < 0 || index >= a->count)
        return;
    // The shown page cannot go now; marked unstored, it is discarded when a jump leaves it or
    // replaced by the next request.
    if (index == a->current)
    {
        a->history[index].store = 0;
        return;
    }
    discard_entry(a, &a->history[index]);
    a->count--;
    for (INT_S32 p = index + 1; p < PAGE_HISTORY_SIZE; p++)
    {
        a->history[p - 1] = a->history[p];
        empty_entry(&a->history[p]);
        // The current position follows its entry down: removing 0 with current 2 leaves current at
        // 1.
        if (a->current == p)
            a->current--;
    }
}

void* WM_PAGE_MANAGER::get_page_data(INT_S32 index, INT_S16 area)
{
    PAGE_AREA* a = area_at(area);
    if (a == nullptr || index < 0 || index >= a->count)
        return nullptr;
    return a->history[index].data;
}

// Checks the pending entry and every position in use in all areas.
bool WM_PAGE_MANAGER::page_data_in_use(const void* data)
{
    for (INT_S16 i = 0; i < area_count; i++)
    {
        const PAGE_AREA& a = areas[i];
        if (a.pending.data == data)
            return true;
        for (INT_S32 p = 0; p < a.count && p < PAGE_HISTORY_SIZE; p++)
            if (a.history[p].data == data)
                return true;
    }
    return false;
}

// Prints from the newest position down, naming each entry through app_info, or by its id in hex
// when no name is found.
void WM_PAGE_MANAGER::print_history(INT_S16 area, WM_PTM_APP_INFO* app_info)
{
    PAGE_AREA* a = area_at(area);
    if (a == nullptr)
        return;
    DEBUG_STREAM* stream = marn_modules_stream();
    debug_printf(stream, "Current Page History\n--------------------\n\n");
    for (INT_S32 i = a->count - 1; i >= 0; i--)
    {
        const PAGE_HISTORY_ENTRY& entry = a->history[i];
        const char* name = app_info ? app_info->get_page_name(entry.id, area) : nullptr;
        char id_text[16];
        if (name == nullptr)
        {
            snprintf(id_text, sizeof id_text, "0x%X", entry.id);
            name = id_text;
        }
        debug_printf(stream, "%2d - %s%s%s\n", (int)i, name, i == a->current ? " <- Current Page" : "",
                     entry.store ? "" : " (Don't Store)");
    }
    debug_printf(stream, "\n");
}

void WM_PAGE_MANAGER::close_all_pages()
{
    IMAGE* target = drawing_target;
    // Skipped for a missing or empty target, where the right edge would be -1.
    if (target != nullptr && target->width > 0 && target->height > 0)
        target->set_clip(0, 0, (INT_S16)(target->width - 1), (INT_S16)(target->height - 1));
    for (INT_S16 s = 0; s < SCREEN_COUNT; s++)
        if (is_window_open((INT_U16)s))
            screen_images[s].grab(0, 0, nullptr, 0);
    for (INT_S16 i = 0; i < area_count; i++)
    {
        select_area(i);
        PAGE_AREA* a = &areas[i];
        a->hide(false, true);
        call_leave(a);
        a->delete_children(false, true);
        discard_entry(a, &a->history[a->current]);
    }
    if (area_count > 0)
        areas[0].delete_children(true, false);
}

// ---- Services ----------------------------------------------------------------------------

void page_manager_exit_hook()
{
    // Deletes the click sound, then closes every page of the current manager.
    if (click_sound != nullptr)
    {
        delete click_sound;
        click_sound = nullptr;
    }
    if (page_manager != nullptr)
        page_manager->close_all_pages();
}

// Searches from the last area down. The first object found that is not an area itself is returned;
// when the point hits only bare areas, the highest-index one is returned.
WM_SCREEN_OBJECT* page_object_at(WM_PAGE_MANAGER* manager, INT_S16 px, INT_S16 py)
{
    if (manager == nullptr)
        return nullptr;
    WM_SCREEN_OBJECT* topmost_area = nullptr;
    for (INT_S16 i = (INT_S16)(manager->area_count - 1); i >= 0; i--)
    {
        PAGE_AREA* area = &manager->areas[i];
        WM_SCREEN_OBJECT* found = area->find_object_at(px, py);
        if (found == nullptr)
            continue;
        if (found != area)
            return found;
        if (topmost_area == nullptr)
            topmost_area = area;
    }
    return topmost_area;
}

// The whole of screen 0 with inclusive corners, and null outputs are skipped: 800 by 480 gives 0,
// 0, 799, 479.
void get_page_area_rect(INT_S16* x1, INT_S16* y1, INT_S16* x2, INT_S16* y2)
{
    if (x1)
        *x1 = 0;
    if (y1)
        *y1 = 0;
    if (x2)
        *x2 = (INT_S16)(get_screen_width(0) - 1);
    if (y2)
        *y2 = (INT_S16)(get_screen_height(0) - 1);
}

// Closes with effects played.
void close_popup_dialogs()
{
    close_popup_dialogs_with_result(page_manager, 0);
}

void close_popup_dialogs_with_result(WM_PAGE_MANAGER*, INT_U8 skip_effects)
{
    // Top first; close only starts each dialog's closing effect, whose finish
    // answers 4 so that the pop-up list deletes it.
    for (LLIST_NODE* node = popup_list.tail; node; node = node->previous)
    {
        WM_SCREEN_OBJECT* popup = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
        // Pop-ups that are not dialogs, such as menu pop-ups, stay open.
        if (popup == nullptr || !(popup->type_flags & WM_TYPE_DIALOG))
            continue;
        WM_DIALOG* dialog = static_cast<WM_DIALOG*>(popup);
        dialog->skip_effects = skip_effects;
        dialog->close(1);
    }
}
