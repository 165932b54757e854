#pragma once
// The frame globals, the action codes and the keyboard focus order that
// WM_PAGE_MANAGER::run_frame uses. Action codes:
//   0 nothing; 1 handled (the lost-focus rule is skipped); -1 quit;
//   2, 33, 35 close requests inside a dialog; 3 close every pop-up dialog;
//   4 pop-up finished; 5/6 rebuild the action area / all visible areas;
//   7/8 the same deleting the pop-ups; 9 delete every pop-up;
//   10 apply pending pages; 11-17 fades; 18-32 slides;
//   33 as 7; 34 as 7 closing pop-up dialogs first; 35 as 8; 36 as 8 closing
//   pop-up dialogs afterwards.
#include "core/types.h"
#include "wm/page_manager.h"
#include "wm/screen_object.h"

enum : ACTION_CODE
{
    ACTION_QUIT = -1,
    ACTION_NONE = 0,
    ACTION_HANDLED = 1,
    ACTION_CLOSE_DIALOG = 2,
    ACTION_CLOSE_POPUP_DIALOGS = 3,
    ACTION_POPUP_FINISHED = 4,
    ACTION_REBUILD_PAGE = 5,
    ACTION_REBUILD_ALL = 6,
    ACTION_REBUILD_PAGE_NO_POPUPS = 7,
    ACTION_REBUILD_ALL_NO_POPUPS = 8,
    ACTION_DELETE_POPUPS = 9,
    ACTION_APPLY_PAGES = 10,
    ACTION_CROSS_FADE = 11,
    ACTION_FADE_IN = 12,
    ACTION_GREY_IN = 13,
    ACTION_FADE_OUT_IN = 14,
    ACTION_GREY_OUT_IN = 15,
    ACTION_FADE_OUT = 16,
    ACTION_GREY_OUT = 17,
    ACTION_SLIDE_FIRST = 18,
    ACTION_SLIDE_LAST = 32,
    ACTION_CLOSE_DIALOG_5 = 33,
    ACTION_REBUILD_CLOSING_DIALOGS = 34,
    ACTION_CLOSE_DIALOG_6 = 35,
    ACTION_REBUILD_ALL_CLOSING_DIALOGS = 36,
};

// Cleared at the start of every frame; set by the focus object's process, by
// set_focus, by the transition codes and by dialogs. Still 0 at the end of the
// frame: the focus object is lost.
extern INT_U8 focus_seen;
// Cleared at the start of every frame; set when the focus object's process
// runs. A frame whose focus object was not processed (a pop-up's opening
// effect, a page function that answered first) leaves the keys it was
// offered, and the keys after them, for the next frame.
extern INT_U8 focus_processed;

// The focus order over an object's subtree (areas first to last, depth-first,
// grid cells after a grid's children; hidden subtrees skipped). first/last:
// the first and last focusable objects met; previous/next: those around
// focus_object (next is the first one when there is no focus object).
void focus_scan(WM_PAGE_MANAGER* manager, WM_SCREEN_OBJECT* object, bool* found, WM_SCREEN_OBJECT** first,
                WM_SCREEN_OBJECT** last, WM_SCREEN_OBJECT** previous, WM_SCREEN_OBJECT** next);
// Tab, Shift+Tab: within the topmost visible pop-up while one is visible.
bool focus_next(WM_PAGE_MANAGER* manager);
bool focus_previous(WM_PAGE_MANAGER* manager);
// Control+Tab, Control+Shift+Tab: the first focusable object of the next
// visible area up (down); nothing while a pop-up is visible.
bool focus_area_up(WM_PAGE_MANAGER* manager);
bool focus_area_down(WM_PAGE_MANAGER* manager);

// A key press acts once, in the pop-up that was on top when a frame took it:
// when the pop-up that takes the keys (find_input_popup: the topmost visible
// one; a hint takes none) is another at the end of a frame than at its start,
// the frame drops the pending keysym and the typed characters it offered (the
// keys still waiting in the key stream go to what is on top). The screen object's
// destructor tells the frame that its pop-up went, so a new pop-up built at
// the freed address still counts as another.
void forget_key_popup(const WM_SCREEN_OBJECT* object);

// One input frame of the widgets (platform/linux/event_pump.h): it begins
// with a step of the key stream, and the widgets' key states (key_held) are
// read afresh in it. WM_PAGE_MANAGER::run_frame is one; a loop that runs a
// dialog's frames itself (the modal progress dialog) makes one around each
// frame, so the keys come to it in order as they come to the pages.
class WM_INPUT_FRAME
{
public:
    WM_INPUT_FRAME();
    ~WM_INPUT_FRAME();
    WM_INPUT_FRAME(const WM_INPUT_FRAME&) = delete;
    WM_INPUT_FRAME& operator=(const WM_INPUT_FRAME&) = delete;
};
