#pragma once
// The dirty-rectangle list, the drawing target and the global pop-up list.
// Widgets mark rectangles dirty; once a frame the page manager repaints each
// record from the bottom up (background, areas, pop-ups) into drawing_target.
#include "core/llist.h"
#include "core/types.h"
#include "graphics/image.h"

class WM_SCREEN_OBJECT;
class WM_PAGE_MANAGER;

// Inclusive screen corners, in this order. A record with any value -1 is
// skipped by the repaint.
struct DIRTY_RECT
{
    INT_S16 top;
    INT_S16 left;
    INT_S16 right;
    INT_S16 bottom;
};

constexpr INT_U16 DIRTY_LIST_CAPACITY = 128;
// Rectangles closer than this are merged.
constexpr INT_S16 DIRTY_MERGE_MARGIN = 32;

struct DIRTY_LIST
{
    DIRTY_RECT rects[DIRTY_LIST_CAPACITY];
    INT_U16 count;
    // The record being repainted, -1 when no repaint runs. While it is not -1
    // every invalidation does nothing.
    INT_S16 drawing_index;
};

// Constant-initialised, so it serves static constructors of any file.
extern DIRTY_LIST dirty_list;

// The image paint operations draw into: the back buffer, set by the first
// screen object constructed. Borrowed.
extern IMAGE* drawing_target;

// A target's clip fields, kept and put back as they are: set_clip would turn
// an empty clip into a one-pixel one.
struct CLIP_FIELDS
{
    INT_S16 left, top, right, bottom;
};
CLIP_FIELDS get_clip_fields(const IMAGE* image);
void put_clip_fields(IMAGE* image, const CLIP_FIELDS& clip);

// Painters leave out what would be drawn in a colour of alpha 0.
inline bool visible_colour(ARGB_COLOUR c)
{
    return colour_alpha(c) != 0;
}

// The drawing target's clip saved by the outermost draw.
struct SAVED_CLIP
{
    INT_S16 x1, x2, y1, y2;
    INT_U8 saved;
};
extern SAVED_CLIP saved_clip;

// Pop-ups in drawing order (last on top). Entries are owned by the list in
// the sense of the child lists: removing with destroy deletes owned ones.
extern PTRLLIST& popup_list;

// Adds an inclusive rectangle by the merge rule (containment, merge within the
// margin and again, append, or growing record 0 when full). No clipping.
void add_dirty_rect(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2);
// A repaint runs and its current record is usable.
bool dirty_rect_active();

// With relative, the pop-up is first moved by the owner's position. Depth
// -2 - owner depth over a placed owner, else the owner's. Appended on top;
// invalidated when visible and the owner has been drawn. Null ignored.
void add_popup(WM_SCREEN_OBJECT* owner, WM_SCREEN_OBJECT* popup, bool relative);
// Unlinks and invalidates the owner; destroy deletes an owned pop-up,
// otherwise its depth is reset and make_relative moves it relative to the
// owner. Nothing for null or a pop-up not in the list.
void remove_popup(WM_SCREEN_OBJECT* owner, WM_SCREEN_OBJECT* popup, bool destroy, bool make_relative);
bool popup_list_contains(const WM_SCREEN_OBJECT* object);
// From the top: the first visible pop-up (mask 0) or the first whose type
// flags hold every bit of the mask.
WM_SCREEN_OBJECT* find_visible_popup(INT_U64 mask);
INT_S16 count_visible_popups();
// Depth of the topmost visible pop-up, -1 when none.
INT_S16 first_visible_popup_depth();

// Repaints a whole screen now (record 0 = the screen); does not present.
void redraw_screen(INT_S16 screen);
// The frame's repaint of the dirty list, run now; like every repaint it
// draws the dialogs of the modal runs going on last (wm/popup_focus.h).
// False when nothing was dirty or no page manager draws. Does not present.
bool redraw_dirty_now();

// Appends to a list whatever its shared iterator says (PTRLLIST::add inserts
// before the iterator during a walk).
void ptr_list_append(PTRLLIST& list, void* pointer);

// Bumped whenever an object is unlinked from a child list or the pop-up list,
// so walks that copied a list before calling out recheck their copies.
extern INT_U32 wm_list_epoch;
// Unlinks the pointer (bumping wm_list_epoch); false when it was not there.
bool ptr_list_unlink(PTRLLIST& list, void* pointer);
