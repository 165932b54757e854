/*
 * Turns path texts such as "$USERDATA/maps" or "../x" into FOLDER objects and back. FOLDER::set
 * resolves one variable: an alias first, then the built-in kinds, asking the platform and
 * otherwise falling back to folders found around "$APP". set_path resolves the head through set
 * and then walks the remaining components one folder at a time. The reverse direction climbs a
 * folder until it equals a variable or a base folder, then writes that head and the names below
 * it. Base and icon overrides in file-scope statics replace "$APP" and "$ICONDATA" while their
 * flags are up, and each change asks for a print of every default path.
 */
#include "core/folder.h"
#include "core/debug_stream.h"
#include "core/error.h"
#include "core/folder_alias.h"
#include "core/marn_string.h"
#include "core/system_text.h"
#include "graphics/font.h"
#include "platform/linux/desktop.h"
#include "platform/linux/file_system.h"
#include "platform/linux/platform_folders.h"

#include <cstdlib>
#include <optional>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Passed as the source path of logged errors.
const char* const SOURCE = "code/folder";
// Last-error code of an unknown path variable (the fatal error's number).
constexpr INT_U16 ERROR_UNKNOWN_VARIABLE = 0x000C;

// Overrides. The folders are made on first use; they mean something only
// while their flag is set, and keep their values after a clear.
INT_U8 base_in_force = 0;
// Sent to the platform with each resolution while the base override is in force.
char base_application_name[256];
INT_U8 icon_in_force = 0;
// Set once set_path has printed the default paths, so that print happens a single time.
INT_U8 trace_printed = 0;
// Set while the default paths are printed: "$TEMP" is then named, not made.
bool naming_only = false;

// Function-local statics, built on first call through FOLDER(), which resolves "$APP" at that
// moment.
FOLDER& base_folder()
{
    static FOLDER folder;
    return folder;
}

FOLDER& icon_folder()
{
    static FOLDER folder;
    return folder;
}

enum VARIABLE
{
    VARIABLE_APP,
    VARIABLE_APPDATA,
    VARIABLE_USERAPP,
    VARIABLE_USERDATA,
    VARIABLE_USERPREFS,
    VARIABLE_USERSAVES,
    VARIABLE_SYSAPP,
    VARIABLE_SYSDATA,
    VARIABLE_SYSPREFS,
    VARIABLE_DATA,
    VARIABLE_TEMP,
    VARIABLE_ROOT,
    VARIABLE_FONTDATA,
    VARIABLE_ICONDATA,
    VARIABLE_HERE,
    VARIABLE_NONE
};

// Whole-text names compared without case; "$BASE" and "$INSTDATA" are second names for "$APP" and
// "$APPDATA".
const struct
{
    const char* name;
    VARIABLE variable;
} variable_names[] = {
    {"$APP", VARIABLE_APP},           {"$BASE", VARIABLE_APP},          {"$APPDATA", VARIABLE_APPDATA},
    {"$INSTDATA", VARIABLE_APPDATA},  {"$USERAPP", VARIABLE_USERAPP},   {"$USERDATA", VARIABLE_USERDATA},
    {"$USERPREFS", VARIABLE_USERPREFS}, {"$USERSAVES", VARIABLE_USERSAVES}, {"$SYSAPP", VARIABLE_SYSAPP},
    {"$SYSDATA", VARIABLE_SYSDATA},   {"$SYSPREFS", VARIABLE_SYSPREFS}, {"$DATA", VARIABLE_DATA},
    {"$TEMP", VARIABLE_TEMP},
};

VARIABLE find_variable(const char* text)
{
    for (const auto& entry : variable_names)
        if (compare_no_case(text, entry.name) == 0)
            return entry.variable;
    // "$ROOT" matches as a prefix, so "$ROOT2" and "$ROOTx" are both VARIABLE_ROOT; the drive
    // digits after it are read later by drive_number.
    if (compare_no_case_n(text, "$ROOT", 5) == 0)
        return VARIABLE_ROOT;
    if (compare_no_case(text, "$FONTDATA") == 0)
        return VARIABLE_FONTDATA;
    if (compare_no_case(text, "$ICONDATA") == 0)
        return VARIABLE_ICONDATA;
    if (compare_no_case(text, "$HERE") == 0)
        return VARIABLE_HERE;
    return VARIABLE_NONE;
}

bool known_variable(const char* variable)
{
    // A name is known when it is a built-in variable or a folder alias.
    return find_variable(variable) != VARIABLE_NONE || find_folder_alias(variable) != nullptr;
}

// Leading decimal digits as a 16-bit number; 0 when there are none.
INT_S16 drive_number(const char* text)
{
    INT_S32 value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Overflow gives -1 rather than a wrapped value. Example: "12x" gives 12, "40000" gives
        // -1.
        if (value > 32767)
            return -1;
    }
    return static_cast<INT_S16>(value);
}

// The variable part of a path text ("$USERPREFS" of "$USERPREFS/debug") in a
// 256-byte buffer; false when it is longer than 255 characters.
bool variable_of(const char* text, char* variable, const char** rest)
{
    // Example: "$USERPREFS/debug" yields "$USERPREFS" with rest at "/debug"; with no '/', rest
    // points at the terminator.
    const char* slash = strchr(text, '/');
    size_t length = slash != nullptr ? static_cast<size_t>(slash - text) : strlen(text);
    if (length > 255)
        return false;
    memcpy(variable, text, length);
    variable[length] = '\0';
    *rest = text + length;
    return true;
}

bool append_text(char* output, const char* text)
{
    size_t length = strlen(output);
    size_t extra = strlen(text);
    // The whole text goes in or none of it does, keeping room for the terminator.
    if (length + extra >= FOLDER_PATH_SIZE)
        return false;
    memcpy(output + length, text, extra + 1);
    return true;
}

// The name of a folder's last component, copied out of the shared result text.
void display_name_of(const FOLDER& folder, char* name)
{
    strcpy(name, folder_display_name(&folder));
}

// Writes the display names from ancestor (exclusive) down to folder, which lies
// depth levels below it, each after a '/'.
bool append_descent(char* output, const FOLDER& folder, INT_S32 depth)
{
    if (depth <= 0)
        return true;
    // The name is taken before going up, because the copy then changes.
    FOLDER parent = folder;
    char name[FOLDER_PATH_SIZE];
    display_name_of(folder, name);
    if (!folder_go_up(&parent))
        return false;
    // The recursion reaches the ancestor first and appends on the way back, so names come out
    // top-down. Example: folder /a/b/c with depth 2 appends "/b/c".
    return append_descent(output, parent, depth - 1) && append_text(output, "/") && append_text(output, name);
}

} // namespace

// Every default-constructed folder starts at "$APP" or the base override, so each local FOLDER in
// this code costs a resolution.
FOLDER::FOLDER()
{
    path[0] = '\0';
    set("$APP");
}

FOLDER::~FOLDER() = default;

bool FOLDER::set(const char* variable, INT_U8 create, INT_U8 no_fallback, INT_U8 skip_platform)
{
    return set(variable, create, nullptr, no_fallback, skip_platform);
}

bool FOLDER::set(const char* variable, INT_U8 create, const FOLDER* here, INT_U8 no_fallback, INT_U8 skip_platform)
{
    // A null variable still leaves the folder at "$APP" but reports failure.
    if (variable == nullptr) {
        set("$APP", create, here, no_fallback, skip_platform);
        return false;
    }
    // Aliases are tried before the built-in names, so an alias can stand in for one of them; it
    // copies its folder and never falls back.
    if (FOLDER_ALIAS* alias = find_folder_alias(variable)) {
        memmove(path, alias->folder.path, FOLDER_PATH_SIZE);
        return true;
    }
    VARIABLE kind = find_variable(variable);
    if (kind == VARIABLE_NONE) {
        // Settings, ".ss" files, stored records and the command line bring
        // variables in: an unknown one is logged and falls back, never fatal.
        set_last_error_and_log(ERROR_UNKNOWN_VARIABLE, variable, SOURCE, __LINE__);
        set("$APP", create, here, no_fallback, skip_platform);
        return false;
    }

    // The platform is asked with the base override's name; an override with an
    // empty name keeps the platform out entirely.
    auto platform = [&](INT_U32 platform_kind, INT_U8 make) {
        if (skip_platform || (base_in_force && base_application_name[0] == '\0'))
            return false;
        return resolve_platform_folder(this, platform_kind, base_in_force ? base_application_name : nullptr, make);
    };
    // Resets to "$APP" without creating and without a here folder, keeping only skip_platform.
    auto set_app = [&]() { set("$APP", 0, nullptr, 0, skip_platform); };

    // own_variable marks "$APPDATA" itself; the other kinds use this search only as a fallback,
    // which no_fallback forbids.
    auto data_search = [&](bool own_variable) {
        if (!own_variable && no_fallback) {
            set_app();
            return false;
        }
        set("$APP", create, nullptr, 0, skip_platform);
        // The data folder under the application folder may be created; ancestors above are only
        // probed, never created, and the nearest one holding "data" wins.
        if (folder_enter_subfolder(this, "data", create))
            return true;
        if (own_variable && no_fallback)
            return false;
        FOLDER level = *this;
        while (folder_go_up(&level)) {
            FOLDER probe = level;
            if (folder_enter_subfolder(&probe, "data", 0)) {
                memcpy(path, probe.path, FOLDER_PATH_SIZE);
                return true;
            }
        }
        set_app();
        return false;
    };

    // Looks for leaf under the user data, then under the system data (both without fallback, so
    // their failure is real), then under "data" or "marn_libs/data" at the application folder and
    // at each ancestor in turn.
    auto resource_search = [&](const char* leaf) {
        FOLDER probe;
        if (probe.set("$USERDATA", create, nullptr, 1, skip_platform) && folder_enter_subfolder(&probe, leaf, 0)) {
            memcpy(path, probe.path, FOLDER_PATH_SIZE);
            return true;
        }
        if (probe.set("$SYSDATA", create, nullptr, 1, skip_platform) && folder_enter_subfolder(&probe, leaf, 0)) {
            memcpy(path, probe.path, FOLDER_PATH_SIZE);
            return true;
        }
        set_app();
        FOLDER level = *this;
        // A do-while, so the application folder itself is probed before the first climb.
        do {
            probe = level;
            if (folder_enter_subfolder(&probe, "data", 0) && folder_enter_subfolder(&probe, leaf, 0)) {
                memcpy(path, probe.path, FOLDER_PATH_SIZE);
                return true;
            }
            probe = level;
            if (folder_enter_subfolder(&probe, "marn_libs", 0) && folder_enter_subfolder(&probe, "data", 0) &&
                folder_enter_subfolder(&probe, leaf, 0)) {
                memcpy(path, probe.path, FOLDER_PATH_SIZE);
                return true;
            }
        } while (folder_go_up(&level));
        set_app();
        return false;
    };

    switch (kind) {
    case VARIABLE_APP:
        if (base_in_force) {
            memmove(path, base_folder().path, FOLDER_PATH_SIZE);
            return true;
        }
        // Only "$APP" stops the program when it cannot be resolved; every other kind falls back to
        // it.
        if (!resolve_platform_folder(this, 0, nullptr, create))
            fatal_exit("No application folder found!");
        return true;
    case VARIABLE_APPDATA:
        return data_search(true);
    case VARIABLE_USERAPP:
    case VARIABLE_SYSAPP:
        if (platform(kind == VARIABLE_USERAPP ? 1 : 5, create))
            return true;
        set_app();
        // Ending on "$APP" counts as success unless the caller forbade the fallback.
        return !no_fallback;
    case VARIABLE_USERDATA:
        // The platform folder first; otherwise the data search, which with no_fallback ends at
        // "$APP" with false.
        return platform(2, create) || data_search(false);
    case VARIABLE_USERPREFS:
        return platform(3, create) || data_search(false);
    case VARIABLE_USERSAVES:
        return platform(4, create) || data_search(false);
    case VARIABLE_SYSDATA:
        return platform(6, create) || data_search(false);
    case VARIABLE_SYSPREFS:
        return platform(7, create) || data_search(false);
    case VARIABLE_TEMP:
        // Cleared so that afterwards a path starting with '/' shows the platform wrote one even
        // while failing.
        if (naming_only)
            path[0] = '\0';
        // Outside printing, the platform is always asked to create the temp folder.
        if (platform(8, naming_only ? 0 : 1))
            return true;
        if (naming_only) {
            // Printing: the platform left the folder's path when it was
            // asked; the fallback's folder is named, not made.
            if (path[0] != '/') {
                char temp[FOLDER_PATH_SIZE];
                set_app();
                if (join_folder_path(this, "temp", temp))
                    memmove(path, temp, FOLDER_PATH_SIZE);
            }
            return false;
        }
        set_app();
        if (no_fallback)
            return false;
        {
            char temp[FOLDER_PATH_SIZE];
            FOLDER app = *this;
            // A fallback folder made here is private like the platform's one.
            if (join_folder_path(&app, "temp", temp) && !is_directory(temp))
                mkdir(temp, 0700);
            // The mkdir above has already made a missing folder with mode 0700 before this step,
            // which may create.
            if (folder_enter_subfolder(this, "temp", 1))
                return true;
        }
        set_app();
        return false;
    case VARIABLE_DATA:
        // User data, then system data, each without fallback; only "$APPDATA" gets the caller's
        // no_fallback, so the first of the three that resolves wins.
        if (set("$USERDATA", create, here, 1, skip_platform))
            return true;
        if (set("$SYSDATA", create, here, 1, skip_platform))
            return true;
        if (set("$APPDATA", create, here, no_fallback, skip_platform))
            return true;
        set_app();
        return !no_fallback;
    case VARIABLE_ROOT: {
        // The digits after "$ROOT": none means drive 0, too large a number gives -1 and so "$APP".
        INT_S16 drive = drive_number(variable + 5);
        if (drive >= 0 && drive_folder(this, drive))
            return true;
        set_app();
        return false;
    }
    case VARIABLE_FONTDATA:
        return resource_search("fonts");
    case VARIABLE_ICONDATA:
        if (icon_in_force) {
            memmove(path, icon_folder().path, FOLDER_PATH_SIZE);
            return true;
        }
        return resource_search("icons");
    case VARIABLE_HERE:
        // Without a here folder, the folder keeps whatever path it had and still reports success.
        if (here != nullptr)
            memmove(path, here->path, FOLDER_PATH_SIZE);
        return true;
    case VARIABLE_NONE:
        break;
    }
    return false;
}

bool FOLDER::set_path(const char* text) { return set_path(text, 0, nullptr, 0, 0, 0); }

bool FOLDER::set_path(const char* text, INT_U8 create_subfolders, const FOLDER* here, INT_U8 create_variable,
                      INT_U8 no_fallback, INT_U8 skip_platform)
{
    // Printed at most once, and only after fonts have started.
    if (!trace_printed && fonts_started()) {
        trace_printed = 1;
        debug_printf(default_path_trace_stream(), "\nStarting Default Paths:\n\n");
        print_default_paths();
    }
    if (text == nullptr)
        return false;

    const char* rest = text;
    // A text must start with a variable or with ".."; the latter walks from the folder's current
    // path, and anything else gives "$APP" and false.
    if (text[0] == '$') {
        char variable[256];
        // A here folder may be this very folder: keep its path before it changes.
        std::optional<FOLDER> here_copy;
        if (here == this) {
            here_copy.emplace(*here);
            here = &*here_copy;
        }
        if (!variable_of(text, variable, &rest)) {
            set("$APP", 0, nullptr, no_fallback, skip_platform);
            return false;
        }
        if (!known_variable(variable)) {
            // Logged once, not again by the second resolution below.
            set(variable, 0, nullptr, no_fallback, skip_platform);
            return false;
        }
        // First without creating and without fallback, so an existing folder is found untouched;
        // only then again with create_variable and the caller's no_fallback.
        if (!set(variable, 0, here, 1, skip_platform) &&
            !set(variable, create_variable, here, no_fallback, skip_platform)) {
            set("$APP", 0, nullptr, no_fallback, skip_platform);
            return false;
        }
    } else if (strncmp(text, "..", 2) != 0) {
        set("$APP", 0, nullptr, no_fallback, skip_platform);
        return false;
    }

    // Walk the components; a run of '/' is one separator. A component is
    // judged in its system form, where "." and ".." mean what they say; a
    // 255-byte name of the disk is longer as a library text, so no fixed buffer.
    std::string component;
    while (*rest != '\0') {
        while (*rest == '/')
            ++rest;
        if (*rest == '\0')
            break;
        const char* end = strchr(rest, '/');
        size_t length = end != nullptr ? static_cast<size_t>(end - rest) : strlen(rest);
        component.assign(rest, length);
        rest += length;
        const std::string system_component = system_text_from_text(component.c_str());
        if (system_component == ".")
            continue;
        // A failed step leaves the folder where the walk had reached and returns false; no
        // fallback is made here.
        bool step = system_component == ".." ? folder_go_up(this)
                                             : folder_enter_subfolder(this, component.c_str(), create_subfolders);
        if (!step)
            return false;
    }
    return true;
}

// Reads one tag byte, then a fixed FOLDER_PATH_SIZE text, the layout put_to_data_device writes.
// Only a null device or a failed read gives false; bad content ends at "$APP" with true.
bool FOLDER::get_from_data_device(DATA_DEVICE* device)
{
    if (device == nullptr)
        return false;
    INT_U8 tag = 0;
    if (device->read(&tag, 1) == 0)
        return false;
    char text[FOLDER_PATH_SIZE] = {};
    if (device->read(text, FOLDER_PATH_SIZE) == 0)
        return false;
    // Forces a terminator whatever the stored bytes hold.
    text[FOLDER_PATH_SIZE - 1] = '\0';

    if (tag == FOLDER_TAG_PATH_TEXT) {
        // Stored data is outside input: a variable nobody knows reads back as
        // "$APP" instead of stopping the program.
        char variable[256];
        const char* rest = nullptr;
        bool known = text[0] != '$' || (variable_of(text, variable, &rest) && known_variable(variable));
        if (!known || !set_path(text))
            set("$APP");
    } else if (tag == FOLDER_TAG_LINUX) {
        // A raw system path, copied as is and checked only by the directory test below.
        memcpy(path, text, FOLDER_PATH_SIZE);
    } else {
        set("$APP");
    }
    // A folder that is not a directory on this system is replaced by "$APP".
    if (!is_directory(path))
        set("$APP");
    return true;
}

bool FOLDER::put_to_data_device(DATA_DEVICE* device)
{
    if (device == nullptr)
        return false;
    INT_U8 tag = FOLDER_TAG_PATH_TEXT;
    INT_S32 written = device->write(&tag, 1);
    device->failure = written == 0;
    if (written == 0)
        return false;
    // Always stored as a path text, so the record reads back through set_path.
    return write_path_text(device);
}

bool FOLDER::write_path_text(DATA_DEVICE* device) const
{
    if (device == nullptr)
        return false;
    // Zeroed so that the bytes after the text, written out too, are always zero.
    char text[FOLDER_PATH_SIZE] = {};
    get_variable_path_text(text);
    INT_S32 written = device->write(text, FOLDER_PATH_SIZE);
    device->failure = written == 0;
    return written != 0;
}

void FOLDER::get_path_text(char* output, const FOLDER* relative_to) const
{
    if (relative_to != nullptr)
        get_relative_path_text(relative_to, this, output);
    else
        get_variable_path_text(output);
}

void FOLDER::get_variable_path_text(char* output) const
{
    if (output == nullptr)
        return;
    // Order decides ties: a level equal to several variables takes the first listed, so "$APP"
    // beats the rest.
    static const char* const candidates[] = {"$APP", "$SYSAPP", "$APPDATA", "$USERDATA", "$TEMP", "$FONTDATA",
                                             "$ICONDATA"};
    // Climb until a level equals a variable or going up fails; then write the
    // head and the names of the levels below it.
    FOLDER level = *this;
    INT_S32 depth = 0;
    for (;;) {
        // Every candidate is resolved again at every level climbed, so a deep folder costs
        // candidates times depth resolutions.
        for (const char* name : candidates) {
            FOLDER variable;
            variable.set_path(name);
            // Example: with "$APPDATA" at app/data and this folder at app/data/maps/x, levels x
            // and maps match nothing and app/data matches at depth 2, giving "$APPDATA/maps/x".
            if (folders_equal(&variable, &level)) {
                strcpy(output, name);
                if (!append_descent(output, *this, depth))
                    snprintf(output, FOLDER_PATH_SIZE, "%s", name);
                return;
            }
        }
        FOLDER parent = level;
        if (!folder_go_up(&parent))
            break;
        level = parent;
        ++depth;
    }
    // No variable above: the topmost reachable level is named by its drive number.
    snprintf(output, FOLDER_PATH_SIZE, "$ROOT%d", drive_of_folder(&level));
    append_descent(output, *this, depth);
}

void FOLDER::get_relative_path_text(const FOLDER* base, const FOLDER* folder, char* output)
{
    if (output == nullptr || base == nullptr || folder == nullptr)
        return;
    // Folders on different drives share no ancestor, so the absolute variable text is used.
    if (drive_of_folder(base) != drive_of_folder(folder)) {
        folder->get_variable_path_text(output);
        return;
    }
    FOLDER ancestor = *base;
    INT_S32 ups = 0;
    INT_S32 depth = 0;
    // Raises the ancestor from base one level at a time until folder lies at or below it; depth
    // then counts levels from it down to folder. Example: base /a/b/c and folder /a/d/e meet at /a
    // with ups 2 and depth 2, giving "$HERE/../../d/e".
    for (;;) {
        FOLDER climb = *folder;
        depth = 0;
        bool reached = folders_equal(&climb, &ancestor);
        while (!reached && folder_go_up(&climb)) {
            ++depth;
            reached = folders_equal(&climb, &ancestor);
        }
        if (reached)
            break;
        if (!folder_go_up(&ancestor)) {
            // Same drive by prefix but no shared ancestor: name it absolutely.
            folder->get_variable_path_text(output);
            return;
        }
        ++ups;
    }
    strcpy(output, "$HERE");
    // A "/.." that no longer fits is dropped, and the appends stop there.
    for (INT_S32 level = 0; level < ups; ++level)
        if (!append_text(output, "/.."))
            break;
    if (!append_descent(output, *folder, depth))
        folder->get_variable_path_text(output);
}

// Builds a full path string in a static buffer shared by all calls, starting from the "$APP" path
// in library text form. A '$' component replaces everything built so far with that variable's
// path, ".." cuts the last component from the text alone, and any other component is appended
// after a '/'. Example: "$USERDATA/maps" with "a.txt" gives the user data path followed by
// "/maps/a.txt".
const char* expand_path_text(const char* text, const char* file_name)
{
    static char result[FOLDER_PATH_SIZE];
    FOLDER app;
    // A path text: the folders' bytes in the library's form.
    if (!text_from_system_text(app.path, result, sizeof result))
        return result;
    auto append_component = [](const char* component) {
        size_t length = strlen(result);
        if (length == 0 || result[length - 1] != '/')
            if (!append_text(result, "/"))
                return false;
        return append_text(result, component);
    };
    bool fits = true;
    const char* cursor = text != nullptr ? text : "";
    while (fits && *cursor != '\0') {
        while (*cursor == '/')
            ++cursor;
        if (*cursor == '\0')
            break;
        const char* end = strchr(cursor, '/');
        size_t length = end != nullptr ? static_cast<size_t>(end - cursor) : strlen(cursor);
        if (length >= FOLDER_PATH_SIZE) {
            fits = false;
            break;
        }
        char component[FOLDER_PATH_SIZE];
        memcpy(component, cursor, length);
        component[length] = '\0';
        cursor += length;
        if (component[0] == '$') {
            if (!known_variable(component)) {
                // Logged by set; no path at all rather than "$APP" in disguise.
                FOLDER unknown;
                unknown.set(component);
                result[0] = '\0';
                return result;
            }
            FOLDER variable;
            variable.set_path(component);
            if (!text_from_system_text(variable.path, result, sizeof result))
                return result;
        } else if (strcmp(component, "..") == 0) {
            // With no '/' left, the text empties rather than keeping a bare name.
            char* last = strrchr(result, '/');
            if (last != nullptr)
                *last = '\0';
            else
                result[0] = '\0';
        } else {
            fits = append_component(component);
        }
    }
    if (fits && file_name != nullptr)
        fits = append_component(file_name);
    // Refused rather than cut into another path.
    if (!fits)
        result[0] = '\0';
    return result;
}

// A null folder raises the flag but keeps the stored base path; a null name becomes empty, which
// keeps the platform out of every resolution.
void set_base_path(const FOLDER* folder, const char* application_name)
{
    // Built before the flag goes up: building it resolves "$APP".
    base_folder();
    base_in_force = 1;
    if (folder != nullptr)
        memmove(base_folder().path, folder->path, FOLDER_PATH_SIZE);
    snprintf(base_application_name, sizeof base_application_name, "%s",
             application_name != nullptr ? application_name : "");
    debug_printf(default_path_trace_stream(), "\nBase Path Changed:\n\n");
    print_default_paths();
}

void clear_base_path()
{
    base_in_force = 0;
    debug_printf(default_path_trace_stream(), "\nBase Path Changed:\n\n");
    print_default_paths();
}

// Answers the stored values whether or not the override is in force.
void get_base_path(FOLDER* folder, char* application_name, INT_U16 size)
{
    if (folder != nullptr)
        memmove(folder->path, base_folder().path, FOLDER_PATH_SIZE);
    if (application_name != nullptr && size > 0)
        snprintf(application_name, size, "%s", base_application_name);
}

// Same pattern as set_base_path: the folder is built before the flag rises, and a null folder
// keeps the stored path.
void set_icon_path(const FOLDER* folder)
{
    icon_folder();
    icon_in_force = 1;
    if (folder != nullptr)
        memmove(icon_folder().path, folder->path, FOLDER_PATH_SIZE);
    debug_printf(default_path_trace_stream(), "\nIcon Path Changed:\n\n");
    print_default_paths();
}

void clear_icon_path()
{
    icon_in_force = 0;
    debug_printf(default_path_trace_stream(), "\nIcon Path Changed:\n\n");
    print_default_paths();
}

void get_icon_path(FOLDER* folder)
{
    if (folder != nullptr)
        memmove(folder->path, icon_folder().path, FOLDER_PATH_SIZE);
}

void print_default_paths()
{
    DEBUG_STREAM* stream = default_path_trace_stream();
    if (stream == nullptr || stream->flags == 0)
        return;
    static const char* const variables[] = {"$APP",    "$APPDATA", "$USERAPP", "$USERDATA", "$USERPREFS",
                                            "$SYSAPP", "$SYSDATA", "$SYSPREFS", "$DATA",    "$TEMP",
                                            "$ROOT0",  "$ROOT1",   "$ROOT2",   "$FONTDATA", "$ICONDATA"};
    // Each variable is printed twice, its usual resolution and then, in parentheses, one with
    // other flags; naming_only keeps "$TEMP" from being made meanwhile.
    naming_only = true;
    for (const char* variable : variables) {
        FOLDER preferred;
        FOLDER fallback;
        preferred.set(variable);
        fallback.set(variable, 0, 0, 1);
        char first[FOLDER_PATH_SIZE];
        strcpy(first, folder_file_path(&preferred, nullptr));
        debug_printf(stream, "%s => %s (%s)\n", variable, first, folder_file_path(&fallback, nullptr));
    }
    naming_only = false;
}
