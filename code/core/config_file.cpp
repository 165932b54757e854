#include "core/config_file.h"

#include "core/error.h"
#include "core/file_aside.h"
#include "core/system_text.h"
#include "core/text_file.h"
#include "platform/linux/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

const char* const SOURCE = "code/config_file";

// Last-error codes of the configuration files.
constexpr INT_U16 ERROR_ENTRY_NOT_FOUND = 0x0100;
constexpr INT_U16 ERROR_UNEXPECTED_END = 0x0101;
constexpr INT_U16 ERROR_INVALID_KEY = 0x1001;
constexpr INT_U16 ERROR_OPEN = 0x1002;
constexpr INT_U16 ERROR_NO_CALLBACK = 0x1003;
constexpr INT_U16 ERROR_NO_MEMORY = 0x1004;
constexpr INT_U16 ERROR_WRITE = 0x1008;

bool fail(INT_U16 code, const char* argument, INT_S32 line)
{
    return set_last_error_and_log(code, argument, SOURCE, line);
}

void delete_entry(void* item, PTR_INT_CAST) { delete static_cast<CONFIG_ENTRY*>(item); }

INT_S16 sign(int value) { return static_cast<INT_S16>(value < 0 ? -1 : value > 0 ? 1 : 0); }

INT_S16 compare_keys(void* a, void* b, PTR_INT_CAST)
{
    return sign(strcmp(static_cast<CONFIG_ENTRY*>(a)->key, static_cast<CONFIG_ENTRY*>(b)->key));
}

INT_S16 compare_key_text(void* key, void* entry, PTR_INT_CAST)
{
    return sign(strcmp(static_cast<const char*>(key), static_cast<CONFIG_ENTRY*>(entry)->key));
}

INT_S16 compare_order(void* a, void* b, PTR_INT_CAST)
{
    int first = static_cast<CONFIG_ENTRY*>(a)->order_index;
    int second = static_cast<CONFIG_ENTRY*>(b)->order_index;
    return sign(first - second);
}

// Copies as much of the text as fits, byte for byte.
void copy_cut(char* out, size_t size, const char* text)
{
    if (size == 0)
        return;
    const size_t length = text ? strnlen(text, size - 1) : 0;
    if (length > 0)
        memcpy(out, text, length);
    out[length] = '\0';
}

bool is_high_surrogate(INT_S32 c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(INT_S32 c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Writes text into out (size bytes, terminator included) in the form a text
// file gives back once it is written and read again, cut where a limit
// applies only between characters: never inside a run's group, never between
// the two halves of a character above U+FFFF, and an open run is closed. So a
// key or value kept in memory is byte for byte what the file reads back, and
// a cut key still matches after a save. Keeping whole characters is intended:
// what does not fit is dropped.
void entry_text(char* out, size_t size, const char* text)
{
    if (size == 0)
        return;
    size_t used = 0;
    bool out_run = false;
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text ? text : "");
    bool in_run = false;
    for (;;) {
        INT_S32 c = next_text_character(&cursor, &in_run);
        if (c < 0)
            break;
        INT_S32 low = -1;
        if (is_high_surrogate(c)) {
            const unsigned char* after = cursor;
            bool run_after = in_run;
            const INT_S32 next = next_text_character(&after, &run_after);
            if (is_low_surrogate(next)) {
                low = next;
                cursor = after;
                in_run = run_after;
            }
        }
        // A NUL or run byte in a file reads back as its escape.
        if (c == 0 || c == WIDE_CHAR_RUN)
            c += 0xDC00;
        char piece[16];
        size_t length = 0;
        const bool wide = c > 0xFF;
        if (wide) {
            if (!out_run)
                piece[length++] = WIDE_CHAR_RUN;
            length += static_cast<size_t>(snprintf(piece + length, 6, ",%04X", static_cast<unsigned>(c & 0xFFFF)));
            if (low >= 0)
                length += static_cast<size_t>(snprintf(piece + length, 6, ",%04X", static_cast<unsigned>(low & 0xFFFF)));
        } else {
            if (out_run)
                piece[length++] = WIDE_CHAR_RUN;
            piece[length++] = static_cast<char>(c);
        }
        // Room for the piece, a closing byte after a wide one, the terminator.
        if (used + length + (wide ? 1 : 0) + 1 > size)
            break;
        memcpy(out + used, piece, length);
        used += length;
        out_run = wide;
    }
    if (out_run)
        out[used++] = WIDE_CHAR_RUN;
    out[used] = '\0';
}

// Line breaks as bytes or as run characters: either would end the key or value
// early once written and inject entries.
bool has_line_break(const char* text)
{
    if (!text)
        return false;
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text);
    bool in_run = false;
    for (INT_S32 c = next_text_character(&cursor, &in_run); c >= 0; c = next_text_character(&cursor, &in_run))
        if (c == '\r' || c == '\n')
            return true;
    return false;
}

bool is_blank(INT_U8 c) { return c == ' ' || c == '\t'; }

// A key line is read without its leading blanks, so a key may begin with '#'
// (its line began with a blank) or be empty (the line held only blanks).
// Written as they are, both would read back as comments, and every later key
// and value would change places. A '#' key keeps a leading tab; an empty key,
// which no lookup reaches, is left out.
bool write_entry(TEXT_FILE* file, const char* key, const char* value)
{
    if (key[0] == '\0')
        return true;
    return (key[0] != '#' || file->write_string("\t")) && file->write_string(key) && file->write_string("\n\t") &&
           file->write_string(value) && file->write_string("\n");
}

// Closes a file that was written, telling whether everything reached the
// disk: flushed, synced (so a power cut cannot leave an empty file where the
// old settings were once it is renamed) and closed.
bool close_written(TEXT_FILE** file)
{
    bool flushed = fflush((*file)->file) == 0 && !ferror((*file)->file) && fsync(fileno((*file)->file)) == 0;
    int closed = close_file((*file)->file);
    (*file)->file = nullptr;
    close_text_file(file);
    return flushed && closed == 0;
}

bool line_ended(const TEXT_FILE* file) { return file->last_line_end == '\r' || file->last_line_end == '\n'; }

// Reads away what is left of a line that did not fit the line buffer, passing
// it to comments when given, so the next read starts on the next line.
void finish_line(TEXT_FILE* file, TEXT_FILE* comments)
{
    char rest[CONFIG_LINE_SIZE];
    while (!line_ended(file) && file->read_line(rest, true, CONFIG_LINE_SIZE)) {
        if (comments)
            comments->write_string(rest);
    }
}

// The file a save replaces, as a system path: the configuration file, or the
// file its symbolic links lead to (which need not exist yet), so that a link
// into a dotfiles folder stays a link. Links are followed only where the
// system's own rule for links in shared folders lets a process follow them;
// at a link it may not follow the walk stops, and the save replaces that link
// and reads nothing through it.
struct SAVE_PLACE
{
    std::string path;
    bool link_kept = false;
};

bool find_save_place(FOLDER* where, const char* name, SAVE_PLACE* place)
{
    char joined[FILE_PATH_SIZE];
    if (!join_folder_path(where, name, joined))
        return false;
    std::string path = joined;
    place->link_kept = false;
    // As many links as the system itself follows.
    for (int depth = 0;; depth++) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            break;
        if (!may_follow_link(path.c_str(), status.st_uid)) {
            place->link_kept = true;
            break;
        }
        if (depth == 40)
            return false;
        char target[FILE_PATH_SIZE];
        ssize_t length = readlink(path.c_str(), target, sizeof(target) - 1);
        if (length <= 0)
            return false;
        target[length] = 0;
        if (target[0] == '/')
            path = target;
        else
            path = path.substr(0, path.rfind('/') + 1) + target;
    }
    if (path.empty() || path[0] != '/' || path.size() >= FILE_PATH_SIZE)
        return false;
    place->path = path;
    return true;
}

// Opens the file at a save place for reading; null when there is none to
// read: missing, not readable, a folder, or a link the save replaces.
TEXT_FILE* open_place(const FOLDER* where, const SAVE_PLACE& place)
{
    if (place.link_kept)
        return nullptr;
    const size_t slash = place.path.rfind('/');
    FOLDER folder = *where;
    copy_cut(folder.path, sizeof(folder.path), place.path.substr(0, slash).c_str());
    const std::string base = text_from_system_text(place.path.c_str() + slash + 1);
    TEXT_FILE* file = open_text_file(&folder, base.c_str(), TEXT_FILE_READ, false);
    struct stat status;
    if (file && (fstat(fileno(file->file), &status) != 0 || S_ISDIR(status.st_mode)))
        close_text_file(&file);
    // Every byte of a line is kept, so no byte can end a key early or turn a
    // key line into a comment.
    if (file)
        file->escape_control_bytes = 1;
    return file;
}

// The configuration file for reading, where a save would replace it.
TEXT_FILE* open_settings(FOLDER* where, const char* name)
{
    SAVE_PLACE place;
    return find_save_place(where, name, &place) ? open_place(where, place) : nullptr;
}

// Replaces a configuration file: the whole new text goes into a file made
// beside the real file (exclusively, under a free name, with the old file's
// owner and permission bits), which is synced and renamed over it. Any
// failure leaves the old file as it was and removes only the file this save
// made: 0x1002 when it cannot be made or renamed, 0x1008 when writing it
// fails.
template <class WRITE_BODY>
bool replace_file(const SAVE_PLACE& place, const char* file_name, INT_S32 line, WRITE_BODY write_body)
{
    char aside[FILE_PATH_SIZE];
    const int descriptor = create_file_aside_at(place.path.c_str(), aside);
    if (descriptor < 0)
        return fail(ERROR_OPEN, file_name, line);
    TEXT_FILE* out = open_text_file_on(descriptor, file_name);
    if (!out) {
        unlink(aside);
        return fail(ERROR_OPEN, file_name, line);
    }
    // The NUL and run bytes a read escaped go back into the file as bytes.
    out->escape_control_bytes = 1;
    bool written = write_body(out);
    if (!close_written(&out) || !written) {
        unlink(aside);
        return fail(ERROR_WRITE, file_name, line);
    }
    if (rename(aside, place.path.c_str()) != 0) {
        unlink(aside);
        return fail(ERROR_OPEN, file_name, line);
    }
    return true;
}

} // namespace

CONFIG_FILE::CONFIG_FILE() : CONFIG_FILE(nullptr, 1) {}

CONFIG_FILE::CONFIG_FILE(const char* name, INT_U8 cached_mode) : cached(cached_mode)
{
    file_name[0] = 0;
    init(name, cached_mode);
}

CONFIG_FILE::~CONFIG_FILE() { entries.clear(); }

void CONFIG_FILE::init(const char* name, INT_U8 cached_mode)
{
    copy_cut(file_name, sizeof(file_name), name ? name : "settings");
    cached = cached_mode;
    entries.item_deleter = delete_entry;
    entries.clear();
}

bool CONFIG_FILE::exists(FOLDER* where)
{
    TEXT_FILE* file = open_settings(where ? where : &folder, file_name);
    if (!file)
        return false;
    close_text_file(&file);
    return true;
}

bool CONFIG_FILE::read_entry(TEXT_FILE* file, CONFIG_ENTRY* entry, TEXT_FILE* comments)
{
    if (!file || !entry)
        return false;
    // Every line is read whole: a line longer than the buffer is cut and the
    // rest read away, so keys and values stay in step.
    char line[CONFIG_LINE_SIZE];
    for (;;) {
        if (!file->read_line(line, true, CONFIG_LINE_SIZE))
            return false;
        if (line[0] != 0 && line[0] != '#')
            break;
        if (comments)
            comments->write_string(line);
        finish_line(file, comments);
        if (comments)
            comments->write_string("\n");
    }
    finish_line(file, nullptr);

    const char* key = line;
    while (is_blank(static_cast<INT_U8>(*key)))
        key++;
    entry_text(entry->key, sizeof(entry->key), key);

    // The value line without its leading blanks, read whole from its first
    // character on: a first character above U+00FF is kept like the rest.
    INT_S32 skipped = 0;
    if (file->skip_blanks(&skipped) < 0)
        return fail(ERROR_UNEXPECTED_END, nullptr, skipped == 0 ? 533 : 553);
    if (!file->read_line(entry->value, true, CONFIG_VALUE_SIZE))
        entry->value[0] = 0;
    finish_line(file, nullptr);
    return true;
}

bool CONFIG_FILE::load(FOLDER* where, INT_U8 missing_is_error)
{
    entries.clear();
    TEXT_FILE* file = open_settings(where ? where : &folder, file_name);
    if (!file)
        return missing_is_error ? fail(ERROR_OPEN, file_name, 596) : true;

    for (;;) {
        CONFIG_ENTRY* entry = new (std::nothrow) CONFIG_ENTRY;
        if (!entry) {
            close_text_file(&file);
            return fail(ERROR_NO_MEMORY, nullptr, 614);
        }
        if (!read_entry(file, entry, nullptr)) {
            delete entry;
            break;
        }
        entry->order_index = static_cast<INT_U16>(entries.count);
        if (!entries.add(entry)) {
            delete entry;
            close_text_file(&file);
            sort_by_key();
            return fail(ERROR_NO_MEMORY, nullptr, 614);
        }
    }
    close_text_file(&file);
    sort_by_key();
    // A cut last entry is dropped; it leaves no failure behind a success.
    set_last_error(0, nullptr);
    return true;
}

void CONFIG_FILE::sort_by_key() { entries.sort(compare_keys, 0); }

void CONFIG_FILE::sort_by_order() { entries.sort(compare_order, 0); }

CONFIG_ENTRY* CONFIG_FILE::find_cached(const char* key)
{
    INT_S32 index = entries.find_sorted(const_cast<char*>(key), compare_key_text, 0);
    return index < 0 ? nullptr : static_cast<CONFIG_ENTRY*>(entries.items[index]);
}

bool CONFIG_FILE::find_value(FOLDER* where, const char* key, char* value)
{
    set_last_error(0, nullptr);
    if (!where)
        where = &folder;
    char wanted[CONFIG_KEY_SIZE];
    entry_text(wanted, sizeof(wanted), key);

    if (cached) {
        if (entries.count == 0 && !load(where, 1))
            return false;
        CONFIG_ENTRY* entry = find_cached(wanted);
        if (!entry)
            return fail(ERROR_ENTRY_NOT_FOUND, wanted, 178);
        copy_cut(value, CONFIG_VALUE_SIZE, entry->value);
        return true;
    }

    TEXT_FILE* file = open_settings(where, file_name);
    if (!file)
        return fail(ERROR_OPEN, file_name, 193);
    CONFIG_ENTRY entry;
    while (read_entry(file, &entry, nullptr)) {
        if (strcmp(entry.key, wanted) == 0) {
            copy_cut(value, CONFIG_VALUE_SIZE, entry.value);
            close_text_file(&file);
            return true;
        }
    }
    close_text_file(&file);
    // A truncated last entry's error is the one that stays.
    if (last_error_code() == 0)
        fail(ERROR_ENTRY_NOT_FOUND, wanted, 221);
    return false;
}

void CONFIG_FILE::enumerate(FOLDER* where, CONFIG_FILE_CALLBACK callback, PTR_INT_CAST user)
{
    if (!callback) {
        fail(ERROR_NO_CALLBACK, nullptr, 247);
        return;
    }
    set_last_error(0, nullptr);
    if (!where)
        where = &folder;

    if (cached) {
        if (entries.count == 0 && !load(where, 1))
            return;
        for (INT_S32 i = 0; i < entries.count; i++) {
            CONFIG_ENTRY* entry = static_cast<CONFIG_ENTRY*>(entries.items[i]);
            callback(entry->key, entry->value, user);
        }
        return;
    }

    TEXT_FILE* file = open_settings(where, file_name);
    if (!file) {
        fail(ERROR_OPEN, file_name, 279);
        return;
    }
    CONFIG_ENTRY entry;
    while (read_entry(file, &entry, nullptr))
        callback(entry.key, entry.value, user);
    close_text_file(&file);
}

bool CONFIG_FILE::get_string(FOLDER* where, const char* key, char* value)
{
    if (!key || !*key || !value)
        return fail(ERROR_INVALID_KEY, nullptr, 148);
    return find_value(where, key, value);
}

bool CONFIG_FILE::get_int(FOLDER* where, const char* key, INT_S32* value, INT_U8 hex)
{
    if (!key || !*key || !value)
        return fail(ERROR_INVALID_KEY, nullptr, 148);
    char text[CONFIG_VALUE_SIZE];
    if (!find_value(where, key, text))
        return false;
    if (hex) {
        unsigned int number;
        if (sscanf(text, "%X", &number) == 1)
            *value = static_cast<INT_S32>(number);
    } else {
        int number;
        if (sscanf(text, "%d", &number) == 1)
            *value = number;
    }
    return true;
}

bool CONFIG_FILE::get_double(FOLDER* where, const char* key, FLOAT_64* value)
{
    if (!key || !*key || !value)
        return fail(ERROR_INVALID_KEY, nullptr, 148);
    char text[CONFIG_VALUE_SIZE];
    if (!find_value(where, key, text))
        return false;
    double number;
    if (sscanf(text, "%lf", &number) == 1)
        *value = number;
    return true;
}

bool CONFIG_FILE::set_string(FOLDER* where, const char* key, const char* value)
{
    return store_value(where, key, value);
}

bool CONFIG_FILE::set_int(FOLDER* where, const char* key, INT_U32 value, INT_U8 hex)
{
    char text[CONFIG_VALUE_SIZE];
    if (hex)
        snprintf(text, sizeof(text), "%X", static_cast<unsigned int>(value));
    else
        snprintf(text, sizeof(text), "%d", static_cast<int>(value));
    return store_value(where, key, text);
}

bool CONFIG_FILE::set_double(FOLDER* where, const char* key, FLOAT_64 value, INT_S16 decimals)
{
    char text[CONFIG_VALUE_SIZE];
    snprintf(text, sizeof(text), "%.*f", static_cast<int>(decimals), value);
    return store_value(where, key, text);
}

bool CONFIG_FILE::save(FOLDER* where)
{
    if (!where)
        where = &folder;
    SAVE_PLACE place;
    if (!find_save_place(where, file_name, &place))
        return fail(ERROR_OPEN, file_name, 661);
    sort_by_order();
    bool saved = replace_file(place, file_name, 661, [&](TEXT_FILE* out) {
        bool written = true;
        for (INT_S32 i = 0; i < entries.count && written; i++) {
            CONFIG_ENTRY* entry = static_cast<CONFIG_ENTRY*>(entries.items[i]);
            written = write_entry(out, entry->key, entry->value);
        }
        return written;
    });
    sort_by_key();
    if (saved)
        set_last_error(0, nullptr);
    return saved;
}

bool CONFIG_FILE::store_value(FOLDER* where, const char* key, const char* value)
{
    if (!value)
        value = "";
    // Keys and values are kept in the form the file gives back. A line break
    // would end the key or value early and inject entries; a key beginning
    // with '#' would read back as a comment.
    char new_key[CONFIG_KEY_SIZE];
    entry_text(new_key, sizeof(new_key), key);
    if (!key || !*new_key || new_key[0] == '#' || has_line_break(key) || has_line_break(value))
        return fail(ERROR_INVALID_KEY, nullptr, 358);
    set_last_error(0, nullptr);
    if (!where)
        where = &folder;
    char new_value[CONFIG_VALUE_SIZE];
    entry_text(new_value, sizeof(new_value), value);

    if (cached) {
        if (entries.count == 0 && !load(where, 0))
            return false;
        CONFIG_ENTRY* entry = find_cached(new_key);
        if (entry) {
            copy_cut(entry->value, sizeof(entry->value), new_value);
        } else {
            entry = new (std::nothrow) CONFIG_ENTRY;
            if (!entry)
                return fail(ERROR_NO_MEMORY, nullptr, 390);
            entry->order_index = static_cast<INT_U16>(entries.count);
            copy_cut(entry->key, sizeof(entry->key), new_key);
            copy_cut(entry->value, sizeof(entry->value), new_value);
            if (!entries.add(entry)) {
                delete entry;
                return fail(ERROR_NO_MEMORY, nullptr, 390);
            }
            sort_by_key();
        }
        return save(where);
    }

    // The old file is read as it stands and a fresh one replaces it whole:
    // nothing is renamed away first, so a failure or a kill at any moment
    // leaves the old settings or the new ones.
    SAVE_PLACE place;
    if (!find_save_place(where, file_name, &place))
        return fail(ERROR_OPEN, file_name, 429);
    TEXT_FILE* old = open_place(where, place);
    struct stat status;
    if (!old && !place.link_kept && lstat(place.path.c_str(), &status) == 0)
        return fail(ERROR_OPEN, file_name, 429);
    bool saved = replace_file(place, file_name, 429, [&](TEXT_FILE* out) {
        if (!old)
            return write_entry(out, new_key, new_value);
        bool written = true;
        bool matched = false;
        CONFIG_ENTRY entry;
        while (written && read_entry(old, &entry, out)) {
            bool match = strcmp(entry.key, new_key) == 0;
            matched = matched || match;
            written = write_entry(out, entry.key, match ? new_value : entry.value);
        }
        return written && (matched || write_entry(out, new_key, new_value));
    });
    close_text_file(&old);
    // A cut last entry read on the way is dropped; a success leaves no
    // failure behind.
    if (saved)
        set_last_error(0, nullptr);
    return saved;
}
