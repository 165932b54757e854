#pragma once
// Text configuration files: entries of a key line followed by a value line,
// "#" lines and empty lines before a key line being comments. Cached objects
// load the whole file once and keep it sorted by key; uncached ones scan the
// file on every lookup and rewrite it on every change, keeping comments.
// Lines are read whole: keys are cut to 79 bytes and values to 1023, the rest
// of a longer line read away, so the entries after it stay in step.
//
// Keys and values are library texts (core/text_file.h) and are kept in the
// form the file gives back when read: every character whole, also the first
// of a value and those above U+FFFF, and a NUL or 0x01 byte of a line as its
// escape. Where a limit applies they are cut between characters, never inside
// a run's group or between the halves of a pair, so a cut key still matches
// once saved. Arguments are taken in the same form and cut the same way.
//
// Both modes save the same way: the whole new file goes into a hidden file
// made beside the real file (exclusively, under a free name; see
// core/file_aside.h), is synced to the disk and renamed over it. It takes the
// replaced file's owner where the system allows and its permission bits
// without set-id bits. No other file is removed or written: a "<name>.tmp" of
// the user's stays. A file that is a symbolic link is saved where the link
// leads, so the link stays, but only where the system itself follows such a
// link: in a sticky folder that everyone may write to, a link that belongs
// neither to this user nor to the folder's owner is not followed (the save
// replaces the link, where the folder lets this user replace it, and nothing
// is read through it). A name that is or leads to a folder does not open
// (0x1002). A failure leaves the old file as it was: 0x1002 when the new file
// cannot be made or renamed (a folder that is not writable), 0x1008 when
// writing it fails.
// Failures set the last error (core/error.h) and return false; a call that
// answers true leaves the last error at 0.
#include "core/types.h"
#include "core/folder.h"
#include "core/ptrarray.h"

class TEXT_FILE;

constexpr int CONFIG_KEY_SIZE = 80;       // 79 characters and the terminator
constexpr int CONFIG_VALUE_SIZE = 1024;   // 1023 characters and the terminator
constexpr INT_S16 CONFIG_LINE_SIZE = 1024;

struct CONFIG_ENTRY
{
    INT_U16 order_index;    // position in the file when loaded, or count when added
    char key[CONFIG_KEY_SIZE];
    char value[CONFIG_VALUE_SIZE];
};

// Called once per entry by CONFIG_FILE::enumerate.
typedef void (*CONFIG_FILE_CALLBACK)(const char* key, const char* value, PTR_INT_CAST user);

class CONFIG_FILE
{
public:
    // "settings", cached.
    CONFIG_FILE();
    CONFIG_FILE(const char* file_name, INT_U8 cached);
    ~CONFIG_FILE();

    CONFIG_FILE(const CONFIG_FILE&) = delete;
    CONFIG_FILE& operator=(const CONFIG_FILE&) = delete;

    // Sets the name ("settings" for null) and the mode, and empties the cache.
    void init(const char* file_name, INT_U8 cached);

    // Every operation takes the folder holding the file; most callers pass the
    // object's own `folder`.
    [[nodiscard]] bool exists(FOLDER* folder);
    [[nodiscard]] bool load(FOLDER* folder, INT_U8 missing_is_error);
    // Reads the next entry; skipped comment lines go to comments (when given),
    // each followed by "\n". False at the end or for a key without a value
    // (last error 0x0101).
    [[nodiscard]] bool read_entry(TEXT_FILE* file, CONFIG_ENTRY* entry, TEXT_FILE* comments);
    void enumerate(FOLDER* folder, CONFIG_FILE_CALLBACK callback, PTR_INT_CAST user);

    // Getters answer true when the key was found, even when the value does not
    // read as a number (the output is then unchanged). value: 1024 bytes.
    [[nodiscard]] bool get_string(FOLDER* folder, const char* key, char* value);
    [[nodiscard]] bool get_int(FOLDER* folder, const char* key, INT_S32* value, INT_U8 hex);
    [[nodiscard]] bool get_double(FOLDER* folder, const char* key, FLOAT_64* value);

    // A null value stores the empty value. Keys and values holding a line break
    // (also as a run character) are refused (0x1001): they would inject entries.
    bool set_string(FOLDER* folder, const char* key, const char* value);
    bool set_int(FOLDER* folder, const char* key, INT_U32 value, INT_U8 hex);
    bool set_double(FOLDER* folder, const char* key, FLOAT_64 value, INT_S16 decimals);

    // Rewrites the file from the cache, in the entries' order of loading.
    bool save(FOLDER* folder);

    [[nodiscard]] bool find_value(FOLDER* folder, const char* key, char* value);
    bool store_value(FOLDER* folder, const char* key, const char* value);

    FOLDER folder;
    char file_name[256];
    PTRARRAY entries;       // owns its CONFIG_ENTRY items; sorted by key between operations
    INT_U8 cached;

private:
    CONFIG_ENTRY* find_cached(const char* key);
    void sort_by_key();
    void sort_by_order();
};
