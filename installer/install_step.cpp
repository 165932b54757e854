// The installation, one step per frame: preparation, one file entry per
// step, the shortcuts, completion; and "install_log.txt".
#include "install_step.h"

#include "core/package.h"
#include "core/system_text.h"
#include "database.h"
#include "destination_rule.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/file_system.h"
#include "platform/linux/platform_folders.h"
#include "platform/linux/shortcuts.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

INSTALL_STEP_STATE install_step_state;

namespace
{
const char* const LOG_NAME = "install_log.txt";
constexpr INT_S32 INSTALLING_PAGE = 8;
constexpr INT_U32 DEFAULT_IDLE_WAIT = 50;

std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_text(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0)
    {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, arguments);
        text.resize(static_cast<size_t>(length));
    }
    va_end(arguments);
    return text;
}

bool write_all(int descriptor, const char* text, size_t length)
{
    while (length > 0)
    {
        const ssize_t written = ::write(descriptor, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            if (written == 0)
                errno = EIO;
            return false;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// A name beside the target that nothing uses now; a file planted there later
// is replaced by the rename, never written through.
bool free_temporary_name(const FOLDER& folder, const char* prefix, char* name, size_t size, char* path)
{
    static INT_U32 sequence = 0;
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        const INT_U32 value = (static_cast<INT_U32>(getpid()) << 12) ^ (++sequence * 2654435761u);
        std::snprintf(name, size, "%s%08X.tmp", prefix, value);
        struct stat info;
        if (!join_folder_path(&folder, name, path))
            return false;
        if (lstat(path, &info) != 0 && errno == ENOENT)
            return true;
    }
    return false;
}

// Whether name is exactly a partial file of the step's writers: ".inst",
// ".pkg" (the package's extraction) or ".log", eight upper-case hexadecimal
// digits and ".tmp".
bool is_partial_file_name(const char* name)
{
    for (const char* prefix : {".inst", ".pkg", ".log"})
    {
        const size_t length = std::strlen(prefix);
        if (std::strncmp(name, prefix, length) != 0)
            continue;
        const char* digits = name + length;
        for (int i = 0; i < 8; ++i)
            if (!((digits[i] >= '0' && digits[i] <= '9') || (digits[i] >= 'A' && digits[i] <= 'F')))
                return false;
        return std::strcmp(digits + 8, ".tmp") == 0;
    }
    return false;
}

// Folders this installation has cleared of partial files.
std::set<std::string>& swept_folders()
{
    static std::set<std::string> folders;
    return folders;
}

// A killed run leaves its partial files beside their targets; the first
// install into that folder removes them. Only plain files of this user with
// exactly the writers' names go: never a link, a folder or anything else.
void remove_partial_files(const FOLDER& folder)
{
    if (!swept_folders().insert(folder.path).second)
        return;
    const int descriptor = ::open(folder.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    DIR* entries = fdopendir(descriptor);
    if (entries == nullptr)
    {
        ::close(descriptor);
        return;
    }
    std::vector<std::string> partial;
    while (const dirent* entry = readdir(entries))
        if (is_partial_file_name(entry->d_name))
            partial.push_back(entry->d_name);
    for (const std::string& name : partial)
    {
        struct stat info;
        if (fstatat(descriptor, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == geteuid())
            unlinkat(descriptor, name.c_str(), 0);
    }
    closedir(entries);
}

void show_progress(void* page_object, INT_S32 percent, const char* text)
{
    if (install_step_page_calls.show_progress != nullptr)
        install_step_page_calls.show_progress(page_object, percent, text);
}

// reason: the errno of the failure, 0 when the system gave none.
void open_error_dialog(DATABASE* database, void* page_object, bool copy_error, const char* path, int reason = 0)
{
    char message[DB_TEXT_SIZE];
    if (copy_error)
    {
        format_copy_error(message, sizeof message, database->text(COPY_ERROR_MSG), path);
        // The user needs to know whether to free space or fix permissions.
        if (reason != 0)
        {
            const size_t used = std::strlen(message);
            std::snprintf(message + used, sizeof message - used, " (%s)", std::strerror(reason));
        }
    }
    else
        std::snprintf(message, sizeof message, "%s", database->text(PATH_ERROR_MSG));
    if (install_step_page_calls.open_error_dialog != nullptr)
        install_step_page_calls.open_error_dialog(database, page_object, copy_error, message);
}

// A line of the log. The first line that cannot be written opens the copy
// error for the log; later ones fail silently, the log being known incomplete.
void log_line(DATABASE* database, void* page_object, const std::string& text)
{
    INSTALL_STEP_STATE& state = install_step_state;
    if (!state.log_ready || append_log(state.log_folder, LOG_NAME, text.c_str()) || state.log_failed)
        return;
    const int reason = errno;
    state.log_failed = true;
    open_error_dialog(database, page_object, true, folder_file_path(&state.log_folder, LOG_NAME), reason);
}

// File entries that failed, and the log when it is incomplete.
INT_S32 error_total()
{
    return install_step_state.error_count + (install_step_state.log_failed ? 1 : 0);
}

// The destination variables that name a platform folder.
const struct
{
    const char* variable;
    INT_U32 kind;
} PLATFORM_VARIABLES[] = {
    {"$USERAPP", PLATFORM_FOLDER_USER_APP},     {"$USERDATA", PLATFORM_FOLDER_USER_DATA},
    {"$USERPREFS", PLATFORM_FOLDER_USER_PREFS}, {"$USERSAVES", PLATFORM_FOLDER_USER_SAVES},
    {"$SYSAPP", PLATFORM_FOLDER_SYS_APP},       {"$SYSDATA", PLATFORM_FOLDER_SYS_DATA},
    {"$SYSPREFS", PLATFORM_FOLDER_SYS_PREFS},
};

// The variable a destination text starts with: the text up to its first '/'.
std::string leading_variable(const char* text)
{
    const char* slash = std::strchr(text, '/');
    return slash != nullptr ? std::string(text, static_cast<size_t>(slash - text)) : std::string(text);
}

// The folder a platform variable names, as a library text, found without
// making it: a missing folder is named where it would be made. Empty when
// the variable names no platform folder or the platform gives no path.
std::string platform_folder_text(const DATABASE& database, const std::string& variable)
{
    for (const auto& platform : PLATFORM_VARIABLES)
        if (variable == platform.variable)
        {
            FOLDER folder;
            folder.path[0] = '\0';
            resolve_platform_folder(&folder, platform.kind, database.APPLICATION.app_string, 0);
            return folder.path[0] == '/' ? text_from_system_text(folder.path) : std::string();
        }
    return std::string();
}

// Where a file was to go when its folder could not be found or made (a full
// disk, a read-only folder, a file in the way): the variable's folder and the
// rest of the text with "." and ".." applied, as the step would have made it.
// Empty when the text is refused or its variable names no folder.
std::string intended_path(const DATABASE& database, const char* text, bool system_field, const char* name)
{
    if (text[0] == '\0' || check_destination_path(text, system_field) != DESTINATION_OK)
        return std::string();
    const std::string variable = leading_variable(text);
    const char* rest = text + variable.size();
    // A library text throughout, as folder_file_path gives: the log line
    // converts it to UTF-8 once.
    std::string path = variable == "$HERE" || variable == "$APP"
                           ? text_from_system_text(install_step_state.install_folder.path)
                           : platform_folder_text(database, variable);
    if (path.empty())
        return std::string();
    while (*rest != '\0')
    {
        while (*rest == '/')
            ++rest;
        const char* end = std::strchr(rest, '/');
        const std::string component(rest, end != nullptr ? static_cast<size_t>(end - rest) : std::strlen(rest));
        rest += component.size();
        if (component == "..")
            path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
        else if (!component.empty() && component != ".")
            path += "/" + component;
    }
    return path + "/" + name;
}

// A text for a log line in its exact form, '/'-part by '/'-part as the
// destination rule reads it: a crafted run neither swallows the rest of the
// line (its quote and its line end) nor reads other than the rule read it.
std::string log_text(const char* text)
{
    std::string result;
    for (const char* part = text;;)
    {
        const char* slash = std::strchr(part, '/');
        const std::string piece = slash != nullptr ? std::string(part, static_cast<size_t>(slash - part)) : part;
        result += text_from_system_text(system_text_from_text(piece.c_str()).c_str());
        if (slash == nullptr)
            return result;
        result += '/';
        part = slash + 1;
    }
}

const char* folder_text(const FOLDER* folder)
{
    return folder != nullptr ? folder_file_path(folder, nullptr) : "null";
}

// A shortcut's program or icon folder: the system text with system paths,
// else the plain text; none when empty or refused.
const FOLDER* shortcut_folder(const DATABASE& database, const char* system_text, const char* text, FOLDER* folder)
{
    const FOLDER& install = install_step_state.install_folder;
    if (database.use_system_paths && system_text[0] != '\0')
        return resolve_destination_folder(system_text, true, install, true, folder) ? folder : nullptr;
    if (text[0] != '\0')
        return resolve_destination_folder(text, false, install, true, folder) ? folder : nullptr;
    return nullptr;
}
} // namespace

void format_copy_error(char* output, size_t size, const char* format, const char* path)
{
    if (size == 0)
        return;
    std::string text;
    const char* place = format != nullptr ? std::strstr(format, "%s") : nullptr;
    if (format == nullptr)
        text = "";
    else if (place == nullptr)
        text = format;
    else
        text.assign(format, static_cast<size_t>(place - format)).append(path != nullptr ? path : "").append(place + 2);
    std::snprintf(output, size, "%s", text.c_str());
}

bool write_log_fresh(const FOLDER& folder, const char* name, const char* text)
{
    char temporary[64];
    char temporary_path[FILE_PATH_SIZE];
    char target_path[FILE_PATH_SIZE];
    if (!join_folder_path(&folder, name, target_path) ||
        !free_temporary_name(folder, ".log", temporary, sizeof temporary, temporary_path))
        return false;
    const int descriptor = ::open(temporary_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    // The log is a text file of the library's: UTF-8, whatever the texts hold.
    const std::string utf8 = system_text_from_text(text);
    bool ok = write_all(descriptor, utf8.c_str(), utf8.size());
    ok = ::close(descriptor) == 0 && ok;
    ok = ok && std::rename(temporary_path, target_path) == 0;
    if (!ok)
        ::unlink(temporary_path);
    return ok;
}

bool append_log(const FOLDER& folder, const char* name, const char* text)
{
    char path[FILE_PATH_SIZE];
    if (!join_folder_path(&folder, name, path))
    {
        errno = ENAMETOOLONG;
        return false;
    }
    const int descriptor = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    const std::string utf8 = system_text_from_text(text);
    struct stat before;
    bool ok = fstat(descriptor, &before) == 0;
    int reason = ok ? 0 : errno;
    if (ok && !write_all(descriptor, utf8.c_str(), utf8.size()))
    {
        ok = false;
        reason = errno;
        // A line cut short by a full disk goes again: the log ends with whole lines.
        (void)ftruncate(descriptor, before.st_size);
    }
    if (::close(descriptor) != 0 && ok)
    {
        ok = false;
        reason = errno;
    }
    if (!ok)
        errno = reason;
    return ok;
}

std::string completion_caption(const char* complete, const char* error_title, INT_S32 errors)
{
    const std::string done = complete != nullptr ? complete : "";
    if (errors <= 0)
        return done;
    const std::string title = error_title != nullptr ? error_title : "";
    // A label and a number need no plural of the language's.
    const std::string count = title.empty() ? std::to_string(errors) : title + ": " + std::to_string(errors);
    return done.empty() ? count : done + " (" + count + ")";
}

bool install_member_file(PACKAGE* package, const char* member, const FOLDER& folder, const char* name,
                         INT_U32 mode)
{
    char temporary[64];
    char temporary_path[FILE_PATH_SIZE];
    char target_path[FILE_PATH_SIZE];
    if (package == nullptr || !is_plain_name(name) || !join_folder_path(&folder, name, target_path) ||
        !free_temporary_name(folder, ".inst", temporary, sizeof temporary, temporary_path))
        return false;
    // The library writes its own exclusive partial file and renames it to the
    // temporary name only when complete.
    if (!package_extract_with_progress(package, folder, temporary, member, nullptr, 0))
        return false;
    bool ok = false;
    const int descriptor = ::open(temporary_path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor >= 0)
    {
        struct stat info;
        ok = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && fchmod(descriptor, mode) == 0;
        ok = ::close(descriptor) == 0 && ok;
    }
    ok = ok && std::rename(temporary_path, target_path) == 0;
    if (!ok)
    {
        const int reason = errno;
        ::unlink(temporary_path);
        errno = reason;
    }
    return ok;
}

bool resolve_install_folder(const DATABASE& database, bool use_system_paths, bool create, FOLDER* folder)
{
    const char* application = database.APPLICATION.app_string;
    clear_base_path();
    FOLDER app;
    app.set("$APP");
    set_base_path(&app, application);
    // Without the library's fallbacks: a per-user folder that cannot be made
    // would otherwise become "$APP", the folder the installer was started
    // from. The name goes into the platform folders' paths ("~/.<name>"), so
    // it must be one plain name ("." would put them beside the home folder).
    bool ok;
    if (use_system_paths)
        ok = is_plain_name(application) && folder->set_path("$SYSAPP", 0, nullptr, create ? 1 : 0, 1, 0);
    else
        ok = (application[0] == '\0' || is_plain_name(application)) &&
             folder->set_path(database.destination_path, create ? 1 : 0, nullptr, create ? 1 : 0, 1, 0);
    if (!ok)
    {
        clear_base_path();
        return false;
    }
    set_base_path(folder, application);
    return true;
}

const char* install_folder_text(const DATABASE& database)
{
    static char text[FOLDER_PATH_SIZE];
    const char* path = database.destination_path;
    const std::string variable = leading_variable(path);
    const char* rest = path + variable.size();
    const std::string folder = strstr(rest, "..") == nullptr ? platform_folder_text(database, variable) : std::string();
    if (!folder.empty() && snprintf(text, sizeof text, "%s%s", folder.c_str(), rest) < static_cast<int>(sizeof text))
        return text;
    return expand_path_text(path, nullptr);
}

bool resolve_destination_folder(const char* text, bool system_field, const FOLDER& install_folder, bool create,
                                FOLDER* folder)
{
    if (text == nullptr || text[0] == '\0')
    {
        *folder = install_folder;
        return true;
    }
    if (check_destination_path(text, system_field) != DESTINATION_OK)
        return false;

    const std::string variable = leading_variable(text);
    // As the library resolves a variable: without fallbacks first, then with
    // them (the rule has already refused every unknown variable).
    if (!folder->set(variable.c_str(), 0, &install_folder, 1, 0) &&
        !folder->set(variable.c_str(), create ? 1 : 0, &install_folder, 0, 0))
        return false;

    // Below the variable's folder only real directories are entered. Each
    // component is judged in its system form, the one the disk sees; a name
    // of 255 bytes of UTF-8 is longer as a library text, so no fixed buffer.
    const char* rest = text + variable.size();
    std::string component;
    while (*rest != '\0')
    {
        while (*rest == '/')
            ++rest;
        if (*rest == '\0')
            break;
        const char* end = std::strchr(rest, '/');
        const size_t length = end != nullptr ? static_cast<size_t>(end - rest) : std::strlen(rest);
        component.assign(rest, length);
        rest += length;
        const std::string system_component = system_text_from_text(component.c_str());
        if (system_component == ".")
            continue;
        if (system_component == "..")
        {
            if (!folder_go_up(folder))
                return false;
            continue;
        }
        char path[FILE_PATH_SIZE];
        if (!join_folder_path(folder, component.c_str(), path))
            return false;
        struct stat info;
        if (lstat(path, &info) != 0)
        {
            if (errno != ENOENT || !create || (mkdir(path, 0755) != 0 && errno != EEXIST) || lstat(path, &info) != 0)
                return false;
        }
        if (!S_ISDIR(info.st_mode))
            return false;
        std::snprintf(folder->path, sizeof folder->path, "%s", path);
    }
    return true;
}

void abandon_install_steps()
{
    INSTALL_STEP_STATE& state = install_step_state;
    if (state.step_counter != 0)
    {
        clear_base_path();
        set_idle_wait(DEFAULT_IDLE_WAIT);
    }
    state.step_counter = 0;
}

void DATABASE::install_step(void* page_object)
{
    INSTALL_STEP_STATE& state = install_step_state;
    if (page_object != nullptr && install_step_page_calls.confirmation_up != nullptr &&
        install_step_page_calls.confirmation_up())
        return;
    if (page != INSTALLING_PAGE)
    {
        abandon_install_steps();
        return;
    }
    if (page_object == nullptr)
        return;

    const INSTALLATION_RECORD& installation = current_installation_record();
    if (state.step_counter == 0)
    {
        set_idle_wait(0);
        state.error_count = 0;
        swept_folders().clear();
        state.log_ready = false;
        state.log_failed = false;
        if (!system_info.system_folders || installation.allow_system_paths == 0)
            use_system_paths = 0;
        state.total_steps = static_cast<INT_S32>(installation.file_sz) + 1;
        if (package == nullptr)
            package = new PACKAGE(data_folder, "installer.pkg", true, -1, false, false);
        state.step_counter = 1;
        show_progress(page_object, 0, text(INSTALLING_STRING));

        bool ok = resolve_install_folder(*this, use_system_paths != 0, true, &state.install_folder);
        if (ok)
        {
            if (use_system_paths && LOG.system_dest_path_from_inst_loc[0] != '\0')
                ok = resolve_destination_folder(LOG.system_dest_path_from_inst_loc, true, state.install_folder, true,
                                                &state.log_folder);
            else
                ok = resolve_destination_folder(LOG.dest_path_from_inst_loc, false, state.install_folder, true,
                                                &state.log_folder);
        }
        if (!ok)
        {
            // Without its folders the installation cannot go on: only the
            // dialog's way back (leaving the page) remains.
            state.step_counter = state.total_steps + 2;
            open_error_dialog(this, page_object, false, nullptr);
            return;
        }
        const std::string head = format_text("Installed Files\n---------------\n\nLanguage: %s\n"
                                             "Settings: %d %d %s\n%s\n",
                                             current_language_record().name, static_cast<int>(settings_value),
                                             use_system_paths ? 1 : 0, destination_path, desktop_check_message);
        remove_partial_files(state.log_folder);
        errno = 0;
        state.log_ready = write_log_fresh(state.log_folder, LOG_NAME, head.c_str());
        if (!state.log_ready)
        {
            state.log_failed = true;
            open_error_dialog(this, page_object, true, folder_file_path(&state.log_folder, LOG_NAME), errno);
        }
        return;
    }

    if (state.step_counter >= 1 && state.step_counter < state.total_steps)
    {
        const INT_S32 index = state.step_counter - 1;
        if (index >= static_cast<INT_S32>(installation.file_sz) || installation.files[index].packed_name[0] == '\0' ||
            !check_platform(installation.files[index].platform))
        {
            ++state.step_counter;
            return;
        }
        const INSTALL_FILE_RECORD& entry = installation.files[index];
        const bool system_field = use_system_paths && entry.system_dest_path_from_inst_loc[0] != '\0';
        const char* path_text = system_field ? entry.system_dest_path_from_inst_loc : entry.dest_path_from_inst_loc;
        FOLDER folder;
        errno = 0;
        const bool folder_ok = resolve_destination_folder(path_text, system_field, state.install_folder, true, &folder);
        int reason = folder_ok ? 0 : errno;
        const char* name = entry.dest_name[0] != '\0' ? entry.dest_name : entry.src_name;

        const char* shown_path = path_text[0] != '\0' ? path_text : "$HERE";
        const size_t shown_length = std::strlen(shown_path);
        std::string progress_text = shown_path;
        if (shown_length == 0 || shown_path[shown_length - 1] != '/')
            progress_text += '/';
        progress_text += name;
        char progress[DB_TEXT_SIZE];
        std::snprintf(progress, sizeof progress, "%s", progress_text.c_str());
        const char* shown = progress;
        if (progress[0] == '$')
        {
            const char* first_slash = std::strchr(progress, '/');
            shown = first_slash != nullptr ? first_slash : progress;
        }
        show_progress(page_object, static_cast<INT_S32>(static_cast<INT_S64>(state.step_counter) * 100 / state.total_steps),
                      shown);

        if (folder_ok)
            remove_partial_files(folder);
        enum { INSTALLED, SKIPPED, FAILED } outcome = INSTALLED;
        if (!folder_ok || !is_plain_name(name))
            outcome = FAILED;
        else if (entry.overwrite == 2 || entry.overwrite == 1)
        {
            if (file_exists(&folder, name, 0))
            {
                FILE_INFO info = {};
                if (entry.overwrite == 2 || !file_info(&folder, name, &info) || info.modified >= file_time_threshold)
                    outcome = SKIPPED;
            }
        }
        if (outcome == INSTALLED)
        {
            const INT_U32 mode = entry.switch_user ? 06755u : 0755u;
            errno = 0;
            if (!install_member_file(package, entry.packed_name, folder, name, mode))
            {
                outcome = FAILED;
                reason = errno;
                // A member missing from the package is no fault of the system.
                PACKAGE_ENTRY member{};
                if (package == nullptr || !package_entry_exists(package, entry.packed_name, &member))
                    reason = 0;
                package_clear_entry(&member);
            }
        }

        // A folder that could not be made is named where the file was to go;
        // only a refused text has no path, and the line names the text asked for.
        std::string target = folder_ok ? folder_file_path(&folder, name)
                                       : intended_path(*this, path_text, system_field, name);
        if (target.empty())
            target = format_text("%s/%s", shown_path, name);
        target = log_text(target.c_str());
        ++state.step_counter;
        if (outcome == INSTALLED)
            log_line(this, page_object, format_text("Installed \"%s\"\n", target.c_str()));
        else if (outcome == SKIPPED)
            log_line(this, page_object, format_text("Skipped \"%s\"\n", target.c_str()));
        else
        {
            ++state.error_count;
            log_line(this, page_object,
                     format_text("\"%s\" failed to unpack (%s)\n", target.c_str(), log_text(entry.packed_name).c_str()));
            open_error_dialog(this, page_object, true, target.c_str(), reason);
        }
        return;
    }

    if (state.step_counter == state.total_steps)
    {
        for (INT_U32 i = 0; i < installation.shortcut_sz; ++i)
        {
            const SHORTCUT_RECORD& shortcut = installation.shortcuts[i];
            if (!check_platform(shortcut.platform))
                continue;
            FOLDER program_storage;
            FOLDER icon_storage;
            const FOLDER* program =
                shortcut_folder(*this, shortcut.system_path_from_inst_loc, shortcut.path_from_inst_loc, &program_storage);
            const FOLDER* icon = shortcut_folder(*this, shortcut.system_icon_path_from_inst_loc,
                                                 shortcut.icon_path_from_inst_loc, &icon_storage);
            // The texts are copied: folder_file_path's buffer is shared.
            const std::string program_text = folder_text(program);
            const std::string icon_text = folder_text(icon);
            if (shortcut.menu_section[0] == '\0')
            {
                if (!desktop_shortcut || !system_info.desktop_icons)
                    continue;
                show_progress(page_object, 100, text(INSTALLING_DESKTOP_SHORTCUT));
                create_desktop_shortcut(shortcut.type, shortcut.filename, shortcut.arguments, shortcut.title, icon,
                                        shortcut.icon_filename, program);
                log_line(this, page_object,
                         format_text("create_desktop_shortcut( %d, \"%s\", \"%s\", \"%s\", \"%s\", \"%s\", \"%s\" );\n",
                                     shortcut.type, log_text(shortcut.filename).c_str(),
                                     log_text(shortcut.arguments).c_str(), log_text(shortcut.title).c_str(),
                                     icon_text.c_str(), log_text(shortcut.icon_filename).c_str(),
                                     program_text.c_str()));
            }
            else
            {
                if (!menu_shortcut || !system_info.desktop_menu)
                    continue;
                show_progress(page_object, 100, text(INSTALLING_MENU_SHORTCUT));
                create_os_menu_shortcut(shortcut.type, shortcut.filename, shortcut.arguments, shortcut.title,
                                        shortcut.menu_section, icon, shortcut.icon_filename, program);
                log_line(this, page_object,
                         format_text("create_os_menu_shortcut( %d, \"%s\", \"%s\", \"%s\", \"%s\", \"%s\", \"%s\", "
                                     "\"%s\" );\n",
                                     shortcut.type, log_text(shortcut.filename).c_str(),
                                     log_text(shortcut.arguments).c_str(), log_text(shortcut.title).c_str(),
                                     log_text(shortcut.menu_section).c_str(), icon_text.c_str(),
                                     log_text(shortcut.icon_filename).c_str(), program_text.c_str()));
            }
        }
        ++state.step_counter;
        return;
    }

    if (state.step_counter == state.total_steps + 1)
    {
        clear_base_path();
        if (install_step_page_calls.finish_install_page != nullptr)
            install_step_page_calls.finish_install_page(page_object);
        ++state.step_counter;
        // The completion line goes first, so that a log that fails here is
        // still counted in the caption.
        const INT_S32 errors = error_total();
        log_line(this, page_object,
                 errors == 0 ? std::string("Installation completed without any errors.\n")
                             : format_text("Installation completed with %d errors.\n", static_cast<int>(errors)));
        // After failures the caption says so in the chosen language's words.
        const std::string caption = completion_caption(text(COMPLETE), text(COPY_ERROR_TITLE), error_total());
        show_progress(page_object, 100, caption.c_str());
        set_idle_wait(DEFAULT_IDLE_WAIT);
    }
}
