#pragma once
// WM_ABOUT: the library's About dialog. The built-in logo on the left, the
// build information in a scrolling text window beside it (each line a link to
// the maker's web site) and a "Close" button centred at the bottom. The owner
// shows it as a pop-up; a completed click on "Close" closes it.
#include "core/types.h"
#include "wm/button.h"
#include "wm/dialog.h"

// The web address every line of the text opens; an application may replace it.
extern const char* about_web_address;   // "http://www.marn-ltd.example/"

class WM_ABOUT : public WM_DIALOG
{
public:
    // 0xFFFF for the width or height gives 440 x 320; x or y 0xFFFF centres.
    WM_ABOUT(INT_S16 x, INT_S16 y, INT_S16 w, INT_S16 h);
    ~WM_ABOUT() override;

    // Pointer 1 (the button): 2 for a release, else 0. Pointer 2 (the text):
    // opens about_web_address, 0.
    static ACTION_CODE open_web_site(WM_SCREEN_OBJECT* object, void* pointer, PTR_INT_CAST value);

    WM_BUTTON* close_button;   // a child of the client area
};
