#include "platform/linux/file_system.h"
#include "core/error.h"
#include "core/file_aside.h"
#include "core/folder.h"
#include "core/folder_alias.h"
#include "core/seams.h"
#include "core/system_text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

const char* drive_mounts_file = "/proc/mounts";

namespace {

char home_folder_text[FILE_PATH_SIZE];

// Copies text into a FILE_PATH_SIZE buffer; refuses (false) rather than cut.
bool copy_path(char* output, const char* text)
{
    size_t length = strlen(text);
    if (length >= FILE_PATH_SIZE)
        return false;
    memcpy(output, text, length + 1);
    return true;
}

void strip_one_trailing_slash(char* path)
{
    size_t length = strlen(path);
    if (length > 0 && path[length - 1] == '/')
        path[length - 1] = '\0';
}

bool stat_is_directory(const char* path)
{
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// One accepted line of the mount table.
struct MOUNT_LINE
{
    char device[1024];
    char mount_point[1024];
    char type[1024];
};

const char* const accepted_types[] = {"ext",   "ext2",  "ext3", "hfs",  "hpfs",   "iso9660", "msdos", "nfs",
                                      "nfs4",  "ntfs",  "smbfs", "sysv", "umsdos", "vfat",    "xfs"};

bool accepted_type(const char* type)
{
    for (const char* name : accepted_types)
        if (strcmp(type, name) == 0)
            return true;
    return false;
}

// Splits a line at single blanks into device, mount point and type; the type
// must be followed by a blank.
bool parse_mount_line(const char* line, MOUNT_LINE* mount)
{
    char* fields[3] = {mount->device, mount->mount_point, mount->type};
    const char* cursor = line;
    for (int index = 0; index < 3; ++index) {
        const char* blank = strchr(cursor, ' ');
        if (blank == nullptr)
            return false;
        size_t length = static_cast<size_t>(blank - cursor);
        memcpy(fields[index], cursor, length);
        fields[index][length] = '\0';
        cursor = blank + 1;
    }
    return true;
}

bool accepted_mount(const MOUNT_LINE& mount)
{
    return accepted_type(mount.type) && strcmp(mount.mount_point, get_home_folder()) != 0 &&
           strcmp(mount.mount_point, "/") != 0;
}

// Calls visit(mount, drive) for each accepted mount in table order, drives
// numbered from 2, until visit answers true. False when the table cannot be read.
template <class VISIT> bool visit_accepted_mounts(VISIT visit)
{
    FILE* table = fopen(drive_mounts_file, "re");
    if (table == nullptr)
        return false;
    char line[1024];
    MOUNT_LINE mount;
    INT_S16 drive = 2;
    while (fgets(line, sizeof line, table) != nullptr) {
        if (!parse_mount_line(line, &mount) || !accepted_mount(mount))
            continue;
        if (visit(mount, drive))
            break;
        ++drive;
    }
    fclose(table);
    return true;
}

// Finds the accepted mount numbered drive (2 and up); -1 when the table cannot
// be read, 0 when there is no such mount, 1 when found.
int find_mount(INT_S16 drive, MOUNT_LINE* found)
{
    int result = 0;
    const bool read = visit_accepted_mounts([&](const MOUNT_LINE& mount, INT_S16 number) {
        if (number != drive)
            return false;
        *found = mount;
        result = 1;
        return true;
    });
    return read ? result : -1;
}

char lower_c(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_n(const char* a, const char* b, size_t n, bool no_case)
{
    for (size_t i = 0; i < n; ++i) {
        if (no_case ? lower_c(a[i]) != lower_c(b[i]) : a[i] != b[i])
            return false;
    }
    return true;
}

bool name_matches(const char* name, const char* filter, INT_U32 mode)
{
    size_t name_length = strlen(name);
    size_t filter_length = strlen(filter);
    bool no_case = (mode & 1) != 0;
    switch (mode) {
    case MATCH_BEGINS_WITH:
    case MATCH_BEGINS_WITH_NO_CASE:
        return name_length >= filter_length && equal_n(name, filter, filter_length, no_case);
    case MATCH_CONTAINS:
    case MATCH_CONTAINS_NO_CASE:
        if (filter_length > name_length)
            return false;
        for (size_t start = 0; start + filter_length <= name_length; ++start)
            if (equal_n(name + start, filter, filter_length, no_case))
                return true;
        return false;
    case MATCH_EQUALS:
    case MATCH_EQUALS_NO_CASE:
        return name_length == filter_length && equal_n(name, filter, filter_length, no_case);
    case MATCH_ENDS_WITH_NO_CASE:
        return name_length >= filter_length &&
               equal_n(name + name_length - filter_length, filter, filter_length, true);
    default:
        return name_length >= filter_length &&
               equal_n(name + name_length - filter_length, filter, filter_length, false);
    }
}

int byte_order(const struct dirent** a, const struct dirent** b) { return strcmp((*a)->d_name, (*b)->d_name); }

std::string parent_path(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The relative path from the working directory as a full path without
// links: each link on the way is read and followed only where
// may_follow_link lets it (as many as the system follows); false at a link
// it may not follow, a missing name or a path too long.
bool absolute_from_working_directory(const char* path, std::string* absolute)
{
    char start[PATH_MAX];
    if (getcwd(start, sizeof start) == nullptr)
        return false;
    std::string resolved = start;   // the working directory has no links in it
    std::vector<std::string> rest;  // the names still to walk, the next last
    const auto push_names = [&rest](const std::string& names) {
        std::vector<std::string> found;
        for (size_t at = 0; at <= names.size();) {
            const size_t slash = std::min(names.find('/', at), names.size());
            if (slash > at)
                found.push_back(names.substr(at, slash - at));
            at = slash + 1;
        }
        rest.insert(rest.end(), found.rbegin(), found.rend());
    };
    push_names(path);
    for (int links = 0; !rest.empty();) {
        const std::string name = rest.back();
        rest.pop_back();
        if (name == ".")
            continue;
        if (name == "..") {
            resolved = parent_path(resolved);
            continue;
        }
        const std::string next = (resolved == "/" ? "" : resolved) + "/" + name;
        struct stat status;
        if (next.size() >= PATH_MAX || lstat(next.c_str(), &status) != 0)
            return false;
        if (!S_ISLNK(status.st_mode)) {
            resolved = next;
            continue;
        }
        if (++links > 40 || !may_follow_link(next.c_str(), status.st_uid))
            return false;
        char target[PATH_MAX];
        const ssize_t length = readlink(next.c_str(), target, sizeof target - 1);
        if (length <= 0)
            return false;
        target[length] = '\0';
        if (target[0] == '/')
            resolved = "/";
        push_names(target);
    }
    *absolute = resolved;
    return true;
}

} // namespace

bool may_follow_link(const char* link, unsigned int link_owner)
{
    if (link_owner == geteuid())
        return true;
    struct stat folder;
    if (link == nullptr || stat(parent_path(link).c_str(), &folder) != 0)
        return false;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return folder.st_uid == link_owner;
}

const char* get_home_folder()
{
    if (marn_seams.home_folder != nullptr)
        return marn_seams.home_folder;
    if (home_folder_text[0] != '\0')
        return home_folder_text;
    uid_t user = getuid();
    setpwent();
    while (struct passwd* entry = getpwent()) {
        if (entry->pw_uid == user) {
            if (entry->pw_dir != nullptr)
                copy_path(home_folder_text, entry->pw_dir);
            break;
        }
    }
    endpwent();
    if (home_folder_text[0] != '\0')
        return home_folder_text;
    // No entry: the environment answers for this call only.
    const char* home = getenv("HOME");
    return (home != nullptr && strlen(home) < FILE_PATH_SIZE) ? home : "";
}

bool join_folder_path(const FOLDER* folder, const char* name, char* output)
{
    if (folder == nullptr || name == nullptr || output == nullptr)
        return false;
    // The one place where a library name becomes the system's bytes, and is
    // judged in that form: never "", "." or "..", never a hidden '/'.
    std::string system_name;
    if (!system_name_from_text(name, &system_name))
        return false;
    size_t folder_length = strlen(folder->path);
    bool slash = folder_length == 0 || folder->path[folder_length - 1] != '/';
    size_t total = folder_length + (slash ? 1 : 0) + system_name.size();
    if (total >= FILE_PATH_SIZE)
        return false;
    memcpy(output, folder->path, folder_length);
    if (slash)
        output[folder_length++] = '/';
    memcpy(output + folder_length, system_name.c_str(), system_name.size() + 1);
    return true;
}

bool is_directory(const char* path) { return path != nullptr && stat_is_directory(path); }

bool folder_go_up(FOLDER* folder)
{
    if (folder == nullptr)
        return false;
    char copy[FILE_PATH_SIZE];
    if (!copy_path(copy, folder->path))
        return false;
    strip_one_trailing_slash(copy);
    if (strcmp(copy, get_home_folder()) == 0 || copy[0] == '\0')
        return false;
    char* last = strrchr(copy, '/');
    if (last == nullptr)
        return false;
    if (last == copy)
        copy[1] = '\0';
    else
        *last = '\0';
    if (!stat_is_directory(copy))
        return false;
    strcpy(folder->path, copy);
    return true;
}

bool folder_enter_subfolder(FOLDER* folder, const char* name, INT_U8 create)
{
    char joined[FILE_PATH_SIZE];
    if (!join_folder_path(folder, name, joined))
        return false;
    if (!stat_is_directory(joined)) {
        if (!create)
            return false;
        mkdir(joined, 0777);
        if (!stat_is_directory(joined))
            return false;
    }
    strcpy(folder->path, joined);
    return true;
}

const char* folder_display_name(const FOLDER* folder)
{
    static char result[FILE_PATH_SIZE];
    char copy[FILE_PATH_SIZE];
    if (folder == nullptr || !copy_path(copy, folder->path))
        return "";
    strip_one_trailing_slash(copy);
    // Without a home folder "/" (stripped to "") is no home.
    const char* home = get_home_folder();
    if (home[0] != '\0' && strcmp(copy, home) == 0)
        return "Home";
    if (copy[0] == '\0')
        return "File System";
    const char* last = strrchr(copy, '/');
    text_from_system_text(last != nullptr ? last + 1 : copy, result, sizeof result);
    return result;
}

const char* folder_file_path(const FOLDER* folder, const char* name)
{
    static char result[FILE_PATH_SIZE];
    result[0] = '\0';
    // A text to show or write: the folder's bytes in the library's form.
    if (folder == nullptr || !text_from_system_text(folder->path, result, sizeof result))
        return result;
    strip_one_trailing_slash(result);
    if (name != nullptr) {
        size_t length = strlen(result);
        if (length + 1 + strlen(name) >= FILE_PATH_SIZE) {
            result[0] = '\0';
            return result;
        }
        result[length] = '/';
        strcpy(result + length + 1, name);
    } else if (result[0] == '\0') {
        strcpy(result, "/");
    }
    return result;
}

const char* get_file_path(const FOLDER* folder, const char* name) { return folder_file_path(folder, name); }

bool folder_set_if_directory(FOLDER* folder, const char* path)
{
    if (folder == nullptr || !is_directory(path))
        return false;
    if (path[0] == '/')
        return copy_path(folder->path, path);
    // A folder's path is absolute (the settings files' and the file
    // operations' checks rely on it): a relative one names the folder it
    // names now, from the working directory.
    std::string absolute;
    return absolute_from_working_directory(path, &absolute) && is_directory(absolute.c_str()) &&
           copy_path(folder->path, absolute.c_str());
}

bool folders_equal(const FOLDER* a, const FOLDER* b)
{
    return a != nullptr && b != nullptr && strcmp(a->path, b->path) == 0;
}

INT_S16 drive_count()
{
    INT_S16 count = 2;
    visit_accepted_mounts([&](const MOUNT_LINE&, INT_S16) {
        ++count;
        return false;
    });
    return count;
}

const char* drive_name(INT_S16 drive)
{
    static char result[FILE_PATH_SIZE];
    if (drive == 0)
        return "Home";
    if (drive == 1)
        return "File System";
    MOUNT_LINE mount;
    if (drive < 2 || find_mount(drive, &mount) != 1)
        return nullptr;
    text_from_system_text(mount.mount_point, result, sizeof result);
    return result;
}

INT_S16 drive_count(const FOLDER*) { return drive_count(); }

const char* drive_name(const FOLDER*, INT_S16 drive) { return drive_name(drive); }

DRIVE_KIND drive_kind(const FOLDER*, INT_S16 drive) { return drive_kind(drive); }

bool drive_folder(FOLDER* folder, INT_S16 drive)
{
    if (folder == nullptr)
        return false;
    if (drive == 0)
        return copy_path(folder->path, get_home_folder());
    if (drive == 1)
        return copy_path(folder->path, "/");
    MOUNT_LINE mount;
    if (drive < 2 || find_mount(drive, &mount) != 1)
        return false;
    return copy_path(folder->path, mount.mount_point);
}

INT_S16 drive_of_folder(const FOLDER* folder)
{
    if (folder == nullptr)
        return 1;
    // An empty home text would be a prefix of everything: then nothing is home.
    const char* home = get_home_folder();
    size_t home_length = strlen(home);
    if (home_length > 0 && strncmp(folder->path, home, home_length) == 0)
        return 0;
    INT_S16 result = 1;
    visit_accepted_mounts([&](const MOUNT_LINE& mount, INT_S16 number) {
        if (strncmp(folder->path, mount.mount_point, strlen(mount.mount_point)) != 0)
            return false;
        result = number;
        return true;
    });
    return result;
}

DRIVE_KIND drive_kind(INT_S16 drive)
{
    if (drive == 0 || drive == 1)
        return DRIVE_LINUX;
    MOUNT_LINE mount;
    if (drive < 2 || find_mount(drive, &mount) != 1)
        return DRIVE_UNKNOWN;
    if (strncmp(mount.device, "/dev/cdrom", 10) == 0)
        return DRIVE_CDROM;
    if (strncmp(mount.device, "/dev/floppy", 11) == 0 || strncmp(mount.device, "/dev/fd", 7) == 0)
        return DRIVE_FLOPPY;
    static const struct
    {
        const char* type;
        DRIVE_KIND kind;
    } kinds[] = {{"ext", DRIVE_LINUX},     {"ext2", DRIVE_LINUX},    {"ext3", DRIVE_LINUX},  {"iso9660", DRIVE_CDROM},
                 {"msdos", DRIVE_DOS},     {"umsdos", DRIVE_DOS},    {"vfat", DRIVE_DOS},    {"nfs", DRIVE_NETWORK},
                 {"nfs4", DRIVE_NETWORK},  {"smbfs", DRIVE_NETWORK}, {"ntfs", DRIVE_WINDOWS}, {"hfs", DRIVE_MAC},
                 {"hpfs", DRIVE_OS2},      {"sysv", DRIVE_UNIX},     {"xfs", DRIVE_UNIX}};
    for (const auto& entry : kinds)
        if (strcmp(mount.type, entry.type) == 0)
            return entry.kind;
    return DRIVE_UNKNOWN;
}

bool delete_file(const FOLDER* folder, const char* name)
{
    char joined[FILE_PATH_SIZE];
    // remove() unlinks a symbolic link itself, never its target.
    return join_folder_path(folder, name, joined) && remove(joined) == 0;
}

bool remove_subfolder(const FOLDER* folder, const char* name, INT_U8 empty_first)
{
    char joined[FILE_PATH_SIZE];
    if (!join_folder_path(folder, name, joined))
        return false;
    if (empty_first) {
        // A link is removed as a link: emptying through it would delete the
        // contents of whatever it points at.
        struct stat status;
        if (lstat(joined, &status) == 0 && S_ISLNK(status.st_mode))
            return unlink(joined) == 0;
        if (!delete_folder_contents(folder, name))
            return false;
    }
    return rmdir(joined) == 0;
}

bool move_file(const FOLDER* source, const char* name, const FOLDER* target, const char* new_name)
{
    char from[FILE_PATH_SIZE];
    char to[FILE_PATH_SIZE];
    if (name == nullptr)
        return false;
    if (!join_folder_path(source, name, from) || !join_folder_path(target, new_name ? new_name : name, to))
        return false;
    return rename(from, to) == 0;
}

namespace {

bool write_all(int descriptor, const char* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t written = write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

constexpr size_t COPY_BUFFER_SIZE = 128 * 1024;

// Copies from the current offset of from to the current offset of to until
// the end (or length bytes when length is not negative), through buffer
// (COPY_BUFFER_SIZE bytes).
bool copy_bytes(int from, int to, off_t length, char* buffer)
{
    constexpr size_t BUFFER_SIZE = COPY_BUFFER_SIZE;
    while (length != 0) {
        const size_t wanted = length < 0 || static_cast<INT_U64>(length) > BUFFER_SIZE ? BUFFER_SIZE
                                                                                       : static_cast<size_t>(length);
        const ssize_t got = read(from, buffer, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return length < 0;
        if (!write_all(to, buffer, static_cast<size_t>(got)))
            return false;
        if (length > 0)
            length -= got;
    }
    return true;
}

// The whole content of from into the empty file to. A plain file's holes stay
// holes, as cp keeps them; anything else is read to its end.
bool copy_content(int from, const struct stat& status, int to)
{
    std::vector<char> bytes(COPY_BUFFER_SIZE);
    char* buffer = bytes.data();
    if (!S_ISREG(status.st_mode))
        return copy_bytes(from, to, -1, buffer);
    off_t data = lseek(from, 0, SEEK_DATA);
    if (data < 0 && errno == EINVAL)
        return copy_bytes(from, to, -1, buffer);   // no hole walking on this file system
    while (data >= 0) {
        const off_t hole = lseek(from, data, SEEK_HOLE);
        if (hole < 0 || lseek(from, data, SEEK_SET) < 0 || lseek(to, data, SEEK_SET) < 0 ||
            !copy_bytes(from, to, hole - data, buffer))
            return false;
        data = lseek(from, hole, SEEK_DATA);
    }
    // ENXIO: no data after the last hole; the length is set at the end.
    return errno == ENXIO && ftruncate(to, status.st_size) == 0;
}

} // namespace

bool copy_file(const FOLDER* source, const char* name, const FOLDER* target, const char* target_name)
{
    char from[FILE_PATH_SIZE];
    char to[FILE_PATH_SIZE];
    // A success leaves no error of an earlier copy behind.
    set_last_error(0, nullptr);
    if (!join_folder_path(source, name, from) || !join_folder_path(target, target_name, to))
        return false;
    // Copied in this process, so that nothing goes on writing once the caller
    // is killed: a kill leaves at most the one aside being written, which the
    // next copy to that target removes.
    const int input = open(from, O_RDONLY | O_CLOEXEC);
    if (input < 0)
        return false;
    struct stat source_status;
    if (fstat(input, &source_status) != 0 || S_ISDIR(source_status.st_mode)) {
        close(input);
        return false;
    }
    // The copy keeps the permission bits of a plain file it replaces; a new
    // one gets the source's, less the umask, as cp gives a file it creates.
    struct stat status;
    mode_t mode = 0;
    if (lstat(to, &status) == 0 && S_ISREG(status.st_mode)) {
        mode = status.st_mode & 0777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = source_status.st_mode & 0777 & ~mask;
    }
    remove_dead_file_asides(target, target_name);
    // The copy goes into a new file beside the target, renamed over the target
    // only once it is complete and on the disk: a failed copy (a full disk)
    // leaves the old target whole, and a link at the target is replaced, not
    // followed.
    char aside_name[ASIDE_NAME_SIZE];
    const int descriptor = create_locked_file_aside(target, target_name, aside_name);
    if (descriptor < 0) {
        close(input);
        return false;
    }
    bool copied = fchmod(descriptor, 0600) == 0 && copy_content(input, source_status, descriptor) &&
                  fsync(descriptor) == 0 && fchmod(descriptor, mode) == 0;
    close(input);
    // The lock lasts while a duplicate stays open: the aside is renamed (or
    // removed) still held, so no other copy takes it for a dead one's meanwhile.
    const int held = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    copied = close(descriptor) == 0 && held >= 0 && copied;
    const bool finished = finish_file_aside(target, aside_name, target_name, copied);
    if (held >= 0)
        close(held);
    return finished;
}

FILE* open_file_in_folder(const FOLDER* folder, const char* name, const char* mode)
{
    if (name == nullptr || mode == nullptr || name[0] == '\0' || mode[0] == '\0')
        return nullptr;
    char joined[FILE_PATH_SIZE];
    if (!join_folder_path(folder, name, joined))
        return nullptr;
    // Closed on exec: a started program must not keep the file, nor the
    // locks held on it, after the library has let go of it.
    char closing_mode[16];
    if (snprintf(closing_mode, sizeof closing_mode, "%se", mode) >= static_cast<int>(sizeof closing_mode))
        return nullptr;
    FILE* stream = fopen(joined, closing_mode);
    if (stream != nullptr)
        return stream;
    bool binary = strcmp(mode, "r+b") == 0;
    if (!binary && strcmp(mode, "r+") != 0)
        return nullptr;
    // Create only a missing file: an existing one that refuses read-write is
    // never emptied, and a file appearing meanwhile is not truncated either.
    if (errno != ENOENT)
        return nullptr;
    int descriptor = open(joined, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    stream = fdopen(descriptor, binary ? "wb" : "w");
    if (stream == nullptr)
        close(descriptor);
    return stream;
}

int close_file(FILE* stream) { return stream != nullptr ? fclose(stream) : EOF; }

bool file_info(const FOLDER* folder, const char* name, FILE_INFO* info)
{
    char joined[FILE_PATH_SIZE];
    struct stat status;
    if (info == nullptr || !join_folder_path(folder, name, joined) || stat(joined, &status) != 0)
        return false;
    info->is_folder = S_ISDIR(status.st_mode) ? 1 : 0;
    info->hidden = name[0] == '.' ? 1 : 0;
    info->permissions = static_cast<INT_U16>(status.st_mode & 0700);
    info->size = static_cast<INT_U64>(status.st_size);
    info->modified = static_cast<INT_U32>(status.st_mtime);
    return true;
}

bool chmod_file(const FOLDER* folder, const char* name, INT_U16 mode)
{
    char joined[FILE_PATH_SIZE];
    return join_folder_path(folder, name, joined) && chmod(joined, mode) == 0;
}

bool file_exists(const FOLDER* folder, const char* name, INT_U8 assume_present)
{
    if (assume_present)
        return true;
    char joined[FILE_PATH_SIZE];
    if (name == nullptr || !join_folder_path(folder, name, joined))
        return false;
    FILE* stream = fopen(joined, "rbe");
    if (stream == nullptr)
        return false;
    fclose(stream);
    return true;
}

FOLDER_LIST* folder_list_open(const FOLDER* folder, const char* filter, INT_U8 show_hidden, INT_U32 match_mode,
                              INT_U8 filter_folders)
{
    if (folder == nullptr)
        return nullptr;
    if (filter == nullptr)
        filter = "";
    if (strlen(filter) > 255)
        return nullptr;
    const char* path = folder->path[0] != '\0' ? folder->path : "/";
    struct dirent** names = nullptr;
    int count = scandir(path, &names, nullptr, byte_order);
    if (count <= 0) {
        free(names);
        return nullptr;
    }
    auto* list = static_cast<FOLDER_LIST*>(calloc(1, sizeof(FOLDER_LIST)));
    char** entries = static_cast<char**>(calloc(static_cast<size_t>(count), sizeof(char*)));
    bool ok = list != nullptr && entries != nullptr;
    for (int index = 0; index < count; ++index) {
        if (ok) {
            // Listed names are library texts; joining them gives the bytes back.
            entries[index] = strdup(text_from_system_text(names[index]->d_name).c_str());
            ok = entries[index] != nullptr;
        }
        free(names[index]);
    }
    free(names);
    if (!ok) {
        if (entries != nullptr)
            for (int index = 0; index < count; ++index)
                free(entries[index]);
        free(entries);
        free(list);
        return nullptr;
    }
    list->entries = entries;
    list->entry_count = count;
    list->position = 0;
    list->show_hidden = show_hidden;
    strcpy(list->filter, filter);
    list->match_mode = match_mode;
    list->folder = folder;
    list->filter_folders = filter_folders;
    return list;
}

bool folder_list_next(FOLDER_LIST* list, FOLDER_LIST_ITEM* item)
{
    if (list == nullptr || item == nullptr)
        return false;
    while (list->position < list->entry_count) {
        const char* name = list->entries[list->position++];
        char joined[FILE_PATH_SIZE];
        struct stat status;
        if (!join_folder_path(list->folder, name, joined) || stat(joined, &status) != 0)
            continue;
        bool hidden = name[0] == '.';
        if (!list->show_hidden && hidden)
            continue;
        bool is_folder = S_ISDIR(status.st_mode);
        if (list->filter[0] != '\0' && (!is_folder || list->filter_folders) &&
            !name_matches(name, list->filter, list->match_mode))
            continue;
        if (is_folder && (strcmp(name, ".") == 0 || strcmp(name, "..") == 0))
            continue;
        item->folder = list->folder;
        item->name = name;
        item->is_folder = is_folder ? 1 : 0;
        item->hidden = hidden ? 1 : 0;
        item->permissions = static_cast<INT_U16>(status.st_mode & 0700);
        item->size = static_cast<INT_U64>(status.st_size);
        item->modified = static_cast<INT_U32>(status.st_mtime);
        return true;
    }
    return false;
}

void folder_list_close(FOLDER_LIST* list)
{
    if (list == nullptr)
        return;
    for (INT_S32 index = 0; index < list->entry_count; ++index)
        free(list->entries[index]);
    free(list->entries);
    free(list);
}
