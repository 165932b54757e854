/*
 * Holds the window manager's shared state and the base screen object, a tree in which each object
 * keeps its children in a pointer list, with a global pop-up list above the tree. Each frame,
 * update walks pop-ups or children for timed work. process lets the topmost input pop-up take
 * input alone; otherwise it processes children and then handles the object's own clicks. Because
 * callbacks may unlink or delete objects, walks run over a LIST_SNAPSHOT under a
 * WM_DELETION_GUARD, and ptr_list_unlink bumps wm_list_epoch so snapshots know when to recheck
 * membership.
 */
#include "wm/screen_object.h"

#include <new>
#include <vector>

#include "platform/linux/back_buffer.h"
#include "platform/linux/desktop.h"
#include "platform/linux/event_pump.h"
#include "wm/deletion_guard.h"
#include "wm/frame_dispatch.h"
#include "wm/page_manager.h"
#include "wm/popup_focus.h"
#include "wm/redraw.h"

// ---- Globals ---------------------------------------------------------------

WM_SCREEN_OBJECT* focus_object = nullptr;
// Set by a press that starts over an object, and cleared on release or when that object is
// destroyed. Only the pressed object reacts to the release.
WM_SCREEN_OBJECT* pressed_object = nullptr;
// frame_time and blink_phase_mask are refreshed once per outermost update call.
INT_U32 frame_time = 0;
INT_U8 blink_phase_mask = 0;
// While nonzero, the next update refreshes the frame time. The outermost update clears it during
// its walk and restores it afterwards, so nested updates reuse the same time.
INT_U8 update_refresh = 1;
// Cleared while the top pop-up processes, so that its own process and its children's skip the
// pop-up branch instead of handing input back to it.
INT_U8 popups_enabled = 1;
INT_U32 button_activation_key = WM_KEY_RETURN;
WM_OBJECT_HOOK object_created_hook = nullptr;
void* object_created_argument = nullptr;
WM_OBJECT_HOOK object_destroyed_hook = nullptr;
void* object_destroyed_argument = nullptr;
INT_U32 default_colour = 0;

// The frame style used wherever style 1 asks for the default.
INT_U32 default_frame_style = 6;
ARGB_COLOUR frame_dark_colour = 0xFF808080;
ARGB_COLOUR frame_light_colour = 0xFFFFFFFF;
ARGB_COLOUR frame_middle_colour = 0xFF000000;
ARGB_COLOUR frame_outline_colour = 0xFF00FFFF;   // red 255, green 255, blue 0
ARGB_COLOUR frame_base_colour = 0;

// Starts empty with drawing_index -1, the value every entry point reads as no repaint running.
DIRTY_LIST dirty_list = {{}, 0, -1};
IMAGE* drawing_target = nullptr;
// saved 0 means no draw walk currently holds the clip.
SAVED_CLIP saved_clip = {-1, -1, -1, -1, 0};
// Bumped on each unlink or clear done here; LIST_SNAPSHOT compares it to detect changes.
INT_U32 wm_list_epoch = 0;

namespace
{

// Storage whose constant initialisation happens before any static
// constructor runs; the lifetime objects build the objects in it.
union POPUP_LIST_STORAGE
{
    constexpr POPUP_LIST_STORAGE() : bytes{} {}
    // The empty destructor means static destruction never touches the member; only the last
    // WM_GLOBALS_LIFETIME destroys it.
    ~POPUP_LIST_STORAGE() {}
    unsigned char bytes[sizeof(PTRLLIST)];
    PTRLLIST list;
};

union IMAGE_STORAGE
{
    constexpr IMAGE_STORAGE() : bytes{} {}
    ~IMAGE_STORAGE() {}
    unsigned char bytes[sizeof(IMAGE)];
    IMAGE image;
};

POPUP_LIST_STORAGE popup_storage;
IMAGE_STORAGE arrow_storage[4];
// Counts the live WM_GLOBALS_LIFETIME objects: the first builds the globals, and the last destroys
// them.
INT_S32 lifetime_count = 0;

// Eight blink periods in milliseconds, one per bit of blink_phase_mask.
const INT_U32 blink_periods[8] = {50, 125, 250, 500, 1000, 2000, 4000, 8000};

// A copy of a pointer list, so a walk survives callees that change the list.
// Frames walk every child twice, so small lists stay on the stack.
class LIST_SNAPSHOT
{
public:
    // Copies the pointers in list order, together with the epoch and count that still_in later
    // compares.
    explicit LIST_SNAPSHOT(const PTRLLIST& list) : epoch(wm_list_epoch), list_count(list.count)
    {
        // Past the inline size the vector reserves the whole count at once, so push_back does not
        // reallocate during the copy.
        if (list.count > (INT_S32)INLINE_SIZE)
            spill.reserve((size_t)list.count);
        for (LLIST_NODE* node = list.head; node; node = node->next)
        {
            WM_SCREEN_OBJECT* object = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
            if (size < INLINE_SIZE)
                inline_items[size] = object;
            else
                spill.push_back(object);
            size++;
        }
    }
    LIST_SNAPSHOT(const LIST_SNAPSHOT&) = delete;
    LIST_SNAPSHOT& operator=(const LIST_SNAPSHOT&) = delete;

    size_t count() const { return size; }
    // Entries below INLINE_SIZE come from the inline array, later ones from the vector.
    WM_SCREEN_OBJECT* at(size_t i) const { return i < INLINE_SIZE ? inline_items[i] : spill[i - INLINE_SIZE]; }
    // Whether entry i may still be used: nothing was unlinked anywhere since
    // the copy, or it is still in the list.
    bool still_in(const PTRLLIST& list, size_t i) const;

private:
    // Lists of up to 48 entries need no heap allocation.
    static constexpr size_t INLINE_SIZE = 48;
    WM_SCREEN_OBJECT* inline_items[INLINE_SIZE];
    std::vector<WM_SCREEN_OBJECT*> spill;
    size_t size = 0;
    INT_U32 epoch;
    INT_S32 list_count;   // a change of count also catches removals made directly on the list
};

bool list_contains(const PTRLLIST& list, const void* pointer)
{
    for (LLIST_NODE* node = list.head; node; node = node->next)
        if (PTRLLIST::held_pointer(node) == pointer)
            return true;
    return false;
}

bool LIST_SNAPSHOT::still_in(const PTRLLIST& list, size_t i) const
{
    // Fast path: with no unlink since the copy and the same count, every entry is taken as
    // present. Otherwise a linear search of the list decides.
    return (epoch == wm_list_epoch && list_count == list.count) || list_contains(list, at(i));
}

// The current-area skip of process and update: a placed child lying wholly
// outside the page manager's current area is not processed. The area's
// rectangle is read once per walk (again only if the current area changes).
class AREA_SKIP
{
public:
    bool outside(WM_SCREEN_OBJECT* child)
    {
        // Objects at a negative depth are never skipped, and nothing is skipped when no current
        // area is set.
        if (child->depth < 0 || page_manager == nullptr || page_manager->current_area == nullptr)
            return false;
        WM_SCREEN_OBJECT* now = page_manager->current_area;
        if (now != area)
        {
            area = now;
            ax = area->get_x();
            ay = area->get_y();
            aw = area->get_width();
            ah = area->get_height();
        }
        INT_S32 cx = child->get_x(), cy = child->get_y();
        INT_S32 cw = child->get_width(), ch = child->get_height();
        // Touching edges count as overlap: with the area at x 0 and width 100, a child at x 100 is
        // still processed, while one at 101 is skipped.
        return cx > ax + aw || cy > ay + ah || ax > cx + cw || ay > cy + ch;
    }

private:
    WM_SCREEN_OBJECT* area = nullptr;
    INT_S32 ax = 0, ay = 0, aw = 0, ah = 0;
};

// Hides a let-go object that its creator owns, deletes any other.
void let_go(WM_SCREEN_OBJECT* object)
{
    if (object->not_owned)
        object->hide(false, false);
    else
        delete object;
}

INT_U8 scale_channel(INT_U8 value, INT_U32 percent)
{
    // 130 percent of 200 is 260 and clamps to 255; 70 percent of 200 is 140.
    INT_U32 scaled = (INT_U32)value * percent / 100;
    return (INT_U8)(scaled > 255 ? 255 : scaled);
}

ARGB_COLOUR scale_colour(ARGB_COLOUR c, INT_U32 percent)
{
    // Alpha is kept; only the three colour channels scale.
    return make_colour(colour_alpha(c), scale_channel(colour_red(c), percent), scale_channel(colour_green(c), percent),
                       scale_channel(colour_blue(c), percent));
}

bool colour_visible(const ARGB_COLOUR* c)
{
    // A null pointer or zero alpha counts as no colour, which sends frame_shade_colour on to its
    // next choice.
    return c != nullptr && colour_alpha(*c) != 0;
}

}   // namespace

PTRLLIST& popup_list = popup_storage.list;
IMAGE& up_arrow_image = arrow_storage[0].image;
IMAGE& down_arrow_image = arrow_storage[1].image;
IMAGE& left_arrow_image = arrow_storage[2].image;
IMAGE& right_arrow_image = arrow_storage[3].image;

WM_GLOBALS_LIFETIME::WM_GLOBALS_LIFETIME()
{
    // Only the first live lifetime object builds the pop-up list and the four arrow images in
    // place.
    if (lifetime_count++ == 0)
    {
        new (&popup_storage.list) PTRLLIST();
        for (IMAGE_STORAGE& storage : arrow_storage)
            new (&storage.image) IMAGE();
    }
}

WM_GLOBALS_LIFETIME::~WM_GLOBALS_LIFETIME()
{
    if (--lifetime_count == 0)
    {
        // The last one destroys them in reverse order of construction.
        for (INT_S32 i = 3; i >= 0; i--)
            arrow_storage[i].image.~IMAGE();
        popup_storage.list.~PTRLLIST();
    }
}

INT_U8 blink_mask_for_time(INT_U32 milliseconds)
{
    INT_U8 mask = 0;
    // Bit k is set when the time divided by period k is odd, so it flips every period. At 300 ms,
    // 300/250 = 1 sets bit 2, while 300/50 = 6, 300/125 = 2 and the longer periods give even
    // quotients, so the mask is 4.
    for (INT_U32 k = 0; k < 8; k++)
        if ((milliseconds / blink_periods[k]) & 1)
            mask |= (INT_U8)(1u << k);
    return mask;
}

bool ptr_list_unlink(PTRLLIST& list, void* pointer)
{
    // The epoch moves only when something was actually removed.
    if (!list.remove(pointer))
        return false;
    wm_list_epoch++;
    return true;
}

void ptr_list_append(PTRLLIST& list, void* pointer)
{
    // list.current, the list's shared iterator, is cleared for the add and put back, so a walk
    // that relies on it keeps its place.
    LLIST_NODE* saved = list.current;
    list.current = nullptr;
    list.add(pointer);
    list.current = saved;
}

// ---- Frame helpers ------------------------------------------------------------

INT_U16 frame_style_border_width(INT_U32 style)
{
    // Styles 2 to 9 index this table; any other style, after the default is applied, has width 0.
    // Style 1 with the default of 6 gives widths[4], which is 2.
    static const INT_U16 widths[8] = {3, 1, 1, 2, 2, 3, 3, 4};
    if (style == 1)
        style = default_frame_style;
    return style >= 2 && style <= 9 ? widths[style - 2] : 0;
}

INT_U16 frame_border_width(const WM_SCREEN_OBJECT* object, INT_U32 style)
{
    // Style 1 first defers to the object's own frame_style. If that is also 1, it falls to
    // default_frame_style.
    if (style == 1 && object != nullptr)
        style = object->frame_style;
    return frame_style_border_width(style);
}

void frame_shade_colour(const WM_SCREEN_OBJECT* object, const ARGB_COLOUR* colour, ARGB_COLOUR* dark,
                        ARGB_COLOUR* light)
{
    // Dark and light are chosen independently, each from the first visible source: the object's
    // colour scaled to 70 or 130 percent, the global frame colour as it is, the given colour
    // scaled, frame_base_colour scaled, or a fixed fallback.
    const ARGB_COLOUR* own = object ? &object->colour : nullptr;
    if (dark)
    {
        if (colour_visible(own))
            *dark = scale_colour(*own, 70);
        else if (colour_visible(&frame_dark_colour))
            *dark = frame_dark_colour;
        else if (colour_visible(colour))
            *dark = scale_colour(*colour, 70);
        else if (colour_visible(&frame_base_colour))
            *dark = scale_colour(frame_base_colour, 70);
        else
            *dark = make_colour(255, 128, 128, 128);
    }
    if (light)
    {
        if (colour_visible(own))
            *light = scale_colour(*own, 130);
        else if (colour_visible(&frame_light_colour))
            *light = frame_light_colour;
        else if (colour_visible(colour))
            *light = scale_colour(*colour, 130);
        else if (colour_visible(&frame_base_colour))
            *light = scale_colour(frame_base_colour, 130);
        else
            *light = make_colour(255, 255, 255, 255);
    }
}

// ---- WM_SCREEN_OBJECT ---------------------------------------------------------

WM_SCREEN_OBJECT::WM_SCREEN_OBJECT(INT_U8 visible_flag, WM_EVENT_CALLBACK callback, void* pointer,
                                   PTR_INT_CAST value)
    : x(0),
      y(0),
      width(0),
      height(0),
      selected(0),
      visible(visible_flag),
      dirty(visible_flag),
      drawn(0),
      not_owned(0),
      colour(0),
      fixed_size(0),
      depth(-1),
      type_flags(0),
      frame_style(1),
      event_callback(callback),
      click_handler(nullptr),
      click_mode(2),
      user_pointer(pointer),
      user_value(value),
      click_arg1(0),
      click_arg2(0),
      select_was_down(0),
      focus_callback(nullptr),
      focus_argument(nullptr),
      focusable(0),
      data_word(0),
      data_word_2(0),
      record(nullptr),
      deleted_flag(nullptr)
{
    // Depth -1 means not placed, dirty starts equal to visible, and click_mode 2 fires the click
    // handler on both press and release. The first object built points drawing_target at back
    // buffer 0.
    if (drawing_target == nullptr)
        drawing_target = get_back_buffer(0);
}

WM_SCREEN_OBJECT::~WM_SCREEN_OBJECT()
{
    // Flags any WM_DELETION_GUARD watching this object first, so a walk that led into this
    // deletion stops before touching it.
    if (deleted_flag != nullptr)
        *deleted_flag = true;
    // Global references are cleared before any callback runs, so none of them hands out this
    // object.
    if (pressed_object == this)
        pressed_object = nullptr;
    forget_key_popup(this);
    if (focus_object == this)
    {
        focus_object = nullptr;
        // The focus callback is told that the object lost focus.
        if (focus_callback)
            focus_callback(this, focus_argument);
    }
    forget_popup_focus(this);
    if (object_destroyed_hook)
        object_destroyed_hook(this, object_destroyed_argument);
    // Unlink each child before letting it go, so nothing meets a freed child
    // in a list while the others are destroyed.
    LIST_SNAPSHOT snapshot(children);
    // Walks backwards and skips children already removed by an earlier child's destruction; each
    // child is also taken off the pop-up list.
    for (size_t i = snapshot.count(); i-- > 0;)
    {
        WM_SCREEN_OBJECT* child = snapshot.at(i);
        if (!snapshot.still_in(children, i))
            continue;
        ptr_list_unlink(children, child);
        ptr_list_unlink(popup_list, child);
        let_go(child);
    }
    // clear and the epoch bump cover children added during the walk and tell outer snapshots that
    // the list changed.
    children.clear();
    wm_list_epoch++;
    // invalidate queues the area the object covered.
    if (visible)
        invalidate();
}

void WM_SCREEN_OBJECT::show(bool recursive)
{
    // Other code calls show(false) on a visible object as a repaint request.
    dirty = 1;
    visible = 1;
    invalidate();
    if (!recursive)
        return;
    LIST_SNAPSHOT snapshot(children);
    // Children are shown in reverse list order, and each recursive call reaches its own children.
    for (size_t i = snapshot.count(); i-- > 0;)
        if (snapshot.still_in(children, i))
            snapshot.at(i)->show(true);
}

void WM_SCREEN_OBJECT::hide(bool hide_popups, bool recursive)
{
    // dirty and drawn are cleared even for an object that is already hidden.
    dirty = 0;
    drawn = 0;
    if (!visible)
        return;
    // Every pop-up in the global list is hidden, not only those opened from this object.
    if (hide_popups)
    {
        LIST_SNAPSHOT snapshot(popup_list);
        for (size_t i = snapshot.count(); i-- > 0;)
            if (snapshot.still_in(popup_list, i))
                snapshot.at(i)->hide(false, false);
    }
    // Only direct children are hidden, each without recursion.
    if (recursive)
    {
        LIST_SNAPSHOT snapshot(children);
        for (size_t i = snapshot.count(); i-- > 0;)
            if (snapshot.still_in(children, i))
                snapshot.at(i)->hide(false, false);
    }
    visible = 0;
    // invalidate does not look at visible, so the vacated area is still queued.
    invalidate();
}

ACTION_CODE WM_SCREEN_OBJECT::process()
{
    // Marks that the focused object was reached this frame.
    if (focus_object == this)
    {
        focus_seen = 1;
        focus_processed = 1;
    }

    if (popups_enabled && popup_list.count > 0)
    {
        // A hint takes no input: the widgets below it go on as without it
        // (its button, among them, hides it), and the focus stays theirs.
        WM_SCREEN_OBJECT* top = find_input_popup();
        if (top)
        {
            popups_enabled = 0;
            // A placed pop-up is moved below this object's depth: depth 0 gives -2.
            if (top->depth >= 0)
                top->set_depth((INT_S16)(-2 - depth));
            WM_DELETION_GUARD guard(deleted_flag);
            ACTION_CODE result = top->process();
            popups_enabled = 1;
            // If this object was deleted during the pop-up's process, only the result is returned.
            if (guard.gone())
                return result;
            // Any answer other than ACTION_POPUP_FINISHED, 0 included, ends this object's
            // processing for the frame, so nothing below the pop-up sees input.
            if (result != ACTION_POPUP_FINISHED)
                return result;
            // A pop-up that someone else already took off the list is left to them.
            if (!ptr_list_unlink(popup_list, top))
                return 0;
            invalidate();
            // A not_owned pop-up gets this object's depth mapped back: -3 gives 1, and -2 or above
            // gives 0.
            if (top->not_owned)
                top->set_depth((INT_S16)(depth < -1 ? -2 - depth : 0));
            else
                delete top;
            return 0;
        }
    }

    if (!visible)
        return 0;

    {
        // A child's callback may delete this object, whatever it answers.
        WM_DELETION_GUARD guard(deleted_flag);
        LIST_SNAPSHOT snapshot(children);
        AREA_SKIP skip;
        // Children run in list order. The first nonzero answer stops the walk and is returned, and
        // so does the deletion of this object.
        for (size_t i = 0; i < snapshot.count(); i++)
        {
            WM_SCREEN_OBJECT* child = snapshot.at(i);
            if (!snapshot.still_in(children, i) || skip.outside(child))
                continue;
            ACTION_CODE result = child->process();
            if (result != 0 || guard.gone())
                return result;
        }
    }

    // Without a click handler the object takes no clicks.
    if (click_handler == nullptr)
        return 0;
    KEYBOARD_INFO keyboard_use;
    bool select = key_held(button_activation_key);
    INT_S16 px = mouse_x, py = mouse_y;
    // Bit 1 of mouse_buttons is the button that presses.
    bool pressed = (mouse_buttons & 2) != 0;
    // Control with the activation key pressed and let go since the last frame
    // never shows in the snapshot: it presses now and releases next frame, as
    // a key held for one frame, whatever Control does meanwhile.
    const INT_U8 TAP_RELEASE_NEXT = 2;
    const bool tapped = focus_object == this && !select && !select_was_down &&
                        key_tapped(button_activation_key) && control_with(pending_key_modifiers);
    // Only the focused object turns the activation key into a click, and the mouse position is
    // then replaced by the object's centre.
    if (focus_object == this &&
        (tapped || select_was_down == TAP_RELEASE_NEXT ||
         ((select || select_was_down) && (key_held(WM_KEY_CONTROL_L) || key_held(WM_KEY_CONTROL_R)))))
    {
        // Control with the activation key clicks the focused object's centre.
        px = (INT_S16)(x + width / 2);
        py = (INT_S16)(y + height / 2);
        pressed = select || tapped;
    }
    // select_was_down is 0 when idle, 1 while the key is held and 2 for a tap awaiting release. A
    // tap stores 2 and presses at the centre; the next frame sees 2, aims at the centre with
    // pressed false and so releases there, firing click modes 1 and 2.
    select_was_down = select ? 1 : tapped ? TAP_RELEASE_NEXT : 0;
    if (pressed)
    {
        // A press is taken only when no other object holds one and the point lies over this object
        // or one of its children.
        if (pressed_object == nullptr && is_over(px, py))
        {
            pressed_object = this;
            bool gone = false;
            // Pressing gives focus first; if a focus callback deleted this object, the handler is
            // not called.
            set_focus(&gone);
            // click_mode 0 or 2 fires on press, and 1 or 2 on release.
            if (!gone && (click_mode == 0 || click_mode == 2))
                return click_handler(this, click_arg1, click_arg2);
        }
        return 0;
    }
    // On release only the object holding the press reacts, and it fires only if the point is still
    // over it.
    if (pressed_object == this)
    {
        pressed_object = nullptr;
        if (is_over(px, py) && (click_mode == 1 || click_mode == 2))
            return click_handler(this, click_arg1, click_arg2);
    }
    return 0;
}

ACTION_CODE WM_SCREEN_OBJECT::base_process(bool* gone)
{
    // Runs the base logic under a guard that reports through gone whether the object was deleted,
    // so a derived process can stop before touching its members.
    WM_DELETION_GUARD guard(deleted_flag, gone);
    return WM_SCREEN_OBJECT::process();
}

ACTION_CODE WM_SCREEN_OBJECT::update(bool popups)
{
    INT_U8 refresh = update_refresh;
    // Only an outermost call finds update_refresh set. It reads the time once and clears the flag,
    // so nested updates share frame_time and the blink mask.
    if (refresh)
    {
        update_refresh = 0;
        frame_time = get_ms_time();
        blink_phase_mask = blink_mask_for_time(frame_time);
    }
    ACTION_CODE result = 0;
    // An update's call-out (a ticker's cycle, an animation's end) may delete
    // this object: the walk stops, touching nothing of it.
    WM_DELETION_GUARD guard(deleted_flag);
    // With popups set, only the pop-up list is walked, each pop-up updating its own tree.
    // Otherwise a visible object walks its children, skipping those outside the current area.
    if (popups)
    {
        LIST_SNAPSHOT snapshot(popup_list);
        for (size_t i = 0; i < snapshot.count(); i++)
        {
            WM_SCREEN_OBJECT* popup = snapshot.at(i);
            if (!snapshot.still_in(popup_list, i))
                continue;
            ACTION_CODE r = popup->update(false);
            if (guard.gone())
            {
                // On deletion update_refresh is restored and nothing of this object is read again.
                update_refresh = refresh;
                return r;
            }
            // A finished pop-up leaves the list. If not_owned it is kept alive and given this
            // object's mapped depth; otherwise it is deleted, and the walk goes on.
            if (r == ACTION_POPUP_FINISHED)
            {
                if (ptr_list_unlink(popup_list, popup))
                {
                    invalidate();
                    if (popup->not_owned)
                        popup->set_depth((INT_S16)(depth < -1 ? -2 - depth : 0));
                    else
                        delete popup;
                }
                continue;
            }
            // Any other nonzero answer stops the walk and is returned.
            if (r != 0)
            {
                result = r;
                break;
            }
        }
    }
    else if (visible)
    {
        LIST_SNAPSHOT snapshot(children);
        AREA_SKIP skip;
        for (size_t i = 0; i < snapshot.count(); i++)
        {
            WM_SCREEN_OBJECT* child = snapshot.at(i);
            if (!snapshot.still_in(children, i) || skip.outside(child))
                continue;
            ACTION_CODE r = child->update(false);
            if (guard.gone())
            {
                update_refresh = refresh;
                return r;
            }
            if (r != 0)
            {
                result = r;
                break;
            }
        }
    }
    // Restoring the saved flag lets the next outermost call refresh the time again.
    update_refresh = refresh;
    return result;
}

bool WM_SCREEN_OBJECT::is_over(INT_S16 px, INT_S16 py)
{
    if (!visible)
        return false;
    // A child counts even where it lies outside its parent's rectangle.
    return hit_test(px, py) || child_hit_test(px, py);
}

bool WM_SCREEN_OBJECT::hit_test(INT_S16 px, INT_S16 py)
{
    // Right and bottom edges are exclusive: x of 10 with a width of 5 covers 10 to 14.
    return visible && x <= px && px < (INT_S32)x + width && y <= py && py < (INT_S32)y + height;
}

bool WM_SCREEN_OBJECT::child_hit_test(INT_S16 px, INT_S16 py)
{
    for (LLIST_NODE* node = children.head; node; node = node->next)
    {
        WM_SCREEN_OBJECT* child = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
        if (child && child->visible && child->is_over(px, py))
            return true;
    }
    return false;
}

WM_SCREEN_OBJECT* WM_SCREEN_OBJECT::find_object_at(INT_S16 px, INT_S16 py)
{
    if (!visible || !is_over(px, py))
        return nullptr;
    // Every child is searched and a later hit replaces an earlier one, so the last child in list
    // order wins and the deepest match is returned.
    WM_SCREEN_OBJECT* found = this;
    for (LLIST_NODE* node = children.head; node; node = node->next)
    {
        WM_SCREEN_OBJECT* child = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
        if (child == nullptr || !child->visible)
            continue;
        WM_SCREEN_OBJECT* inner = child->find_object_at(px, py);
        if (inner)
            found = inner;
    }
    return found;
}

void WM_SCREEN_OBJECT::move_to(INT_S16 new_x, INT_S16 new_y)
{
    if (new_x == x && new_y == y)
        return;
    // Children move by the same offset, computed from the old position before x and y change:
    // moving from (10,10) to (30,15) takes a child at (12,14) to (32,19).
    for (LLIST_NODE* node = children.head; node; node = node->next)
    {
        WM_SCREEN_OBJECT* child = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
        if (child)
            child->move_to((INT_S16)(new_x - x + child->get_x()), (INT_S16)(new_y - y + child->get_y()));
    }
    // Both the old and the new rectangle are invalidated.
    if (visible)
        invalidate();
    x = new_x;
    y = new_y;
    if (visible)
        invalidate();
}

void WM_SCREEN_OBJECT::set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children)
{
    // fixed_size or an unchanged size returns without any work.
    if (fixed_size || (new_width == width && new_height == height))
        return;
    if (visible)
        invalidate();
    // Children change by the same delta: a parent going from 100 to 120 wide takes a 40-wide child
    // to 60.
    if (resize_children)
    {
        for (LLIST_NODE* node = children.head; node; node = node->next)
        {
            WM_SCREEN_OBJECT* child = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
            if (child)
                child->set_size((INT_S16)(new_width - width + child->get_width()),
                                (INT_S16)(new_height - height + child->get_height()), true);
        }
    }
    width = new_width;
    height = new_height;
    if (visible)
        invalidate();
}

void WM_SCREEN_OBJECT::set_depth(INT_S16 new_depth)
{
    // The whole subtree takes the same depth.
    depth = new_depth;
    for (LLIST_NODE* node = children.head; node; node = node->next)
    {
        WM_SCREEN_OBJECT* child = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
        if (child)
            child->set_depth(new_depth);
    }
}

void WM_SCREEN_OBJECT::add_child(WM_SCREEN_OBJECT* child, bool relative)
{
    if (child == nullptr)
        return;
    // With relative set, the child's position is treated as an offset from this object.
    if (relative)
        child->move_to((INT_S16)(x + child->get_x()), (INT_S16)(y + child->get_y()));
    child->set_depth(depth);
    ptr_list_append(children, child);
    // The child is invalidated only when this object has already been drawn.
    if (child->visible && drawn)
        child->invalidate();
}

void WM_SCREEN_OBJECT::remove_child(WM_SCREEN_OBJECT* child, bool destroy, bool make_relative)
{
    if (child == nullptr || !ptr_list_unlink(children, child))
        return;
    // Hidden before anything else, which invalidates the area the child covered.
    child->hide(false, false);
    if (destroy && !child->not_owned)
    {
        delete child;
        return;
    }
    // A depth below -1 maps back as for a pop-up: -3 gives 1; otherwise the child gets 0.
    child->set_depth((INT_S16)(depth < -1 ? -2 - depth : 0));
    if (make_relative)
        child->move_to((INT_S16)(child->get_x() - x), (INT_S16)(child->get_y() - y));
}

bool WM_SCREEN_OBJECT::can_focus()
{
    return focusable != 0;
}

void WM_SCREEN_OBJECT::set_focus(bool* gone)
{
    // Refused for objects that cannot take focus, already hold it or are hidden.
    if (!can_focus() || focus_object == this || !visible)
        return;
    bool own = false;
    // gone falls back to a local flag, so the guard always has somewhere to report.
    WM_DELETION_GUARD guard(deleted_flag, gone != nullptr ? gone : &own);
    WM_SCREEN_OBJECT* old = focus_object;
    // focus_object changes before any callback, so callbacks see the new holder.
    focus_object = this;
    focus_seen = 1;
    if (old)
    {
        // show(false) on the old holder only requests its repaint.
        if (old->visible)
            old->show(false);
        if (old->focus_callback)
            old->focus_callback(old, old->focus_argument);
        // If a callback of the old holder deleted this object, it stops before touching it.
        if (guard.gone())
            return;
    }
    if (visible)
        show(false);
    if (focus_callback)
        focus_callback(this, focus_argument);
}

void WM_SCREEN_OBJECT::set_selected(INT_U8 new_selected)
{
    // The repaint request comes before the change; painting happens on a later repaint, so it
    // shows the new value.
    if (visible)
        show(false);
    selected = new_selected;
}

INT_S16 WM_SCREEN_OBJECT::get_x()
{
    return x;
}

INT_S16 WM_SCREEN_OBJECT::get_y()
{
    return y;
}

INT_S16 WM_SCREEN_OBJECT::get_width()
{
    return width;
}

INT_S16 WM_SCREEN_OBJECT::get_height()
{
    return height;
}

// The base paints nothing; derived objects supply their own look.
void WM_SCREEN_OBJECT::paint()
{
}

WM_SCREEN_OBJECT* WM_SCREEN_OBJECT::get_child(INT_S32 index)
{
    if (index < 0)
        return nullptr;
    LLIST_NODE* node = children.head;
    // Walks index steps along the list; an index past the end returns null.
    for (INT_S32 i = 0; node && i < index; i++)
        node = node->next;
    return node ? static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node)) : nullptr;
}

bool WM_SCREEN_OBJECT::in_children(const WM_SCREEN_OBJECT* child) const
{
    return list_contains(children, child);
}

void WM_SCREEN_OBJECT::delete_children(bool popups_too, bool delete_child_objects)
{
    // Every pop-up in the global list goes, not only this object's.
    if (popups_too)
    {
        // Each leaves the list before it goes, so a destructor that walks the
        // list never meets a freed pop-up.
        LIST_SNAPSHOT snapshot(popup_list);
        for (size_t i = snapshot.count(); i-- > 0;)
        {
            WM_SCREEN_OBJECT* popup = snapshot.at(i);
            if (!snapshot.still_in(popup_list, i) || !ptr_list_unlink(popup_list, popup))
                continue;
            let_go(popup);
        }
        // clear and the epoch bump mirror the destructor.
        popup_list.clear();
        wm_list_epoch++;
    }
    if (delete_child_objects)
    {
        LIST_SNAPSHOT snapshot(children);
        for (size_t i = snapshot.count(); i-- > 0;)
        {
            WM_SCREEN_OBJECT* child = snapshot.at(i);
            if (!snapshot.still_in(children, i) || !ptr_list_unlink(children, child))
                continue;
            // When pop-ups were not already handled, each child is also taken off the pop-up list
            // before it is let go.
            if (!popups_too)
                ptr_list_unlink(popup_list, child);
            let_go(child);
        }
        children.clear();
        wm_list_epoch++;
    }
    if (visible)
        invalidate();
}
