#include "platform/linux/platform_folders.h"
#include "core/folder.h"
#include "core/seams.h"
#include "core/system_text.h"
#include "platform/linux/file_system.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

char recorded_temp_folder[2048];

namespace {

// Formats into a FOLDER_PATH_SIZE buffer; false when the text would not fit.
bool format_path(char* output, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool format_path(char* output, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(output, FOLDER_PATH_SIZE, format, arguments);
    va_end(arguments);
    return length >= 0 && length < FOLDER_PATH_SIZE;
}

bool real_directory(const char* path)
{
    struct stat status;
    return lstat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// A folder in a shared place ("/tmp") is trusted only when nobody else could
// have planted it or can change what it holds.
bool private_directory(const char* path)
{
    struct stat status;
    return lstat(path, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           (status.st_mode & S_IWOTH) == 0;
}

// Creates the path's missing folders below here through the folder walk.
bool create_below(FOLDER* folder, const char* here_path, const char* text)
{
    FOLDER here;
    if (strlen(here_path) >= FOLDER_PATH_SIZE)
        return false;
    strcpy(here.path, here_path);
    return folder->set_path(text, 1, &here, 0, 0, 0);
}

// The temporary folder: "<here>/<name>", made mode 0700. Below the shared
// "/tmp" an existing folder must be private, else a fresh one is made.
// The name comes twice: as a library text for the folder walk and in the
// system's bytes for the calls made here; both have their '/' in the same places.
bool resolve_temp_folder(FOLDER* folder, const char* home, const char* name, const char* system_name,
                         INT_U8 create)
{
    if (recorded_temp_folder[0] != '\0' && real_directory(recorded_temp_folder)) {
        strcpy(folder->path, recorded_temp_folder);
        return true;
    }
    char here[FOLDER_PATH_SIZE];
    bool shared = false;
    if (!(home[0] != '\0' && format_path(here, "%s/tmp", home) && is_directory(here))) {
        if (!format_path(here, "%s", seam_system_path("/tmp")))
            return false;
        shared = true;
    }
    // Only the last folder is checked for being private: folders above it in
    // the shared "/tmp" could belong to anybody.
    if (shared && strchr(name, '/') != nullptr)
        return false;
    if (!create) {
        // Only named: the folder where it would be made, found when usable.
        if (!format_path(folder->path, "%s/%s", here, system_name))
            return false;
        return shared ? private_directory(folder->path) : is_directory(folder->path);
    }
    // Folders above the last component of a name such as "a/b" come from the walk.
    char parent_text[FOLDER_PATH_SIZE];
    const char* last = strrchr(name, '/');
    if (last != nullptr) {
        if (!format_path(parent_text, "$HERE/%.*s", static_cast<int>(last - name), name))
            return false;
        if (!create_below(folder, here, parent_text))
            return false;
        strcpy(here, folder->path);
        ++last;
    } else {
        last = name;
    }
    if (last[0] == '\0')
        return false;
    const char* system_last = strrchr(system_name, '/');
    system_last = system_last != nullptr ? system_last + 1 : system_name;
    char candidate[FOLDER_PATH_SIZE];
    if (!format_path(candidate, "%s/%s", here, system_last))
        return false;
    bool usable;
    if (mkdir(candidate, 0700) == 0)
        usable = true;
    else
        usable = shared ? private_directory(candidate) : is_directory(candidate);
    if (!usable) {
        if (!format_path(candidate, "%s/%s-XXXXXX", here, system_last) || mkdtemp(candidate) == nullptr)
            return false;
    }
    strcpy(folder->path, candidate);
    strcpy(recorded_temp_folder, candidate);
    return true;
}

void add_documents_link(FOLDER* folder, const char* home, const char* name)
{
    char documents[FOLDER_PATH_SIZE];
    if (!format_path(documents, "%s/Documents", home) || !is_directory(documents))
        return;
    char link_path[FOLDER_PATH_SIZE];
    if (!format_path(link_path, "%s/%s", documents, name))
        return;
    for (char* c = link_path + strlen(documents) + 1; *c != '\0'; ++c)
        if (*c == '/')
            *c = '-';
    struct stat status;
    if (stat(link_path, &status) == 0)
        return;
    if (symlink(folder->path, link_path) == 0)
        strcpy(folder->path, link_path);
}

} // namespace

bool resolve_platform_folder(FOLDER* folder, INT_U32 kind, const char* application_name, INT_U8 create)
{
    if (folder == nullptr)
        return false;
    char executable[FOLDER_PATH_SIZE];
    ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    bool have_executable = length > 0;
    executable[have_executable ? length : 0] = '\0';
    const char* home = get_home_folder();

    // A given name is a library text, the executable's name the system's bytes.
    std::string text_name;
    std::string system_name;
    // A name whose system form is empty or holds a "." or ".." component
    // would lead the folder out of its base ("/opt", the home folder, the
    // temporary folder): judged once, in the form the paths below use.
    bool name_refused = false;
    if (application_name != nullptr) {
        text_name = application_name;
        name_refused = !system_name_from_text(application_name, &system_name);
    } else {
        const char* slash = strrchr(executable, '/');
        system_name = (have_executable && slash != nullptr) ? slash + 1 : "MARN Application";
        text_name = text_from_system_text(system_name.c_str());
    }
    const char* name = text_name.c_str();

    if (kind > 8)
        return false;
    if (kind == 0) {
        if (!have_executable)
            return format_path(folder->path, "%s", home);
        char* slash = strrchr(executable, '/');
        if (slash != nullptr)
            *slash = '\0';
        return format_path(folder->path, "%s", executable);
    }
    if (name_refused)
        return false;
    if (kind == 8)
        return resolve_temp_folder(folder, home, name, system_name.c_str(), create);

    static const char* const first_paths[] = {nullptr,           "%s/.%s/bin",     "%s/.%s/data",
                                              "%s/.%s/custdata", "%s/.%s/savedata", "%s/%s/bin",
                                              "%s/%s/data",      "%s/%s/custdata"};
    static const char* const creation_texts[] = {nullptr,           "$HERE/.%s/bin",     "$HERE/.%s/data",
                                                 "$HERE/.%s/custdata", "$HERE/.%s/savedata", "$HERE/%s/bin",
                                                 "$HERE/%s/data",      "$HERE/%s/custdata"};
    bool per_user = kind <= 4;
    char base[FOLDER_PATH_SIZE];
    if (!format_path(base, "%s", per_user ? home : seam_system_path("/opt")))
        return false;
    if (per_user && base[0] == '\0')
        return false; // no home folder at all: nothing to find or make
    char first[FOLDER_PATH_SIZE];
    if (!format_path(first, first_paths[kind], base, system_name.c_str()))
        return false;
    strcpy(folder->path, first);
    bool found = is_directory(first);
    if (!found) {
        if (!create)
            return false;
        char text[FOLDER_PATH_SIZE];
        if (!format_path(text, creation_texts[kind], name) || !create_below(folder, base, text))
            return false;
        if (kind == 6 || kind == 7)
            chmod(folder->path, 0777);
    }
    if (kind == 3)
        add_documents_link(folder, home, system_name.c_str());
    return true;
}

void remove_recorded_temp_folder()
{
    if (recorded_temp_folder[0] == '\0')
        return;
    // A recorded path that is now a link (or no directory) is left alone, so the
    // removal can never reach outside the folder this run made.
    FOLDER folder;
    if (real_directory(recorded_temp_folder) && folder_set_if_directory(&folder, recorded_temp_folder)) {
        char name[FOLDER_PATH_SIZE];
        strncpy(name, folder_display_name(&folder), sizeof name - 1);
        name[sizeof name - 1] = '\0';
        // The display name of the home folder is "Home", not its last component:
        // remove only the folder the path really ends in.
        const char* last_slash = strrchr(recorded_temp_folder, '/');
        if (name[0] != '\0' && last_slash != nullptr && text_from_system_text(last_slash + 1) == name &&
            folder_go_up(&folder))
            remove_subfolder(&folder, name, 1);
    }
    recorded_temp_folder[0] = '\0';
}
