#pragma once
// Linux binding of the library's file system: a FOLDER and a file name become a
// path, and the operations here act on it. None reports a library error or ends
// the program; failure shows only in the result, and a folder passed in is left
// unchanged when an operation fails.
#include "core/types.h"
#include <cstdio>

class FOLDER;

// Paths, including the terminating zero, never exceed this many bytes. A path
// that would not fit is refused rather than cut.
enum { FILE_PATH_SIZE = 2048 };

// Drive numbers: 0 the home folder, 1 the whole file system, 2 and up the
// accepted mounts of "/proc/mounts" in file order. The kind indexes the file
// chooser's drive icons.
enum DRIVE_KIND
{
    DRIVE_UNKNOWN = 0,
    DRIVE_CDROM = 1,
    DRIVE_FLOPPY = 2,
    DRIVE_NETWORK = 3,
    DRIVE_LINUX = 4,
    DRIVE_UNIX = 5,
    DRIVE_MAC = 6,
    DRIVE_OS2 = 7,
    DRIVE_DOS = 8,
    DRIVE_WINDOWS = 9
};

// Match modes of a listing filter; any mode above 7 behaves as MATCH_ENDS_WITH.
enum
{
    MATCH_ENDS_WITH = 0,
    MATCH_ENDS_WITH_NO_CASE = 1,
    MATCH_BEGINS_WITH = 2,
    MATCH_BEGINS_WITH_NO_CASE = 3,
    MATCH_CONTAINS = 4,
    MATCH_CONTAINS_NO_CASE = 5,
    MATCH_EQUALS = 6,
    MATCH_EQUALS_NO_CASE = 7
};

struct FILE_INFO
{
    INT_U8 is_folder;
    INT_U8 hidden;       // the name begins with '.'
    INT_U16 permissions; // mode & 0700
    INT_U64 size;        // bytes (files of 4 GiB and more keep their size)
    INT_U32 modified;    // seconds since 1970-01-01 UTC
};

// A listing handle from folder_list_open; owned by the caller until
// folder_list_close.
struct FOLDER_LIST
{
    char** entries;         // owned: the names read at open time, byte order
    INT_S32 entry_count;
    INT_S32 position;       // next entry to examine
    INT_U8 show_hidden;
    char filter[256];       // empty: no filter
    INT_U32 match_mode;
    const FOLDER* folder;   // borrowed: must stay alive and unchanged while listing
    INT_U8 filter_folders;
};

struct FOLDER_LIST_ITEM
{
    const FOLDER* folder; // borrowed from the listing
    const char* name;     // owned by the listing, valid until folder_list_close
    INT_U8 is_folder;
    INT_U8 hidden;
    INT_U16 permissions;
    INT_U64 size;
    INT_U32 modified;
};

// The home folder: the password-database entry of the real user id, else $HOME
// for this call only (the cache stays empty), else an empty text. The test seam
// marn_seams.home_folder overrides it when set.
const char* get_home_folder();

// Folder navigation.
bool folder_go_up(FOLDER* folder);
bool folder_enter_subfolder(FOLDER* folder, const char* name, INT_U8 create);
const char* folder_display_name(const FOLDER* folder);
// Names given to these operations and names they answer (display names,
// listed names, folder_file_path, drive_name) are library texts; a FOLDER's
// path and the paths of join_folder_path are the system's bytes, and joining a
// name is where it is converted (core/system_text.h).
// Result texts live in buffers of their own, valid until the next call of the
// same operation. A path that would exceed FILE_PATH_SIZE gives an empty
// text, which names no file.
const char* folder_file_path(const FOLDER* folder, const char* name);
const char* get_file_path(const FOLDER* folder, const char* name);
// Sets the folder to the path when it names a directory (following links);
// false, the folder unchanged, otherwise. An absolute path is kept as given; a
// relative one ("sub", "./sub", ".", "../x") is taken from the working
// directory at the call and kept as that directory's full path, its links
// followed (as may_follow_link lets them: a relative path through another
// user's link in a shared sticky folder is refused), "." and ".." resolved,
// so the folder stays where it was when the working directory changes.
bool folder_set_if_directory(FOLDER* folder, const char* path);
// Whether a process may follow the link owned by link_owner: in a sticky
// folder that everyone may write to only when the link belongs to this user
// or to the folder's owner (anyone could plant one there leading to this
// user's files), anywhere else always. The system's own rule for such
// folders, kept whatever the machine's setting.
bool may_follow_link(const char* link, unsigned int link_owner);
bool folders_equal(const FOLDER* a, const FOLDER* b);
bool is_directory(const char* path);

// Joins folder and name into output (FILE_PATH_SIZE bytes), the path a system
// call takes; false when it would not fit, an argument is missing, or the
// name is refused by system_name_from_text (empty, ".", "..", or with such a
// component, in the system's form).
// The conversion is the non-exact one: texts that are not the one library form
// of their bytes pass, so two different library texts may name one file
// ("a\x01\x01b" and "a?b" both give "a?b", an empty run being '?'). Where a
// name comes from outside and must not alias another, check it first with
// system_name_from_text(name, &system_name, true), as the installer's
// is_plain_name and destination rule do.
bool join_folder_path(const FOLDER* folder, const char* name, char* output);

// Drives.
INT_S16 drive_count();
const char* drive_name(INT_S16 drive);
bool drive_folder(FOLDER* folder, INT_S16 drive);
INT_S16 drive_of_folder(const FOLDER* folder);
DRIVE_KIND drive_kind(INT_S16 drive);
// The forms the file chooser calls, with the folder it lists; the drives are
// the same whatever the folder (null allowed).
INT_S16 drive_count(const FOLDER* folder);
const char* drive_name(const FOLDER* folder, INT_S16 drive);
DRIVE_KIND drive_kind(const FOLDER* folder, INT_S16 drive);

// Files.
bool delete_file(const FOLDER* folder, const char* name);
bool remove_subfolder(const FOLDER* folder, const char* name, INT_U8 empty_first);
bool move_file(const FOLDER* source, const char* name, const FOLDER* target, const char* new_name);
// Copies the source's content (a link at the source is followed; a folder is
// refused) into a new file beside the target, synced and renamed over the
// target only when the copy is complete: on false an old target is whole, and
// a link at the target is replaced, never written through. An existing target
// is replaced even when it cannot be opened for writing. The copy keeps a
// replaced plain file's permission bits (else the source's less the umask) and
// a plain source's holes. A failure after the copy began leaves the last error
// (0x100F or 0x1008) naming it; a success leaves none (code 0).
// The copy runs in the calling process, so nothing goes on writing after the
// caller is killed; a killed writer may leave one hidden aside
// (".TTTTTTTTXXXXXXXX.tmp") beside its target, which the next copy to that
// target removes (see remove_dead_file_asides in core/file_aside.h). On a file
// system without locks the copy goes unlocked and such an aside stays.
bool copy_file(const FOLDER* source, const char* name, const FOLDER* target, const char* target_name);
// The caller owns the stream and closes it with close_file.
FILE* open_file_in_folder(const FOLDER* folder, const char* name, const char* mode);
int close_file(FILE* stream);
bool file_info(const FOLDER* folder, const char* name, FILE_INFO* info);
bool chmod_file(const FOLDER* folder, const char* name, INT_U16 mode);
bool file_exists(const FOLDER* folder, const char* name, INT_U8 assume_present);

// The mount table read by the drive operations ("/proc/mounts"); tests point
// it at a fixture.
extern const char* drive_mounts_file;

// Listings.
FOLDER_LIST* folder_list_open(const FOLDER* folder, const char* filter, INT_U8 show_hidden, INT_U32 match_mode,
                              INT_U8 filter_folders);
bool folder_list_next(FOLDER_LIST* list, FOLDER_LIST_ITEM* item);
void folder_list_close(FOLDER_LIST* list);
