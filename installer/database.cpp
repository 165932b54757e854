/*
 * Holds the installer's whole state in the one global installer_database: the window and dialog
 * boxes, the style sets, the installation, language and client arrays, the loaded package and the
 * run's choices. The constructor sets pointers and sizes to empty before calling clear. clear puts
 * every setting back to its default and frees the three arrays through the release helpers,
 * leaving package to the destructor. The lookups never fail: an index outside an array gives a
 * shared zero-filled record, and an unknown text id gives an empty string.
 */
#include "database.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/package.h"
#include "core/seams.h"
#include "wm/screen_object.h"

DATABASE installer_database;

const char* const language_text_names[LANGUAGE_TEXT_COUNT] = {
    "LANGUAGE_TITLE", "INSTALLER_TITLE", "QUIT_TITLE", "QUIT_MSG", "QUIT_YES", "QUIT_NO", "PATH_ERROR_TITLE",
    "PATH_ERROR_MSG", "PATH_ERROR_BUTTON", "COPY_ERROR_TITLE", "COPY_ERROR_MSG", "COPY_ERROR_YES",
    "COPY_ERROR_NO", "FORWARD", "FORWARD_HINT", "PREVIOUS", "PREVIOUS_HINT", "AGREE", "AGREE_HINT", "DISAGREE",
    "DISAGREE_HINT", "QUIT", "QUIT_HINT", "ABOUT", "ABOUT_HINT", "INSTALL", "INSTALL_HINT", "FINISH",
    "FINISH_HINT", "SELECT_LANGUAGE", "LICENCE_TITLE", "README_TITLE", "RELEASE_NOTES_TITLE",
    "INSTALL_TYPE_TITLE", "SELECT_OPTIONS_TITLE", "SELECT_OPTIONS_LOCATION_QUESTION",
    "SELECT_OPTIONS_USE_SYSTEM_PATHS", "SELECT_OPTIONS_SHORTCUT_QUESTION", "SELECT_OPTIONS_DESKTOP_SHORTCUT",
    "SELECT_OPTIONS_MENU_SHORTCUT", "SELECT_OPTIONS_SYSPATHS_SELECTED", "INSTALLING_TITLE", "INSTALLING_STRING",
    "INITIALIZING_STRING", "INSTALLING_DESKTOP_SHORTCUT", "INSTALLING_MENU_SHORTCUT", "PACK_DATA_TITLE",
    "PACK_LOG_TITLE", "COMPLETE", "OK_BUTTON", "CANCEL_BUTTON", "NEW_FOLDER_BUTTON", "SELECT_FOLDER_TITLE",
    "SELECT_FOLDER_MSG", "SELECT_FOLDER_MENU_TITLE", "MY_COMPUTER", "NEW_FOLDER_TITLE", "NEW_FOLDER_MSG",
    "CHECK_DESKTOP_FAILED_TITLE", "CHECK_DESKTOP_FAILED", "PATCH_MSG"};

const char* const database_icon_names[DB_ICON_COUNT] = {
    "forw_icon",  "prev_icon",      "yes_icon",     "no_icon",      "quit_icon",    "about_icon",
    "finish_icon", "agree_icon",    "disagree_icon", "install_icon", "new_folder_icon", "disk",
    "disk-cdrom", "disk-floppy",    "disk-network", "disk-linux",   "disk-unix",    "disk-mac",
    "disk-os2",   "disk-dos",       "disk-windows", "parent_folder", "file",        "folder"};

namespace {

// Records handed out for an index outside its array: zero-filled, never written.
const INSTALLATION_RECORD empty_installation{};
const LANGUAGE_RECORD empty_language{};

INT_U32 wall_seconds()
{
    // The wall_clock seam is used when set, else time(nullptr); either way the seconds are cut to
    // 32 bits.
    return (INT_U32)(marn_seams.wall_clock != nullptr ? marn_seams.wall_clock() : time(nullptr));
}

INT_U32 exchange_red_blue(INT_U32 colour)
{
    // Swaps the lowest and third bytes: 0xFF112233 becomes 0xFF332211.
    return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}

void set_box(DB_BOX_GROUP& box, INT_S16 x, INT_S16 y, INT_S16 width, INT_S16 height)
{
    box.x = x;
    box.y = y;
    box.width = width;
    box.height = height;
    // Every box set through here can be dragged.
    box.can_drag = 1;
}

} // namespace

INSTALLER_CLIENT_RECORD::INSTALLER_CLIENT_RECORD() : compress_data(0)
{
    // A client record starts with compression off and its path at "$APPDATA".
    path.set("$APPDATA");
}

// The arrays are null with zero sizes before clear runs, so on the first call its release helpers
// find nothing to free.
DATABASE::DATABASE()
    : installations(nullptr), install_sz(0), languages(nullptr), language_sz(0), package(nullptr), clients(nullptr),
      client_sz(0), temporary_package(0), platform_code(0), configuration_name("installer.xml")
{
    data_folder.set("$APPDATA");
    clear();
}

DATABASE::~DATABASE()
{
    // clear leaves package alone, so the destructor deletes it itself.
    clear();
    delete package;
    package = nullptr;
}

WM_STYLE_SET* DATABASE::style_set_at(INT_S32 index)
{
    // The fourteen style sets in a fixed order; clear resets them through these indices.
    WM_STYLE_SET* sets[14] = {&title_style,        &dialog_text_style,    &options_style,
                              &options_grid_style, &text_title_style,     &text_win_style,
                              &scrollbar_style,    &check_box_style,      &progress_bar_style,
                              &progress_bar_script_style, &menu_dropdown_style, &menu_button_style,
                              &menu_item_style,    &menu_alt_item_style};
    // Any index outside 0 to 13 gives null.
    return index >= 0 && index < 14 ? sets[index] : nullptr;
}

void DATABASE::release_installations()
{
    // The guard also stops at once on a null array; each record's files and shortcuts are freed
    // before the array, and their counts are zeroed with them.
    for (INT_S32 i = 0; installations != nullptr && i < install_sz; i++) {
        delete[] installations[i].files;
        installations[i].files = nullptr;
        installations[i].file_sz = 0;
        delete[] installations[i].shortcuts;
        installations[i].shortcuts = nullptr;
        installations[i].shortcut_sz = 0;
    }
    delete[] installations;
    installations = nullptr;
    install_sz = 0;
}

void DATABASE::release_languages()
{
    for (INT_S32 i = 0; languages != nullptr && i < language_sz; i++) {
        delete[] languages[i].installation_titles;
        languages[i].installation_titles = nullptr;
    }
    delete[] languages;
    languages = nullptr;
    language_sz = 0;
}

void DATABASE::release_clients()
{
    // Each client record is deleted on its own before the pointer array.
    for (INT_S32 i = 0; clients != nullptr && i < client_sz; i++)
        delete clients[i];
    delete[] clients;
    clients = nullptr;
    client_sz = 0;
}

void DATABASE::clear()
{
    settings_value = 0;
    show_frame_rate = 0;
    show_filenames = 1;
    show_filepaths = 1;
    file_cache_sz = 0x100000;
    default_language_name[0] = '\0';

    WINDOW.width = 300;
    WINDOW.height = 200;
    WINDOW.fullscreen = 0;
    WINDOW.show_bg_title = 0;
    DIALOG.x = -1;
    DIALOG.y = -1;
    DIALOG.width = 200;
    DIALOG.height = 150;
    DIALOG.button_gap = 10;
    DIALOG.can_drag = 1;
    set_box(EXIT, -1, -1, 200, 150);
    set_box(ERROR, -1, -1, 400, 300);
    FILE_SELECT.x = FILE_SELECT.y = FILE_SELECT.width = FILE_SELECT.height = -1;
    FILE_SELECT.new_folder_too = 0;
    FILE_SELECT.can_drag = 1;
    set_box(ABOUT, -1, -1, -1, -1);
    BACKGROUND.path[0] = '\0';
    BACKGROUND.filename[0] = '\0';
    BACKGROUND.speed = 600;
    BACKGROUND.width = -1;
    BACKGROUND.height = -1;
    BACKGROUND.start_offset_ms = 0;
    LOG.dest_path_from_inst_loc[0] = '\0';
    LOG.system_dest_path_from_inst_loc[0] = '\0';
    PATCH.dest_path_from_inst_loc[0] = '\0';
    PATCH.system_dest_path_from_inst_loc[0] = '\0';
    PATCH.do_check = 0;

    // Relies on style_set_at answering non-null for every index from 0 to 13.
    for (INT_S32 i = 0; i < 14; i++)
        style_set_at(i)->reset();

    progress_bar_animation_x_rate = 0;
    progress_bar_animation_y_rate = 0;
    progress_bar_animation_update_rate = 0;
    APPLICATION.version[0] = '\0';
    APPLICATION.app_string[0] = '\0';
    APPLICATION.build_number = 0;

    // Set to the wall clock at each clear, construction included.
    file_time_threshold = wall_seconds();
    CHECK_DESKTOP_SIZE.width = -1;
    CHECK_DESKTOP_SIZE.height = -1;

    // The arrays are freed after the settings are reset, and the current indices are then set back
    // to 0 to match the empty arrays.
    release_installations();
    release_languages();

    current_installation = 0;
    current_language = 0;
    page = 2;
    pack_mode = 0;
    snprintf(destination_path, sizeof destination_path, "%s", "$ROOT0");
    total_files = 0;
    use_system_paths = 1;
    desktop_shortcut = 1;
    menu_shortcut = 1;
    desktop_size_checked = 0;
    desktop_check_message[0] = '\0';
    SKIN.path[0] = '\0';

    release_clients();

    // System information is gathered again on every clear.
    gather_system_info(&system_info);

    // The option lists' grid takes the toolkit's neutral colour (held with red
    // and blue exchanged) and draws no frame of its own.
    const INT_U32 neutral = exchange_red_blue(default_colour);
    options_grid_style.fg_colour = neutral;
    options_grid_style.bg_colour = neutral;
    options_grid_style.ssf = 0;
    options_grid_style.shading_flags = 0;
}

const INSTALLATION_RECORD& DATABASE::current_installation_record() const
{
    // No array, or an index at or past install_sz, gives the zero-filled record instead of reading
    // past the array.
    if (installations == nullptr || current_installation >= install_sz)
        return empty_installation;
    return installations[current_installation];
}

const LANGUAGE_RECORD& DATABASE::current_language_record() const
{
    if (languages == nullptr || current_language >= language_sz)
        return empty_language;
    return languages[current_language];
}

const char* DATABASE::text(LANGUAGE_TEXT_ID id) const
{
    // An id outside 0 to LANGUAGE_TEXT_COUNT - 1 gives "" without touching the language record.
    if (id < 0 || id >= LANGUAGE_TEXT_COUNT)
        return "";
    return current_language_record().texts[id];
}

bool DATABASE::document_present(const char* base) const
{
    if (package == nullptr)
        return false;
    char name[256];
    // The entry name is the base, a dash, then the current language index: "licence" with language
    // 2 gives "licence-2".
    snprintf(name, sizeof name, "%s-%d", base, (int)current_language);
    PACKAGE_ENTRY entry{};
    const bool found = package_entry_exists(package, name, &entry);
    // The entry is cleared whether or not it was found.
    package_clear_entry(&entry);
    return found;
}
