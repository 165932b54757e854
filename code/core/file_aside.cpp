#include "core/file_aside.h"

#include "core/data_file.h"
#include "core/error.h"
#include "core/folder.h"
#include "platform/linux/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

int (*file_aside_lock)(int descriptor, int operation) = flock;

namespace {

const char* const SOURCE_PATH = "code/core/file_aside";

// Names tried before giving up: each one taken means a file really there.
constexpr int NAME_ATTEMPTS = 4096;

// ".XXXXXXXX.tmp" after the folder part of target (up to its last '/'), so the
// aside file lies in the folder the target's path ends in; with a tag,
// ".TTTTTTTTXXXXXXXX.tmp".
bool aside_name_for(const char* target, INT_U32 value, char* output, const INT_U32* tag = nullptr)
{
    const char* slash = strrchr(target, '/');
    const int folder_part = slash != nullptr ? static_cast<int>(slash - target + 1) : 0;
    const int length = tag != nullptr
                           ? snprintf(output, ASIDE_NAME_SIZE, "%.*s.%08X%08X.tmp", folder_part, target, *tag, value)
                           : snprintf(output, ASIDE_NAME_SIZE, "%.*s.%08X.tmp", folder_part, target, value);
    return length > 0 && length < ASIDE_NAME_SIZE;
}

// The tag of a locked aside: the target's last component as the disk holds
// it, hashed (FNV-1a), so that the name shows which target it belongs to.
INT_U32 target_tag(const char* target_path)
{
    const char* slash = strrchr(target_path, '/');
    INT_U32 hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(slash ? slash + 1 : target_path); *p; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}

constexpr size_t LOCKED_NAME_LENGTH = 21;   // ".TTTTTTTTXXXXXXXX.tmp"

bool is_locked_aside_name(const char* name, INT_U32 tag)
{
    if (strlen(name) != LOCKED_NAME_LENGTH || name[0] != '.' || strcmp(name + 17, ".tmp") != 0)
        return false;
    for (int i = 1; i < 17; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'A' && name[i] <= 'F')))
            return false;
    char tag_text[9];
    snprintf(tag_text, sizeof tag_text, "%08X", tag);
    return memcmp(name + 1, tag_text, 8) == 0;
}

INT_U32 first_name_value()
{
    static INT_U32 sequence = 0;
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<INT_U32>(now.tv_nsec) ^ (static_cast<INT_U32>(getpid()) << 16) ^ (sequence++ * 0x9E3779B9u);
}

// The replacement keeps the owner and permission bits of a plain file it
// replaces (set-id bits are not carried over); a link or a missing target
// leaves the new file as created. Only a failed chmod fails: ownership is
// kept only where the system allows it.
bool take_target_mode(int descriptor, const char* target_path)
{
    struct stat status;
    if (lstat(target_path, &status) != 0 || !S_ISREG(status.st_mode))
        return true;
    if (fchown(descriptor, status.st_uid, status.st_gid) != 0) {
        // Not permitted for another user's file: the writer owns the new one.
    }
    return fchmod(descriptor, status.st_mode & 0777) == 0;
}

// Tries free names beside name_base (a library text or a system path; the
// aside goes in the folder its text ends in) until create makes one; create
// answers the descriptor or -1 with errno set. The new file takes the mode of
// the plain file at target_path.
template <class CREATE>
int create_aside_beside(const char* name_base, const char* target_path, char* aside_name, CREATE create,
                        const INT_U32* tag = nullptr)
{
    INT_U32 value = first_name_value();
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt, ++value) {
        if (!aside_name_for(name_base, value, aside_name, tag))
            break;
        const int descriptor = create(aside_name);
        if (descriptor >= 0) {
            if (take_target_mode(descriptor, target_path))
                return descriptor;
            return -2;
        }
        if (errno != EEXIST)
            break;
    }
    set_last_error_and_log(0x100F, name_base, SOURCE_PATH, __LINE__);
    return -1;
}

template <class CREATE>
int create_aside(const FOLDER* folder, const char* target, char* aside_name, CREATE create)
{
    char target_path[FILE_PATH_SIZE];
    if (folder == nullptr || target == nullptr || target[0] == '\0' || aside_name == nullptr ||
        !join_folder_path(folder, target, target_path)) {
        set_last_error_and_log(0x100F, target, SOURCE_PATH, __LINE__);
        return -1;
    }
    return create_aside_beside(target, target_path, aside_name, create);
}

// A new file of that name in the folder, never through a link.
int open_new_file_in(const FOLDER* folder, const char* name)
{
    char path[FILE_PATH_SIZE];
    if (!join_folder_path(folder, name, path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// -2 from the creation: the file was made but could not be kept; it goes.
int aside_made_or_undone(int result, int made, const FOLDER* folder, const char* target, const char* aside_name)
{
    if (result == -2) {
        close(made);
        (void)delete_file(folder, aside_name);
        set_last_error_and_log(0x100F, target, SOURCE_PATH, __LINE__);
        return -1;
    }
    return result;
}

} // namespace

int create_file_aside(const FOLDER* folder, const char* target, char* aside_name)
{
    int made = -1;
    const int result = create_aside(folder, target, aside_name, [&](const char* name) {
        made = open_new_file_in(folder, name);
        return made;
    });
    return aside_made_or_undone(result, made, folder, target, aside_name);
}

int create_locked_file_aside(const FOLDER* folder, const char* target, char* aside_name)
{
    char target_path[FILE_PATH_SIZE];
    if (folder == nullptr || target == nullptr || target[0] == '\0' || aside_name == nullptr ||
        !join_folder_path(folder, target, target_path)) {
        set_last_error_and_log(0x100F, target, SOURCE_PATH, __LINE__);
        return -1;
    }
    const INT_U32 tag = target_tag(target_path);
    int made = -1;
    const int result = create_aside_beside(
        target, target_path, aside_name,
        [&](const char* name) {
            made = open_new_file_in(folder, name);
            if (made < 0)
                return made;
            // Held until the descriptor closes, or its writer dies.
            int locked;
            while ((locked = file_aside_lock(made, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
            }
            if (locked == 0 || errno == ENOLCK || errno == EOPNOTSUPP)
                return made;   // without locks (a network mount) it goes unlocked, as other asides do
            const int error = errno;
            close(made);
            made = -1;
            if (error == EWOULDBLOCK) {
                // A remover took it for a dead writer's in the moment between
                // (and removes it): another name.
                errno = EEXIST;
            } else {
                (void)delete_file(folder, name);
                errno = error;
            }
            return made;
        },
        &tag);
    return aside_made_or_undone(result, made, folder, target, aside_name);
}

void remove_dead_file_asides(const FOLDER* folder, const char* target)
{
    char target_path[FILE_PATH_SIZE];
    if (folder == nullptr || target == nullptr || !join_folder_path(folder, target, target_path))
        return;
    const INT_U32 tag = target_tag(target_path);
    char* slash = strrchr(target_path, '/');
    if (slash == nullptr)
        return;
    const std::string folder_path = slash == target_path ? "/" : std::string(target_path, slash);
    DIR* listing = opendir(folder_path.c_str());
    if (listing == nullptr)
        return;
    const int folder_descriptor = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
        if (!is_locked_aside_name(entry->d_name, tag))
            continue;
        const int descriptor =
            openat(folder_descriptor, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        struct stat opened;
        struct stat named;
        // Free of its lock: the writer is gone. Removed only while the name
        // still holds the file that was checked.
        if (fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) &&
            file_aside_lock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(folder_descriptor, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            unlinkat(folder_descriptor, entry->d_name, 0);
        close(descriptor);
    }
    closedir(listing);
}

int create_file_aside_at(const char* target_path, char* aside_path)
{
    if (target_path == nullptr || target_path[0] != '/' || aside_path == nullptr) {
        set_last_error_and_log(0x100F, target_path, SOURCE_PATH, __LINE__);
        return -1;
    }
    int made = -1;
    const int result = create_aside_beside(target_path, target_path, aside_path, [&](const char* path) {
        made = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        return made;
    });
    if (result == -2) {
        close(made);
        unlink(aside_path);
        set_last_error_and_log(0x100F, target_path, SOURCE_PATH, __LINE__);
        return -1;
    }
    return result;
}

DATA_FILE* create_data_file_aside(const FOLDER* folder, const char* target, INT_U8 byte_order, char* aside_name)
{
    DATA_FILE* file = new DATA_FILE(-1);
    const int result = create_aside(folder, target, aside_name, [&](const char* name) {
        if (!file->create_exclusive(*folder, name, byte_order))
            return -1;
        return fileno(file->stream);
    });
    if (result >= 0)
        return file;
    if (result == -2) {
        (void)close_data_file(&file);
        (void)delete_file(folder, aside_name);
        set_last_error_and_log(0x100F, target, SOURCE_PATH, __LINE__);
    }
    delete file;
    return nullptr;
}

bool sync_data_file(DATA_FILE* file)
{
    if (file == nullptr || file->stream == nullptr)
        return false;
    file->flush();
    if (fflush(file->stream) != 0 || fsync(fileno(file->stream)) != 0)
        file->write_error = 1;
    return file->write_error == 0;
}

bool finish_file_aside(const FOLDER* folder, const char* aside_name, const char* target, bool written)
{
    char from[FILE_PATH_SIZE];
    char to[FILE_PATH_SIZE];
    if (folder == nullptr || aside_name == nullptr || !join_folder_path(folder, aside_name, from))
        return set_last_error_and_log(0x1008, target, SOURCE_PATH, __LINE__);
    if (written && target != nullptr && join_folder_path(folder, target, to) && rename(from, to) == 0)
        return true;
    unlink(from);
    return set_last_error_and_log(0x1008, target, SOURCE_PATH, __LINE__);
}
