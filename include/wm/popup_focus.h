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

// A dialog run outside the pop-up list (the modal progress dialog) holds the
// focus while it runs and gives it back when it ends. Remembers the focus of
// now for the dialog, unless that focus is none or lies inside the dialog
// (its own button given the focus before the run): what was remembered
// before then stays. The dialog's destruction forgets the entry.
void remember_focus_for_modal(WM_SCREEN_OBJECT* dialog);
// The run has ended: when the focus is none or inside the dialog, the object
// remembered for it takes the focus back as it went (a field keeps its text
// unselected); when that object went or cannot take it, the focus leaves the
// dialog and popup_focus_fallback runs, when set, or the frame's rules choose.
// The dialog may be destroyed by the focus callbacks this calls.
void return_focus_from_modal(WM_SCREEN_OBJECT* dialog);

// Chooses the focus after a pop-up whose focus object is gone (a page's way
// forward); null leaves it to the frame's focus rules.
extern void (*popup_focus_fallback)();
