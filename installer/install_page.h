#pragma once
// The installer's single page: it holds the INSTALL_DIALOG of the current page
// over an optional title caption and background, runs the install step each
// frame, and owns the quit confirmation.
#include "core/types.h"
#include "database.h"
#include "wm/screen_object.h"

class INSTALL_DIALOG;
class MOVING_BACKGROUND;
class WM_CONFIRM;
class WM_PAGE_MANAGER;

// Where the next INSTALL_DIALOG is built (screen coordinates).
struct DIALOG_POSITION
{
    INT_S16 x;
    INT_S16 y;
};

extern INSTALL_DIALOG* current_dialog;            // built last; null when none is shown
extern DIALOG_POSITION dialog_position;
extern MOVING_BACKGROUND* moving_background;      // owned; null for the static background
extern INT_U32 background_start_ms;               // 0: not yet set
extern WM_CONFIRM* quit_confirmation;             // opened last; acted on only while a pop-up

// Requests the install page and prepares its background.
void register_install_page(WM_PAGE_MANAGER* manager);
// The page's build, release and per-frame functions.
void install_page_build(WM_PAGE_MANAGER* manager);
void install_page_release(void** data);
ACTION_CODE install_page_update();
// Event handler form: 5 (rebuild the page) for id 1, else 0.
ACTION_CODE install_page_key(WM_SCREEN_OBJECT* object, void* id, PTR_INT_CAST value);

// Opens the quit confirmation (replacing an open one); also the close-request
// hook of the open installer window. Answers false: the program goes on for
// now (true only when no page manager can show the question).
bool confirm_quit(INT_S32 request);
// A yes/no confirmation in the database's EXIT box, shown as a pop-up: the
// title and message texts, the quit buttons' texts and icons, the message in
// the message colour. The callback gets the pointer.
WM_CONFIRM* open_yes_no_confirmation(const DATABASE& db, LANGUAGE_TEXT_ID title, LANGUAGE_TEXT_ID message,
                                     WM_EVENT_CALLBACK callback, void* pointer);
// The quit confirmation's answer: the first button ends the program (-1), the
// second closes the confirmation.
ACTION_CODE quit_answer(WM_SCREEN_OBJECT* object, void* id, PTR_INT_CAST value);
