#pragma once
// The installation, one step per frame (DATABASE::install_step), and the
// pieces it shares with the existing-installation check: the install folder,
// destination folders under the destination rule, the log file and the
// replacement of one installed file.
#include "core/folder.h"
#include "core/types.h"

#include <cstddef>
#include <string>

class DATABASE;
class PACKAGE;

// The run-time state of the one installation under way. The counters are
// 32-bit: total_steps is file_sz + 1 and reaches 65536.
struct INSTALL_STEP_STATE
{
    INT_S32 step_counter;   // 0 nothing under way, 1 prepared, then the next step
    INT_S32 total_steps;    // file_sz of the current installation + 1
    INT_S32 error_count;    // file entries whose installation failed
    FOLDER install_folder;  // resolved by the preparation
    FOLDER log_folder;      // holds "install_log.txt"
    bool log_ready;         // the log was created: later lines are appended
    // The log could not be created or a line not appended: the user was told
    // once, and the incomplete log counts as one error of the installation.
    bool log_failed;
};
extern INSTALL_STEP_STATE install_step_state;

// What the step asks of the installing page. The defaults act on the
// INSTALL_DIALOG given as page object; tests put recorders in their place.
struct INSTALL_STEP_PAGE_CALLS
{
    // Whether a confirmation dialog is the first visible pop-up.
    bool (*confirmation_up)();
    void (*show_progress)(void* page_object, INT_S32 percent, const char* text);
    void (*finish_install_page)(void* page_object);
    // The path-error dialog (copy_error false) or the copy-error dialog, with
    // the message already formatted.
    void (*open_error_dialog)(DATABASE* database, void* page_object, bool copy_error, const char* message);
};
extern INSTALL_STEP_PAGE_CALLS install_step_page_calls;
// The calls acting on INSTALL_DIALOG (install_step_page.cpp).
extern const INSTALL_STEP_PAGE_CALLS install_dialog_page_calls;

// Ends an installation left before its completion: the base-path override
// ends, the idle wait goes back to 50 ms and the counter to 0. Called by the
// step itself on any page but the installing one; harmless when nothing is
// under way.
void abandon_install_steps();

// The install folder: "$SYSAPP" named for app_string when system paths are
// used (app_string must then be one plain name), else destination_path
// (app_string one plain name or empty). No fallback folder stands in for one
// that cannot be found or made. On
// success the base path stays overridden with the result and app_string; on
// failure no override is left. create: make missing folders (the install
// step); the check passes false and only finds what exists.
bool resolve_install_folder(const DATABASE& database, bool use_system_paths, bool create, FOLDER* folder);

// The folder destination_path names as the install step will make it, for
// showing the user: a platform folder ("$USERAPP"...) that does not exist yet
// is named for app_string where it will be created, not by the library's
// fallback. Creates nothing; the text lives until the next call.
const char* install_folder_text(const DATABASE& database);

// A destination folder of the database: an empty text is the install folder;
// any other text must pass the destination rule (system_field allows the
// system variables). The variable is resolved as the library does, with the
// install folder as "$HERE"; below it each component must be a real directory
// (never a link), made when missing and create is set. False on any refusal;
// the folder then holds nothing to be used.
bool resolve_destination_folder(const char* text, bool system_field, const FOLDER& install_folder, bool create,
                                FOLDER* folder);

// The copy-error message: the first "%s" of format becomes path, everything
// else is copied as written (the format is publisher text, never a printf
// format). Always terminated; cut to size.
void format_copy_error(char* output, size_t size, const char* format, const char* path);

// Writes name in folder as exactly text, replacing whatever was there
// (a link included) through a temporary file and a rename.
bool write_log_fresh(const FOLDER& folder, const char* name, const char* text);
// Appends text whole or not at all (a failed write is cut off again, so the
// log never ends mid-line); never through a link. False with errno the first
// failing call's reason.
bool append_log(const FOLDER& folder, const char* name, const char* text);

// The page's caption after the installation: the language's COMPLETE text,
// and with errors the copy-error title and their count beside it, so that a
// translated installer says it in its own words ("Installation terminée
// (Erreur de copie: 2)").
std::string completion_caption(const char* complete, const char* error_title, INT_S32 errors);

// Extracts member to folder/name under a temporary name, sets mode on the
// open file and renames it over name: the old file (or link) is replaced
// whole or not at all.
bool install_member_file(PACKAGE* package, const char* member, const FOLDER& folder, const char* name,
                         INT_U32 mode);
