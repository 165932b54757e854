#pragma once
// The configuration selection page: instead of -x, the user picks the ".xml"
// installation configuration in a file chooser; its folder becomes the data
// folder, "installer.pkg" is loaded from there and the installer window and
// install page follow. The last choice is kept in "$USERPREFS/settings.cfg"
// ("last_path", "last_filename").
#include "core/types.h"
#include "wm/screen_object.h"

class WM_PAGE_MANAGER;

// Requests the page on the current area: stored in the history, id 0.
void register_xml_select_page(WM_PAGE_MANAGER* manager);
// Builds the chooser as a pop-up: mode 1, ".xml", Cancel disabled.
void xml_select_page_build(WM_PAGE_MANAGER* manager);
// The chooser's callback: button 1 with a non-zero value takes the choice;
// 11 (cross-fade to the install page) once the package loaded, else 0.
ACTION_CODE xml_select_page_answer(WM_SCREEN_OBJECT* chooser, void* button, PTR_INT_CAST value);
