// INSTALL_DIALOG::handle_button: the one handler of every page control. It
// changes the database and answers the action code the page manager carries
// out; a page change always goes through a rebuild (7), so every page is built
// afresh from the database.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/folder.h"
#include "core/system_text.h"
#include "database.h"
#include "install_step.h"
#include "install_dialog.h"
#include "install_page.h"
#include "platform/linux/file_system.h"
#include "platform/linux/window.h"
#include "wm/about.h"
#include "wm/caption.h"
#include "wm/check_box.h"
#include "wm/file_select.h"
#include "wm/frame_dispatch.h"
#include "wm/grid.h"
#include "wm/page_manager.h"

namespace {

WM_SCREEN_OBJECT* popup_owner()
{
    return page_manager != nullptr ? page_manager->area_at(0) : nullptr;
}

void set_location_text(DATABASE& db)
{
    if (location_button == nullptr)
        return;
    const char* text =
        db.use_system_paths ? db.text(SELECT_OPTIONS_SYSPATHS_SELECTED) : install_folder_text(db);
    show_location_text(location_button, text);
}

// A patch goes only over a matching earlier installation: the check follows
// every change of the destination or of the system-paths choice.
void recheck_existing_install(DATABASE& db, INSTALL_DIALOG* dialog)
{
    if (db.PATCH.do_check && dialog != nullptr && dialog->next_button != nullptr)
        set_button_enabled(dialog->next_button, db.check_existing_install());
}

ACTION_CODE go_to_page(DATABASE& db, PTR_INT_CAST value)
{
    db.page = (INT_U32)value;
    return db.page == 10 ? ACTION_QUIT : ACTION_REBUILD_PAGE_NO_POPUPS;
}

// The folder the options page shows, or the nearest one above it that
// exists, else the home folder: on a first install the destination is not
// made yet, and the library's fallback for it is the installer's own folder,
// which OK without browsing would make the destination. The shown path is a
// library text; the folder is sought under the system's form of its name.
FOLDER chooser_start_folder(const DATABASE& db)
{
    FOLDER start;
    std::string path = system_text_from_text(install_folder_text(db));
    while (!path.empty() && path[0] == '/')
    {
        if (folder_set_if_directory(&start, path.c_str()))
            return start;
        const size_t slash = path.find_last_of('/');
        path = slash == 0 ? (path.size() > 1 ? "/" : "") : path.substr(0, slash);
    }
    if (!folder_set_if_directory(&start, get_home_folder()))
        start.set_path(db.destination_path);
    return start;
}

void open_folder_chooser(DATABASE& db, PTR_INT_CAST dialog)
{
    WM_FILE_SELECT* chooser = new WM_FILE_SELECT(
        db.FILE_SELECT.x, db.FILE_SELECT.y, db.FILE_SELECT.width, db.FILE_SELECT.height, &db.menu_button_style,
        &db.menu_dropdown_style, &db.text_win_style, &db.text_win_style, &db.scrollbar_style, 1,
        INSTALL_DIALOG::handle_button, reinterpret_cast<void*>((PTR_INT_CAST)INSTALL_ID_LOCATION),
        db.text(OK_BUTTON), db.text(CANCEL_BUTTON), db.text(NEW_FOLDER_BUTTON), &db.menu_item_style,
        &db.menu_alt_item_style);
    chooser->new_folder_allowed = db.FILE_SELECT.new_folder_too;
    FOLDER start = chooser_start_folder(db);
    chooser->open(3, &start, nullptr, nullptr);
    chooser->data_word = dialog;
    chooser->draggable = db.FILE_SELECT.can_drag;
    add_popup(popup_owner(), chooser, false);
    chooser->set_title(db.text(SELECT_FOLDER_TITLE));
    set_button_icon(chooser->ok_button, skin_icon("yes_icon"));
    set_button_icon(chooser->cancel_button, skin_icon("no_icon"));
    if (chooser->new_folder_button != nullptr)
        set_button_icon(chooser->new_folder_button, skin_icon("new_folder_icon"));
    if (chooser->hint_caption != nullptr)
        chooser->hint_caption->set_text(db.text(SELECT_FOLDER_MSG), false);
    if (chooser->location_caption != nullptr)
        chooser->location_caption->set_text(db.text(SELECT_FOLDER_MENU_TITLE), false);
    set_button_keys(chooser->ok_button);
    set_button_keys(chooser->cancel_button, INSTALL_KEY_ESCAPE);
    // It starts on OK as the other boxes start on their answer, from the
    // moment it opens: a Tab typed while it slides in moves on from OK.
    if (chooser->ok_button != nullptr && chooser->ok_button->can_focus())
        chooser->ok_button->set_focus();
    chooser->my_computer_text.set(db.text(MY_COMPUTER));
    chooser->new_folder_title.set(db.text(NEW_FOLDER_TITLE));
    chooser->new_folder_prompt.set(db.text(NEW_FOLDER_MSG));
}

void folder_chosen(DATABASE& db, WM_FILE_SELECT* chooser, PTR_INT_CAST value)
{
    if (value != 0) {
        FOLDER chosen;
        if (chooser->get_result(&chosen, static_cast<MARN_STRING*>(nullptr))) {
            char path_text[FOLDER_PATH_SIZE];
            chosen.get_path_text(path_text, nullptr);
            snprintf(db.destination_path, sizeof db.destination_path, "%s", path_text);
            show_location_text(location_button, install_folder_text(db));
            recheck_existing_install(db, reinterpret_cast<INSTALL_DIALOG*>(chooser->data_word));
        }
    }
    chooser->close(1);
}

void open_about_box(DATABASE& db)
{
    WM_ABOUT* about = new WM_ABOUT(db.ABOUT.x, db.ABOUT.y, db.ABOUT.width, db.ABOUT.height);
    add_popup(popup_owner(), about, false);
    about->set_title(db.text(ABOUT));
    if (about->close_button != nullptr) {
        about->close_button->set_text(db.text(OK_BUTTON), false);
        set_button_icon(about->close_button, skin_icon("yes_icon"));
        give_answers_keys(&about->close_button, 1, about->close_button, about->close_button);
    }
    about->draggable = db.ABOUT.can_drag;
}

} // namespace

ACTION_CODE INSTALL_DIALOG::handle_button(WM_SCREEN_OBJECT* object, void* id_pointer, PTR_INT_CAST value)
{
    if (object == nullptr)
        return ACTION_NONE;
    // Only the release over a button acts; its press and repeats do nothing.
    if ((object->type_flags & WM_TYPE_BUTTON) && !static_cast<WM_BUTTON*>(object)->released)
        return ACTION_NONE;

    DATABASE& db = installer_database;
    switch ((INT_S32)reinterpret_cast<PTR_INT_CAST>(id_pointer)) {
    case INSTALL_ID_QUIT:
        confirm_quit(0);
        return ACTION_NONE;
    case INSTALL_ID_INSTALLATION: {
        if (list_grid != nullptr) {
            WM_SCREEN_OBJECT* old = list_grid->get_cell(0, db.current_installation);
            if (old != nullptr && (old->type_flags & WM_TYPE_CHECK_BOX))
                static_cast<WM_CHECK_BOX*>(old)->set_checked(0);
        }
        db.current_installation = (INT_U16)value;
        snprintf(db.destination_path, sizeof db.destination_path, "%s",
                 db.current_installation_record().default_path);
        if (list_grid != nullptr) {
            WM_SCREEN_OBJECT* chosen = list_grid->get_cell(0, db.current_installation);
            if (chosen != nullptr && (chosen->type_flags & WM_TYPE_CHECK_BOX))
                static_cast<WM_CHECK_BOX*>(chosen)->set_checked(1);
        }
        return ACTION_NONE;
    }
    case INSTALL_ID_LANGUAGE:
        db.current_language = (INT_U16)object->data_word;
        set_window_title(db.text(INSTALLER_TITLE));
        return go_to_page(db, value);
    case INSTALL_ID_GO_TO_PAGE:
        return go_to_page(db, value);
    case INSTALL_ID_SYSTEM_PATHS: {
        if (object->type_flags & WM_TYPE_CHECK_BOX)
            db.use_system_paths = static_cast<WM_CHECK_BOX*>(object)->checked ? 1 : 0;
        if (location_button != nullptr)
            set_button_enabled(location_button, db.use_system_paths == 0);
        if (folder_button != nullptr)
            set_button_enabled(folder_button, db.use_system_paths == 0);
        set_location_text(db);
        recheck_existing_install(db, reinterpret_cast<INSTALL_DIALOG*>(value));
        return ACTION_NONE;
    }
    case INSTALL_ID_LOCATION:
        if (object->type_flags & WM_TYPE_FILE_SELECT)
            folder_chosen(db, static_cast<WM_FILE_SELECT*>(object), value);
        else
            open_folder_chooser(db, value);
        return ACTION_NONE;
    case INSTALL_ID_DESKTOP_SHORTCUT:
        if (object->type_flags & WM_TYPE_CHECK_BOX)
            db.desktop_shortcut = static_cast<WM_CHECK_BOX*>(object)->checked ? 1 : 0;
        return ACTION_NONE;
    case INSTALL_ID_MENU_SHORTCUT:
        if (object->type_flags & WM_TYPE_CHECK_BOX)
            db.menu_shortcut = static_cast<WM_CHECK_BOX*>(object)->checked ? 1 : 0;
        return ACTION_NONE;
    case INSTALL_ID_ABOUT:
        open_about_box(db);
        return ACTION_NONE;
    case INSTALL_ID_DESKTOP_CHECK:
        if (value == 0) {
            close_popup_dialogs_with_result(page_manager, 0);
            return ACTION_NONE;
        }
        return ACTION_QUIT;
    case INSTALL_ID_COPY_ERROR:
        return ACTION_CLOSE_DIALOG;
    default:
        return ACTION_NONE;
    }
}
