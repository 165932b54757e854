// The dirty list, the invalidate operations, the draw walk, the repaint pass,
// the immediate repaints and the pop-up list.
#include "wm/redraw.h"

#include <algorithm>

#include "platform/linux/back_buffer.h"
#include "platform/linux/window.h"
#include "wm/page_manager.h"
#include "wm/popup_focus.h"
#include "wm/screen_object.h"

namespace
{

// A coordinate of -1 marks an edge as unset. The repaint skips a record with any unset edge.
bool record_usable(const DIRTY_RECT& r)
{
    return r.top != -1 && r.left != -1 && r.right != -1 && r.bottom != -1;
}

WM_SCREEN_OBJECT* object_of(const LLIST_NODE* node)
{
    return static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
}

INT_S32 screen_of(const WM_SCREEN_OBJECT* object)
{
    // The object's position goes to get_alignment, whose result is used as the screen index for
    // clipping.
    return get_alignment((INT_U16)object->x, object->y);
}

void save_clip(IMAGE* target, SAVED_CLIP* clip)
{
    // Copies only the four clip edges; the caller handles the saved flag.
    clip->x1 = target->clip_left;
    clip->x2 = target->clip_right;
    clip->y1 = target->clip_top;
    clip->y2 = target->clip_bottom;
}

// Writes the fields back as they were (set_clip would clamp a saved -1).
void restore_clip(IMAGE* target, const SAVED_CLIP& clip)
{
    target->clip_left = clip.x1;
    target->clip_right = clip.x2;
    target->clip_top = clip.y1;
    target->clip_bottom = clip.y2;
}

// Draws every pop-up (bottom first), placing pop-ups still marked as in an
// area over the given depth.
void draw_popup_list(INT_S16 owner_depth)
{
    // The list's shared iterator is saved around each draw, so a pop-up that
    // walks the list while drawing does not disturb this walk.
    for (LLIST_NODE* node = popup_list.head; node;)
    {
        WM_SCREEN_OBJECT* popup = object_of(node);
        // The next node is read before the draw.
        LLIST_NODE* following = node->next;
        if (popup)
        {
            // A pop-up with a placed depth is moved into the pop-up range: an owner depth of 0
            // gives -2, and an owner depth of 3 gives -5.
            if (popup->depth >= 0)
                popup->set_depth((INT_S16)(-2 - owner_depth));
            LLIST_NODE* saved = popup_list.current;
            popup->draw();
            popup_list.current = saved;
        }
        node = following;
    }
}

// The dialogs of the modal runs going on, outermost first: a run inside a
// run's callback shows its dialog over the one whose run waits beneath.
void draw_modal_runs(const MODAL_RUN* run)
{
    if (run == nullptr)
        return;
    draw_modal_runs(run->outer);
    // Only dialogs still at depth -1 are drawn; a dialog with any other depth is skipped here.
    if (run->dialog != nullptr && run->dialog->depth == -1)
        run->dialog->draw();
}

// Drawn by a modal run's dialog, which holds it.
bool in_modal_run(const WM_SCREEN_OBJECT* object)
{
    // Walks every run from inner to outer and asks subtree_holds whether the run's dialog contains
    // the object.
    for (const MODAL_RUN* run = modal_runs; run != nullptr; run = run->outer)
        if (run->dialog != nullptr && subtree_holds(run->dialog, object))
            return true;
    return false;
}

// Steps 3-6 of the immediate repaint, record 0 and the drawing index already
// set up by the caller.
void repaint_record_zero(WM_SCREEN_OBJECT* object, INT_S16 screen, INT_U8 background_mode)
{
    // Nothing is drawn without a drawing target.
    IMAGE* target = drawing_target;
    if (target == nullptr)
        return;
    const DIRTY_RECT& r = dirty_list.rects[0];
    SAVED_CLIP clip = {};
    save_clip(target, &clip);
    // The clip is set to record 0 exactly, replacing the current clip, and is put back at the end.
    target->set_clip(r.left, r.top, r.right, r.bottom);
    // Only a valid screen index draws a background; otherwise the areas are drawn over what the
    // buffer already holds.
    if (screen >= 0 && screen < SCREEN_COUNT)
        page_manager->screen_images[screen].draw(0, 0, get_back_buffer(0), background_mode);
    for (INT_S16 i = 0; i < page_manager->area_count; i++)
        page_manager->areas[i].draw();
    if (dirty_rect_active())
        draw_popup_list(page_manager->area_count > 0 ? page_manager->areas[0].depth : 0);
    draw_modal_runs(modal_runs);
    // The object itself is drawn last, and only when it sits at depth -1 and no modal dialog has
    // already drawn it as part of its subtree.
    if (object != nullptr && object->depth == -1 && !in_modal_run(object))
        object->draw();
    restore_clip(target, clip);
}

}   // namespace

// ---- Dirty list ----------------------------------------------------------------

void add_dirty_rect(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2)
{
    // While a repaint runs (drawing_index set), new rectangles are dropped, so invalidations made
    // from paint code never reach the list.
    if (dirty_list.drawing_index != -1)
        return;
    const INT_S32 m = DIRTY_MERGE_MARGIN;
    // Repeats until the rectangle is covered, stored, or folded into record 0. Each merge removes
    // one record, so the loop ends.
    for (;;)
    {
        INT_U16 n = dirty_list.count;
        for (INT_U16 i = 0; i < n; i++)
        {
            // A rectangle wholly inside an existing record adds nothing: with (10,10)-(20,20)
            // stored, (12,12)-(18,18) returns here.
            const DIRTY_RECT& r = dirty_list.rects[i];
            if (r.left <= x1 && x2 <= r.right && r.top <= y1 && y2 <= r.bottom)
                return;
        }
        bool merged = false;
        for (INT_U16 i = 0; i < n; i++)
        {
            DIRTY_RECT r = dirty_list.rects[i];
            // Records closer than DIRTY_MERGE_MARGIN on every axis merge. With (10,10)-(20,20)
            // stored and (15,15)-(30,18) added, the stored record is removed and the new one grows
            // to (10,10)-(30,20). The scan then restarts so the grown rectangle can absorb further
            // records.
            if (x1 < r.right + m && x2 > r.left - m && y1 < r.bottom + m && y2 > r.top - m)
            {
                // The last record fills the hole, so the order of the records is not kept.
                dirty_list.rects[i] = dirty_list.rects[n - 1];
                dirty_list.count = (INT_U16)(n - 1);
                x1 = std::min(x1, r.left);
                y1 = std::min(y1, r.top);
                x2 = std::max(x2, r.right);
                y2 = std::max(y2, r.bottom);
                merged = true;
                break;
            }
        }
        if (merged)
            continue;
        if (n < DIRTY_LIST_CAPACITY)
        {
            // Fields are stored as top, left, right, bottom.
            dirty_list.rects[n] = DIRTY_RECT{y1, x1, x2, y2};
            dirty_list.count = (INT_U16)(n + 1);
            return;
        }
        // Full: record 0 grows; nothing is lost, the repaint gets coarser.
        DIRTY_RECT& first = dirty_list.rects[0];
        // An unset edge of record 0 takes the new edge, and a set edge grows to the union.
        first.left = first.left == -1 ? x1 : std::min(first.left, x1);
        first.top = first.top == -1 ? y1 : std::min(first.top, y1);
        first.right = first.right == -1 ? x2 : std::max(first.right, x2);
        first.bottom = first.bottom == -1 ? y2 : std::max(first.bottom, y2);
        return;
    }
}

bool dirty_rect_active()
{
    // True only while a repaint is on an index inside the list's capacity and that record has all
    // four edges set.
    INT_S16 i = dirty_list.drawing_index;
    if (i < 0 || i >= (INT_S16)DIRTY_LIST_CAPACITY)
        return false;
    return record_usable(dirty_list.rects[i]);
}

// ---- Invalidation -----------------------------------------------------------------

void WM_SCREEN_OBJECT::invalidate()
{
    if (dirty_list.drawing_index != -1)
        return;
    INT_S32 screen = screen_of(this);
    INT_S32 sw = get_screen_width((INT_U16)screen), sh = get_screen_height((INT_U16)screen);
    // Clips the object's bounds to its screen: x of -5 with a width of 20 on an 800-wide screen
    // gives columns 0 to 14.
    INT_S32 x1 = std::max<INT_S32>(x, 0), y1 = std::max<INT_S32>(y, 0);
    INT_S32 x2 = std::min<INT_S32>(x + get_width() - 1, sw - 1);
    INT_S32 y2 = std::min<INT_S32>(y + get_height() - 1, sh - 1);
    // An object lying wholly off screen adds nothing.
    if (x2 < x1 || y2 < y1)
        return;
    add_dirty_rect((INT_S16)x1, (INT_S16)y1, (INT_S16)x2, (INT_S16)y2);
}

void WM_SCREEN_OBJECT::invalidate_rect(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2)
{
    // Inverted rectangles are rejected before clipping; the edges are then clamped to the object's
    // screen.
    if (dirty_list.drawing_index != -1 || x2 < x1 || y2 < y1)
        return;
    INT_S32 screen = screen_of(this);
    INT_S32 sw = get_screen_width((INT_U16)screen), sh = get_screen_height((INT_U16)screen);
    INT_S32 cx2 = std::min<INT_S32>(x2, sw - 1), cy2 = std::min<INT_S32>(y2, sh - 1);
    INT_S32 cx1 = std::max<INT_S32>(x1, 0), cy1 = std::max<INT_S32>(y1, 0);
    add_dirty_rect((INT_S16)cx1, (INT_S16)cy1, (INT_S16)cx2, (INT_S16)cy2);
}

void WM_SCREEN_OBJECT::invalidate_screen()
{
    // Covers the whole of the object's screen, whatever the object's size. add_dirty_rect still
    // drops it during a repaint.
    INT_S32 screen = screen_of(this);
    INT_S32 sw = get_screen_width((INT_U16)screen), sh = get_screen_height((INT_U16)screen);
    add_dirty_rect(0, 0, (INT_S16)(sw - 1), (INT_S16)(sh - 1));
}

void WM_SCREEN_OBJECT::invalidate_area(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2)
{
    // The rectangle is passed straight on, with no clipping to a screen.
    add_dirty_rect(x1, y1, x2, y2);
}

bool WM_SCREEN_OBJECT::in_dirty_rect() const
{
    if (!dirty_rect_active())
        return false;
    const DIRTY_RECT& r = dirty_list.rects[dirty_list.drawing_index];
    // Record edges are inclusive and the object's far edges exclusive: an object at x 20 with
    // width 10 meets a record whose left edge is 29, but not one whose left edge is 30.
    return x <= r.right && (INT_S32)x + width > r.left && y <= r.bottom && (INT_S32)y + height > r.top;
}

// ---- Draw walk ----------------------------------------------------------------

void WM_SCREEN_OBJECT::draw()
{
    // Draws only during a repaint, and never a hidden object or, through it, its children.
    if (!dirty_rect_active() || !visible)
        return;
    IMAGE* target = drawing_target;
    // The first draw of a nested walk owns the shared saved_clip: it saves the clip and narrows it
    // to the record. Nested draws find saved set and leave the clip alone.
    bool outer = !saved_clip.saved && target != nullptr;
    if (outer)
    {
        const DIRTY_RECT& r = dirty_list.rects[dirty_list.drawing_index];
        save_clip(target, &saved_clip);
        target->intersect_clip(r.left, r.top, r.right, r.bottom);
        saved_clip.saved = 1;
    }
    // paint runs only for an object of positive size that touches the record. A dirty object
    // outside the record is still marked drawn and clean.
    if (in_dirty_rect() && width >= 1 && height >= 1)
    {
        paint();
        drawn = 1;
        dirty = 0;
    }
    else if (dirty)
    {
        drawn = 1;
        dirty = 0;
    }
    // Children follow their parent, so they paint over it, in list order. Pop-ups are skipped here
    // because draw_popup_list draws them after the areas.
    for (LLIST_NODE* node = children.head; node; node = node->next)
    {
        WM_SCREEN_OBJECT* child = object_of(node);
        if (child && !popup_list_contains(child))
            child->draw();
    }
    if (outer)
    {
        restore_clip(target, saved_clip);
        saved_clip.saved = 0;
    }
}

void WM_SCREEN_OBJECT::draw_popups()
{
    if (!dirty_rect_active())
        return;
    draw_popup_list(depth);
}

// ---- Repaints ---------------------------------------------------------------------

namespace
{

// Every dirty record from the bottom up: the screens' backgrounds, the areas,
// the pop-ups, then the dialogs of the modal runs going on. Empties the list.
void repaint_dirty_list(WM_PAGE_MANAGER* manager)
{
    IMAGE* target = drawing_target;
    for (INT_U16 i = 0; i < dirty_list.count; i++)
    {
        // Each record is drawn in turn with drawing_index pointing at it. This both enables draw
        // and makes add_dirty_rect drop new rectangles.
        dirty_list.drawing_index = (INT_S16)i;
        if (!dirty_rect_active() || target == nullptr)
            continue;
        const DIRTY_RECT& r = dirty_list.rects[i];
        // set_clip replaces the clip with the record, and every screen with a nonzero width
        // repaints its background image inside it.
        target->set_clip(r.left, r.top, r.right, r.bottom);
        for (INT_S16 s = 0; s < SCREEN_COUNT; s++)
            if (get_screen_width((INT_U16)s) != 0)
                manager->screen_images[s].draw(0, 0, get_back_buffer(0), 1);
        for (INT_S16 a = 0; a < manager->area_count; a++)
            manager->areas[a].draw();
        // Pop-ups are drawn once per record through the first area, with that area's depth as the
        // owner depth.
        if (manager->area_count > 0)
            manager->areas[0].draw_popups();
        draw_modal_runs(modal_runs);
        // The clip goes back to the whole target before the next record.
        target->set_clip(0, 0, (INT_S16)(target->width - 1), (INT_S16)(target->height - 1));
    }
    // Resetting index and count together empties the list. Rectangles dropped during the pass stay
    // dropped.
    dirty_list.drawing_index = -1;
    dirty_list.count = 0;
}

}   // namespace

void WM_PAGE_MANAGER::redraw()
{
    repaint_dirty_list(this);
}

bool redraw_dirty_now()
{
    // Answers false when there is no page manager, a repaint is already running, or nothing is
    // dirty; true means a pass ran and emptied the list.
    if (page_manager == nullptr || dirty_list.drawing_index != -1 || dirty_list.count == 0)
        return false;
    repaint_dirty_list(page_manager);
    return true;
}

void WM_SCREEN_OBJECT::redraw_now(WM_SCREEN_OBJECT* object)
{
    if (object == nullptr || page_manager == nullptr)
        return;
    // Record 0 and the index are borrowed for this object's bounds and put back afterwards, so the
    // queued rectangles wait for the next pass.
    DIRTY_RECT saved_record = dirty_list.rects[0];
    INT_S16 saved_index = dirty_list.drawing_index;
    // The bounds are inclusive: x of 10 with a width of 50 gives left 10 and right 59.
    dirty_list.rects[0] = DIRTY_RECT{object->y, object->x, (INT_S16)(object->x + object->width - 1),
                                     (INT_S16)(object->y + object->height - 1)};
    dirty_list.drawing_index = 0;
    repaint_record_zero(object, (INT_S16)screen_of(object), 0);
    dirty_list.rects[0] = saved_record;
    dirty_list.drawing_index = saved_index;
}

void redraw_screen(INT_S16 screen)
{
    if (page_manager == nullptr || screen < 0 || screen >= SCREEN_COUNT)
        return;
    DIRTY_RECT saved_record = dirty_list.rects[0];
    INT_S16 saved_index = dirty_list.drawing_index;
    // The record spans the whole screen from 0,0 to width-1,height-1. No single object is drawn
    // beyond the areas, pop-ups and modal dialogs.
    dirty_list.rects[0] = DIRTY_RECT{0, 0, (INT_S16)(get_screen_width((INT_U16)screen) - 1),
                                     (INT_S16)(get_screen_height((INT_U16)screen) - 1)};
    dirty_list.drawing_index = 0;
    repaint_record_zero(nullptr, screen, 0);
    dirty_list.rects[0] = saved_record;
    dirty_list.drawing_index = saved_index;
}

// ---- Pop-up list --------------------------------------------------------------------

void add_popup(WM_SCREEN_OBJECT* owner, WM_SCREEN_OBJECT* popup, bool relative)
{
    if (popup == nullptr)
        return;
    // With relative set, the pop-up's position is an offset from the owner: an owner at (100,40)
    // and a pop-up at (5,5) move it to (105,45).
    if (owner != nullptr && relative)
        popup->move_to((INT_S16)(owner->x + popup->get_x()), (INT_S16)(owner->y + popup->get_y()));
    INT_S16 owner_depth = owner ? owner->depth : -1;
    // A placed owner's depth d maps to -2 - d, so depth 1 gives -3. An owner at a negative depth
    // passes its own depth on, and no owner gives -1.
    popup->set_depth((INT_S16)(owner_depth >= 0 ? -2 - owner_depth : owner_depth));
    remember_focus_for_popup(popup);
    // Appending puts the pop-up last, so it is drawn over earlier pop-ups and found first by
    // find_visible_popup.
    ptr_list_append(popup_list, popup);
    // The pop-up is invalidated only when the owner has already been drawn.
    if (popup->visible && owner != nullptr && owner->drawn)
        popup->invalidate();
}

void remove_popup(WM_SCREEN_OBJECT* owner, WM_SCREEN_OBJECT* popup, bool destroy, bool make_relative)
{
    // Does nothing unless the pop-up was in the list.
    if (popup == nullptr || !ptr_list_unlink(popup_list, popup))
        return;
    // The owner's own area is invalidated.
    if (owner)
        owner->invalidate();
    // An owned pop-up is deleted when destroy is set; a not_owned one stays alive for its creator.
    if (destroy && !popup->not_owned)
    {
        delete popup;
        return;
    }
    INT_S16 owner_depth = owner ? owner->depth : 0;
    // Reverses add_popup's mapping from the owner's depth: an owner depth of -3 gives 1, while -2,
    // -1, any placed depth or no owner gives 0.
    popup->set_depth((INT_S16)(owner_depth < -1 ? -2 - owner_depth : 0));
    if (owner != nullptr && make_relative)
        popup->move_to((INT_S16)(popup->get_x() - owner->x), (INT_S16)(popup->get_y() - owner->y));
}

bool popup_list_contains(const WM_SCREEN_OBJECT* object)
{
    for (LLIST_NODE* node = popup_list.head; node; node = node->next)
        if (object_of(node) == object)
            return true;
    return false;
}

WM_SCREEN_OBJECT* find_visible_popup(INT_U64 mask)
{
    // Walks from the tail, the last drawn and so the topmost, and returns the first visible pop-up
    // carrying every bit of mask. A mask of 0 matches any pop-up.
    for (LLIST_NODE* node = popup_list.tail; node; node = node->previous)
    {
        WM_SCREEN_OBJECT* popup = object_of(node);
        if (popup && popup->visible && (mask == 0 || (popup->type_flags & mask) == mask))
            return popup;
    }
    return nullptr;
}

INT_S16 count_visible_popups()
{
    INT_S16 n = 0;
    for (LLIST_NODE* node = popup_list.head; node; node = node->next)
    {
        WM_SCREEN_OBJECT* popup = object_of(node);
        if (popup && popup->visible)
            n++;
    }
    return n;
}

INT_S16 first_visible_popup_depth()
{
    WM_SCREEN_OBJECT* popup = find_visible_popup(0);
    // Returns -1 when no pop-up is visible.
    return popup ? popup->depth : -1;
}

CLIP_FIELDS get_clip_fields(const IMAGE* image)
{
    // Reads and writes the raw clip fields, without the clamping set_clip applies.
    return {image->clip_left, image->clip_top, image->clip_right, image->clip_bottom};
}

void put_clip_fields(IMAGE* image, const CLIP_FIELDS& clip)
{
    image->clip_left = clip.left;
    image->clip_top = clip.top;
    image->clip_right = clip.right;
    image->clip_bottom = clip.bottom;
}
