// Entry operations of the package file: lookup, append, add and extract.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/error.h"
#include "core/package.h"
#include "platform/linux/file_system.h"

namespace
{
enum LOOKUP
{
    LOOKUP_FOUND,
    LOOKUP_MISSING,
    LOOKUP_DAMAGED
};

bool name_matches(const char* stored, const char* wanted)
{
    return stored && stored[0] && strcmp(stored, wanted) == 0;
}

bool copy_into_entry(PACKAGE_ENTRY* entry, const PACKAGE_ENTRY* record)
{
    package_clear_entry(entry);
    *entry = *record;
    entry->name = nullptr;
    if (record->name && !(entry->name = strdup(record->name)))
        return false;
    entry->directory_record = const_cast<PACKAGE_ENTRY*>(record);
    return true;
}

// The on-disk walk, telling a missing name from a damaged list.
LOOKUP find_on_disk(PACKAGE* package, const char* name, PACKAGE_ENTRY* entry)
{
    DATA_FILE* file = package->file;
    INT_U64 budget = package_chain_budget(package);
    INT_U64 consumed = 0;
    INT_U32 position = package->root.first_entry;
    for (;;)
    {
        if (!package_record_fits(package, position, 20))
            return LOOKUP_DAMAGED;
        file->seek(position, false);
        if (file->eof())
            return LOOKUP_MISSING;
        package_clear_entry(entry);
        if (!package_read_entry_record(package, entry))
            return LOOKUP_DAMAGED;
        consumed += 20 + (entry->name ? strlen(entry->name) : 0);
        if (consumed > budget)
            return LOOKUP_DAMAGED;
        if (name_matches(entry->name, name))
            return LOOKUP_FOUND;
        if (entry->next_entry == 0)
            return LOOKUP_MISSING;
        position = entry->next_entry;
    }
}

LOOKUP lookup(PACKAGE* package, const char* name, PACKAGE_ENTRY* entry)
{
    if (!package->file || !name || package->root.first_entry == 0)
        return LOOKUP_MISSING;
    if (package->keep_directory)
    {
        for (PACKAGE_ENTRY* record = package->root.first_record; record; record = record->next_record)
        {
            if (name_matches(record->name, name))
                return copy_into_entry(entry, record) ? LOOKUP_FOUND : LOOKUP_DAMAGED;
        }
        return LOOKUP_MISSING;
    }
    return find_on_disk(package, name, entry);
}

// A target name must stay below its folder.
bool safe_target_name(const char* name)
{
    if (!name || !name[0] || name[0] == '/')
        return false;
    const char* component = name;
    for (;;)
    {
        const char* end = strchr(component, '/');
        size_t length = end ? static_cast<size_t>(end - component) : strlen(component);
        if (length == 2 && component[0] == '.' && component[1] == '.')
            return false;
        if (!end)
            return true;
        component = end + 1;
    }
}

// A free name beside target_name for the partial file: ".pkg" and eight
// hexadecimal digits, in the target's own subfolder.
bool make_partial_name(const FOLDER& folder, const char* target_name, DATA_FILE* partial, char* output,
                       size_t output_size)
{
    static INT_U32 sequence = 0;
    const char* slash = strrchr(target_name, '/');
    size_t folder_part = slash ? static_cast<size_t>(slash - target_name) + 1 : 0;
    if (folder_part + 17 > output_size)
        return false;
    for (int attempt = 0; attempt < 64; attempt++)
    {
        INT_U32 value = (static_cast<INT_U32>(getpid()) << 16) ^ (sequence++ * 2654435761u) ^
                        static_cast<INT_U32>(reinterpret_cast<PTR_INT_CAST>(partial));
        memcpy(output, target_name, folder_part);
        snprintf(output + folder_part, output_size - folder_part, ".pkg%08X.tmp", value);
        if (partial->create_exclusive(folder, output, 0))
            return true;
    }
    return false;
}

bool add_file(PACKAGE* package, const FOLDER& source_folder, const char* source_name, const char* entry_name,
              bool progress_variant, bool replace, PACKAGE_PROGRESS_CALLBACK callback, PTR_INT_CAST user_value)
{
    if (package->read_only)
        return false;
    if (!package->file)
        return set_last_error_and_log(0x100D, nullptr, PACKAGE_SOURCE_PATH, __LINE__);
    set_last_error(0, nullptr);
    DATA_FILE* source = open_data_file(source_folder, source_name, 0, 0, false);
    if (!source)
        return set_last_error_and_log(0x100E, source_name, PACKAGE_SOURCE_PATH, __LINE__);
    const char* name = entry_name ? entry_name : source_name;
    const char* package_name = package->file->name.text;
    PACKAGE_ENTRY entry = {};
    PACKAGE_BLOCK block = {};
    bool ok = true;

    LOOKUP found = lookup(package, name, &entry);
    if (found == LOOKUP_DAMAGED)
        ok = set_last_error_and_log(0x1007, package_name, PACKAGE_SOURCE_PATH, __LINE__);
    else if (found == LOOKUP_FOUND)
    {
        if (progress_variant && !replace)
        {
            close_data_file(&source);
            package_clear_entry(&entry);
            return false;
        }
        if (!package_free_entry_blocks(package, &entry))
            ok = set_last_error_and_log(0x1007, package_name, PACKAGE_SOURCE_PATH, __LINE__);
    }
    else if (!package_append_entry(package, name, &entry))
        ok = last_error_code() ? false
                               : set_last_error_and_log(0x1008, package_name, PACKAGE_SOURCE_PATH, __LINE__);

    if (ok)
    {
        INT_U32 total = static_cast<INT_U32>(source->length());
        INT_U32 done = 0;
        entry.length = total;
        package_write_entry_back(package, &entry);
        while (!source->eof())
        {
            if (!package_alloc_block(package, &entry, &block))
            {
                ok = last_error_code() ? false
                                       : set_last_error_and_log(0x1007, package_name, PACKAGE_SOURCE_PATH, __LINE__);
                break;
            }
            INT_S32 count = source->read(block.data, static_cast<INT_S32>(package->block_size));
            if (count < 1)
            {
                block.used = 0;
                package_write_block(&block, package->file, static_cast<INT_S32>(package->block_size));
                break;
            }
            done += static_cast<INT_U32>(count);
            if (progress_variant && callback)
                callback(package, done, total, user_value);
            memset(block.data + count, 0, package->block_size - static_cast<INT_U32>(count));
            block.used = static_cast<INT_U32>(count);
            package_write_block(&block, package->file, static_cast<INT_S32>(package->block_size));
        }
    }
    close_data_file(&source);
    package_clear_entry(&entry);
    package_clear_block(&block);
    if (!ok)
        return false;
    // The member counts as stored only once it has reached the file.
    package->file->flush();
    if (package->file->write_error)
        return set_last_error_and_log(0x1008, package_name, PACKAGE_SOURCE_PATH, __LINE__);
    set_last_error(0, nullptr);
    return true;
}

bool extract(PACKAGE* package, const FOLDER& target_folder, const char* target_name, const char* entry_name,
             PACKAGE_PROGRESS_CALLBACK callback, PTR_INT_CAST user_value)
{
    if (!package->file)
        return set_last_error_and_log(0x100D, nullptr, PACKAGE_SOURCE_PATH, __LINE__);
    const char* name = entry_name ? entry_name : target_name;
    const char* package_name = package->file->name.text;
    if (!name)
        return set_last_error_and_log(0x1010, target_name, PACKAGE_SOURCE_PATH, __LINE__);
    PACKAGE_ENTRY entry = {};
    LOOKUP found = lookup(package, name, &entry);
    if (found != LOOKUP_FOUND)
    {
        package_clear_entry(&entry);
        if (found == LOOKUP_DAMAGED)
            return set_last_error_and_log(0x1007, package_name, PACKAGE_SOURCE_PATH, __LINE__);
        return set_last_error_and_log(0x1010, target_name, PACKAGE_SOURCE_PATH, __LINE__);
    }
    if (!safe_target_name(target_name))
    {
        package_clear_entry(&entry);
        return set_last_error_and_log(0x100F, target_name, PACKAGE_SOURCE_PATH, __LINE__);
    }

    char partial_name[FILE_PATH_SIZE];
    DATA_FILE* target = new DATA_FILE(-1);
    if (!make_partial_name(target_folder, target_name, target, partial_name, sizeof(partial_name)))
    {
        delete target;
        package_clear_entry(&entry);
        return set_last_error_and_log(0x100F, target_name, PACKAGE_SOURCE_PATH, __LINE__);
    }

    DATA_FILE* file = package->file;
    PACKAGE_BLOCK block = {};
    INT_U64 budget = package_chain_budget(package);
    INT_U64 consumed = 0;
    INT_U32 done = 0;
    INT_U32 position = entry.first_block;
    bool ok = true;
    while (ok && position != 0)
    {
        consumed += static_cast<INT_U64>(package->block_size) + 8;
        if (consumed > budget || !package_block_fits(package, position))
        {
            ok = set_last_error_and_log(0x1007, package_name, PACKAGE_SOURCE_PATH, __LINE__);
            break;
        }
        file->seek(position, false);
        if (!package_read_block(&block, file, package->block_size))
        {
            ok = set_last_error_and_log(0x1007, package_name, PACKAGE_SOURCE_PATH, __LINE__);
            break;
        }
        if (block.used > 0)
        {
            done += block.used;
            if (callback)
                callback(package, done, entry.length, user_value);
            if (target->write(block.data, static_cast<INT_S32>(block.used)) < 1)
                ok = set_last_error_and_log(0x1008, target_name, PACKAGE_SOURCE_PATH, __LINE__);
        }
        position = block.link;
    }
    package_clear_block(&block);
    package_clear_entry(&entry);

    if (!close_data_file(&target) && ok)
        ok = set_last_error_and_log(0x1008, target_name, PACKAGE_SOURCE_PATH, __LINE__);
    if (ok)
    {
        char from[FILE_PATH_SIZE];
        char to[FILE_PATH_SIZE];
        if (!join_folder_path(&target_folder, partial_name, from) ||
            !join_folder_path(&target_folder, target_name, to) || rename(from, to) != 0)
            ok = set_last_error_and_log(0x100F, target_name, PACKAGE_SOURCE_PATH, __LINE__);
    }
    if (!ok)
    {
        delete_file(&target_folder, partial_name);
        return false;
    }
    set_last_error(0, nullptr);
    return true;
}
} // namespace

bool package_find_entry(PACKAGE* package, const char* name, PACKAGE_ENTRY* entry)
{
    if (!package || !package->file || !name || !entry)
        return false;
    return find_on_disk(package, name, entry) == LOOKUP_FOUND;
}

bool package_entry_exists(PACKAGE* package, const char* name, PACKAGE_ENTRY* entry)
{
    if (!package || !entry)
        return false;
    return lookup(package, name, entry) == LOOKUP_FOUND;
}

bool package_append_entry(PACKAGE* package, const char* name, PACKAGE_ENTRY* entry)
{
    if (!package || !package->file || package->read_only || !entry)
        return false;
    DATA_FILE* file = package->file;
    package_clear_entry(entry);
    entry->position = package_file_length(package);
    entry->name = strdup(name ? name : "");
    if (!entry->name)
        return set_last_error_and_log(0x100B, nullptr, PACKAGE_SOURCE_PATH, __LINE__);
    if (!package_write_entry_record(package, entry))
        return false;

    if (package->keep_directory)
    {
        PACKAGE_ENTRY* record = package_copy_entry(entry);
        if (!record)
            return set_last_error_and_log(0x100B, nullptr, PACKAGE_SOURCE_PATH, __LINE__);
        if (!package->directory.add(record))
        {
            free(record->name);
            delete record;
            return set_last_error_and_log(0x100B, nullptr, PACKAGE_SOURCE_PATH, __LINE__);
        }
        entry->directory_record = record;
        if (package->root.last_record)
        {
            package->root.last_record->next_entry = entry->position;
            package->root.last_record->next_record = record;
        }
        package->root.last_entry = entry->position;
        package->root.last_record = record;
        if (package->root.first_entry == 0)
        {
            package->root.first_entry = entry->position;
            package->root.first_record = record;
        }
        return true;
    }

    if (package->root.last_entry != 0)
    {
        PACKAGE_ENTRY last = {};
        bool read = package_record_fits(package, package->root.last_entry, 20);
        if (read)
        {
            file->seek(package->root.last_entry, false);
            read = package_read_entry_record(package, &last);
        }
        if (read)
        {
            last.next_entry = entry->position;
            read = package_write_entry_record(package, &last);
        }
        package_clear_entry(&last);
        if (!read)
            return false;
    }
    package->root.last_entry = entry->position;
    if (package->root.first_entry == 0)
        package->root.first_entry = entry->position;
    package_write_header(package);
    return true;
}

bool package_add_file(PACKAGE* package, const FOLDER& source_folder, const char* source_name, const char* entry_name)
{
    if (!package)
        return false;
    return add_file(package, source_folder, source_name, entry_name, false, true, nullptr, 0);
}

bool package_add_file_with_progress(PACKAGE* package, const FOLDER& source_folder, const char* source_name,
                                    const char* entry_name, bool replace, PACKAGE_PROGRESS_CALLBACK callback,
                                    PTR_INT_CAST user_value)
{
    if (!package)
        return false;
    return add_file(package, source_folder, source_name, entry_name, true, replace, callback, user_value);
}

bool package_extract(PACKAGE* package, const FOLDER& target_folder, const char* target_name, const char* entry_name)
{
    if (!package)
        return false;
    return extract(package, target_folder, target_name, entry_name, nullptr, 0);
}

bool package_extract_with_progress(PACKAGE* package, const FOLDER& target_folder, const char* target_name,
                                   const char* entry_name, PACKAGE_PROGRESS_CALLBACK callback,
                                   PTR_INT_CAST user_value)
{
    if (!package)
        return false;
    return extract(package, target_folder, target_name, entry_name, callback, user_value);
}
