/*
 * Offers a file chooser for the ".xml" installation configuration as a page of its own, and acts
 * on the choice. xml_select_page_build opens the chooser on the folder and file name saved in
 * "$USERPREFS/settings.cfg", falling back to "$APPDATA". xml_select_page_answer, its callback,
 * puts the chosen folder and name into installer_database and saves them back for the next run. It
 * then loads "installer.pkg" from that folder and, once that succeeds, replaces the window, closes
 * the chooser and registers the install page.
 */
#include "config_page.h"

#include <cstring>

#include "application.h"
#include "core/config_file.h"
#include "core/folder.h"
#include "database.h"
#include "install_page.h"
#include "install_dialog.h"
#include "platform/linux/entry.h"
#include "platform/linux/window.h"
#include "wm/caption.h"
#include "wm/file_select.h"
#include "wm/frame_dispatch.h"
#include "wm/page_manager.h"
#include "wm/redraw.h"

namespace {

// "$USERPREFS", made when missing so that the choice can be kept.
FOLDER preferences_folder()
{
    FOLDER folder;
    (void)folder.set("$USERPREFS", 1);
    return folder;
}

} // namespace

void register_xml_select_page(WM_PAGE_MANAGER* manager)
{
    if (manager == nullptr)
        return;
    manager->request_page(-1, xml_select_page_build, nullptr, nullptr, nullptr, 0, 0, nullptr);
}

void xml_select_page_build(WM_PAGE_MANAGER* manager)
{
    DATABASE& db = installer_database;
    FOLDER start;
    (void)start.set("$APPDATA");
    FOLDER preferences = preferences_folder();
    CONFIG_FILE settings;
    settings.init("settings.cfg", 1);
    char value[CONFIG_VALUE_SIZE];
    // A saved path replaces the "$APPDATA" start only when the key is found.
    if (settings.get_string(&preferences, "last_path", value))
        (void)start.set_path(value, 0, nullptr, 0, 0, 0);
    char name[CONFIG_VALUE_SIZE];
    // The saved file name is offered only when present; otherwise the chooser gets null.
    const bool has_name = settings.get_string(&preferences, "last_filename", name);

    WM_FILE_SELECT* chooser = new WM_FILE_SELECT(
        0, 0, (INT_S16)get_screen_width(0), (INT_S16)get_screen_height(0), &db.menu_button_style,
        &db.menu_dropdown_style, &db.text_win_style, &db.text_win_style, &db.scrollbar_style, 0,
        xml_select_page_answer, reinterpret_cast<void*>((PTR_INT_CAST)1), "Open", nullptr, nullptr,
        &db.menu_item_style, &db.menu_alt_item_style);
    // Kept hidden while its settings are made, and shown just before it is added as a pop-up on
    // the first area.
    chooser->hide(false, true);
    chooser->open(1, &start, has_name ? name : nullptr, ".xml");
    chooser->draggable = 0;
    set_button_enabled(chooser->cancel_button, false);
    chooser->set_title("Select Installation Configuration");
    if (chooser->hint_caption != nullptr)
        chooser->hint_caption->set_text("Select the XML configuration file.", false);
    chooser->show(true);
    add_popup(manager != nullptr ? manager->area_at(0) : nullptr, chooser, false);
}

ACTION_CODE xml_select_page_answer(WM_SCREEN_OBJECT* chooser, void* button, PTR_INT_CAST value)
{
    // The choice is taken only when the pointer argument is 1, the value is non-zero and the
    // object is a file select; anything else is left alone with 0.
    if (reinterpret_cast<PTR_INT_CAST>(button) != 1 || value == 0 || chooser == nullptr ||
        !(chooser->type_flags & WM_TYPE_FILE_SELECT))
        return ACTION_NONE;
    WM_FILE_SELECT* select = static_cast<WM_FILE_SELECT*>(chooser);
    DATABASE& db = installer_database;
    FOLDER chosen;
    MARN_STRING name;
    if (!select->get_result(&chosen, &name))
        return ACTION_NONE;
    db.data_folder = chosen;
    db.configuration_name.set(name.text != nullptr ? name.text : "");

    // The choice is saved before the package is loaded, so it is kept even when loading fails.
    char path_text[FOLDER_PATH_SIZE];
    db.data_folder.get_path_text(path_text, nullptr);
    FOLDER preferences = preferences_folder();
    CONFIG_FILE settings;
    settings.init("settings.cfg", 1);
    (void)settings.set_string(&preferences, "last_path", path_text);
    (void)settings.set_string(&preferences, "last_filename", name.text != nullptr ? name.text : "");

    // On a failed load the chooser stays open and the answer is 0.
    if (!db.load_package("installer.pkg"))
        return ACTION_NONE;

    // With false, window 0 is always closed and reopened at the WINDOW size, whatever is open now.
    open_installer_window(db, false);
    if (page_manager != nullptr)
        if (PAGE_AREA* area = page_manager->area_at(0))
            area->set_size((INT_S16)db.WINDOW.width, db.WINDOW.height, false);
    select->close(1);
    register_install_page(page_manager);
    set_close_request_hook(confirm_quit);
    return ACTION_CROSS_FADE;
}
