// One frame of the page manager, the action codes, and the keyboard focus
// order.
#include "wm/frame_dispatch.h"

#include <ctime>

#include "core/seams.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/desktop.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "wm/grid.h"
#include "wm/popup_focus.h"
#include "wm/redraw.h"

INT_U8 focus_seen = 0;
INT_U8 focus_processed = 0;

namespace
{

// Key states asked during the running frame; the pump does not run inside a
// frame, so they cannot change meanwhile.
struct KEY_CACHE
{
    INT_S32 frames_running = 0;
    INT_S32 used = 0;
    INT_U32 keysyms[16];
    bool held[16];
};
KEY_CACHE key_cache;

// The pop-up that took the keys as the running frame began, and whether it
// has been destroyed since.
const WM_SCREEN_OBJECT* key_popup = nullptr;
bool key_popup_gone = false;

constexpr INT_S8 BUSY_CURSOR = 6;

INT_U32 wall_seconds()
{
    return (INT_U32)(marn_seams.wall_clock != nullptr ? marn_seams.wall_clock() : time(nullptr));
}

bool is_focusable(WM_SCREEN_OBJECT* object)
{
    return object->can_focus() && object->visible;
}

struct FOCUS_WALK
{
    bool found;
    WM_SCREEN_OBJECT* first;
    WM_SCREEN_OBJECT* last;
    WM_SCREEN_OBJECT* previous;
    WM_SCREEN_OBJECT* next;
};

void scan(WM_PAGE_MANAGER* manager, WM_SCREEN_OBJECT* object, FOCUS_WALK* walk);

// The cells of a grid follow its children in the focus order, row by row over
// the rows the grid shows wholly, each cell with its own subtree.
void scan_grid_cells(WM_PAGE_MANAGER* manager, WM_SCREEN_OBJECT* object, FOCUS_WALK* walk)
{
    WM_GRID* grid = static_cast<WM_GRID*>(object);
    for (INT_S32 row = 0; row < grid->row_count; row++)
    {
        if (!grid->is_row_visible(row))
            continue;
        for (INT_S16 column = 0; column < grid->rows[row]->column_count; column++)
        {
            if (walk->previous && walk->next)
                return;
            WM_SCREEN_OBJECT* cell = grid->get_cell(column, row);
            if (cell != nullptr)
                scan(manager, cell, walk);
        }
    }
}

void scan(WM_PAGE_MANAGER* manager, WM_SCREEN_OBJECT* object, FOCUS_WALK* walk)
{
    if (object == nullptr || !object->visible)
        return;
    if (is_focusable(object))
    {
        if (walk->first == nullptr)
            walk->first = object;
        walk->last = object;
        if (object == focus_object)
            walk->found = true;
        else if (!walk->found && focus_object != nullptr)
            walk->previous = object;
        else if (walk->next == nullptr)
            walk->next = object;
    }
    for (LLIST_NODE* node = object->children.head; node; node = node->next)
    {
        if (walk->previous && walk->next)
            return;
        scan(manager, static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node)), walk);
    }
    if (object->type_flags & WM_TYPE_GRID)
        scan_grid_cells(manager, object, walk);
}

// The whole focus order, or only the topmost pop-up that takes input while one shows.
FOCUS_WALK scan_all(WM_PAGE_MANAGER* manager)
{
    FOCUS_WALK walk = {false, nullptr, nullptr, nullptr, nullptr};
    if (WM_SCREEN_OBJECT* top = find_input_popup())
    {
        scan(manager, top, &walk);
        return walk;
    }
    for (INT_S16 i = 0; i < manager->area_count; i++)
        scan(manager, &manager->areas[i], &walk);
    return walk;
}

bool give_focus(WM_SCREEN_OBJECT* object)
{
    if (object == nullptr)
        return false;
    object->set_focus();
    return focus_object == object;
}

bool focus_area_step(WM_PAGE_MANAGER* manager, INT_S32 step)
{
    if (manager == nullptr || manager->area_count < 1 || find_input_popup() != nullptr)
        return false;
    INT_S32 n = manager->area_count;
    INT_S32 start = focus_object != nullptr && focus_object->depth >= 0 ? focus_object->depth : 0;
    for (INT_S32 i = 1; i <= n; i++)
    {
        INT_S32 index = ((start + step * i) % n + n) % n;
        PAGE_AREA* area = &manager->areas[index];
        if (!area->visible)
            continue;
        FOCUS_WALK walk = {false, nullptr, nullptr, nullptr, nullptr};
        scan(manager, area, &walk);
        return give_focus(walk.first);
    }
    return false;
}

void show_busy_cursor()
{
    if (current_cursor != BUSY_CURSOR)
    {
        current_cursor = BUSY_CURSOR;
        select_mouse_cursor(BUSY_CURSOR, 0);
    }
}

}   // namespace

// A frame inside another (a callback that runs frames of its own) steps the
// key stream: the states the outer frame read are stale from then on, in
// the inner frame and after it.
WM_INPUT_FRAME::WM_INPUT_FRAME()
{
    key_cache.frames_running++;
    key_cache.used = 0;
    begin_input_frame();
}

WM_INPUT_FRAME::~WM_INPUT_FRAME()
{
    key_cache.frames_running--;
    key_cache.used = 0;
    end_input_frame();
}

void forget_key_popup(const WM_SCREEN_OBJECT* object)
{
    if (object != nullptr && object == key_popup)
        key_popup_gone = true;
}

bool control_with(INT_U32 modifiers)
{
    if (modifiers & KEY_MODIFIERS_KNOWN)
        return (modifiers & KEY_MODIFIER_CONTROL) != 0;
    return key_held(WM_KEY_CONTROL_L) || key_held(WM_KEY_CONTROL_R);
}

bool shift_with(INT_U32 modifiers)
{
    if (modifiers & KEY_MODIFIERS_KNOWN)
        return (modifiers & KEY_MODIFIER_SHIFT) != 0;
    return key_held(WM_KEY_SHIFT_L) || key_held(WM_KEY_SHIFT_R);
}

bool key_held(INT_U32 keysym)
{
    if (key_cache.frames_running == 0)
        return is_key_down(keysym);
    for (INT_S32 i = 0; i < key_cache.used; i++)
        if (key_cache.keysyms[i] == keysym)
            return key_cache.held[i];
    bool held = is_key_down(keysym);
    if (key_cache.used < 16)
    {
        key_cache.keysyms[key_cache.used] = keysym;
        key_cache.held[key_cache.used] = held;
        key_cache.used++;
    }
    return held;
}

bool key_tapped(INT_U32 keysym)
{
    return keysym != 0 && pending_keysym == keysym && pending_key_new && !key_held(keysym);
}

void focus_scan(WM_PAGE_MANAGER* manager, WM_SCREEN_OBJECT* object, bool* found, WM_SCREEN_OBJECT** first,
                WM_SCREEN_OBJECT** last, WM_SCREEN_OBJECT** previous, WM_SCREEN_OBJECT** next)
{
    FOCUS_WALK walk = {*found, *first, *last, *previous, *next};
    scan(manager, object, &walk);
    *found = walk.found;
    *first = walk.first;
    *last = walk.last;
    *previous = walk.previous;
    *next = walk.next;
}

bool focus_next(WM_PAGE_MANAGER* manager)
{
    if (manager == nullptr)
        return false;
    FOCUS_WALK walk = scan_all(manager);
    return give_focus(walk.next ? walk.next : walk.first);
}

bool focus_previous(WM_PAGE_MANAGER* manager)
{
    if (manager == nullptr)
        return false;
    FOCUS_WALK walk = scan_all(manager);
    return give_focus(walk.previous ? walk.previous : walk.last);
}

bool focus_area_up(WM_PAGE_MANAGER* manager)
{
    return focus_area_step(manager, 1);
}

bool focus_area_down(WM_PAGE_MANAGER* manager)
{
    return focus_area_step(manager, -1);
}

void WM_PAGE_MANAGER::rebuild_area(INT_S16 index, bool delete_popups)
{
    select_area(index);
    PAGE_AREA* area = &areas[index];
    PAGE_HISTORY_ENTRY& entry = area->history[area->current];
    if (entry.leave)
        entry.leave();
    area->delete_children(delete_popups, true);
    if (area->history[area->current].build)
        area->history[area->current].build(this);
    if (focus_object == nullptr)
        focus_next(this);
}

ACTION_CODE WM_PAGE_MANAGER::run_frame(INT_U8 present)
{
    KEYBOARD_INFO keyboard_use;
    WM_INPUT_FRAME input_frame;
    if (screen_width == 0 || screen_height == 0)
    {
        screen_width = (INT_S16)get_screen_width(0);
        screen_height = (INT_S16)get_screen_height(0);
    }
    focus_seen = 0;
    focus_processed = 0;
    cursor_request = 0;
    // A frame run from inside another frame's callback keeps the outer
    // frame's pop-up for when it ends.
    const WM_SCREEN_OBJECT* const outer_key_popup = key_popup;
    const bool outer_key_popup_gone = key_popup_gone;
    WM_SCREEN_OBJECT* const keys_for = find_input_popup();
    key_popup = keys_for;
    key_popup_gone = false;
    // A dialog on top that has answered takes no keys while its closing
    // effect runs: they wait for what is on top once it has gone.
    const bool keys_wait = popup_answered(keys_for);

    bool simulated = pointer_x != -1 && pointer_y != -1;
    INT_S16 saved_mouse_x = mouse_x, saved_mouse_y = mouse_y;
    bool saved_button = (mouse_buttons & 1) != 0;
    if (simulated)
    {
        mouse_x = pointer_x;
        mouse_y = pointer_y;
        mouse_input_time = wall_seconds();
        MOUSE_INFO::set_mouse_button(1, pointer_button != 0);
    }

    if (pending_keysym == WM_KEY_TAB && !keys_wait)
    {
        const INT_U32 modifiers = pending_key_modifiers;
        KEYBOARD_INFO::get_last_keysym();
        bool shift = shift_with(modifiers);
        bool control = control_with(modifiers);
        if (shift && control)
            focus_area_down(this);
        else if (shift)
            focus_previous(this);
        else if (control)
            focus_area_up(this);
        else
            focus_next(this);
    }

    // Update phase, topmost area first, repainting after each. The clock is
    // read once for the frame's updates (a read is a system call).
    INT_U8 saved_refresh = update_refresh;
    if (update_refresh)
    {
        frame_time = get_ms_time();
        blink_phase_mask = blink_mask_for_time(frame_time);
        update_refresh = 0;
    }
    ACTION_CODE code = 0;
    INT_S16 action_area = 0;
    for (INT_S16 i = (INT_S16)(area_count - 1); i >= 0; i--)
    {
        select_area(i);
        PAGE_AREA* area = &areas[i];
        if (area->history[area->current].build == nullptr && area->pending.build != nullptr)
        {
            if (code == 0)
                action_area = i;
            code = fade_in_first_page ? ACTION_FADE_IN : ACTION_APPLY_PAGES;
            area->show(false);
        }
        if (code == 0)
        {
            ACTION_CODE r = area->update(false);
            redraw();
            if (r != 0 && r != 1)
            {
                code = r;
                action_area = i;
            }
        }
    }
    bool update_gave_code = code != 0;
    if (code == 0 && area_count > 0)
        code = areas[0].update(true);
    update_refresh = saved_refresh;

    // Process phase: the topmost pop-up's area alone while pop-ups show.
    // Nothing is processed while a dialog that answered goes, the frame it
    // goes in included: the keys wait for what is on top once it has gone
    // and has given the focus back.
    bool widgets_processed = false;
    if (keys_wait)
        focus_seen = 1;   // the focus goes back with the dialog: keep it where it is
    else if (!update_gave_code && code == 0)
    {
        if (WM_SCREEN_OBJECT* top = find_input_popup())
        {
            INT_S16 d = top->depth;
            INT_S16 index = d < -1 ? (INT_S16)(-2 - d) : d;
            if (d != -1 && index >= 0 && index < area_count)
            {
                action_area = index;
                select_area(index);
                PAGE_AREA* area = &areas[index];
                PAGE_PROCESS_FUNCTION page_process = area->history[area->current].process;
                if (page_process)
                    code = page_process();
                if (code == 0)
                {
                    widgets_processed = true;
                    code = area->process();
                }
            }
        }
        else
        {
            for (INT_S16 i = (INT_S16)(area_count - 1); i >= 0 && code == 0; i--)
            {
                select_area(i);
                PAGE_AREA* area = &areas[i];
                PAGE_PROCESS_FUNCTION page_process = area->history[area->current].process;
                if (area->visible && page_process)
                    code = page_process();
                if (code == 0)
                {
                    widgets_processed = true;
                    code = area->process();
                }
                if (code != 0)
                    action_area = i;
            }
        }
    }

    // The keys this frame was offered wait for the next one when its widgets
    // did not look (a pop-up's effect ran, a dialog that answered is going,
    // a page function answered first, the focus object in what took the
    // input was not processed).
    const bool focus_expected = focus_object != nullptr && !covered_by_input_popup(focus_object);
    const bool keys_looked_at = widgets_processed && (!focus_expected || focus_processed);
    if (keys_wait)
        keep_offered_keys_until_box_goes();
    else if (!keys_looked_at)
        keep_offered_keys();

    // The widgets have looked at the buttons: a pump from here on may take
    // the releases.
    mark_input_seen();

    // Action.
    if (code >= 3 && code <= 36 && area_count > 0)
    {
        if ((code >= 5 && code <= 8) || code >= 10)
            show_busy_cursor();
        if (code >= 10 && code <= 32)
            focus_seen = 1;
        switch (code)
        {
        case ACTION_CLOSE_POPUP_DIALOGS:
            close_popup_dialogs();
            break;
        case ACTION_POPUP_FINISHED:
            break;
        case ACTION_REBUILD_PAGE:
        case ACTION_REBUILD_PAGE_NO_POPUPS:
        case ACTION_CLOSE_DIALOG_5:
        case ACTION_REBUILD_CLOSING_DIALOGS:
        {
            select_area(action_area);
            PAGE_AREA* area = &areas[action_area];
            PAGE_HISTORY_ENTRY& entry = area->history[area->current];
            if (entry.leave)
                entry.leave();
            area->delete_children(code != ACTION_REBUILD_PAGE, true);
            if (code == ACTION_REBUILD_CLOSING_DIALOGS)
                close_popup_dialogs();
            if (area->history[area->current].build)
                area->history[area->current].build(this);
            if (focus_object == nullptr)
                focus_next(this);
            code = 0;
            break;
        }
        case ACTION_REBUILD_ALL:
        case ACTION_REBUILD_ALL_NO_POPUPS:
        case ACTION_CLOSE_DIALOG_6:
        case ACTION_REBUILD_ALL_CLOSING_DIALOGS:
            for (INT_S16 j = 0; j < area_count; j++)
            {
                INT_S16 index = (INT_S16)((action_area + j) % area_count);
                if (areas[index].visible)
                    rebuild_area(index, j == 0 && code != ACTION_REBUILD_ALL);
            }
            if (code == ACTION_REBUILD_ALL_CLOSING_DIALOGS)
                close_popup_dialogs();
            code = 0;
            break;
        case ACTION_DELETE_POPUPS:
            areas[0].delete_children(true, false);
            code = 0;
            break;
        case ACTION_APPLY_PAGES:
            apply_all_pages(action_area);
            break;
        case ACTION_CROSS_FADE:
            cross_fade_transition(action_area);
            break;
        case ACTION_FADE_IN:
            fade_in_transition(action_area);
            break;
        case ACTION_GREY_IN:
            grey_in_transition(action_area);
            break;
        case ACTION_FADE_OUT_IN:
            fade_out_in_transition(action_area);
            break;
        case ACTION_GREY_OUT_IN:
            grey_out_in_transition(action_area);
            break;
        case ACTION_FADE_OUT:
            fade_transition();
            apply_all_pages(action_area);
            break;
        case ACTION_GREY_OUT:
            grey_out_transition();
            apply_all_pages(action_area);
            break;
        default:
            if (code >= ACTION_SLIDE_FIRST && code <= ACTION_SLIDE_LAST)
                slide_transition(action_area, (code - ACTION_SLIDE_FIRST) % 5, (code - ACTION_SLIDE_FIRST) / 5);
            break;
        }
    }

    // A changed window size rebuilds every page once.
    INT_S16 width_now = (INT_S16)get_screen_width(0), height_now = (INT_S16)get_screen_height(0);
    if (width_now != screen_width || height_now != screen_height)
    {
        screen_width = width_now;
        screen_height = height_now;
        if (area_count > 0)
        {
            areas[0].invalidate_screen();
            for (INT_S16 i = (INT_S16)(area_count - 1); i >= 0; i--)
                rebuild_area(i, false);
        }
    }

    // A pop-up that went gives the focus back to where it was before.
    return_focus_from_closed_popups();

    // What this frame offered went to the pop-up that was on top, and that
    // pop-up went or answered: it acts nowhere else. The keys typed after it
    // wait in the key stream for what is on top once it has gone.
    if (keys_looked_at && (key_popup_gone || find_input_popup() != keys_for || popup_answered(keys_for)))
        KEYBOARD_INFO::drop_offered_keys();
    key_popup_gone = outer_key_popup_gone || (key_popup_gone && outer_key_popup == keys_for);
    key_popup = outer_key_popup;

    // Lost focus: the focus object was not processed this frame.
    if (code != ACTION_HANDLED && !focus_seen && !focus_next(this))
    {
        WM_SCREEN_OBJECT* old = focus_object;
        if (old != nullptr)
        {
            if (old->visible)
                old->show(false);
            if (old->focus_callback)
                old->focus_callback(old, old->focus_argument);
        }
        focus_object = nullptr;
    }

    redraw();
    if (present)
        swap_screens(-1);

    if (simulated)
    {
        mouse_input_time = wall_seconds();
        mouse_x = saved_mouse_x;
        mouse_y = saved_mouse_y;
        MOUSE_INFO::set_mouse_button(1, saved_button);
    }

    if (cursor_request >= 0 && cursor_request <= 6 && cursor_request != current_cursor)
    {
        current_cursor = cursor_request;
        select_mouse_cursor((INT_U8)cursor_request, 0);
    }
    return code;
}
