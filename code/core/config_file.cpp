#include "core/config_file.h"

#include "core/error.h"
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

// Copies as much of the text as fits; cutting is intended here.
void copy_cut(char* out, size_t size, const char* text)
{
    if (size == 0)
        return;
    const size_t length = text ? strnlen(text, size - 1) : 0;
    if (length > 0)
        memcpy(out, text, length);
    out[length] = '\0';
}

bool has_line_break(const char* text) { return text && strpbrk(text, "\r\n") != nullptr; }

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

// The file a save replaces, as system paths: the configuration file, or the
// file its symbolic links lead to (which need not exist yet), so that a link
// into a dotfiles folder stays a link; and the temporary file beside it.
struct SAVE_PLACE
{
    std::string path;
    std::string temp;
};

bool find_save_place(FOLDER* where, const char* name, SAVE_PLACE* place)
{
    char joined[FILE_PATH_SIZE];
    if (!join_folder_path(where, name, joined))
        return false;
    std::string path = joined;
    // As many links as the system itself follows.
    for (int depth = 0;; depth++) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            break;
        if (depth == 40)
            return false;
        char target[FILE_PATH_SIZE];
        ssize_t length = readlink(path.c_str(), target, sizeof(target) - 1);
        if (length < 0)
            return false;
        target[length] = 0;
        if (target[0] == '/')
            path = target;
        else
            path = path.substr(0, path.rfind('/') + 1) + target;
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || path.size() + 4 >= FILE_PATH_SIZE)
        return false;
    place->path = path;
    place->temp = path + ".tmp";
    return true;
}

// Creates the temporary file exclusively, never through a link, with the
// mode of the file it replaces; a leftover of an earlier save goes first.
TEXT_FILE* create_temp(const SAVE_PLACE& place, const char* file_name)
{
    struct stat status;
    if (lstat(place.temp.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
        unlink(place.temp.c_str());
    int descriptor = open(place.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    if (stat(place.path.c_str(), &status) == 0)
        (void)fchmod(descriptor, status.st_mode & 07777);
    TEXT_FILE* file = open_text_file_on(descriptor, file_name);
    if (!file)
        unlink(place.temp.c_str());
    return file;
}

// Replaces a configuration file: the whole new text goes into the temporary
// file beside the real file, which is synced and renamed over it. Any failure
// leaves the old file as it was and the temporary file gone: 0x1002 when the
// temporary file cannot be made or renamed, 0x1008 when writing it fails.
template <class WRITE_BODY>
bool replace_file(const SAVE_PLACE& place, const char* file_name, INT_S32 line, WRITE_BODY write_body)
{
    TEXT_FILE* out = create_temp(place, file_name);
    if (!out)
        return fail(ERROR_OPEN, file_name, line);
    bool written = write_body(out);
    if (!close_written(&out) || !written) {
        unlink(place.temp.c_str());
        return fail(ERROR_WRITE, file_name, line);
    }
    if (rename(place.temp.c_str(), place.path.c_str()) != 0) {
        unlink(place.temp.c_str());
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
    TEXT_FILE* file = open_text_file(where ? where : &folder, file_name, TEXT_FILE_READ, false);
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

    INT_U8 c;
    if (!file->read_raw_char(&c))
        return fail(ERROR_UNEXPECTED_END, nullptr, 533);

    const char* key = line;
    while (is_blank(static_cast<INT_U8>(*key)))
        key++;
    copy_cut(entry->key, sizeof(entry->key), key);

    while (is_blank(c))
        if (!file->read_raw_char(&c))
            return fail(ERROR_UNEXPECTED_END, nullptr, 553);

    if (c == '\n') {
        entry->value[0] = 0;
        return true;
    }
    entry->value[0] = static_cast<char>(c);
    if (!file->read_line(entry->value + 1, true, CONFIG_VALUE_SIZE - 1))
        entry->value[1] = 0;
    finish_line(file, nullptr);
    return true;
}

bool CONFIG_FILE::load(FOLDER* where, INT_U8 missing_is_error)
{
    entries.clear();
    TEXT_FILE* file = open_text_file(where ? where : &folder, file_name, TEXT_FILE_READ, false);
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
    copy_cut(wanted, sizeof(wanted), key);

    if (cached) {
        if (entries.count == 0 && !load(where, 1))
            return false;
        CONFIG_ENTRY* entry = find_cached(wanted);
        if (!entry)
            return fail(ERROR_ENTRY_NOT_FOUND, wanted, 178);
        copy_cut(value, CONFIG_VALUE_SIZE, entry->value);
        return true;
    }

    TEXT_FILE* file = open_text_file(where, file_name, TEXT_FILE_READ, false);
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

    TEXT_FILE* file = open_text_file(where, file_name, TEXT_FILE_READ, false);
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
    return saved;
}

bool CONFIG_FILE::store_value(FOLDER* where, const char* key, const char* value)
{
    // A line break would end the key or value early and inject entries; a key
    // beginning with '#' would read back as a comment.
    if (!key || !*key || key[0] == '#' || has_line_break(key) || has_line_break(value))
        return fail(ERROR_INVALID_KEY, nullptr, 358);
    set_last_error(0, nullptr);
    if (!where)
        where = &folder;
    if (!value)
        value = "";
    char new_key[CONFIG_KEY_SIZE];
    copy_cut(new_key, sizeof(new_key), key);

    if (cached) {
        if (entries.count == 0 && !load(where, 0))
            return false;
        CONFIG_ENTRY* entry = find_cached(new_key);
        if (entry) {
            copy_cut(entry->value, sizeof(entry->value), value);
        } else {
            entry = new (std::nothrow) CONFIG_ENTRY;
            if (!entry)
                return fail(ERROR_NO_MEMORY, nullptr, 390);
            entry->order_index = static_cast<INT_U16>(entries.count);
            copy_cut(entry->key, sizeof(entry->key), new_key);
            copy_cut(entry->value, sizeof(entry->value), value);
            if (!entries.add(entry)) {
                delete entry;
                return fail(ERROR_NO_MEMORY, nullptr, 390);
            }
            sort_by_key();
        }
        return save(where);
    }

    char new_value[CONFIG_VALUE_SIZE];
    copy_cut(new_value, sizeof(new_value), value);

    // The old file is read as it stands and a fresh one replaces it whole:
    // nothing is renamed away first, so a failure or a kill at any moment
    // leaves the old settings or the new ones.
    SAVE_PLACE place;
    if (!find_save_place(where, file_name, &place))
        return fail(ERROR_OPEN, file_name, 429);
    TEXT_FILE* old = open_text_file(where, file_name, TEXT_FILE_READ, false);
    struct stat status;
    if (!old && lstat(place.path.c_str(), &status) == 0)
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
    return saved;
}
