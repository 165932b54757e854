#pragma once
// The keyboard focus across pop-ups. A hint (a caption in the pop-up list)
// takes no input: the focus and the keys stay with the widgets below it. A
// pop-up that takes input (a dialog, a menu) remembers the focus object of
// the moment it was added; once it has left the pop-up list that object gets
// the focus back, so closing a dialog returns to where the user was.
#include "wm/screen_object.h"

class WM_PAGE_MANAGER;

// False for a hint: a caption shown as a pop-up.
bool popup_takes_input(const WM_SCREEN_OBJECT* popup);
// The topmost visible pop-up that takes input; null when none shows. While
// one shows, it alone is processed and the focus keys move within it.
WM_SCREEN_OBJECT* find_input_popup();
// A dialog that has answered and is still on the screen while its closing
// effect runs: it takes no more input, and the keys pressed meanwhile wait
// for what is on top once it has gone.
bool popup_answered(const WM_SCREEN_OBJECT* popup);
// A pop-up that takes input shows and the object is not inside it: the
// object gets no input until the pop-up goes.
bool covered_by_input_popup(const WM_SCREEN_OBJECT* object);

// add_popup's part: the focus object of now is the one to return to when the
// pop-up goes. A pop-up remembered already keeps what it has.
void remember_focus_for_popup(WM_SCREEN_OBJECT* popup);
// The destructor's part: the object is forgotten wherever it was remembered.
void forget_popup_focus(const WM_SCREEN_OBJECT* object);
// Once a frame, after its actions: for each remembered pop-up that has left
// the list (newest first) whose focus went with it, the remembered object
// takes the focus when it still can and nothing else that takes input covers
// it; otherwise popup_focus_fallback runs, when set.
void return_focus_from_closed_popups();

// The object's subtree, grid cells included, holds target.
bool subtree_holds(const WM_SCREEN_OBJECT* object, const WM_SCREEN_OBJECT* target);

// A dialog run outside the pop-up list (the modal progress dialog) holds the
// focus while it runs and gives it back when it ends. Remembers the focus of
// now for the dialog, unless that focus is none or lies inside the dialog
// (its own button given the focus before the run): what was remembered
// before then stays, also from an earlier run of the same dialog. The
// dialog's destruction forgets the entry.
void remember_focus_for_modal(WM_SCREEN_OBJECT* dialog);

// A modal run's record, on the run's own stack from its start to its end, so
// that it outlives the dialog (a callback of the dialog may delete it). A run
// started inside a run's callbacks chains to the run it interrupts.
struct MODAL_RUN
{
    WM_SCREEN_OBJECT* dialog;   // null once destroyed
    WM_SCREEN_OBJECT* focus;    // takes the focus back at the end; null once destroyed
    MODAL_RUN* outer;           // the run this one interrupts, or null
};
// The innermost run going on, or null. Every repaint draws the dialogs of
// the runs going on over the pop-ups, outermost first.
extern MODAL_RUN* modal_runs;
// The run starts: chains the record, with the focus remembered for the
// dialog (remember_focus_for_modal, asked again now).
void begin_modal_run(MODAL_RUN* run, WM_SCREEN_OBJECT* dialog);
// The run has ended: unchains the record and, when the focus is none or
// inside the dialog, gives it back to the remembered object as it went (a
// field keeps its text unselected). When that object went or cannot take it,
// the focus leaves the dialog and popup_focus_fallback runs, when set, or the
// frame's rules choose. The focus callbacks this calls may destroy anything.
void end_modal_run(MODAL_RUN* run);

// Chooses the focus after a pop-up whose focus object is gone (a page's way
// forward); null leaves it to the frame's focus rules.
extern void (*popup_focus_fallback)();
