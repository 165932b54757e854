// Entry operations of the package file: lookup, append, add and extract.
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// A reader's directory record as the file holds it now: a writer may have
// replaced the member's content since the directory was read.
bool refresh_record(PACKAGE* package, PACKAGE_ENTRY* record)
{
    const size_t name_length = record->name ? strlen(record->name) : 0;
    if (!package_record_fits(package, record->position, 20 + static_cast<INT_U64>(name_length)))
        return false;
    std::vector<char> name(name_length);
    INT_U32 stored_length = 0;
    INT_U32 words[4] = {};
    struct iovec parts[3] = {{&stored_length, 4}, {name.data(), name_length}, {words, sizeof words}};
    if (!package_read_direct(package, record->position, parts, 3) ||
        package_stored_u32(package, stored_length) != name_length ||
        (name_length && memcmp(name.data(), record->name, name_length) != 0))
        return false;
    record->first_block = package_stored_u32(package, words[0]);
    record->last_block = package_stored_u32(package, words[1]);
    record->length = package_stored_u32(package, words[3]);
    return true;
}

// A reader's chain, read straight from the file: the blocks that the member
// still needs and that follow one another come in one read of at most the
// data file's buffer size (or one block).
struct CHAIN_READER
{
    std::vector<INT_U8> ahead;
    INT_U64 start = 0;      // position of ahead[0]
    size_t bytes = 0;       // bytes of ahead read
};

// The block at position, as package_read_block reads it; still_wanted is the
// number of member bytes not yet read.
bool read_chain_block(PACKAGE* package, CHAIN_READER* reader, INT_U32 position, INT_U64 still_wanted,
                      PACKAGE_BLOCK* block)
{
    const INT_U64 block_bytes = static_cast<INT_U64>(package->block_size) + 8;
    if (position < reader->start || position + block_bytes > reader->start + reader->bytes)
    {
        // Whole blocks up to what the member still needs (one more for an
        // empty last block), the data file's buffer size and the file's end.
        const INT_U64 blocks = still_wanted / package->block_size + 2;
        INT_U64 wanted = std::min<INT_U64>(blocks * block_bytes, static_cast<INT_U64>(package->file->size));
        wanted = std::max(wanted - wanted % block_bytes, block_bytes);
        const INT_U64 end = package_file_length(package);
        if (position + block_bytes > end)
            return false;
        wanted = std::min(wanted, (end - position) - (end - position) % block_bytes);
        if (reader->ahead.size() < wanted)
            reader->ahead.resize(static_cast<size_t>(wanted));
        struct iovec part = {reader->ahead.data(), static_cast<size_t>(wanted)};
        reader->start = position;
        reader->bytes = 0;
        if (!package_read_direct(package, position, &part, 1))
            return false;
        reader->bytes = static_cast<size_t>(wanted);
    }
    const INT_U8* bytes = reader->ahead.data() + (position - reader->start);
    if (!block->data)
    {
        block->data = static_cast<INT_U8*>(calloc(package->block_size, 1));
        if (!block->data)
            return false;
    }
    INT_U32 link = 0;
    INT_U32 used = 0;
    memcpy(&link, bytes, 4);
    memcpy(block->data, bytes + 4, package->block_size);
    memcpy(&used, bytes + 4 + package->block_size, 4);
    block->position = position;
    block->link = package_stored_u32(package, link);
    block->used = package_stored_u32(package, used);
    return block->used <= package->block_size;
}

LOOKUP lookup_entry(PACKAGE* package, const char* name, PACKAGE_ENTRY* entry)
{
    if (!package->file || !name || package->root.first_entry == 0)
        return LOOKUP_MISSING;
    if (package->keep_directory)
    {
        for (PACKAGE_ENTRY* record = package->root.first_record; record; record = record->next_record)
        {
            if (name_matches(record->name, name))
            {
                if (package->read_only && !refresh_record(package, record))
                    return LOOKUP_DAMAGED;
                return copy_into_entry(entry, record) ? LOOKUP_FOUND : LOOKUP_DAMAGED;
            }
        }
        return LOOKUP_MISSING;
    }
    return find_on_disk(package, name, entry);
}

// The lookup on disk over a sound list whose records a layout walk has just
// met: only the records whose name has the same hash are read.
LOOKUP find_among(PACKAGE* package, const char* name, const std::vector<PACKAGE_RECORD_NAME>& names,
                  PACKAGE_ENTRY* entry)
{
    if (!name || package->root.first_entry == 0)
        return LOOKUP_MISSING;
    const INT_U32 hash = package_name_hash(name, strlen(name));
    for (const PACKAGE_RECORD_NAME& record : names)
    {
        if (record.hash != hash)
            continue;
        package->file->seek(record.position, false);
        package_clear_entry(entry);
        if (!package_read_entry_record(package, entry))
            return LOOKUP_DAMAGED;
        if (name_matches(entry->name, name))
            return LOOKUP_FOUND;
    }
    return LOOKUP_MISSING;
}

// A lookup that finds nothing leaves nothing in the entry: the walk on disk
// stops with the last record read, and its name, in it. With names, the
// records of the list as a layout walk has just met them.
LOOKUP lookup(PACKAGE* package, const char* name, PACKAGE_ENTRY* entry,
              const std::vector<PACKAGE_RECORD_NAME>* names = nullptr)
{
    LOOKUP found = names ? find_among(package, name, *names, entry) : lookup_entry(package, name, entry);
    if (found != LOOKUP_FOUND)
        package_clear_entry(entry);
    return found;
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

// The new content's chain: free blocks in list order, then blocks appended at
// the end of the file.
struct NEW_CHAIN
{
    INT_U32 first = 0;
    INT_U32 last = 0;
    INT_U32 bytes = 0;
    INT_U32 free_left = 0;      // the free list's head once the blocks are taken
    bool took_free = false;
    // The last free block taken keeps its free-list link until the blocks
    // leave the list; then it gets the chain's link (relink_value).
    bool relink = false;
    INT_U32 relink_block = 0;
    INT_U32 relink_value = 0;
};

// What an add may have changed before its member became reachable.
struct ADD_UNDO
{
    INT_U32 start_length = 0;
    INT_U32 free_head = 0;
    INT_U32 free_tail = 0;
    bool header_written = false;
    bool relinked = false;
    bool record_written = false;
    INT_U32 first_block = 0;    // a replaced entry's record as it was
    INT_U32 last_block = 0;
    INT_U32 length = 0;
};

bool write_free_block(DATA_FILE* file, const PACKAGE_BLOCK* block, INT_S32 count)
{
    // The link stays: the free list still runs through this block.
    file->seek(block->position + 4, false);
    return file->write(block->data, count) == count && file->write_u32(block->used);
}

// Copies the source into blocks nothing reachable points at: the free list's
// blocks, whose links already chain them in list order so only their data and
// used count are written, then blocks appended at the end. The header and the
// entries do not change.
bool write_content(PACKAGE* package, DATA_FILE* source, PACKAGE_BLOCK* block, NEW_CHAIN* chain,
                   PACKAGE_PROGRESS_CALLBACK callback, PTR_INT_CAST user_value)
{
    DATA_FILE* file = package->file;
    const char* package_name = file->name.text;
    const INT_S32 block_size = static_cast<INT_S32>(package->block_size);
    const INT_U32 total = static_cast<INT_U32>(source->length());
    block->data = static_cast<INT_U8*>(calloc(package->block_size, 1));
    if (!block->data)
        return set_last_error_and_log(0x100B, nullptr, PACKAGE_SOURCE_PATH, __LINE__);
    chain->free_left = package->free_head;
    INT_U32 previous = 0;
    bool previous_free = false;
    while (!source->eof())
    {
        const bool from_free = chain->free_left != 0;
        INT_U32 position = 0;
        if (from_free)
        {
            // A source that grew since the layout check may take more free
            // blocks than were checked: each must still be free, once.
            position = chain->free_left;
            if (!package_layout_is_free(package, position) ||
                !package_read_link(package, position, &chain->free_left))
                return set_last_error_and_log(0x1007, package_name, PACKAGE_SOURCE_PATH, __LINE__);
            chain->took_free = true;
        }
        else
            position = package_file_length(package);
        package_layout_use(package, position);
        if (previous != 0 && !previous_free)
            package_write_link(package, previous, position);
        else if (previous != 0 && !from_free)
        {
            chain->relink = true;
            chain->relink_block = previous;
            chain->relink_value = position;
        }

        INT_S32 count = source->read(block->data, block_size);
        if (count < 0)
            count = 0;
        if (count > 0)
        {
            chain->bytes += static_cast<INT_U32>(count);
            if (callback)
                callback(package, chain->bytes, total, user_value);
        }
        memset(block->data + count, 0, package->block_size - static_cast<INT_U32>(count));
        block->position = position;
        block->link = 0;
        block->used = static_cast<INT_U32>(count);
        if (from_free)
            write_free_block(file, block, block_size);
        else
            package_write_block(block, file, block_size);
        if (chain->first == 0)
            chain->first = position;
        previous = position;
        previous_free = from_free;
        if (count < 1 || file->write_error)
            break;
    }
    chain->last = previous;
    // A chain that ends inside the free list must end there.
    if (previous_free && chain->free_left != 0)
    {
        chain->relink = true;
        chain->relink_block = previous;
        chain->relink_value = 0;
    }
    if (file->write_error)
        return set_last_error_and_log(0x1008, package_name, PACKAGE_SOURCE_PATH, __LINE__);
    return true;
}

// Makes the chain the entry's content once it is on the disk. The taken
// blocks leave the free list (header), the last of them gets its chain link,
// then one write of the entry record names the chain; a new record, which
// nothing reaches yet, takes its chain with the content and is linked last.
// False with *reachable telling whether the member could already be reached.
bool commit_content(PACKAGE* package, PACKAGE_ENTRY* entry, bool is_new, const NEW_CHAIN& chain, ADD_UNDO* undo,
                    bool* reachable)
{
    *reachable = false;
    entry->first_block = chain.first;
    entry->last_block = chain.last;
    entry->length = chain.bytes;
    if (is_new && !package_write_entry_record(package, entry))
        return false;
    if (!package_flush(package))
        return false;
    if (chain.took_free)
    {
        package->free_head = chain.free_left;
        if (chain.free_left == 0)
            package->free_tail = 0;
        undo->header_written = true;
        if (!package_write_header_words(package) || !package_flush(package))
            return false;
    }
    if (chain.relink)
    {
        undo->relinked = true;
        if (!package_write_link(package, chain.relink_block, chain.relink_value) || !package_flush(package))
            return false;
    }
    if (is_new)
    {
        // On disk, linking may reach the list before a later write fails.
        *reachable = !package->keep_directory;
        return package_link_entry(package, entry);
    }
    undo->record_written = true;
    if (!package_write_entry_record(package, entry) || !package_flush(package))
        return false;
    *reachable = true;
    if (package->keep_directory && entry->directory_record)
        package_write_entry_back(package, entry);
    return true;
}

// Undoes an add that failed before its member became reachable: the free
// list's header and link as they were, a replaced record as it was, and the
// file cut back to its length before the add.
bool roll_back(PACKAGE* package, PACKAGE_ENTRY* entry, bool is_new, const NEW_CHAIN& chain, const ADD_UNDO& undo)
{
    DATA_FILE* file = package->file;
    file->flush();
    file->write_error = 0;
    package->free_head = undo.free_head;
    package->free_tail = undo.free_tail;
    if (undo.record_written && !is_new)
    {
        entry->first_block = undo.first_block;
        entry->last_block = undo.last_block;
        entry->length = undo.length;
        package_write_entry_record(package, entry);
    }
    if (undo.relinked)
        package_write_link(package, chain.relink_block, chain.free_left);
    if (undo.header_written)
        package_write_header_words(package);
    bool restored = package_flush(package);
    package_forget_layout(package);
    return file->truncate(undo.start_length) && restored;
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
    PACKAGE_LOCK changing(package, true);
    if (!changing.held())
    {
        close_data_file(&source);
        return false;
    }
    const char* name = entry_name ? entry_name : source_name;
    DATA_FILE* file = package->file;
    const char* package_name = file->name.text;
    PACKAGE_ENTRY entry = {};
    PACKAGE_BLOCK block = {};
    auto finish = [&](bool result) {
        close_data_file(&source);
        package_clear_entry(&entry);
        package_clear_block(&block);
        return result;
    };

    // The first add on disk after an open walks the layout first: the walk
    // reads every record, and the lookup then reads only the one it finds.
    // A layout that is not sound is left to the lookup and the check as
    // before, so they fail in the same order.
    std::vector<PACKAGE_RECORD_NAME> names;
    const bool walked = package_walk_layout(package, &names);
    LOOKUP found = lookup(package, name, &entry, walked ? &names : nullptr);
    if (found == LOOKUP_DAMAGED)
        return finish(set_last_error_and_log(0x1007, package_name, PACKAGE_SOURCE_PATH, __LINE__));
    const bool is_new = found == LOOKUP_MISSING;
    if (!is_new && progress_variant && !replace)
        return finish(false);
    // At most one block per block size of the source, and an empty last one.
    const INT_U32 blocks_wanted = static_cast<INT_U32>(source->length()) / package->block_size + 1;
    if (!package_check_layout(package, blocks_wanted))
        return finish(false);

    // A replaced chain that leaves the file is not freed (it would poison the
    // free list); the member is replaced all the same.
    const bool free_old = !is_new && entry.first_block != 0 &&
                          package_chain_is_inside(package, entry.first_block, entry.last_block);
    ADD_UNDO undo;
    undo.start_length = package_file_length(package);
    undo.free_head = package->free_head;
    undo.free_tail = package->free_tail;
    undo.first_block = entry.first_block;
    undo.last_block = entry.last_block;
    undo.length = entry.length;
    const INT_U8 earlier_write_error = file->write_error;
    file->write_error = 0;

    bool ok = true;
    if (is_new)
    {
        // The record goes first, unlinked, so that it lies before its blocks.
        entry.position = undo.start_length;
        entry.name = strdup(name);
        if (!entry.name)
            ok = set_last_error_and_log(0x100B, nullptr, PACKAGE_SOURCE_PATH, __LINE__);
        else if (!package_write_entry_record(package, &entry))
            ok = set_last_error_and_log(0x1008, package_name, PACKAGE_SOURCE_PATH, __LINE__);
    }
    NEW_CHAIN chain;
    ok = ok && write_content(package, source, &block, &chain, progress_variant ? callback : nullptr, user_value);
    bool reachable = false;
    if (ok && !commit_content(package, &entry, is_new, chain, &undo, &reachable))
        ok = set_last_error_and_log(0x1008, package_name, PACKAGE_SOURCE_PATH, __LINE__);
    if (!ok && !reachable)
    {
        // The failure's last error stays; the package is as it was unless the
        // undo itself failed, which the file's close then reports.
        bool restored = roll_back(package, &entry, is_new, chain, undo);
        file->write_error = restored ? earlier_write_error : 1;
        return finish(false);
    }
    // Reachable, yet not as the kept layout has it: walk it again next time.
    if (!ok)
        package_forget_layout(package);
    // Only now that nothing reaches them do the old blocks join the free list.
    if (ok && free_old && !package_free_chain(package, undo.first_block, undo.last_block, true))
        ok = set_last_error_and_log(0x1008, package_name, PACKAGE_SOURCE_PATH, __LINE__);
    if (!ok)
        return finish(false);
    file->write_error = earlier_write_error;
    set_last_error(0, nullptr);
    return finish(true);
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
    // The member is read whole between two changes.
    PACKAGE_LOCK reading(package, false);
    if (!reading.held())
        return false;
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
    CHAIN_READER chain;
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
        bool read = false;
        if (package->read_only)
            read = read_chain_block(package, &chain, position, entry.length > done ? entry.length - done : 0, &block);
        else
        {
            file->seek(position, false);
            read = package_read_block(&block, file, package->block_size);
        }
        if (!read)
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
    // The chain must hold the recorded length: a member whose record and
    // blocks disagree was torn or only half stored, and is not given out.
    if (ok && done != entry.length)
        ok = set_last_error_and_log(0x1007, package_name, PACKAGE_SOURCE_PATH, __LINE__);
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
    if (!entry)
        return false;
    if (package && package->file && name)
    {
        PACKAGE_LOCK reading(package, false);
        if (reading.held() && find_on_disk(package, name, entry) == LOOKUP_FOUND)
            return true;
    }
    package_clear_entry(entry);
    return false;
}

bool package_entry_exists(PACKAGE* package, const char* name, PACKAGE_ENTRY* entry)
{
    if (!entry)
        return false;
    PACKAGE_LOCK reading(package, false);
    if (!package || !reading.held())
    {
        package_clear_entry(entry);
        return false;
    }
    return lookup(package, name, entry) == LOOKUP_FOUND;
}

bool package_append_entry(PACKAGE* package, const char* name, PACKAGE_ENTRY* entry)
{
    if (!package || !package->file || package->read_only || !entry)
        return false;
    PACKAGE_LOCK changing(package, true);
    if (!changing.held() || !package_check_layout(package, 0))
        return false;
    package_clear_entry(entry);
    entry->position = package_file_length(package);
    entry->name = strdup(name ? name : "");
    if (!entry->name)
        return set_last_error_and_log(0x100B, nullptr, PACKAGE_SOURCE_PATH, __LINE__);
    // The record is whole before anything links to it.
    if (!package_write_entry_record(package, entry) || !package_flush(package))
        return false;
    return package_link_entry(package, entry);
}

bool package_link_entry(PACKAGE* package, PACKAGE_ENTRY* entry)
{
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
        // The link reaches the file with the directory (destructor or
        // package_write_header): until then a new member is absent there.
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

    DATA_FILE* file = package->file;
    if (package->root.last_entry != 0)
    {
        // A kill between linking a record and writing the root leaves the
        // root's last entry short of the list's end: walk on to the end.
        INT_U64 budget = package_chain_budget(package);
        INT_U64 consumed = 0;
        PACKAGE_ENTRY last = {};
        bool linked = false;
        for (INT_U32 position = package->root.last_entry;;)
        {
            if (!package_record_fits(package, position, 20))
                break;
            file->seek(position, false);
            if (!package_read_entry_record(package, &last))
                break;
            consumed += 20 + (last.name ? strlen(last.name) : 0);
            if (consumed > budget)
                break;
            if (last.next_entry == 0)
            {
                last.next_entry = entry->position;
                linked = package_write_entry_record(package, &last) && package_flush(package);
                break;
            }
            position = last.next_entry;
        }
        package_clear_entry(&last);
        if (!linked)
            return false;
    }
    package->root.last_entry = entry->position;
    if (package->root.first_entry == 0)
        package->root.first_entry = entry->position;
    return package_write_root(package) && package_flush(package);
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
