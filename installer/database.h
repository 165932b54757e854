#pragma once
// DATABASE: the installer's single data model. What the installation data
// describes (geometry, skin, identity, installations with their files and
// shortcuts, languages with every user-visible text, installer-client records)
// and the run-time state of one run (choices, current page, open package).
// Its stored form is the database stream ("database.bin", "installer.idx").
#include "core/data_device.h"
#include "core/folder.h"
#include "core/marn_string.h"
#include "core/types.h"
#include "graphics/image.h"
#include "platform/linux/system_info.h"
#include "wm/style_set.h"

class PACKAGE;

// Text field sizes: at most size - 1 characters, always terminated.
enum : INT_S32
{
    DB_TEXT_SIZE = 1024,
    DB_PATH_SIZE = 2048,
    DB_MESSAGE_SIZE = 256,
};

// Version the writer stores; the reader takes every version (above 18 as 18).
constexpr INT_U8 DATABASE_STREAM_VERSION = 18;

// The 61 texts of a language, in stream order.
enum LANGUAGE_TEXT_ID : INT_S32
{
    LANGUAGE_TITLE,
    INSTALLER_TITLE,
    QUIT_TITLE,
    QUIT_MSG,
    QUIT_YES,
    QUIT_NO,
    PATH_ERROR_TITLE,
    PATH_ERROR_MSG,
    PATH_ERROR_BUTTON,
    COPY_ERROR_TITLE,
    COPY_ERROR_MSG,
    COPY_ERROR_YES,
    COPY_ERROR_NO,
    FORWARD,
    FORWARD_HINT,
    PREVIOUS,
    PREVIOUS_HINT,
    AGREE,
    AGREE_HINT,
    DISAGREE,
    DISAGREE_HINT,
    QUIT,
    QUIT_HINT,
    ABOUT,
    ABOUT_HINT,
    INSTALL,
    INSTALL_HINT,
    FINISH,
    FINISH_HINT,
    SELECT_LANGUAGE,
    LICENCE_TITLE,
    README_TITLE,
    RELEASE_NOTES_TITLE,
    INSTALL_TYPE_TITLE,
    SELECT_OPTIONS_TITLE,
    SELECT_OPTIONS_LOCATION_QUESTION,
    SELECT_OPTIONS_USE_SYSTEM_PATHS,
    SELECT_OPTIONS_SHORTCUT_QUESTION,
    SELECT_OPTIONS_DESKTOP_SHORTCUT,
    SELECT_OPTIONS_MENU_SHORTCUT,
    SELECT_OPTIONS_SYSPATHS_SELECTED,
    INSTALLING_TITLE,
    INSTALLING_STRING,
    INITIALIZING_STRING,
    INSTALLING_DESKTOP_SHORTCUT,
    INSTALLING_MENU_SHORTCUT,
    PACK_DATA_TITLE,
    PACK_LOG_TITLE,
    COMPLETE,
    OK_BUTTON,
    CANCEL_BUTTON,
    NEW_FOLDER_BUTTON,
    SELECT_FOLDER_TITLE,
    SELECT_FOLDER_MSG,
    SELECT_FOLDER_MENU_TITLE,
    MY_COMPUTER,
    NEW_FOLDER_TITLE,
    NEW_FOLDER_MSG,
    CHECK_DESKTOP_FAILED_TITLE,
    CHECK_DESKTOP_FAILED,
    PATCH_MSG,
    LANGUAGE_TEXT_COUNT
};

// The identifiers as texts ("LANGUAGE_TITLE" ...), indexed by LANGUAGE_TEXT_ID.
extern const char* const language_text_names[LANGUAGE_TEXT_COUNT];

// Number of skin icons and the order of DATABASE::icons.
enum : INT_S32
{
    DB_ICON_COUNT = 24
};
extern const char* const database_icon_names[DB_ICON_COUNT];

// Records are allocated zero-filled (value-initialised) by the stream reader;
// a record the reader never reached holds no arrays.
struct INSTALL_FILE_RECORD
{
    char src_name[DB_TEXT_SIZE];                       // also the installed name when dest_name is empty
    char src_path_from_xml[DB_TEXT_SIZE];
    char dest_path_from_inst_loc[DB_TEXT_SIZE];
    MARN_STRING platform;                              // platform string; empty applies everywhere
    char dest_name[DB_TEXT_SIZE];
    char system_dest_path_from_inst_loc[DB_TEXT_SIZE];
    INT_U8 stamp;
    INT_U8 switch_user;                                // set-user-id and set-group-id bits
    INT_U8 overwrite;                                  // 0 always, 1 if older than the threshold, 2 if missing
    char packed_name[DB_TEXT_SIZE];                    // package member; empty: no contents, skipped
};

struct SHORTCUT_RECORD
{
    INT_U8 type;                                       // 1 application, 2 web link, 3 text file
    char filename[DB_TEXT_SIZE];                       // program file or URL
    char title[DB_TEXT_SIZE];
    char menu_section[DB_TEXT_SIZE];                   // empty: a desktop shortcut
    MARN_STRING platform;
    char arguments[DB_TEXT_SIZE];
    char icon_path_from_inst_loc[DB_TEXT_SIZE];
    char system_icon_path_from_inst_loc[DB_TEXT_SIZE];
    char icon_filename[DB_TEXT_SIZE];
    char path_from_inst_loc[DB_TEXT_SIZE];
    char system_path_from_inst_loc[DB_TEXT_SIZE];
};

struct INSTALLATION_RECORD
{
    char name[DB_TEXT_SIZE];
    char default_path[DB_TEXT_SIZE];
    INT_U8 allow_system_paths;
    INSTALL_FILE_RECORD* files;                        // owned block (new[]), null when none
    INT_U16 file_sz;                                   // records of files in use
    SHORTCUT_RECORD* shortcuts;                        // owned block (new[]), null when none
    INT_U16 shortcut_sz;
    char uninstaller_name[DB_TEXT_SIZE];
    char uninstaller_filename[DB_TEXT_SIZE];
    char uninstaller_path[DB_TEXT_SIZE];
    char uninstaller_syspath[DB_TEXT_SIZE];
    INT_U8 has_desktop_shortcut;                       // run time, set by the package loader
    INT_U8 has_menu_shortcut;                          // run time, set by the package loader
};

struct DOCUMENT_RECORD
{
    char path[DB_TEXT_SIZE];
    char filename[DB_TEXT_SIZE];
    INT_U16 lines;                                     // not stored for the licence
};

struct LANGUAGE_RECORD
{
    char name[DB_TEXT_SIZE];
    char texts[LANGUAGE_TEXT_COUNT][DB_TEXT_SIZE];     // indexed by LANGUAGE_TEXT_ID
    char (*installation_titles)[DB_TEXT_SIZE];         // owned (new[]), install_sz entries; null when none
    DOCUMENT_RECORD LICENCE;
    DOCUMENT_RECORD README;
    DOCUMENT_RECORD RELEASE_NOTES;
};

class INSTALLER_CLIENT_RECORD
{
public:
    // Empty platform, "$APPDATA", empty names, 0.
    INSTALLER_CLIENT_RECORD();
    INSTALLER_CLIENT_RECORD(const INSTALLER_CLIENT_RECORD&) = delete;
    INSTALLER_CLIENT_RECORD& operator=(const INSTALLER_CLIENT_RECORD&) = delete;

    MARN_STRING platform;                              // a platform name
    FOLDER path;
    MARN_STRING filename;
    MARN_STRING destname;
    INT_U8 compress_data;
};

// Geometry groups. Signed 16-bit values; -1 centres or means none.
struct DB_BOX_GROUP
{
    INT_S16 x, y, width, height;
    INT_U8 can_drag;
};

class DATABASE : public DATA_DEVICE_CLIENT
{
public:
    // "installer.xml", "$APPDATA", no package, then clear.
    DATABASE();
    // clear, then deletes package.
    ~DATABASE() override;
    DATABASE(const DATABASE&) = delete;
    DATABASE& operator=(const DATABASE&) = delete;

    // Releases every array and resets every field that has a reset value. Keeps
    // icons, background_image, package, temporary_package, platform_code,
    // configuration_name, data_folder and the toolkit state. Safe twice and on a
    // database left by a failed read.
    void clear();

    // The database stream (database_stream.cpp). The reader clears first and,
    // on failure, holds what it read so far (the next clear releases it). A
    // number or text that arrives short is a failed read; counts grow the
    // arrays as records arrive, so a damaged count costs no more memory than
    // the records present.
    bool get_from_data_device(DATA_DEVICE* device) override;
    bool put_to_data_device(DATA_DEVICE* device) override;

    // "installer.idx" in data_folder (byte-order byte first). save_index
    // writes a file beside it and renames it over the old one only when every
    // write and the close succeeded: on false the old index is whole.
    [[nodiscard]] bool load_index();
    [[nodiscard]] bool save_index();
    [[nodiscard]] bool load_index_stub();

    // Platform filter (database_platform.cpp). The OS version code is
    // system_info.os_version (256 32-bit, 257 64-bit Linux).
    [[nodiscard]] bool check_platform(const MARN_STRING& platform) const;
    [[nodiscard]] bool platform_matches(const MARN_STRING& platform, const INT_U8* code) const;
    bool platform_from_name(const char* name);
    static const char* platform_name(INT_U8 code);

    // Page sequence (database_pages.cpp): pure answers; callers store them.
    [[nodiscard]] INT_U32 next_page() const;
    [[nodiscard]] INT_U32 previous_page() const;

    // Loads "name" from data_folder as the package and reads its "database.bin"
    // (load_package.cpp). True when the package opened and its database
    // member could be opened.
    [[nodiscard]] bool load_package(const char* name);
    // One step of the installation (install_step.cpp); page_object is the
    // page's dialog (INSTALL_DIALOG), null outside the installing page.
    void install_step(void* page_object);
    // Whether an earlier installation ("install_log.txt" found through PATCH)
    // matches the current choice of system paths and destination
    // (existing_install.cpp). Changes no field; leaves no base-path override.
    [[nodiscard]] bool check_existing_install() const;
    // "-d earlier=later": writes "patch.xml"; changes text in place
    // (patch.cpp). "patch.xml" replaces an earlier one only when the run ends
    // with "Done"; a refusal or a failed write ("Failed to write patch file")
    // leaves the earlier one as it was.
    void create_patch(char* text);

    // The current installation and language, or an empty record (empty texts,
    // no files, no shortcuts, flags 0) when the index lies outside its array.
    [[nodiscard]] const INSTALLATION_RECORD& current_installation_record() const;
    [[nodiscard]] const LANGUAGE_RECORD& current_language_record() const;
    // A text of the current language ("" when there is none).
    [[nodiscard]] const char* text(LANGUAGE_TEXT_ID id) const;
    // Whether the package has the member "<base>-<current_language>" (false
    // without a package); base is "licence", "release_notes" or "readme".
    [[nodiscard]] bool document_present(const char* base) const;

    // ---- Fields, in declaration order ----
    // INSTALLER
    INT_U32 settings_value;
    INT_U8 show_frame_rate;
    INT_U8 show_filenames;
    INT_U8 show_filepaths;
    INT_U32 file_cache_sz;
    char default_language_name[DB_TEXT_SIZE];
    struct
    {
        INT_S16 width, height;
        INT_U8 fullscreen, show_bg_title;
    } WINDOW;
    struct
    {
        INT_S16 x, y, width, height, button_gap;
        INT_U8 can_drag;
    } DIALOG;
    DB_BOX_GROUP EXIT;
    DB_BOX_GROUP ERROR;
    struct
    {
        INT_S16 x, y, width, height;
        INT_U8 new_folder_too, can_drag;
    } FILE_SELECT;
    DB_BOX_GROUP ABOUT;
    struct
    {
        char path[DB_TEXT_SIZE];
        char filename[DB_TEXT_SIZE];
        INT_U32 speed;                                 // ms period; 0 shows background_image
        INT_S16 width, height, start_offset_ms;
    } BACKGROUND;
    struct
    {
        char dest_path_from_inst_loc[DB_TEXT_SIZE];
        char system_dest_path_from_inst_loc[DB_TEXT_SIZE];
    } LOG;
    struct
    {
        char dest_path_from_inst_loc[DB_TEXT_SIZE];
        char system_dest_path_from_inst_loc[DB_TEXT_SIZE];
        INT_U8 do_check;
    } PATCH;
    // skin
    WM_STYLE_SET title_style;
    WM_STYLE_SET dialog_text_style;
    WM_STYLE_SET options_style;
    WM_STYLE_SET options_grid_style;
    WM_STYLE_SET text_title_style;
    WM_STYLE_SET text_win_style;
    WM_STYLE_SET scrollbar_style;
    WM_STYLE_SET check_box_style;
    WM_STYLE_SET progress_bar_style;
    WM_STYLE_SET progress_bar_script_style;
    WM_STYLE_SET menu_dropdown_style;
    WM_STYLE_SET menu_button_style;
    WM_STYLE_SET menu_item_style;
    WM_STYLE_SET menu_alt_item_style;
    IMAGE icons[DB_ICON_COUNT];
    INT_U16 progress_bar_animation_x_rate;
    INT_U16 progress_bar_animation_y_rate;
    INT_U16 progress_bar_animation_update_rate;
    struct
    {
        char version[DB_TEXT_SIZE];
        INT_U32 build_number;
        char app_string[DB_TEXT_SIZE];
    } APPLICATION;
    INT_U32 file_time_threshold;                       // seconds since 1970
    struct
    {
        INT_S16 width, height;                         // -1: no check
    } CHECK_DESKTOP_SIZE;
    INSTALLATION_RECORD* installations;                // owned block (new[]), null when none
    INT_U16 install_sz;
    LANGUAGE_RECORD* languages;                        // owned block (new[]), null when none
    INT_U16 language_sz;
    IMAGE background_image;
    // run time
    PACKAGE* package;                                  // owned; the open "installer.pkg"
    INT_U16 current_installation;
    INT_U16 current_language;
    INT_U32 page;
    SYSTEM_INFO system_info;
    INT_U8 pack_mode;
    char destination_path[DB_PATH_SIZE];
    INT_U32 total_files;                               // sum of file_sz (wider than one count)
    INT_U8 use_system_paths;
    INT_U8 desktop_shortcut;
    INT_U8 menu_shortcut;
    INT_U8 desktop_size_checked;
    INSTALLER_CLIENT_RECORD** clients;                 // owned block (new[]) of owned records
    INT_U16 client_sz;
    INT_U8 temporary_package;
    char desktop_check_message[DB_MESSAGE_SIZE];
    struct
    {
        char path[DB_PATH_SIZE];
    } SKIN;
    INT_U8 platform_code;
    MARN_STRING configuration_name;
    FOLDER data_folder;

    // The 14 style sets in declaration order (index 0 title_style ... 13).
    WM_STYLE_SET* style_set_at(INT_S32 index);

private:
    void release_installations();
    void release_languages();
    void release_clients();
};

// What the database stream and the skin stream store alike: the 14 style sets
// in stream order, then the icons. False at the first record that fails.
bool put_stream_styles_and_icons(DATABASE* db, DATA_DEVICE* d);
bool get_stream_styles_and_icons(DATABASE* db, DATA_DEVICE* d);
// The four toolkit style sets both streams store after the icons: the three
// default dialog style sets, then the default button style set.
WM_STYLE_SET* stream_shared_style(INT_S32 index);

// The installer's global database (built before main, destroyed at exit).
extern DATABASE installer_database;

// shortcut type of a name ("application" 1, "weblink" 2, "textfile" 3; any
// case), 0 for any other name.
INT_U8 shortcut_type_from_name(const char* name);
