#pragma once
// The package file: one file holding many named members (entries), each stored
// as a chain of fixed-size blocks, with a free list that recycles the blocks of
// replaced entries. Every number is in the file's byte order (its first byte)
// and every stored position is a DATA_FILE position (physical offset - 1), so 0
// means "none".
//
// Stored layout (positions):
//   0  "MARNPKG\0"   8 bytes, the first 7 compared
//   8  u16 version   1
//  10  u32 block size (header_position)
//  14  u32 root position
//  18  u32 free-list head, 0 when empty
//  22  u32 free-list tail, 0 when empty
//  26  root record: u32 4, "root", u32 first entry, u32 last entry, 3 x u32 reserved
// Entry record: u32 name length n, n name bytes, u32 first block, u32 last block,
//               u32 next entry, u32 length.
// Block (block size + 8 bytes): u32 link, block-size data bytes, u32 used.
//
// Everything read from a package is checked before use: the block size lies in
// [1, 52428800], name lengths are bounded by the bytes left in the file, a
// block's used count by the block size, and every walk of a chain ends with a
// failure at a link outside the file or after more steps than the file can hold
// records (which also ends a cycle).
#include "core/types.h"
#include "core/data_file.h"
#include "core/folder.h"
#include "core/ptrarray.h"

#include <vector>

constexpr INT_U16 PACKAGE_VERSION = 1;
constexpr INT_U32 PACKAGE_MAX_BLOCK_SIZE = 52428800;

class PACKAGE;
struct PACKAGE_LAYOUT;
struct iovec;

// An entry in memory.
struct PACKAGE_ENTRY
{
    INT_U32 position;       // of its record
    char* name;             // owned
    INT_U32 first_block;
    INT_U32 last_block;
    INT_U32 next_entry;
    INT_U32 length;         // member size as recorded when stored
    // Directory mode only: the next directory record in list order, and the
    // directory record this entry was copied from (a directory record points to
    // itself), through which changes reach the record. Both borrowed.
    PACKAGE_ENTRY* next_record;
    PACKAGE_ENTRY* directory_record;
};

// A block in memory.
struct PACKAGE_BLOCK
{
    INT_U32 position;
    INT_U32 link;
    INT_U8* data;           // owned, block-size bytes, allocated on first use
    INT_U32 used;
};

// The root record in memory.
struct PACKAGE_ROOT
{
    INT_U32 position;
    char* name;             // owned
    INT_U32 first_entry;
    INT_U32 last_entry;
    INT_U32 reserved[3];    // read and written back unchanged
    PACKAGE_ENTRY* first_record;   // directory mode: list ends, borrowed from directory
    PACKAGE_ENTRY* last_record;
};

// Progress of an add or extract: done counts the member bytes moved so far
// including the current block; total is the member's (extract) or source's
// (add) length. The result is ignored.
typedef bool (*PACKAGE_PROGRESS_CALLBACK)(PACKAGE* package, INT_U32 done, INT_U32 total, PTR_INT_CAST user_value);

class PACKAGE
{
public:
    // Opens the package, or creates it when missing and create is set (a package
    // made here is writable). block_size is used only when creating; below 1 it
    // means file_cache_size. Success shows in file being non-null; failure sets
    // the last error (0x1005-0x100C).
    //
    // One writer, many readers, in this process or others (advisory locks on
    // the open file, fcntl OFD locks, which die with the descriptor):
    // - A writable package holds the writer's lock until it is destroyed: a
    //   second writable open fails at once with 0x1005 naming the file "which
    //   another writer has open".
    // - Each change (an add, a directory write-back) holds the data lock
    //   exclusively, and each read (an open, a lookup, an extract of a
    //   read-only package) holds it shared, so a read sees the package as it
    //   was before or after every change, never in between: an extract gives
    //   a member whole as before or after a replace, or fails. A read waits
    //   for the change under way to end, and a change waits for the reads
    //   under way; a waiting change lets no new read start, and a read that
    //   waits goes before the writer's next change, so neither side starves.
    // - A read-only package looks at the file again for every read: an
    //   extract or a lookup on disk sees the members as they are now. In
    //   directory mode the list of members is the one read at open (members
    //   added since are not seen), each member's content the current one.
    // - A read in a process that is changing the same file through another
    //   package object (from a progress callback), or the reverse, would wait
    //   for itself: it fails at once (0x1007 reading, 0x1008 changing). A
    //   read inside another read of the same file in this process (through
    //   a second object, from a progress callback) shares that read's hold:
    //   it neither waits for nor lets in a writer, and ends.
    // - Where the file system keeps no locks the packages go on without them.
    PACKAGE(const FOLDER& folder, const char* name, bool create, INT_S32 block_size, bool keep_directory,
            bool read_only);
    // Writes the directory back (directory mode, unless read-only) and closes.
    virtual ~PACKAGE();

    PACKAGE(const PACKAGE&) = delete;
    PACKAGE& operator=(const PACKAGE&) = delete;

    DATA_FILE* file;            // owned; null when opening or creating failed
    INT_U32 header_position;    // of the block-size field (10)
    INT_U32 block_size;
    INT_U32 root_position;
    INT_U32 free_head;
    INT_U32 free_tail;
    PACKAGE_ROOT root;
    INT_U8 keep_directory;      // directory mode
    INT_U8 read_only;
    // Owned; the blocks in use and free, kept between adds once the layout
    // has been found sound (package_check_layout, package_walk_layout); null
    // until then, and again when the package cannot keep it (see
    // package_forget_layout).
    PACKAGE_LAYOUT* layout;
    // Nesting depth of the data lock held by this object (PACKAGE_LOCK).
    INT_S32 lock_depth;
    PTRARRAY directory;         // owns its PACKAGE_ENTRY records (directory mode)
};

// Unless read-only: writes the four header words, every directory record and
// then the root record at their positions; the package stays open.
void package_write_header(PACKAGE* package);
// Reads the entry list into directory records; false when the list is damaged
// (the records read before the damage are kept).
bool package_load_directory(PACKAGE* package);
void package_free_directory(PACKAGE* package);

// Reads the block at the file's current position: link, block_size data bytes,
// used. False when a read fails, the block does not fit in the file or used
// exceeds block_size.
bool package_read_block(PACKAGE_BLOCK* block, DATA_FILE* file, INT_U32 block_size);
// Writes link, count data bytes and used at the block's position.
bool package_write_block(PACKAGE_BLOCK* block, DATA_FILE* file, INT_S32 count);
// Appends one block to the entry's chain (from the free list, else at the end of
// the file); false when the package is damaged or memory runs out. Before a
// block is taken the package's layout is checked (package_check_layout): a
// free list that loops, leaves the file, never meets its recorded tail or has
// a block overlapping another free block, a record or a member's block is
// refused with 0x1007 and nothing is taken. A list that runs on past its
// recorded tail (a free cut short by a kill) ends where the walk ends.
bool package_alloc_block(PACKAGE* package, PACKAGE_ENTRY* entry, PACKAGE_BLOCK* block);
// Moves all blocks of the entry to the end of the free list: the entry's record
// is written without them first, then the list takes them and the header is
// written, in directory mode too. A chain that does not end at the entry's
// last block inside the file is refused (0x1007) and nothing changes.
bool package_free_entry_blocks(PACKAGE* package, PACKAGE_ENTRY* entry);

void package_clear_block(PACKAGE_BLOCK* block);
void package_clear_entry(PACKAGE_ENTRY* entry);
void package_clear_root(PACKAGE_ROOT* root);

// Entry operations. Names compare byte for byte.
// Searches the entry list on disk; on success entry holds the record found.
// When the answer is false the entry is cleared (its name freed).
bool package_find_entry(PACKAGE* package, const char* name, PACKAGE_ENTRY* entry);
// The same in either mode (directory records in directory mode).
bool package_entry_exists(PACKAGE* package, const char* name, PACKAGE_ENTRY* entry);
// Writes a new, empty entry record at the end of the file and then links it
// last.
bool package_append_entry(PACKAGE* package, const char* name, PACKAGE_ENTRY* entry);

// Stores a file as a member; a null entry_name means source_name. The content
// goes into free or appended blocks first; only then is it made reachable (the
// entry record's blocks and length, one write; a new entry's record is linked
// after it), and only then are a replaced member's old blocks freed. So a kill
// leaves every member old or new, and a new member complete or absent; a
// failure (0x1008 on a full disk) cuts what was appended and leaves the
// header, free list and entries as they were. A replaced member's blocks are
// reused by later adds, not by the replacing one. An add never writes where
// another member's blocks or a record lie: a package whose free list or
// records overlap them is refused with 0x1007 (package_check_layout) before
// anything is written. In directory mode a replace
// writes its record, and any add that takes free blocks the header, at once
// (so no block the file still names is reused); a new member is linked in the
// file with the directory. The entry's length is the number of bytes stored.
bool package_add_file(PACKAGE* package, const FOLDER& source_folder, const char* source_name,
                      const char* entry_name);
// With replace false an existing member is left alone (false, no last error).
bool package_add_file_with_progress(PACKAGE* package, const FOLDER& source_folder, const char* source_name,
                                    const char* entry_name, bool replace, PACKAGE_PROGRESS_CALLBACK callback,
                                    PTR_INT_CAST user_value);

// Writes a member's content to a file; a null entry_name means target_name. The
// target is written under a temporary name in the same folder (created
// exclusively, never through a link) and renamed over target_name only when the
// whole member was written: a failure leaves no partial file and an existing
// target untouched. A target name that is absolute or has a ".." component is
// refused. A chain whose bytes differ from the entry's recorded length is
// damaged (0x1007), so a torn or half-stored member is never given out whole.
bool package_extract(PACKAGE* package, const FOLDER& target_folder, const char* target_name,
                     const char* entry_name);
bool package_extract_with_progress(PACKAGE* package, const FOLDER& target_folder, const char* target_name,
                                   const char* entry_name, PACKAGE_PROGRESS_CALLBACK callback,
                                   PTR_INT_CAST user_value);

// ---------------------------------------------------------------------------
// Shared by the package code's own files (not for other callers).

// Source path written with every failure to "MARN Platform".
#define PACKAGE_SOURCE_PATH "code/package"
// No record or block lies before the end of the header words.
constexpr INT_U32 PACKAGE_FIRST_RECORD = 26;

// Logical length of the package file; bytes from the file's position to it.
INT_U32 package_file_length(PACKAGE* package);
INT_U32 package_bytes_left(PACKAGE* package);
// Whether size bytes at position lie after the header and inside the file.
bool package_record_fits(PACKAGE* package, INT_U32 position, INT_U64 size);
bool package_block_fits(PACKAGE* package, INT_U32 position);
// Bytes that records and blocks can occupy; a walk that reads more has looped.
INT_U64 package_chain_budget(PACKAGE* package);
// Entry record at the file's current position (name bounded by the bytes left).
bool package_read_entry_record(PACKAGE* package, PACKAGE_ENTRY* entry);
bool package_write_entry_record(PACKAGE* package, const PACKAGE_ENTRY* entry);
// Into its directory record in directory mode, else its record in the file.
bool package_write_entry_back(PACKAGE* package, PACKAGE_ENTRY* entry);
// A directory record copied from an entry (own name; points to itself).
PACKAGE_ENTRY* package_copy_entry(const PACKAGE_ENTRY* source);
// Rewrites the first word (the link) of the block at block_position.
bool package_write_link(PACKAGE* package, INT_U32 block_position, INT_U32 link);
// Reads the link of the block at position; false when no block fits there.
bool package_read_link(PACKAGE* package, INT_U32 position, INT_U32* link);
// Reads the parts straight from the file at position, past the data file's
// buffer (which may hold stale bytes after another's change); false unless
// all of them were read; package_stored_u32 puts a word so read in this
// machine's byte order.
bool package_read_direct(PACKAGE* package, INT_U32 position, struct iovec* parts, int count);
INT_U32 package_stored_u32(PACKAGE* package, INT_U32 value);
// The header words and the root record at their positions.
bool package_write_header_words(PACKAGE* package);
bool package_write_root(PACKAGE* package);
// Writes what is buffered; false when a write of the package file has failed
// since its write_error flag was last cleared.
bool package_flush(PACKAGE* package);
// Before an add or an allocation writes anything: the root and entry records
// overlap nothing else in use, the root's last entry is a record of the list,
// and the free list (walked once, see package_alloc_block) holds no block that
// overlaps a record, a member's block or another free block. False with 0x1007
// when any of that fails. The whole layout is walked once; its blocks are then
// kept in package->layout, which the package's own changes keep up to date,
// and each call checks only the first free_blocks_wanted blocks of the free
// list against it. It is walked again after another process may have changed
// the file (its length or free list differ at the next change) and after a
// change the package cannot follow (a rolled-back add, a freed block that was
// not one member's alone).
bool package_check_layout(PACKAGE* package, INT_U32 free_blocks_wanted);
// A record of the list on disk as a layout walk met it: its position and the
// hash of its name (package_name_hash of the name up to its first zero byte).
struct PACKAGE_RECORD_NAME
{
    INT_U32 position;
    INT_U32 hash;
};
INT_U32 package_name_hash(const char* name, size_t length);
// For the first change on disk after an open, whose lookup would read the
// records again: walks the layout as package_check_layout does and, when it
// is sound, keeps it and puts the list's records in names, in list order.
// False, with no error set and names empty, when a layout is kept already,
// in directory mode, or when the layout is not sound (the check then tells).
bool package_walk_layout(PACKAGE* package, std::vector<PACKAGE_RECORD_NAME>* names);
// Whether the kept layout names position a free block (false without one).
bool package_layout_is_free(PACKAGE* package, INT_U32 position);
// The block now belongs to a member (taken from the free list or appended).
void package_layout_use(PACKAGE* package, INT_U32 position);
// Drops the kept layout: the next check walks the whole file.
void package_forget_layout(PACKAGE* package);

// Holds the package's data lock for one operation: shared for a read of a
// read-only package (which first drops what its file had buffered and reads
// the file's length, and outside directory mode its root, again; members are
// then read straight from the file), exclusive for a change of a writable one
// (whose buffered writes go out before the lock is let go). A writable
// package reads without it: no one else writes. Holds nest within one
// package object, and a read nests within another read of the same file in
// this process without waiting. A child forked during a hold starts with none
// of its own: the locks are open file description locks, which the child's
// inherited descriptors share with the parent, so a package the child opens
// itself waits for the parent's hold as another process's does, and then
// reads or changes it. (A package object the child inherits shares its
// parent's locks: one of its holds is not kept apart from the parent's.)
// held() false: the operation must not go on (last error set).
class PACKAGE_LOCK
{
public:
    PACKAGE_LOCK(PACKAGE* package, bool change);
    ~PACKAGE_LOCK();
    PACKAGE_LOCK(const PACKAGE_LOCK&) = delete;
    PACKAGE_LOCK& operator=(const PACKAGE_LOCK&) = delete;
    bool held() const { return ok; }

private:
    PACKAGE* package;   // borrowed
    bool ok;
    bool counted;       // counted in the package's lock depth
    bool registered;    // counted among this process's holds of the file
    bool change;
    bool locked;        // the data lock is set (not where the file system keeps none)
    int descriptor;     // of the outermost hold, else -1
    INT_U64 device;
    INT_U64 inode;
};
// Whether the chain from first ends at last, every block inside the file.
bool package_chain_is_inside(PACKAGE* package, INT_U32 first, INT_U32 last);
// Appends the chain first..last to the free list: the old tail's link first,
// then the header (written when write_header is set).
bool package_free_chain(PACKAGE* package, INT_U32 first, INT_U32 last, bool write_header);
// Links an entry whose record is written at entry->position after the last
// entry of the list: on disk the last record's next and then the root (a root
// whose last entry falls short of the list's end is walked past), in directory
// mode the directory records only.
bool package_link_entry(PACKAGE* package, PACKAGE_ENTRY* entry);
// The lock call every package lock goes through (fcntl with F_OFD_SETLK or
// F_OFD_SETLKW); tests replace it to act just before a lock is taken.
struct flock;
extern int (*package_lock_call)(int descriptor, int command, struct flock* lock);
// Sets the last error, logs it, and closes a half-opened package's file.
void package_fail(PACKAGE* package, INT_U16 code, const char* argument, INT_S32 line);
