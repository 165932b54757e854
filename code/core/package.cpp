#include "core/package.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/error.h"
#include "platform/linux/file_system.h"

// The blocks of a sound layout by position: free, a member's, or a member's
// that another chain reaches too or that overlaps another member's block
// (freeing that one cannot be followed without walking the file again).
// Records are not kept: new ones go at the end of the file, past every block.
struct PACKAGE_LAYOUT
{
    enum STATE : INT_U8
    {
        FREE,
        USED,
        USED_SHARED
    };
    struct BLOCK
    {
        INT_U32 position;
        STATE state;
    };
    // Sorted by position, each once: new blocks go at the end of the file,
    // so keeping the order costs nothing as the package grows.
    std::vector<BLOCK> blocks;
    // The file's physical size when the last change ended: another size at
    // the next change means someone else has written it.
    INT_U64 physical_size = 0;

    // The first block at or after position.
    std::vector<BLOCK>::iterator at(INT_U32 position)
    {
        return std::lower_bound(blocks.begin(), blocks.end(), position,
                                [](const BLOCK& block, INT_U32 value) { return block.position < value; });
    }

    BLOCK* find(INT_U32 position)
    {
        auto found = at(position);
        return found != blocks.end() && found->position == position ? &*found : nullptr;
    }

    void set(INT_U32 position, STATE state)
    {
        auto found = blocks.empty() || blocks.back().position < position ? blocks.end() : at(position);
        if (found != blocks.end() && found->position == position)
            found->state = state;
        else
            blocks.insert(found, {position, state});
    }
};

namespace
{
int fcntl_lock(int descriptor, int command, struct flock* lock)
{
    return fcntl(descriptor, command, lock);
}
} // namespace

int (*package_lock_call)(int descriptor, int command, struct flock* lock) = fcntl_lock;

namespace
{
const char MAGIC[8] = {'M', 'A', 'R', 'N', 'P', 'K', 'G', 0};

void delete_directory_record(void* item, PTR_INT_CAST)
{
    PACKAGE_ENTRY* record = static_cast<PACKAGE_ENTRY*>(item);
    if (record)
    {
        free(record->name);
        delete record;
    }
}

} // namespace

bool package_write_header_words(PACKAGE* package)
{
    DATA_FILE* file = package->file;
    file->seek(package->header_position, false);
    return file->write_u32(package->block_size) && file->write_u32(package->root_position) &&
           file->write_u32(package->free_head) && file->write_u32(package->free_tail);
}

bool package_write_root(PACKAGE* package)
{
    DATA_FILE* file = package->file;
    const char* name = package->root.name ? package->root.name : "";
    INT_U32 name_length = static_cast<INT_U32>(strlen(name));
    file->seek(package->root.position, false);
    bool ok = file->write_u32(name_length);
    if (ok && name_length)
        ok = file->write(name, static_cast<INT_S32>(name_length)) == static_cast<INT_S32>(name_length);
    ok = ok && file->write_u32(package->root.first_entry) && file->write_u32(package->root.last_entry);
    for (int i = 0; ok && i < 3; i++)
        ok = file->write_u32(package->root.reserved[i]);
    return ok;
}

namespace
{
// Reads the root record at the file's current position.
bool read_root(PACKAGE* package)
{
    DATA_FILE* file = package->file;
    PACKAGE_ROOT* root = &package->root;
    root->position = file->tell();
    INT_U32 name_length = 0;
    if (!file->read_u32(&name_length))
        return false;
    if (name_length > package_bytes_left(package) || name_length > package_bytes_left(package) - 20)
        return false;
    root->name = static_cast<char*>(calloc(name_length + 1, 1));
    if (!root->name)
        return false;
    if (name_length && file->read(root->name, static_cast<INT_S32>(name_length)) != static_cast<INT_S32>(name_length))
        return false;
    bool ok = file->read_u32(&root->first_entry) && file->read_u32(&root->last_entry);
    for (int i = 0; ok && i < 3; i++)
        ok = file->read_u32(&root->reserved[i]);
    return ok;
}

// The package's advisory locks are open file description locks on single
// bytes: two package objects are kept apart like two processes, and a kill
// lets go of them. The writer's lock is held while a writable package is
// open; the data lock is shared by a read and exclusive for a change; the
// gate is passed on the way to the data lock (see PACKAGE_LOCK).
constexpr off_t WRITER_LOCK_BYTE = 0;
constexpr off_t GATE_LOCK_BYTE = 2;
constexpr off_t DATA_LOCK_BYTE = 4;

// 0 when the lock is set, else errno.
int set_lock(int descriptor, short type, off_t byte, bool wait)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    for (;;)
    {
        if (package_lock_call(descriptor, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return 0;
        if (errno != EINTR || !wait)
            return errno;
    }
}

// Two writers would each link their members over the other's: a second one
// is refused. Where the file system keeps no locks the writer goes on.
bool lock_for_writing(PACKAGE* package, const char* argument)
{
    const int descriptor = fileno(package->file->stream);
    const int result = set_lock(descriptor, F_WRLCK, WRITER_LOCK_BYTE, false);
    if (result != EAGAIN && result != EACCES)
    {
        // The open read the length before the lock: a writer that closed in
        // between may have grown the file since, and blocks appended at the
        // old end would overwrite its members.
        struct stat status;
        if (fstat(descriptor, &status) != 0 || status.st_size < 0)
        {
            package_fail(package, 0x1005, argument, __LINE__);
            return false;
        }
        package->file->known_length =
            static_cast<INT_U32>(std::min<INT_U64>(static_cast<INT_U64>(status.st_size), DATA_FILE_MAX_LENGTH));
        return true;
    }
    std::string locked = std::string(argument) + ", which another writer has open,";
    package_fail(package, 0x1005, locked.c_str(), __LINE__);
    return false;
}

// Data locks this process holds, by file. A read of a file this process is
// changing through another package object (or the reverse) would wait for
// itself for ever.
struct HELD_LOCK
{
    INT_U64 device;
    INT_U64 inode;
    INT_S32 readers;
    INT_S32 writers;
};
std::vector<HELD_LOCK> held_locks;

HELD_LOCK* held_lock(INT_U64 device, INT_U64 inode)
{
    for (HELD_LOCK& held : held_locks)
        if (held.device == device && held.inode == inode)
            return &held;
    return nullptr;
}

// A forked child has no read or change of its own under way: the holds it
// inherits stand for its parent's operations, which only the parent ends.
// Kept, they would refuse the child's changes for ever. The child's inherited
// descriptors share the parent's open file descriptions and so their locks: a
// package the child opens itself waits for the parent's hold as another
// process does.
void forget_held_locks() { held_locks.clear(); }

void forget_held_locks_in_children()
{
    static const bool registered = pthread_atfork(nullptr, nullptr, forget_held_locks) == 0;
    (void)registered;
}

// A span of the file that a record or block uses, [start, end).
struct SPAN
{
    INT_U64 start;
    INT_U64 end;
    bool record;
};

// FNV-1a over count more bytes, from NAME_HASH_START.
constexpr INT_U32 NAME_HASH_START = 2166136261u;
INT_U32 hash_more(INT_U32 hash, const INT_U8* bytes, size_t count)
{
    for (size_t i = 0; i < count; i++)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

INT_U64 block_bytes_of(PACKAGE* package)
{
    return static_cast<INT_U64>(package->block_size) + 8;
}

INT_U64 record_bytes(const char* name)
{
    return 20 + (name ? strlen(name) : 0);
}

// Reads the package file straight from its descriptor through a window, for
// a walk that jumps through the file: the data file would refill its whole
// buffer at every jump. A walk that meets what it needs close together (small
// blocks) grows the window and sweeps through the file; one that needs a few
// words a block apart reads just those, and a read call costs about as much
// as copying a couple of KiB it did not need. The data file must hold nothing
// unwritten.
class WINDOW_READER
{
public:
    explicit WINDOW_READER(PACKAGE* package_in)
        : package(package_in), length(package_file_length(package_in)), size(SMALLEST)
    {
    }

    bool contains(INT_U64 position, size_t count) const
    {
        return position >= start && position + count <= start + filled;
    }

    // The u32 at position, in the file's byte order.
    bool word(INT_U64 position, INT_U32* value)
    {
        if (position + 4 > length)
            return false;
        if (!contains(position, 4) && !fill(position))
            return false;
        memcpy(value, window.data() + (position - start), 4);
        *value = package_stored_u32(package, *value);
        return true;
    }

    // The hash (package_name_hash) of the count bytes at position up to the
    // first zero byte, as a name read from them compares.
    bool name_hash(INT_U64 position, INT_U64 count, INT_U32* hash)
    {
        INT_U32 value = NAME_HASH_START;
        while (count > 0)
        {
            if (!contains(position, 1) && (position >= length || !fill(position)))
                return false;
            const size_t offset = static_cast<size_t>(position - start);
            const size_t take = static_cast<size_t>(std::min<INT_U64>(count, filled - offset));
            const INT_U8* bytes = window.data() + offset;
            const INT_U8* zero = static_cast<const INT_U8*>(memchr(bytes, 0, take));
            value = hash_more(value, bytes, zero ? static_cast<size_t>(zero - bytes) : take);
            if (zero)
                break;
            position += take;
            count -= take;
        }
        *hash = value;
        return true;
    }

private:
    static constexpr size_t SMALLEST = 128;
    static constexpr size_t LARGEST = 524288;
    static constexpr INT_U64 NEAR = 2048;

    bool fill(INT_U64 position)
    {
        const INT_U64 end = start + filled;
        if (filled > 0 && position >= end && position - end < NEAR)
            size = std::min(size * 2, LARGEST);
        else
            size = SMALLEST;
        const size_t count = static_cast<size_t>(std::min<INT_U64>(size, length - position));
        if (count == 0)
            return false;
        if (window.size() < count)
            window.resize(count);
        const off_t physical = static_cast<off_t>(position) + package->file->header;
        ssize_t got = 0;
        do
            got = pread(fileno(package->file->stream), window.data(), count, physical);
        while (got < 0 && errno == EINTR);
        start = position;
        filled = got > 0 ? static_cast<size_t>(got) : 0;
        return filled == count;
    }

    PACKAGE* package;   // borrowed
    INT_U64 length;
    size_t size;        // of the next read
    std::vector<INT_U8> window;
    INT_U64 start = 0;
    size_t filled = 0;
};

// A member's chain as its record names it.
struct CHAIN
{
    INT_U32 first;
    INT_U32 last;
};

// The entry records of the list as spans in records, their chains in chains,
// from the directory records or the list on disk; false when the list on
// disk is damaged.
bool collect_records(PACKAGE* package, WINDOW_READER* reader, std::vector<SPAN>* records, std::vector<CHAIN>* chains,
                     std::vector<PACKAGE_RECORD_NAME>* names)
{
    if (package->keep_directory)
    {
        records->reserve(static_cast<size_t>(package->directory.count) + 1);
        chains->reserve(static_cast<size_t>(package->directory.count));
        for (INT_S32 i = 0; i < package->directory.count; i++)
        {
            const PACKAGE_ENTRY* record = static_cast<PACKAGE_ENTRY*>(package->directory.items[i]);
            records->push_back({record->position, record->position + record_bytes(record->name), true});
            if (record->first_block != 0)
                chains->push_back({record->first_block, record->last_block});
        }
        return true;
    }
    const INT_U64 length = package_file_length(package);
    INT_U64 budget = package_chain_budget(package);
    INT_U64 consumed = 0;
    INT_U32 next = 0;
    for (INT_U32 position = package->root.first_entry; position != 0; position = next)
    {
        // As package_read_entry_record reads it: the name bounded by the
        // bytes left, then first block, last block, next entry and length.
        INT_U32 name_length = 0;
        INT_U32 first = 0;
        INT_U32 last = 0;
        if (!package_record_fits(package, position, 20) || !reader->word(position, &name_length) ||
            name_length > length - position - 20)
            return false;
        const INT_U64 words = static_cast<INT_U64>(position) + 4 + name_length;
        if (!reader->word(words, &first) || !reader->word(words + 4, &last) || !reader->word(words + 8, &next))
            return false;
        consumed += 20 + static_cast<INT_U64>(name_length);
        if (consumed > budget)
            return false;
        records->push_back({position, position + 20 + static_cast<INT_U64>(name_length), true});
        if (first != 0)
            chains->push_back({first, last});
        INT_U32 hash = 0;
        if (names && !reader->name_hash(static_cast<INT_U64>(position) + 4, name_length, &hash))
            return false;
        if (names)
            names->push_back({position, hash});
    }
    return true;
}

// The blocks of every chain, from its first block through the links to its
// last (whose own link is not read: a chain of one block costs no read), as
// positions in met, sorted; a block that two chains meet is in it twice. The
// chains of more than one block are walked a step at a time, all of them at
// each step in the order of their positions, so the walk sweeps through the
// file instead of jumping back and forth; a chain stops at a block met
// before. A chain that breaks is damaged on its own and its walk just stops
// there.
void walk_chains(PACKAGE* package, WINDOW_READER* reader, const std::vector<CHAIN>& chains, std::vector<INT_U32>* met)
{
    std::vector<INT_U32> firsts;
    std::vector<CHAIN> waiting;
    firsts.reserve(chains.size());
    for (const CHAIN& chain : chains)
    {
        if (!package_block_fits(package, chain.first))
            continue;
        firsts.push_back(chain.first);
        if (chain.first != chain.last)
            waiting.push_back(chain);
    }
    if (!std::is_sorted(firsts.begin(), firsts.end()))
        std::sort(firsts.begin(), firsts.end());
    std::vector<INT_U32> linked;
    std::unordered_set<INT_U32> linked_set;
    std::vector<CHAIN> next;
    while (!waiting.empty())
    {
        std::sort(waiting.begin(), waiting.end(), [](const CHAIN& a, const CHAIN& b) { return a.first < b.first; });
        next.clear();
        for (const CHAIN& chain : waiting)
        {
            INT_U32 link = 0;
            if (!reader->word(chain.first, &link) || link == 0 || !package_block_fits(package, link))
                continue;
            linked.push_back(link);
            const bool met_before =
                std::binary_search(firsts.begin(), firsts.end(), link) || !linked_set.insert(link).second;
            if (!met_before && link != chain.last)
                next.push_back({link, chain.last});
        }
        waiting.swap(next);
    }
    std::sort(linked.begin(), linked.end());
    met->resize(firsts.size() + linked.size());
    std::merge(firsts.begin(), firsts.end(), linked.begin(), linked.end(), met->begin());
}

// Whether span overlaps any of spans, which are sorted by start with
// reach[i] the largest end among spans[0..i].
bool overlaps_any(const SPAN& span, const std::vector<SPAN>& spans, const std::vector<INT_U64>& reach)
{
    auto after = std::upper_bound(spans.begin(), spans.end(), span.end - 1,
                                  [](INT_U64 value, const SPAN& other) { return value < other.start; });
    if (after == spans.begin())
        return false;
    return reach[static_cast<size_t>(after - spans.begin()) - 1] > span.start;
}

// Whether an add may write the package: its records overlap nothing else in
// use, the root's last entry is one of them, and the free list is walked once
// within the chain budget, meets no block twice, ends at the recorded tail
// and has no block overlapping another free block, a record or a member's
// block (a damaged link or header word would otherwise give live bytes to the
// new member). When it is, the blocks found are kept in package->layout (which
// is null before); the records of the list on disk go into names when given.
bool layout_is_sound(PACKAGE* package, std::vector<PACKAGE_RECORD_NAME>* names)
{
    package->file->flush();
    WINDOW_READER reader(package);
    const INT_U64 block_bytes = block_bytes_of(package);
    INT_U64 budget = package_chain_budget(package);
    INT_U64 consumed = 0;
    std::unordered_set<INT_U32> free_set;
    std::vector<INT_U32> free_blocks;
    INT_U32 last = 0;
    bool tail_met = false;
    for (INT_U32 position = package->free_head; position != 0;)
    {
        consumed += block_bytes;
        INT_U32 link = 0;
        if (consumed > budget || !free_set.insert(position).second || !package_block_fits(package, position) ||
            !reader.word(position, &link))
            return false;
        free_blocks.push_back(position);
        tail_met = tail_met || position == package->free_tail;
        last = position;
        position = link;
    }
    // Freeing a chain links it to the old tail before the header names its
    // end: a kill between the two writes leaves a list that runs on past the
    // recorded tail. That end is the true tail; any other mismatch is damage.
    if (package->free_head != 0 && !tail_met)
        return false;

    std::vector<SPAN> records;
    std::vector<CHAIN> chains;
    if (!collect_records(package, &reader, &records, &chains, names))
        return false;
    if (package->root.last_entry != 0 || package->root.first_entry != 0)
    {
        bool last_listed = false;
        for (const SPAN& record : records)
            last_listed = last_listed || record.start == package->root.last_entry;
        if (!last_listed)
            return false;
    }
    const auto by_position = [](const SPAN& a, const SPAN& b) {
        return a.start < b.start || (a.start == b.start && a.end < b.end);
    };
    // The list usually runs through the file in order: then only the root
    // needs a place.
    if (!std::is_sorted(records.begin(), records.end(), by_position))
        std::sort(records.begin(), records.end(), by_position);
    const SPAN root = {package->root.position, package->root.position + 4 + record_bytes(package->root.name), true};
    records.insert(std::upper_bound(records.begin(), records.end(), root, by_position), root);
    std::vector<INT_U32> met;
    walk_chains(package, &reader, chains, &met);
    std::vector<SPAN> blocks;
    blocks.reserve(met.size());
    for (INT_U32 position : met)
        blocks.push_back({position, position + block_bytes, false});
    std::vector<SPAN> used(records.size() + blocks.size());
    std::merge(records.begin(), records.end(), blocks.begin(), blocks.end(), used.begin(), by_position);
    std::vector<INT_U64> reach(used.size());
    for (size_t i = 0; i < used.size(); i++)
        reach[i] = i == 0 ? used[i].end : std::max(reach[i - 1], used[i].end);

    // A record that shares a byte with anything else would be written over
    // another's bytes when it is linked or replaced. A block met twice
    // overlaps itself.
    std::vector<PACKAGE_LAYOUT::BLOCK> kept;
    kept.reserve(met.size());
    for (size_t i = 0; i < used.size(); i++)
    {
        const bool overlapping = (i > 0 && reach[i - 1] > used[i].start) ||
                                 (i + 1 < used.size() && used[i + 1].start < used[i].end);
        if (overlapping && used[i].record)
            return false;
        if (used[i].record)
            continue;
        const INT_U32 position = static_cast<INT_U32>(used[i].start);
        if (!kept.empty() && kept.back().position == position)
            kept.back().state = PACKAGE_LAYOUT::USED_SHARED;
        else
            kept.push_back({position, overlapping ? PACKAGE_LAYOUT::USED_SHARED : PACKAGE_LAYOUT::USED});
    }

    std::sort(free_blocks.begin(), free_blocks.end());
    std::vector<PACKAGE_LAYOUT::BLOCK> free_kept;
    free_kept.reserve(free_blocks.size());
    for (size_t i = 0; i < free_blocks.size(); i++)
    {
        const SPAN span = {free_blocks[i], free_blocks[i] + block_bytes, false};
        if (i > 0 && free_blocks[i - 1] + block_bytes > free_blocks[i])
            return false;
        if (overlaps_any(span, used, reach))
            return false;
        free_kept.push_back({free_blocks[i], PACKAGE_LAYOUT::FREE});
    }
    PACKAGE_LAYOUT* layout = new PACKAGE_LAYOUT;
    layout->blocks.resize(kept.size() + free_kept.size());
    std::merge(kept.begin(), kept.end(), free_kept.begin(), free_kept.end(), layout->blocks.begin(),
               [](const PACKAGE_LAYOUT::BLOCK& a, const PACKAGE_LAYOUT::BLOCK& b) { return a.position < b.position; });
    package->layout = layout;
    package->free_tail = last;
    return true;
}

// The free-list words as the file holds them, read past the data file's
// buffer; false when they cannot be read.
bool stored_free_list(PACKAGE* package, INT_U32* head, INT_U32* tail)
{
    INT_U32 words[2] = {};
    struct iovec part = {words, sizeof words};
    if (!package_read_direct(package, package->header_position + 8, &part, 1))
        return false;
    *head = package_stored_u32(package, words[0]);
    *tail = package_stored_u32(package, words[1]);
    return true;
}
} // namespace

// ---------------------------------------------------------------------------
// Helpers shared with the entry operations.

INT_U32 package_file_length(PACKAGE* package)
{
    INT_S32 length = package->file ? package->file->length() : 0;
    return length > 0 ? static_cast<INT_U32>(length) : 0;
}

INT_U32 package_bytes_left(PACKAGE* package)
{
    INT_U32 length = package_file_length(package);
    INT_U32 position = package->file->tell();
    return position < length ? length - position : 0;
}

bool package_record_fits(PACKAGE* package, INT_U32 position, INT_U64 size)
{
    return position >= PACKAGE_FIRST_RECORD && static_cast<INT_U64>(position) + size <= package_file_length(package);
}

bool package_block_fits(PACKAGE* package, INT_U32 position)
{
    return package_record_fits(package, position, static_cast<INT_U64>(package->block_size) + 8);
}

INT_U64 package_chain_budget(PACKAGE* package)
{
    INT_U32 length = package_file_length(package);
    return length > PACKAGE_FIRST_RECORD ? length - PACKAGE_FIRST_RECORD : 0;
}

bool package_read_entry_record(PACKAGE* package, PACKAGE_ENTRY* entry)
{
    DATA_FILE* file = package->file;
    entry->position = file->tell();
    INT_U32 name_length = 0;
    if (!file->read_u32(&name_length))
        return false;
    INT_U32 left = package_bytes_left(package);
    if (left < 16 || name_length > left - 16)
        return false;
    free(entry->name);
    entry->name = nullptr;
    if (name_length)
    {
        entry->name = static_cast<char*>(calloc(name_length + 1, 1));
        if (!entry->name)
            return false;
        if (file->read(entry->name, static_cast<INT_S32>(name_length)) != static_cast<INT_S32>(name_length))
            return false;
    }
    return file->read_u32(&entry->first_block) && file->read_u32(&entry->last_block) &&
           file->read_u32(&entry->next_entry) && file->read_u32(&entry->length);
}

bool package_write_entry_record(PACKAGE* package, const PACKAGE_ENTRY* entry)
{
    DATA_FILE* file = package->file;
    const char* name = entry->name ? entry->name : "";
    INT_U32 name_length = static_cast<INT_U32>(strlen(name));
    file->seek(entry->position, false);
    bool ok = file->write_u32(name_length);
    if (ok && name_length)
        ok = file->write(name, static_cast<INT_S32>(name_length)) == static_cast<INT_S32>(name_length);
    return ok && file->write_u32(entry->first_block) && file->write_u32(entry->last_block) &&
           file->write_u32(entry->next_entry) && file->write_u32(entry->length);
}

bool package_write_entry_back(PACKAGE* package, PACKAGE_ENTRY* entry)
{
    if (package->keep_directory && entry->directory_record)
    {
        PACKAGE_ENTRY* record = entry->directory_record;
        record->first_block = entry->first_block;
        record->last_block = entry->last_block;
        record->next_entry = entry->next_entry;
        record->length = entry->length;
        return true;
    }
    return package_write_entry_record(package, entry);
}

PACKAGE_ENTRY* package_copy_entry(const PACKAGE_ENTRY* source)
{
    PACKAGE_ENTRY* copy = new PACKAGE_ENTRY(*source);
    copy->name = nullptr;
    if (source->name)
    {
        copy->name = strdup(source->name);
        if (!copy->name)
        {
            delete copy;
            return nullptr;
        }
    }
    copy->next_record = nullptr;
    copy->directory_record = copy;
    return copy;
}

bool package_read_link(PACKAGE* package, INT_U32 position, INT_U32* link)
{
    if (!package_block_fits(package, position))
        return false;
    package->file->seek(position, false);
    return package->file->read_u32(link);
}

// A reader reads records and blocks straight from the file: filling the data
// file's buffer again for every member would read far more than the member.
bool package_read_direct(PACKAGE* package, INT_U32 position, struct iovec* parts, int count)
{
    size_t wanted = 0;
    for (int i = 0; i < count; i++)
        wanted += parts[i].iov_len;
    const off_t physical = static_cast<off_t>(position) + package->file->header;
    ssize_t got = 0;
    do
        got = preadv(fileno(package->file->stream), parts, count, physical);
    while (got < 0 && errno == EINTR);
    return got >= 0 && static_cast<size_t>(got) == wanted;
}

INT_U32 package_stored_u32(PACKAGE* package, INT_U32 value)
{
    return package->file->swap ? __builtin_bswap32(value) : value;
}

bool package_check_layout(PACKAGE* package, INT_U32 free_blocks_wanted)
{
    const char* name = package->file->name.text;
    if (!package->layout && !layout_is_sound(package, nullptr))
        return set_last_error_and_log(0x1007, name, PACKAGE_SOURCE_PATH, __LINE__);
    // The blocks this change takes are free ones, each once, and a list that
    // ends among them ends at its recorded tail.
    std::unordered_set<INT_U32> taken;
    INT_U32 position = package->free_head;
    for (INT_U32 i = 0; i < free_blocks_wanted && position != 0; i++)
    {
        INT_U32 link = 0;
        if (!package_layout_is_free(package, position) || !taken.insert(position).second ||
            !package_read_link(package, position, &link) || (link == 0 && position != package->free_tail))
        {
            package_forget_layout(package);
            return set_last_error_and_log(0x1007, name, PACKAGE_SOURCE_PATH, __LINE__);
        }
        position = link;
    }
    return true;
}

bool package_walk_layout(PACKAGE* package, std::vector<PACKAGE_RECORD_NAME>* names)
{
    if (package->layout || package->keep_directory)
        return false;
    if (layout_is_sound(package, names))
        return true;
    names->clear();
    return false;
}

INT_U32 package_name_hash(const char* name, size_t length)
{
    return hash_more(NAME_HASH_START, reinterpret_cast<const INT_U8*>(name), length);
}

bool package_layout_is_free(PACKAGE* package, INT_U32 position)
{
    if (!package->layout)
        return false;
    const PACKAGE_LAYOUT::BLOCK* found = package->layout->find(position);
    return found && found->state == PACKAGE_LAYOUT::FREE;
}

void package_layout_use(PACKAGE* package, INT_U32 position)
{
    if (package->layout)
        package->layout->set(position, PACKAGE_LAYOUT::USED);
}

void package_forget_layout(PACKAGE* package)
{
    delete package->layout;
    package->layout = nullptr;
}

namespace
{
// The chain first..last (inside the file) joins the free list in the kept
// layout; a block of it that is not one member's alone is forgotten with the
// layout.
void layout_free_chain(PACKAGE* package, INT_U32 first, INT_U32 last)
{
    if (!package->layout)
        return;
    INT_U64 budget = package_chain_budget(package);
    INT_U64 consumed = 0;
    INT_U32 position = first;
    for (;;)
    {
        consumed += block_bytes_of(package);
        PACKAGE_LAYOUT::BLOCK* found = package->layout->find(position);
        INT_U32 link = 0;
        if (consumed > budget || !found || found->state != PACKAGE_LAYOUT::USED ||
            !package_read_link(package, position, &link))
        {
            package_forget_layout(package);
            return;
        }
        found->state = PACKAGE_LAYOUT::FREE;
        if (position == last || link == 0)
            return;
        position = link;
    }
}
} // namespace

PACKAGE_LOCK::PACKAGE_LOCK(PACKAGE* package_in, bool change_in)
    : package(package_in), ok(true), counted(false), registered(false), change(change_in), locked(false),
      descriptor(-1), device(0), inode(0)
{
    // Without a file the operation fails on its own; a read-only package
    // makes no change and a writable one has no other writer to wait for.
    if (!package || !package->file || !package->file->stream || change == (package->read_only != 0))
        return;
    counted = true;
    if (package->lock_depth++ > 0)
        return;
    DATA_FILE* file = package->file;
    descriptor = fileno(file->stream);
    struct stat status;
    if (fstat(descriptor, &status) != 0)
    {
        ok = set_last_error_and_log(change ? 0x1008 : 0x1007, file->name.text, PACKAGE_SOURCE_PATH, __LINE__);
        return;
    }
    device = static_cast<INT_U64>(status.st_dev);
    inode = static_cast<INT_U64>(status.st_ino);
    HELD_LOCK* held = held_lock(device, inode);
    if (held && (change ? held->readers : held->writers) > 0)
    {
        ok = set_last_error_and_log(change ? 0x1008 : 0x1007, file->name.text, PACKAGE_SOURCE_PATH, __LINE__);
        return;
    }
    // A read nested in another read of the same file in this process shares
    // that hold: the data cannot change before the outer read ends, and
    // waiting at the gate behind a writer who waits for the outer read
    // would wait for ever.
    if (!held || change)
    {
        // The gate: a change waiting for the reads under way keeps the gate,
        // so no new read starts meanwhile; a read waiting for a change keeps
        // it in shared mode, so the writer's next change waits for that read.
        const short type = change ? F_WRLCK : F_RDLCK;
        const bool gated = set_lock(descriptor, type, GATE_LOCK_BYTE, true) == 0;
        locked = set_lock(descriptor, type, DATA_LOCK_BYTE, true) == 0;
        if (gated)
            set_lock(descriptor, F_UNLCK, GATE_LOCK_BYTE, false);
    }
    if (!held)
    {
        forget_held_locks_in_children();
        held_locks.push_back({device, inode, 0, 0});
        held = &held_locks.back();
    }
    (change ? held->writers : held->readers)++;
    registered = true;
    if (change)
    {
        // Another writer (where the file system keeps no locks) may have
        // changed the file since this package's last change: the kept
        // layout no longer tells what is free.
        INT_U32 head = 0;
        INT_U32 tail = 0;
        if (package->layout &&
            (fstat(descriptor, &status) != 0 || static_cast<INT_U64>(status.st_size) != package->layout->physical_size ||
             !stored_free_list(package, &head, &tail) || head != package->free_head || tail != package->free_tail))
            package_forget_layout(package);
        return;
    }

    // What this reader buffered may have been changed by the writer since.
    file->flush();
    clearerr(file->stream);
    if (fstat(descriptor, &status) == 0 && status.st_size >= 0)
        file->known_length =
            static_cast<INT_U32>(std::min<INT_U64>(static_cast<INT_U64>(status.st_size), DATA_FILE_MAX_LENGTH));
    // Members added since the last read are linked from the root (once the
    // package is open); a directory's list is the one read at open.
    if (package->root.name && !package->keep_directory)
    {
        const INT_U32 name_length = static_cast<INT_U32>(strlen(package->root.name));
        INT_U32 stored_length = 0;
        INT_U32 first = 0;
        INT_U32 last = 0;
        bool read = package_record_fits(package, package->root.position, 24 + static_cast<INT_U64>(name_length));
        if (read)
        {
            file->seek(package->root.position, false);
            read = file->read_u32(&stored_length) && stored_length == name_length;
        }
        if (read)
        {
            file->seek(package->root.position + 4 + name_length, false);
            read = file->read_u32(&first) && file->read_u32(&last);
        }
        if (!read)
        {
            ok = set_last_error_and_log(0x1007, file->name.text, PACKAGE_SOURCE_PATH, __LINE__);
            return;
        }
        package->root.first_entry = first;
        package->root.last_entry = last;
    }
}

PACKAGE_LOCK::~PACKAGE_LOCK()
{
    if (!counted)
        return;
    package->lock_depth--;
    if (descriptor < 0)
        return;
    // A failed open closes the file, and with it its locks.
    const bool open = package->file && package->file->stream && fileno(package->file->stream) == descriptor;
    if (open && change)
    {
        package->file->flush();
        struct stat status;
        if (package->layout && fstat(descriptor, &status) == 0)
            package->layout->physical_size = static_cast<INT_U64>(status.st_size);
        else
            package_forget_layout(package);
    }
    if (open && locked)
        set_lock(descriptor, F_UNLCK, DATA_LOCK_BYTE, false);
    HELD_LOCK* held = registered ? held_lock(device, inode) : nullptr;
    if (held)
    {
        (change ? held->writers : held->readers)--;
        if (held->readers <= 0 && held->writers <= 0)
            held_locks.erase(held_locks.begin() + (held - held_locks.data()));
    }
}

bool package_chain_is_inside(PACKAGE* package, INT_U32 first, INT_U32 last)
{
    INT_U64 budget = package_chain_budget(package);
    INT_U64 block_bytes = static_cast<INT_U64>(package->block_size) + 8;
    INT_U64 consumed = 0;
    for (INT_U32 position = first; position != 0;)
    {
        consumed += block_bytes;
        INT_U32 link = 0;
        if (consumed > budget || !package_read_link(package, position, &link))
            return false;
        if (link == 0)
            return position == last;
        position = link;
    }
    return false;
}

bool package_free_chain(PACKAGE* package, INT_U32 first, INT_U32 last, bool write_header)
{
    if (first == 0)
        return true;
    layout_free_chain(package, first, last);
    if (package->free_head != 0)
    {
        // The old tail links the chain before the header names its end (see
        // layout_is_sound for a kill between the two writes).
        if (!package_write_link(package, package->free_tail, first) || !package_flush(package))
        {
            package_forget_layout(package);
            return false;
        }
        package->free_tail = last;
    }
    else
    {
        package->free_head = first;
        package->free_tail = last;
    }
    if (write_header && (!package_write_header_words(package) || !package_flush(package)))
    {
        package_forget_layout(package);
        return false;
    }
    return true;
}

bool package_flush(PACKAGE* package)
{
    package->file->flush();
    return !package->file->write_error;
}

bool package_write_link(PACKAGE* package, INT_U32 block_position, INT_U32 link)
{
    // The link is the block's first word: rewriting it alone leaves the same
    // bytes as reading, changing and writing back the whole block.
    if (!package_block_fits(package, block_position))
        return false;
    package->file->seek(block_position, false);
    return package->file->write_u32(link);
}

// ---------------------------------------------------------------------------

PACKAGE::PACKAGE(const FOLDER& folder, const char* name, bool create, INT_S32 block_size_in, bool keep_directory_in,
                 bool read_only_in)
    : file(nullptr), header_position(0), block_size(0), root_position(0), free_head(0), free_tail(0), root(),
      keep_directory(keep_directory_in ? 1 : 0), read_only(read_only_in ? 1 : 0), layout(nullptr), lock_depth(0),
      directory()
{
    directory.item_deleter = delete_directory_record;
    const char* argument = name ? name : "";
    file = open_data_file(folder, name, 0, 255, false);
    // A reader reads the header, root and directory while no change is under way.
    PACKAGE_LOCK reading(this, false);
    if (!reading.held())
    {
        package_fail(this, 0x1007, argument, __LINE__);
        return;
    }
    if (file)
    {
        if (!read_only)
        {
            close_data_file(&file);
            file = open_data_file(folder, name, 2, 255, false);
            if (!file)
            {
                set_last_error_and_log(0x1005, argument, PACKAGE_SOURCE_PATH, __LINE__);
                return;
            }
            if (!lock_for_writing(this, argument))
                return;
        }
        char magic[8] = {};
        INT_U16 version = 0;
        file->seek(0, false);
        if (file->read(magic, 8) < 1)
        {
            package_fail(this, 0x1007, argument, __LINE__);
            return;
        }
        if (memcmp(magic, MAGIC, 7) != 0)
        {
            package_fail(this, 0x1009, argument, __LINE__);
            return;
        }
        if (!file->read_u16(&version))
        {
            package_fail(this, 0x1007, argument, __LINE__);
            return;
        }
        if (static_cast<INT_S16>(version) > static_cast<INT_S16>(PACKAGE_VERSION))
        {
            package_fail(this, 0x100A, argument, __LINE__);
            return;
        }
        header_position = file->tell();
        if (!file->read_u32(&block_size) || !file->read_u32(&root_position) || !file->read_u32(&free_head) ||
            !file->read_u32(&free_tail))
        {
            package_fail(this, 0x1007, argument, __LINE__);
            return;
        }
        // A block size outside this range cannot come from a package: refuse it
        // before anything is allocated from it.
        if (block_size < 1 || block_size > PACKAGE_MAX_BLOCK_SIZE)
        {
            package_fail(this, 0x1009, argument, __LINE__);
            return;
        }
        if (!package_record_fits(this, root_position, 28))
        {
            package_fail(this, 0x1007, argument, __LINE__);
            return;
        }
        file->seek(root_position, false);
        if (!read_root(this))
        {
            package_fail(this, 0x1007, argument, __LINE__);
            return;
        }
    }
    else
    {
        if (!create)
        {
            set_last_error_and_log(0x100C, argument, PACKAGE_SOURCE_PATH, __LINE__);
            return;
        }
        read_only = 0;
        // Created exclusively: a package another process made meanwhile is
        // not emptied.
        file = new DATA_FILE(-1);
        if (!file->create_exclusive(folder, name, 255))
        {
            delete file;
            file = nullptr;
            set_last_error_and_log(0x1006, argument, PACKAGE_SOURCE_PATH, __LINE__);
            return;
        }
        if (file->write(MAGIC, 8) != 8 || !file->write_u16(PACKAGE_VERSION))
        {
            package_fail(this, 0x1008, argument, __LINE__);
            delete_file(&folder, name);
            return;
        }
        header_position = file->tell();
        block_size = block_size_in < 1 ? static_cast<INT_U32>(file_cache_size) : static_cast<INT_U32>(block_size_in);
        if (block_size > PACKAGE_MAX_BLOCK_SIZE)
            block_size = PACKAGE_MAX_BLOCK_SIZE;
        root_position = free_head = free_tail = 0;
        if (!package_write_header_words(this))
        {
            package_fail(this, 0x1008, argument, __LINE__);
            delete_file(&folder, name);
            return;
        }
        root_position = file->tell();
        if (!package_write_header_words(this))
        {
            package_fail(this, 0x1008, argument, __LINE__);
            delete_file(&folder, name);
            return;
        }
        root.position = root_position;
        root.name = strdup("root");
        if (!root.name)
        {
            package_fail(this, 0x100B, nullptr, __LINE__);
            delete_file(&folder, name);
            return;
        }
        if (!package_write_root(this))
        {
            package_fail(this, 0x1008, argument, __LINE__);
            delete_file(&folder, name);
            return;
        }
        if (!close_data_file(&file))
        {
            package_fail(this, 0x1008, argument, __LINE__);
            delete_file(&folder, name);
            return;
        }
        file = open_data_file(folder, name, 2, 255, false);
        if (!file)
        {
            set_last_error_and_log(0x1005, argument, PACKAGE_SOURCE_PATH, __LINE__);
            return;
        }
        if (!lock_for_writing(this, argument))
            return;
    }
    if (keep_directory && !package_load_directory(this))
    {
        package_fail(this, 0x1007, argument, __LINE__);
        return;
    }
    set_last_error(0, nullptr);
}

void package_fail(PACKAGE* package, INT_U16 code, const char* argument, INT_S32 line)
{
    set_last_error_and_log(code, argument, PACKAGE_SOURCE_PATH, line);
    package_forget_layout(package);
    // A package that failed to open is never written back.
    package->directory.clear();
    package->root.first_record = package->root.last_record = nullptr;
    if (package->file)
    {
        // Keep the failure's own last error: the close may only add to it.
        INT_U16 kept_code = last_error_code();
        char kept_argument[1024];
        strncpy(kept_argument, last_error_argument(), sizeof(kept_argument) - 1);
        kept_argument[sizeof(kept_argument) - 1] = 0;
        close_data_file(&package->file);
        set_last_error(kept_code, kept_argument);
    }
}

PACKAGE::~PACKAGE()
{
    if (file)
    {
        if (keep_directory && !read_only)
            package_write_header(this);
        package_free_directory(this);
        close_data_file(&file);
    }
    package_clear_root(&root);
    directory.clear();
    package_forget_layout(this);
}

void package_write_header(PACKAGE* package)
{
    if (!package || !package->file || package->read_only)
        return;
    PACKAGE_LOCK changing(package, true);
    if (!changing.held())
        return;
    // The records before the root: a kill between them leaves the root's
    // last entry short of the list's end, which linking walks past, never
    // beyond it. The free list in the header words is already in the file
    // (adds and frees write it at once).
    package_write_header_words(package);
    for (INT_S32 i = 0; i < package->directory.count; i++)
        package_write_entry_record(package, static_cast<PACKAGE_ENTRY*>(package->directory.items[i]));
    package->file->flush();
    package_write_root(package);
}

bool package_load_directory(PACKAGE* package)
{
    if (!package || !package->file || package->root.first_entry == 0)
        return true;
    PACKAGE_LOCK reading(package, false);
    if (!reading.held())
        return false;
    DATA_FILE* file = package->file;
    // Records cannot overlap, so together they fit in the file: a walk that
    // reads more than that has met a cycle.
    INT_U64 budget = package_chain_budget(package);
    INT_U64 consumed = 0;
    PACKAGE_ENTRY* previous = package->root.last_record;
    INT_U32 position = package->root.first_entry;
    PACKAGE_ENTRY scratch = {};
    bool ok = true;
    for (;;)
    {
        if (!package_record_fits(package, position, 20))
        {
            ok = false;
            break;
        }
        file->seek(position, false);
        if (file->eof())
            break;
        if (!package_read_entry_record(package, &scratch))
        {
            ok = false;
            break;
        }
        consumed += 20 + (scratch.name ? strlen(scratch.name) : 0);
        if (consumed > budget)
        {
            ok = false;
            break;
        }
        PACKAGE_ENTRY* record = package_copy_entry(&scratch);
        if (!record)
        {
            ok = false;
            break;
        }
        if (!package->directory.add(record))
        {
            delete_directory_record(record, 0);
            ok = false;
            break;
        }
        if (!package->root.first_record)
            package->root.first_record = record;
        if (previous)
            previous->next_record = record;
        previous = record;
        if (scratch.next_entry == 0)
            break;
        position = scratch.next_entry;
    }
    package_clear_entry(&scratch);
    package->root.last_record = previous;
    return ok;
}

void package_free_directory(PACKAGE* package)
{
    if (!package)
        return;
    package->directory.clear();
    package->root.first_record = package->root.last_record = nullptr;
}

bool package_read_block(PACKAGE_BLOCK* block, DATA_FILE* file, INT_U32 block_size)
{
    block->position = file->tell();
    INT_S32 length = file->length();
    // The whole block must lie in the file before its buffer is allocated.
    if (block_size < 1 || block_size > PACKAGE_MAX_BLOCK_SIZE || length < 0 ||
        static_cast<INT_U64>(block->position) + 8 + block_size > static_cast<INT_U64>(length))
        return false;
    if (!file->read_u32(&block->link))
        return false;
    if (!block->data)
    {
        block->data = static_cast<INT_U8*>(calloc(block_size, 1));
        if (!block->data)
            return false;
    }
    if (file->read(block->data, static_cast<INT_S32>(block_size)) != static_cast<INT_S32>(block_size))
        return false;
    if (!file->read_u32(&block->used))
        return false;
    return block->used <= block_size;
}

bool package_write_block(PACKAGE_BLOCK* block, DATA_FILE* file, INT_S32 count)
{
    file->seek(block->position, false);
    if (!file->write_u32(block->link))
        return false;
    if (count > 0 && (!block->data || file->write(block->data, count) != count))
        return false;
    return file->write_u32(block->used);
}

bool package_alloc_block(PACKAGE* package, PACKAGE_ENTRY* entry, PACKAGE_BLOCK* block)
{
    DATA_FILE* file = package->file;
    if (!file || package->read_only)
        return false;
    PACKAGE_LOCK changing(package, true);
    if (!changing.held() || !package_check_layout(package, 1))
        return false;
    if (package->free_head != 0)
    {
        if (!package_block_fits(package, package->free_head))
            return false;
        file->seek(package->free_head, false);
        if (!package_read_block(block, file, package->block_size))
            return false;
        INT_U32 taken = block->position;
        package_layout_use(package, taken);
        package->free_head = block->link;
        // A free list that points back at the block just taken is damaged:
        // drop the rest rather than hand the block out twice.
        if (package->free_head == taken)
            package->free_head = 0;
        if (package->free_head == 0)
            package->free_tail = 0;
        if (!package->keep_directory)
            package_write_header_words(package);
        if (block->link != 0)
        {
            block->link = 0;
            package_write_link(package, taken, 0);
        }
    }
    else
    {
        block->position = package_file_length(package);
        block->link = 0;
        if (!block->data)
        {
            block->data = static_cast<INT_U8*>(calloc(package->block_size, 1));
            if (!block->data)
            {
                set_last_error_and_log(0x100B, nullptr, PACKAGE_SOURCE_PATH, __LINE__);
                return false;
            }
        }
        if (!package_write_block(block, file, static_cast<INT_S32>(package->block_size)))
            return false;
        package_layout_use(package, block->position);
    }
    INT_U32 previous_last = entry->last_block;
    block->used = 0;
    entry->last_block = block->position;
    if (entry->first_block == 0)
        entry->first_block = block->position;
    package_write_entry_back(package, entry);
    if (previous_last != 0)
        return package_write_link(package, previous_last, block->position);
    return true;
}

bool package_free_entry_blocks(PACKAGE* package, PACKAGE_ENTRY* entry)
{
    if (!package->file || package->read_only)
        return false;
    PACKAGE_LOCK changing(package, true);
    if (!changing.held())
        return false;
    // A chain that leaves the file would put positions past its end into the
    // list, and every later add would fail on it: it is refused, not freed.
    if (entry->first_block != 0 && !package_chain_is_inside(package, entry->first_block, entry->last_block))
        return set_last_error_and_log(0x1007, package->file->name.text, PACKAGE_SOURCE_PATH, __LINE__);
    const INT_U32 first = entry->first_block;
    const INT_U32 last = entry->last_block;
    // The entry lets go of the chain before the free list takes it, both
    // written at once in either mode: a kill between them loses the blocks,
    // but never leaves them both free and a member's.
    entry->first_block = entry->last_block = 0;
    if (!package_write_entry_record(package, entry) || !package_flush(package))
    {
        entry->first_block = first;
        entry->last_block = last;
        return false;
    }
    package_write_entry_back(package, entry);
    return package_free_chain(package, first, last, true);
}

void package_clear_block(PACKAGE_BLOCK* block)
{
    free(block->data);
    *block = PACKAGE_BLOCK{};
}

void package_clear_entry(PACKAGE_ENTRY* entry)
{
    free(entry->name);
    *entry = PACKAGE_ENTRY{};
}

void package_clear_root(PACKAGE_ROOT* root)
{
    free(root->name);
    *root = PACKAGE_ROOT{};
}
