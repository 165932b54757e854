/*
 * Keeps a process-wide table of named folder aliases and offers folder helpers: directory
 * listings, emptying a folder, making a unique temporary file, and turning sizes and times into
 * text. The alias table is made on first use and destroyed at exit. Lookups, additions and
 * removals all go through it. A listing is a growable C array of entries filled from
 * folder_list_next; it is released with free_folder_listing. The text helpers return static
 * buffers, so each call overwrites the text from the previous call.
 */
#include "core/folder_alias.h"
#include "core/system_text.h"
#include "platform/linux/desktop.h"
#include "platform/linux/file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns every FOLDER_ALIAS record; stays null until first use and becomes null again at exit.
PTRARRAY* alias_table = nullptr;
// Set at exit so that folder_alias_table does not build a new table while static objects are being
// torn down; after that, finds return null and adds do nothing.
bool alias_table_destroyed = false;

// Registered with atexit only when the table is first built, so it runs at most once.
void destroy_alias_table()
{
    free_pointer_array(alias_table);
    alias_table = nullptr;
    alias_table_destroyed = true;
}

// Linear search by name. A null name matches an alias whose name is null or empty. Any other name
// matches only a named alias whose text is byte-equal to it, compared case-sensitively. Gives -1
// when there is no match or no table.
INT_S32 find_alias_index(const char* name)
{
    PTRARRAY* table = folder_alias_table();
    if (table == nullptr)
        return -1;
    for (INT_S32 index = 0; index < table->count; ++index) {
        const auto* alias = static_cast<const FOLDER_ALIAS*>(table->items[index]);
        const char* text = alias->name.text;
        bool unnamed = text == nullptr || text[0] == '\0';
        if (name == nullptr ? unnamed : (!unnamed && strcmp(text, name) == 0))
            return index;
    }
    return -1;
}

} // namespace

PTRARRAY* folder_alias_table()
{
    // Made on first use so that static initialisers elsewhere may already
    // resolve folders; once destroyed at exit it stays gone.
    if (alias_table == nullptr && !alias_table_destroyed) {
        alias_table = new (std::nothrow) PTRARRAY();
        if (alias_table != nullptr) {
            alias_table->item_deleter = delete_folder_alias;
            atexit(destroy_alias_table);
        }
    }
    return alias_table;
}

// Reads alias_table directly; a non-negative index means find_alias_index has already obtained a
// live table.
FOLDER_ALIAS* find_folder_alias(const char* name)
{
    INT_S32 index = find_alias_index(name);
    return index < 0 ? nullptr : static_cast<FOLDER_ALIAS*>(alias_table->items[index]);
}

// A name already present keeps its record, and only its path changes. Otherwise the whole FOLDER
// is copied into a new record. A null folder is ignored.
void add_folder_alias(const char* name, const FOLDER* folder)
{
    if (folder == nullptr)
        return;
    if (FOLDER_ALIAS* existing = find_folder_alias(name)) {
        // Copies the full fixed-size path buffer, including the bytes after the terminator.
        memmove(existing->folder.path, folder->path, FOLDER_PATH_SIZE);
        return;
    }
    PTRARRAY* table = folder_alias_table();
    if (table == nullptr)
        return;
    auto* alias = new (std::nothrow) FOLDER_ALIAS;
    if (alias == nullptr)
        return;
    alias->name.set(name);
    alias->folder = *folder;
    // The table takes ownership only on success; otherwise the record is freed here so it does not
    // leak.
    if (!table->add(alias))
        delete alias;
}

// The unordered removal moves another record into the freed slot, so an index held across this
// call may then point to a different alias.
void remove_folder_alias(const char* name)
{
    INT_S32 index = find_alias_index(name);
    if (index >= 0)
        alias_table->remove_at_unordered(index);
}

void delete_folder_alias(void* record, PTR_INT_CAST)
{
    delete static_cast<FOLDER_ALIAS*>(record);
}

// Clears the array before deleting it. Accepts null.
void free_pointer_array(PTRARRAY* table)
{
    if (table == nullptr)
        return;
    table->clear();
    delete table;
}

// Lists either only folders or only non-folders, depending on want_folders. With append set and an
// existing array, the new entries go after the *count entries already there. The array grows to
// initial_size first, then by grow_step entries at a time. Values below 1 are raised to 1.
void get_folder_listing(const FOLDER* folder, INT_U8 want_folders, INT_U8 show_hidden, INT_U8 append,
                        FOLDER_LISTING_ENTRY** entries, INT_S32* count, const char* filter, INT_U32 match_mode,
                        INT_S32 initial_size, INT_S32 grow_step)
{
    if (entries == nullptr || count == nullptr)
        return;
    // A null array cannot be appended to, so it starts an empty listing.
    if (!append || *entries == nullptr) {
        *entries = nullptr;
        *count = 0;
    }
    if (initial_size < 1)
        initial_size = 1;
    if (grow_step < 1)
        grow_step = 1;
    // If the folder cannot be opened, the outputs stay as reset or passed in.
    FOLDER_LIST* list = folder_list_open(folder, filter, show_hidden, match_mode, 0);
    if (list == nullptr)
        return;
    // An appended array is taken to be full, so the first new entry grows it.
    INT_S32 capacity = *count;
    FOLDER_LIST_ITEM item;
    while (folder_list_next(list, &item)) {
        if ((item.is_folder != 0) != (want_folders != 0))
            continue;
        if (*count >= capacity) {
            // Example: with initial_size 10 and grow_step 5, the capacities are 10, 15, 20 as the
            // 1st, 11th and 16th matching items arrive.
            INT_S32 wanted = (*count == 0) ? initial_size : *count + grow_step;
            // Entries hold only a vtable pointer and byte arrays, so moving
            // them with realloc is safe.
            void* grown = realloc(static_cast<void*>(*entries), static_cast<size_t>(wanted) * sizeof(FOLDER_LISTING_ENTRY));
            // If growth fails, the listing stops early; the entries already written and the old
            // block remain valid.
            if (grown == nullptr)
                break;
            *entries = static_cast<FOLDER_LISTING_ENTRY*>(grown);
            capacity = wanted;
        }
        FOLDER_LISTING_ENTRY* entry = &(*entries)[*count];
        // Constructed in place, because realloc'd memory holds no object yet; free_folder_listing
        // runs no destructors.
        new (&entry->folder) FOLDER(*folder);
        snprintf(entry->name, sizeof entry->name, "%s", item.name);
        entry->is_folder = want_folders ? 1 : 0;
        // Hidden means the name starts with a dot; read-only means the owner-write permission bit
        // (0200) is clear.
        entry->hidden = item.name[0] == '.' ? 1 : 0;
        entry->read_only = (item.permissions & 0200) == 0 ? 1 : 0;
        entry->size = item.size;
        entry->modified = item.modified;
        ++*count;
    }
    folder_list_close(list);
}

// Releases the block with free to match the realloc above, then nulls the caller's pointer.
void free_folder_listing(FOLDER_LISTING_ENTRY** entries)
{
    if (entries == nullptr)
        return;
    free(static_cast<void*>(*entries));
    *entries = nullptr;
}

// Removes every entry inside the folder, or inside subfolder within it, but keeps the folder
// itself. Returns true only if nothing is known to remain.
bool delete_folder_contents(const FOLDER* folder, const char* subfolder)
{
    if (folder == nullptr)
        return false;
    // Works on a copy, so the caller's folder is never changed when a subfolder is joined onto it.
    FOLDER copy = *folder;
    if (subfolder != nullptr) {
        char joined[FOLDER_PATH_SIZE];
        struct stat status;
        // Never step through a link: its target is not ours to empty.
        if (!join_folder_path(folder, subfolder, joined) || lstat(joined, &status) != 0 || !S_ISDIR(status.st_mode))
            return false;
        strcpy(copy.path, joined);
    }
    // An empty path is read as the root folder.
    const char* path = copy.path[0] != '\0' ? copy.path : "/";
    // Names are gathered first: removing while reading a directory may skip entries.
    struct dirent** names = nullptr;
    int total = scandir(path, &names, nullptr, nullptr);
    // A folder that cannot be read may hold anything; a missing one holds nothing.
    if (total < 0)
        return errno == ENOENT;
    // Everything that can go goes, but the answer says whether anything stayed:
    // a caller must not take a folder for empty when it is not.
    bool emptied = true;
    for (int index = 0; index < total; ++index) {
        // The operations below take library names and give the bytes back.
        const std::string text = text_from_system_text(names[index]->d_name);
        const char* name = text.c_str();
        if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) {
            char joined[FOLDER_PATH_SIZE];
            struct stat status;
            // An entry that vanished in the meantime (ENOENT) still counts as gone. Folders go to
            // remove_subfolder; anything else, links included, goes to delete_file, so lstat keeps
            // link targets untouched.
            if (!join_folder_path(&copy, name, joined))
                emptied = false;
            else if (lstat(joined, &status) != 0)
                emptied = emptied && errno == ENOENT;
            else if (!(S_ISDIR(status.st_mode) ? remove_subfolder(&copy, name, 1) : delete_file(&copy, name)) &&
                     errno != ENOENT)
                emptied = false;
        }
        // Each scandir record is freed as soon as it has been handled, and the array is freed
        // after the loop.
        free(names[index]);
    }
    free(names);
    return emptied;
}

// Creates an empty file named from eight hex digits plus extension, and leaves that name in
// output.
bool make_temp_name(const FOLDER* folder, char* output, INT_S16 size, const char* extension)
{
    // Eight hex digits and the terminator need strlen(extension) + 9 bytes. Example: ".tmp" needs
    // size of at least 13.
    if (extension == nullptr || output == nullptr || static_cast<INT_S32>(strlen(extension)) + 9 > size)
        return false;
    // Starts from the millisecond clock and counts up past names that are already taken. Any other
    // failure ends the search with false.
    for (INT_U32 counter = get_ms_time();; ++counter) {
        snprintf(output, static_cast<size_t>(size), "%08X%s", counter, extension);
        char joined[FOLDER_PATH_SIZE];
        if (!join_folder_path(folder, output, joined))
            return false;
        // Created exclusively: a name planted in advance (a file, a folder or a
        // link) is never taken over.
        int descriptor = open(joined, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            close(descriptor);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
}

const char* size_text(const FOLDER_LISTING_ENTRY* entry)
{
    return byte_size_text(entry != nullptr ? entry->size : 0);
}

const char* byte_size_text(INT_U64 bytes)
{
    // Shared static result; the next call from byte_size_text or size_text overwrites it.
    static char result[24];
    const double size = static_cast<double>(bytes);
    if (size > 1073741824.0)
        snprintf(result, sizeof result, "%.1lf %s", size / 1073741824.0, "G");
    else if (size > 1048576.0)
        snprintf(result, sizeof result, "%.1lf %s", size / 1048576.0, "M");
    else if (size > 1024.0)
        snprintf(result, sizeof result, "%.1lf %s", size / 1024.0, "k");
    else
        snprintf(result, sizeof result, "%.1lf %s", size, "b");
    return result;
}

const char* date_text(const FOLDER_LISTING_ENTRY* entry)
{
    static char result[50];
    result[0] = '\0';
    if (entry == nullptr)
        return result;
    time_t when = static_cast<time_t>(entry->modified);
    char buffer[64];
    if (ctime_r(&when, buffer) == nullptr)
        return result;
    // Copies at most 49 characters of the ctime_r line into the smaller result, then drops the
    // trailing newline.
    size_t length = strnlen(buffer, sizeof result - 1);
    memcpy(result, buffer, length);
    result[length] = '\0';
    if (length > 0 && result[length - 1] == '\n')
        result[length - 1] = '\0';
    return result;
}
