/*
 * Tests the block-chained package format end to end: each test builds packages in a temporary tree
 * through the package functions, then checks the bytes on disk, the block chains, the free list
 * and the extracted files. The checks rely on this layout: byte 0 of the file gives the word
 * order, and each stored offset is one less than its physical offset. The 26-byte header holds the
 * magic, version, block size, root position and free-list head and tail. An entry record holds a
 * name length, the name and four words (first block, last block, next entry, length). A block is a
 * link word, block-size data bytes and a used word. Most tests run both with the directory kept in
 * memory and on disk, and many reopen the package to see what really reached the file.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "core/error.h"
#include "core/package.h"
#include "platform/linux/file_system.h"
#include "folder_helpers.h"
#include "test_support.h"

namespace
{
// Deterministic filler whose content depends on the seed, so a replaced member can be told from
// its old content.
std::string pattern(size_t length, int seed = 1)
{
    std::string bytes(length, 0);
    // Byte i is (i*13 + seed*101 + i/7) & 0xFF; for seed 1, byte 0 is 101 and byte 7 is 91+101+1 =
    // 193.
    for (size_t i = 0; i < length; i++)
        bytes[i] = static_cast<char>((i * 13 + seed * 101 + i / 7) & 0xFF);
    return bytes;
}

// Encodes a word least significant byte first, the order a package with leading byte 0 uses, so
// le32(0x01020304) gives 04 03 02 01.
std::string le32(INT_U32 value)
{
    std::string out(4, 0);
    for (int i = 0; i < 4; i++)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// Reads a little-endian word starting at a physical offset, the inverse of le32; the loop starts
// from the most significant byte and shifts each lower one in.
INT_U32 le32_at(const std::string& bytes, size_t physical)
{
    INT_U32 value = 0;
    for (int i = 3; i >= 0; i--)
        value = value << 8 | static_cast<unsigned char>(bytes[physical + i]);
    return value;
}

// Big-endian encoding, used to build a package whose leading byte selects the reversed word order.
std::string be32(INT_U32 value)
{
    std::string out = le32(value);
    return std::string(out.rbegin(), out.rend());
}

// One progress callback as recorded: bytes done so far and the total expected.
struct PROGRESS_CALL
{
    INT_U32 done;
    INT_U32 total;
    bool operator==(const PROGRESS_CALL& other) const { return done == other.done && total == other.total; }
};

// Progress callback that appends each call to the vector whose address was passed as the user
// value; it returns true on every call.
bool record_progress(PACKAGE*, INT_U32 done, INT_U32 total, PTR_INT_CAST user)
{
    reinterpret_cast<std::vector<PROGRESS_CALL>*>(user)->push_back({done, total});
    return true;
}

// Positions of an entry's blocks, following the links.
std::vector<INT_U32> chain_of(PACKAGE* package, const char* name)
{
    // A position of 0 ends the chain; the 100000 cap stops the walk on a cyclic chain, and a
    // failed block read ends it early.
    std::vector<INT_U32> chain;
    PACKAGE_ENTRY entry = {};
    if (package_entry_exists(package, name, &entry))
    {
        PACKAGE_BLOCK block = {};
        for (INT_U32 position = entry.first_block; position && chain.size() < 100000; position = block.link)
        {
            chain.push_back(position);
            package->file->seek(position, false);
            if (!package_read_block(&block, package->file, package->block_size))
                break;
        }
        package_clear_block(&block);
    }
    package_clear_entry(&entry);
    return chain;
}

class PackageTest : public ::testing::Test
{
protected:
    // Temporary tree holding three folders: the packages in pkg, extraction targets in out, and
    // source files for adds in src.
    TEMP_TREE tree;
    FOLDER folder;
    FOLDER out;

    void SetUp() override
    {
        tree.make_folder("pkg");
        tree.make_folder("out");
        tree.make_folder("src");
        folder = existing_folder_at(tree.sub("pkg"));
        out = existing_folder_at(tree.sub("out"));
    }

    FOLDER src() { return existing_folder_at(tree.sub("src")); }

    // Writes the bytes as src/name and adds that file with a null entry name, so the member takes
    // the source file's name; a failure reports the last error text.
    void add(PACKAGE* package, const std::string& name, const std::string& bytes)
    {
        tree.write_file("src/" + name, bytes);
        ASSERT_TRUE(package_add_file(package, src(), name.c_str(), nullptr)) << last_error_text();
    }

    // On failure this returns a marker holding the error text rather than an empty string, so a
    // failed extract of an empty member can never pass an equality check.
    std::string extracted(PACKAGE* package, const std::string& name)
    {
        if (!package_extract(package, out, "x.out", name.c_str()))
            return "<failed " + std::string(last_error_text()) + ">";
        return tree.read_file("out/x.out");
    }
};
} // namespace

// A fresh package's whole file is fixed: a zero order byte, the 8 magic bytes, version 1, block
// size 1024, root at 26, an empty free list, then the root record's name "root" and 20 zero bytes,
// 55 bytes in all.
TEST_F(PackageTest, NewPackageIsExactlyTheGoldenBytes)
{
    {
        PACKAGE package(folder, "new.pkg", true, 1024, false, false);
        ASSERT_NE(package.file, nullptr);
        EXPECT_EQ(last_error_code(), 0);
    }
    std::string expected = std::string(1, '\0') + std::string("MARNPKG\0", 8) + std::string("\x01\x00", 2) +
                           le32(1024) + le32(26) + le32(0) + le32(0) + le32(4) + "root" + std::string(20, '\0');
    ASSERT_EQ(expected.size(), 55u);
    EXPECT_EQ(tree.read_file("pkg/new.pkg"), expected);

    // A block size of 0 or below is replaced by the current file_cache_size.
    for (INT_S32 asked : {0, -1})
    {
        std::string name = "default" + std::to_string(asked) + ".pkg";
        PACKAGE package(folder, name.c_str(), true, asked, false, false);
        EXPECT_EQ(package.block_size, static_cast<INT_U32>(file_cache_size));
    }
}

TEST_F(PackageTest, ReversedByteOrderPackageIsReadAndExtended)
{
    // One block of 16: link 0, "hi" padded to 16 data bytes, then used = 2.
    std::string block = be32(0) + std::string("hi") + std::string(14, '\0') + be32(2);
    // Leading byte 1 with every word big-endian: header (block size 16, root at 26), root record
    // first and last entry 54, entry "a.txt" at 54 with its one block at 79 and length 2, then
    // that block.
    std::string bytes = std::string(1, '\x01') + std::string("MARNPKG\0", 8) + std::string("\x00\x01", 2) + be32(16) +
                        be32(26) + be32(0) + be32(0) + be32(4) + "root" + be32(54) + be32(54) + be32(0) + be32(0) +
                        be32(0) + be32(5) + "a.txt" + be32(79) + be32(79) + be32(0) + be32(2) + block;
    tree.write_file("pkg/be.pkg", bytes);
    {
        PACKAGE package(folder, "be.pkg", false, 0, false, false);
        ASSERT_NE(package.file, nullptr) << last_error_text();
        EXPECT_EQ(package.block_size, 16u);
        EXPECT_EQ(extracted(&package, "a.txt"), "hi");
        // With block size 16, "b.txt" of 20 bytes needs two blocks; its record goes at the old end
        // of the file, 79 + 24 = 103.
        add(&package, "b.txt", pattern(20));
    }
    // Reopened read-only with the directory in memory, to read back what the writable open wrote
    // in reversed order.
    PACKAGE package(folder, "be.pkg", false, 0, true, true);
    ASSERT_NE(package.file, nullptr);
    EXPECT_EQ(extracted(&package, "a.txt"), "hi");
    EXPECT_EQ(extracted(&package, "b.txt"), pattern(20));
    // The new records went out big-endian too.
    std::string after = tree.read_file("pkg/be.pkg");
    EXPECT_EQ(after.substr(1 + 38, 4), be32(79 + 24));  // root's last entry
}

TEST_F(PackageTest, MembersRoundTripInBothModes)
{
    // Sizes around a block edge: empty, one byte, one short of a block, a full block, one over,
    // and several blocks plus 5.
    const INT_U32 bs = 64;
    const size_t sizes[] = {0, 1, bs - 1, bs, bs + 1, 3 * bs + 5};
    // The package is written in each mode, then each file is read back in both modes, so records
    // from either mode must read the same.
    for (bool keep_directory : {false, true})
    {
        SCOPED_TRACE(keep_directory ? "directory mode" : "on disk");
        std::string name = keep_directory ? "dir.pkg" : "disk.pkg";
        {
            PACKAGE package(folder, name.c_str(), true, bs, keep_directory, false);
            ASSERT_NE(package.file, nullptr);
            for (size_t size : sizes)
                add(&package, "m" + std::to_string(size), pattern(size, static_cast<int>(size)));
        }
        for (bool reopen_directory : {false, true})
        {
            PACKAGE package(folder, name.c_str(), false, 0, reopen_directory, true);
            ASSERT_NE(package.file, nullptr);
            for (size_t size : sizes)
            {
                std::string member = "m" + std::to_string(size);
                EXPECT_EQ(extracted(&package, member), pattern(size, static_cast<int>(size))) << member;
                // Each member takes ceil(size / 64) blocks, and an empty member still takes one;
                // for example 197 bytes gives 4 blocks.
                size_t blocks = size == 0 ? 1 : (size + bs - 1) / bs;
                EXPECT_EQ(chain_of(&package, member.c_str()).size(), blocks) << member;
            }
        }
    }
    // The tail block of a member of block size + 1 holds one byte, then zeros.
    PACKAGE package(folder, "disk.pkg", false, 0, false, true);
    std::vector<INT_U32> chain = chain_of(&package, "m65");
    ASSERT_EQ(chain.size(), 2u);
    PACKAGE_BLOCK block = {};
    package.file->seek(chain[1], false);
    ASSERT_TRUE(package_read_block(&block, package.file, bs));
    EXPECT_EQ(block.used, 1u);
    EXPECT_EQ(block.link, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data) + 1, bs - 1), std::string(bs - 1, '\0'));
    package_clear_block(&block);
}

TEST_F(PackageTest, SourceEndingOnItsBufferEdgeAddsOneEmptyBlock)
{
    // The source's length equals file_cache_size, the buffer size the add reads with.
    PACKAGE package(folder, "edge.pkg", true, 1024, false, false);
    std::string data = pattern(static_cast<size_t>(file_cache_size));
    add(&package, "edge", data);
    // The chain has one block more than size / 1024: an empty block after the data, and the
    // extract still returns exactly the source bytes.
    EXPECT_EQ(chain_of(&package, "edge").size(), data.size() / 1024 + 1);
    EXPECT_EQ(extracted(&package, "edge"), data);
}

TEST_F(PackageTest, ReplacingAMemberWritesAsideThenFreesTheOldBlocks)
{
    for (bool keep_directory : {false, true})
    {
        SCOPED_TRACE(keep_directory ? "directory mode" : "on disk");
        std::string name = keep_directory ? "r1.pkg" : "r0.pkg";
        // With 16-byte blocks each block takes 24 bytes on disk: link, data, used.
        PACKAGE package(folder, name.c_str(), true, 16, keep_directory, false);
        add(&package, "a", pattern(32, 1));
        add(&package, "b", pattern(5, 2));
        // The first entry record lies at 54 and its blocks follow it directly.
        std::vector<INT_U32> old_chain = chain_of(&package, "a");
        // "a" has a one-byte name, so its record spans 54..74 and its two blocks sit at 75 and 99;
        // "b"'s record then starts at 123.
        ASSERT_EQ(old_chain, (std::vector<INT_U32>{54 + 4 + 1 + 16, 54 + 21 + 24}));
        PACKAGE_ENTRY before = {};
        ASSERT_TRUE(package_entry_exists(&package, "a", &before));
        // Taken before the replace: the three new blocks of the 48-byte content are expected at
        // this old end, 24 bytes apart.
        INT_U32 length = package_file_length(&package);

        // The new content goes beside the old, which is freed afterwards.
        add(&package, "a", pattern(48, 3));
        std::vector<INT_U32> new_chain = chain_of(&package, "a");
        EXPECT_EQ(new_chain, (std::vector<INT_U32>{length, length + 24, length + 48}));
        EXPECT_EQ(package.free_head, old_chain[0]);
        EXPECT_EQ(package.free_tail, old_chain[1]);
        PACKAGE_ENTRY after = {};
        ASSERT_TRUE(package_entry_exists(&package, "a", &after));
        // The record stays in place; only its chain and length change.
        EXPECT_EQ(after.position, before.position);
        EXPECT_EQ(after.length, 48u);
        EXPECT_EQ(extracted(&package, "a"), pattern(48, 3));
        EXPECT_EQ(extracted(&package, "b"), pattern(5, 2));
        package_clear_entry(&before);
        package_clear_entry(&after);

        // The next add takes the freed blocks before the file grows.
        length = package_file_length(&package);
        add(&package, "c", pattern(40, 4));
        // "c" needs 3 blocks: the 2 freed blocks, then one after its new record of 21 bytes at the
        // old end.
        EXPECT_EQ(chain_of(&package, "c"), (std::vector<INT_U32>{old_chain[0], old_chain[1], length + 21}));
        // Both freed blocks were taken, so the free list is empty again.
        EXPECT_EQ(package.free_head, 0u);
        EXPECT_EQ(package.free_tail, 0u);
        EXPECT_EQ(extracted(&package, "c"), pattern(40, 4));
        EXPECT_EQ(extracted(&package, "a"), pattern(48, 3));

        // Freeing [A, B, C] onto an empty list: head A, tail C.
        PACKAGE_ENTRY entry = {};
        ASSERT_TRUE(package_entry_exists(&package, "a", &entry));
        ASSERT_TRUE(package_free_entry_blocks(&package, &entry));
        // With the free list empty, the head becomes the chain's first block and the tail its
        // third.
        EXPECT_EQ(package.free_head, new_chain[0]);
        EXPECT_EQ(package.free_tail, new_chain[2]);
        package_clear_entry(&entry);
    }
}

TEST_F(PackageTest, DamagedFreeListIsRefusedBeforeItHandsOutALiveBlock)
{
    // Members "a" and "b" and the freed blocks of "c" in blocks of 16; each
    // case damages the free list in the file, then adds "d".
    std::vector<INT_U32> b_chain, c_chain;
    // Logical position of "c"'s record; one case points head and tail 5 bytes into it, at its
    // first-block word.
    INT_U32 c_record = 0;
    {
        // Block size 16: "a" takes 2 blocks, "b" takes 3 and "c" takes 2, and "c"'s blocks are
        // freed while its record stays.
        PACKAGE package(folder, "good.pkg", true, 16, false, false);
        add(&package, "a", pattern(32, 1));
        add(&package, "b", pattern(40, 2));
        add(&package, "c", pattern(32, 3));
        b_chain = chain_of(&package, "b");
        c_chain = chain_of(&package, "c");
        PACKAGE_ENTRY entry = {};
        ASSERT_TRUE(package_entry_exists(&package, "c", &entry));
        c_record = entry.position;
        ASSERT_TRUE(package_free_entry_blocks(&package, &entry));
        package_clear_entry(&entry);
    }
    ASSERT_EQ(b_chain.size(), 3u);
    ASSERT_EQ(c_chain.size(), 2u);
    const std::string good = tree.read_file("pkg/good.pkg");
    // Free-list head and tail at physical offsets 19 and 23; links at block + 1.
    auto put = [](std::string& bytes, size_t physical, INT_U32 value) { bytes.replace(physical, 4, le32(value)); };
    struct CASE
    {
        const char* what;
        std::function<void(std::string&)> mutate;
    } cases[] = {
        {"link into a live chain", [&](std::string& bytes) {
             // The freed list's last block links on into "b"'s chain, and the tail is set to "b"'s
             // end, so the walk ends where the header says.
             put(bytes, c_chain[1] + 1, b_chain[1]);
             put(bytes, 23, b_chain[2]);
         }},
        {"head in a live chain", [&](std::string& bytes) {
             put(bytes, 19, b_chain[0]);
             put(bytes, 23, b_chain[2]);
         }},
        {"block met twice", [&](std::string& bytes) { put(bytes, c_chain[1] + 1, c_chain[0]); }},
        {"block linking to itself", [&](std::string& bytes) { put(bytes, c_chain[0] + 1, c_chain[0]); }},
        {"tail not the last block", [&](std::string& bytes) { put(bytes, 23, b_chain[0]); }},
        // A block that starts at a zero word ends the list there, so these
        // pass a walk of the list and a comparison of block positions.
        {"head and tail in a live block's unused bytes", [&](std::string& bytes) {
             // "b" holds 40 bytes, so its third block uses 8 data bytes; 12 past that block's
             // start is the zero padding after them.
             put(bytes, 19, b_chain[2] + 12);
             put(bytes, 23, b_chain[2] + 12);
         }},
        {"head and tail on the root record", [&](std::string& bytes) {
             put(bytes, 19, 42);
             put(bytes, 23, 42);
         }},
        {"head and tail in an entry record", [&](std::string& bytes) {
             put(bytes, 19, c_record + 5);
             put(bytes, 23, c_record + 5);
         }},
    };
    for (bool keep_directory : {false, true})
    {
        {
            SCOPED_TRACE(keep_directory ? "sound list, directory mode" : "sound list");
            // Each mode starts from a fresh copy of the sound package, so the expected positions
            // hold again.
            tree.write_file("pkg/ok.pkg", good);
            PACKAGE package(folder, "ok.pkg", false, 0, keep_directory, false);
            add(&package, "d", pattern(48, 4));
            // The freed blocks first, then one after d's record at the old end.
            const INT_U32 end = static_cast<INT_U32>(good.size() - 1) + 21;
            EXPECT_EQ(chain_of(&package, "d"), (std::vector<INT_U32>{c_chain[0], c_chain[1], end}));
            EXPECT_EQ(extracted(&package, "d"), pattern(48, 4));
            EXPECT_EQ(extracted(&package, "b"), pattern(40, 2));
        }
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (keep_directory ? " (directory mode)" : ""));
            std::string bytes = good;
            c.mutate(bytes);
            tree.write_file("pkg/bad.pkg", bytes);
            {
                PACKAGE package(folder, "bad.pkg", false, 0, keep_directory, false);
                ASSERT_NE(package.file, nullptr);
                tree.write_file("src/d", pattern(48, 4));
                // Every damaged case must be refused by the add, and the expected code is 0x1007
                // in each one.
                EXPECT_FALSE(package_add_file(&package, src(), "d", nullptr));
                EXPECT_EQ(last_error_code(), 0x1007);
                EXPECT_EQ(extracted(&package, "a"), pattern(32, 1));
                EXPECT_EQ(extracted(&package, "b"), pattern(40, 2));
            }
            // Refused before anything was written: the package opens as it was.
            EXPECT_EQ(tree.read_file("pkg/bad.pkg"), bytes);
            // Reopened read-only in the other mode, so the members must read back from the file
            // whichever way the directory is loaded.
            PACKAGE reopened(folder, "bad.pkg", false, 0, !keep_directory, true);
            ASSERT_NE(reopened.file, nullptr);
            EXPECT_EQ(extracted(&reopened, "a"), pattern(32, 1));
            EXPECT_EQ(extracted(&reopened, "b"), pattern(40, 2));
        }
    }
}

namespace
{
// Bytes this process has read from files so far; -1 when the system does
// not tell.
long long bytes_read_so_far()
{
    // rchar in /proc/self/io counts the bytes this process has read through read calls; a missing
    // file or a missing line gives -1.
    FILE* file = fopen("/proc/self/io", "re");
    if (!file)
        return -1;
    char line[128];
    long long value = -1;
    while (fgets(line, sizeof line, file))
        if (sscanf(line, "rchar: %lld", &value) == 1)
            break;
    fclose(file);
    return value;
}

// Small buffers while it lives: a data file's refill reads little more than
// asked.
struct SMALL_BUFFERS
{
    // Stores the global value at construction so the destructor restores it even when an assertion
    // ends the test early.
    INT_S32 saved = file_cache_size;
    SMALL_BUFFERS() { file_cache_size = 1024; }
    ~SMALL_BUFFERS() { file_cache_size = saved; }
};
} // namespace

// After the first add of an open package has walked its layout, a replace
// reads about its own records and blocks, not the whole package again.
TEST_F(PackageTest, ReplacesDoNotWalkTheWholePackageAgain)
{
    // The read counts are process-wide, so the test is skipped where the kernel does not publish
    // them.
    if (bytes_read_so_far() < 0)
        GTEST_SKIP() << "no read counts in /proc/self/io";
    SMALL_BUFFERS small_buffers;
    {
        // Built in directory mode, so 4000 adds write records without walking the file on each
        // one.
        PACKAGE package(folder, "many.pkg", true, 16, true, false);
        tree.write_file("src/small", pattern(10, 1));
        for (int i = 0; i < 4000; i++)
            ASSERT_TRUE(package_add_file(&package, src(), "small", ("m" + std::to_string(i)).c_str()));
    }
    const long long size = static_cast<long long>(tree.read_file("pkg/many.pkg").size());
    const int replaces = 20;
    for (bool keep_directory : {false, true})
    {
        SCOPED_TRACE(keep_directory ? "directory mode" : "on disk");
        PACKAGE package(folder, "many.pkg", false, 0, keep_directory, false);
        ASSERT_NE(package.file, nullptr);
        // The first add after the open walks the layout; only the replaces after it are measured.
        add(&package, "m0", pattern(10, 2));
        const long long before = bytes_read_so_far();
        for (int i = 0; i < replaces; i++)
            add(&package, i % 2 ? "m0" : "m1", pattern(10, 3 + i));
        // The average bytes read per replace must stay under a quarter of the package size.
        const long long per_replace = (bytes_read_so_far() - before) / replaces;
        EXPECT_LT(per_replace, size / 4) << "a package of " << size << " bytes";
        EXPECT_EQ(extracted(&package, "m1"), pattern(10, 3 + replaces - 2));
        EXPECT_EQ(extracted(&package, "m3999"), pattern(10, 1));
    }
}

// The first add after an open checks the layout from the records and the
// links of chains longer than one block: it does not read every block.
TEST_F(PackageTest, TheFirstAddAfterAnOpenDoesNotReadEveryBlock)
{
    // Skipped when the process read counts are not available.
    if (bytes_read_so_far() < 0)
        GTEST_SKIP() << "no read counts in /proc/self/io";
    SMALL_BUFFERS small_buffers;
    {
        PACKAGE package(folder, "wide.pkg", true, 4096, true, false);
        tree.write_file("src/small", pattern(10, 1));
        tree.write_file("src/long", pattern(20000, 2));
        // Every fiftieth member (m0, m50, m100 and so on) is 20000 bytes and spans 5 blocks of
        // 4096; the rest fit in one block.
        for (int i = 0; i < 300; i++)
            ASSERT_TRUE(package_add_file(&package, src(), i % 50 ? "small" : "long", ("m" + std::to_string(i)).c_str()));
    }
    const long long size = static_cast<long long>(tree.read_file("pkg/wide.pkg").size());
    for (bool keep_directory : {false, true})
    {
        SCOPED_TRACE(keep_directory ? "directory mode" : "on disk");
        PACKAGE package(folder, "wide.pkg", false, 0, keep_directory, false);
        ASSERT_NE(package.file, nullptr);
        // A new member: on disk its lookup meets every record too.
        const std::string added = keep_directory ? "new2" : "new1";
        const long long before = bytes_read_so_far();
        add(&package, added, pattern(10, 3));
        // The measured read covers the add's layout check and, on disk, a lookup through all the
        // records.
        EXPECT_LT(bytes_read_so_far() - before, size / 4) << "a package of " << size << " bytes";
        // The blocks of a long member are still in use: a replace of another
        // member takes the freed block, not one of them.
        add(&package, "m1", pattern(10, 4));
        add(&package, "m2", pattern(10, 5));
        // m50 is a long member; its content must survive the two replaces that reuse a freed
        // block.
        EXPECT_EQ(extracted(&package, "m50"), pattern(20000, 2));
        EXPECT_EQ(extracted(&package, "m1"), pattern(10, 4));
        EXPECT_EQ(extracted(&package, "m2"), pattern(10, 5));
        EXPECT_EQ(extracted(&package, added), pattern(10, 3));
    }
}

// The first add on disk after an open finds its member among the records
// the layout walk met by a hash of their names: one of two names with the
// same hash is replaced, not the other.
TEST_F(PackageTest, TheFirstAddOnDiskReplacesTheMemberOfItsName)
{
    // The test relies on the two names having the same hash; if the hash changes, this assertion
    // fails first.
    ASSERT_EQ(package_name_hash("n512789", 7), package_name_hash("n749192", 7));
    {
        PACKAGE package(folder, "same.pkg", true, 16, false, false);
        add(&package, "n512789", pattern(20, 1));
        add(&package, "n749192", pattern(20, 2));
    }
    for (const char* replaced : {"n512789", "n749192"})
    {
        SCOPED_TRACE(replaced);
        // Each case starts from a fresh copy, so the replace is the first add after the open.
        tree.write_file("pkg/copy.pkg", tree.read_file("pkg/same.pkg"));
        PACKAGE package(folder, "copy.pkg", false, 0, false, false);
        ASSERT_NE(package.file, nullptr);
        add(&package, replaced, pattern(30, 3));
        const bool first = strcmp(replaced, "n512789") == 0;
        EXPECT_EQ(extracted(&package, "n512789"), first ? pattern(30, 3) : pattern(20, 1));
        EXPECT_EQ(extracted(&package, "n749192"), first ? pattern(20, 2) : pattern(30, 3));
        PACKAGE_ENTRY entry = {};
        ASSERT_TRUE(package_entry_exists(&package, "n749192", &entry));
        // n749192 was added last, so its record ends the list; a zero next entry shows the replace
        // wrote no new record.
        EXPECT_EQ(entry.next_entry, 0u) << "a replace adds no record";
        package_clear_entry(&entry);
    }
}

// A block that a damaged record gives to a second member is not handed out
// when the first member is replaced: the layout kept between adds cannot
// follow that free, and the next add walks the file and refuses it.
TEST_F(PackageTest, ABlockTwoMembersShareIsNotHandedOutAfterAReplace)
{
    // With block size 16, "a" of 32 bytes takes 2 blocks and "b" of 16 bytes takes 1.
    std::vector<INT_U32> a_chain;
    INT_U32 b_record = 0;
    {
        PACKAGE package(folder, "shared.pkg", true, 16, false, false);
        add(&package, "a", pattern(32, 1));
        add(&package, "b", pattern(16, 2));
        a_chain = chain_of(&package, "a");
        PACKAGE_ENTRY entry = {};
        ASSERT_TRUE(package_entry_exists(&package, "b", &entry));
        b_record = entry.position;
        package_clear_entry(&entry);
    }
    ASSERT_EQ(a_chain.size(), 2u);
    // b's record (name "b") names a's last block as its whole chain.
    std::string bytes = tree.read_file("pkg/shared.pkg");
    // Physical offsets 1 + record + 5 and + 9 are the first- and last-block words after the
    // one-byte name "b".
    bytes.replace(1 + b_record + 5, 4, le32(a_chain[1]));
    bytes.replace(1 + b_record + 9, 4, le32(a_chain[1]));
    tree.write_file("pkg/shared.pkg", bytes);
    for (bool keep_directory : {false, true})
    {
        SCOPED_TRACE(keep_directory ? "directory mode" : "on disk");
        tree.write_file("pkg/copy.pkg", bytes);
        PACKAGE package(folder, "copy.pkg", false, 0, keep_directory, false);
        ASSERT_NE(package.file, nullptr);
        // The add of "c" walks the layout; the replace of "a" then frees a's chain, shared last
        // block included, into the free list.
        add(&package, "c", pattern(20, 3));
        add(&package, "a", pattern(20, 4));
        EXPECT_EQ(package.free_head, a_chain[0]);
        const std::string before = tree.read_file("pkg/copy.pkg");
        tree.write_file("src/d", pattern(48, 5));
        // The add needs 3 blocks and would reach the freed block that "b" still uses, so it must
        // fail with 0x1007 and leave the file unchanged.
        EXPECT_FALSE(package_add_file(&package, src(), "d", nullptr));
        EXPECT_EQ(last_error_code(), 0x1007);
        EXPECT_EQ(tree.read_file("pkg/copy.pkg"), before);
        EXPECT_EQ(extracted(&package, "a"), pattern(20, 4));
        EXPECT_EQ(extracted(&package, "c"), pattern(20, 3));
    }
}

TEST_F(PackageTest, ReadOnlyOpenLeavesTheFileByteIdentical)
{
    {
        // Block size 32: "one" of 70 bytes takes 3 blocks and "two" takes 1.
        PACKAGE package(folder, "ro.pkg", true, 32, false, false);
        add(&package, "one", pattern(70));
        add(&package, "two", pattern(3));
    }
    std::string before = tree.read_file("pkg/ro.pkg");
    for (bool keep_directory : {false, true})
    {
        {
            PACKAGE package(folder, "ro.pkg", false, 0, keep_directory, true);
            ASSERT_NE(package.file, nullptr);
            EXPECT_EQ(extracted(&package, "one"), pattern(70));
            // An error set before the add must still be the last error after the refused add on a
            // read-only package.
            set_last_error(0x1234, "kept");
            tree.write_file("src/three", "333");
            EXPECT_FALSE(package_add_file(&package, src(), "three", nullptr));
            EXPECT_EQ(last_error_code(), 0x1234);
        }
        EXPECT_EQ(tree.read_file("pkg/ro.pkg"), before);
    }
    // create and read_only together: a missing package is made writable.
    PACKAGE made(folder, "made.pkg", true, 32, false, true);
    ASSERT_NE(made.file, nullptr);
    EXPECT_EQ(made.read_only, 0);
    add(&made, "x", "x");
}

TEST_F(PackageTest, ProgressReportsBytesDoneAndTotal)
{
    PACKAGE package(folder, "p.pkg", true, 1024, false, false);
    tree.write_file("src/big", pattern(2500));
    std::vector<PROGRESS_CALL> calls;
    ASSERT_TRUE(package_add_file_with_progress(&package, src(), "big", nullptr, true, record_progress,
                                               reinterpret_cast<PTR_INT_CAST>(&calls)));
    // Block size 1024 with 2500 bytes: one callback per block, at 1024, 2048 and 2500 done, each
    // with the total of 2500.
    std::vector<PROGRESS_CALL> expected = {{1024, 2500}, {2048, 2500}, {2500, 2500}};
    EXPECT_EQ(calls, expected);
    calls.clear();
    ASSERT_TRUE(package_extract_with_progress(&package, out, "big", nullptr, record_progress,
                                              reinterpret_cast<PTR_INT_CAST>(&calls)));
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(tree.read_file("out/big"), pattern(2500));

    // replace false leaves an existing member alone.
    std::string before = tree.read_file("pkg/p.pkg");
    tree.write_file("src/big", "other");
    calls.clear();
    // The member "big" exists and replace is false, so the add fails with no callbacks and no
    // writes.
    EXPECT_FALSE(package_add_file_with_progress(&package, src(), "big", nullptr, false, record_progress,
                                                reinterpret_cast<PTR_INT_CAST>(&calls)));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(tree.read_file("pkg/p.pkg"), before);
}

TEST_F(PackageTest, DirectoryModeWritesItsRecordsWhenDestroyed)
{
    {
        // Written on disk first, so the directory-mode open below starts from records already in
        // the file.
        PACKAGE package(folder, "d.pkg", true, 16, false, false);
        add(&package, "a", "aaa");
    }
    {
        PACKAGE package(folder, "d.pkg", false, 0, true, false);
        add(&package, "b", "bbbb");
    }
    PACKAGE package(folder, "d.pkg", false, 0, false, true);
    PACKAGE_ENTRY a = {};
    PACKAGE_ENTRY b = {};
    ASSERT_TRUE(package_find_entry(&package, "a", &a));
    ASSERT_TRUE(package_find_entry(&package, "b", &b));
    // The directory-mode add linked a's record to b and moved the root's last entry to b, and the
    // destructor wrote both.
    EXPECT_EQ(a.next_entry, b.position);
    EXPECT_EQ(package.root.last_entry, b.position);
    EXPECT_EQ(package.root.first_entry, a.position);
    EXPECT_EQ(extracted(&package, "b"), "bbbb");
    package_clear_entry(&a);
    package_clear_entry(&b);
}

TEST_F(PackageTest, OpeningFailuresSetTheirCodes)
{
    std::string good;
    {
        // An empty package of block size 16, 55 bytes, is the base each case alters.
        PACKAGE package(folder, "good.pkg", true, 16, false, false);
    }
    good = tree.read_file("pkg/good.pkg");
    struct CASE
    {
        const char* what;
        size_t offset;
        std::string bytes;
        // The code expected from last_error_code after the open; 0 means the open succeeds.
        INT_U16 code;   // 0: opens
    } cases[] = {
        {"magic", 3, "X", 0x1009},
        {"ninth magic byte is free", 8, "Z", 0},
        {"version 2", 9, std::string("\x02\x00", 2), 0x100A},
        {"version 0", 9, std::string("\x00\x00", 2), 0},
        {"block size 0", 11, le32(0), 0x1009},
        {"block size too large", 11, le32(52428801), 0x1009},
        {"root outside", 15, le32(100000), 0x1007},
        {"root name too long", 27, le32(0x7FFFFFFF), 0x1007},
    };
    for (const CASE& c : cases)
    {
        std::string bytes = good;
        bytes.replace(c.offset, c.bytes.size(), c.bytes);
        tree.write_file("pkg/case.pkg", bytes);
        PACKAGE package(folder, "case.pkg", false, 0, false, false);
        // The open must fail exactly when the case gives a code, and a failed open names the file
        // in the error argument.
        EXPECT_EQ(package.file == nullptr, c.code != 0) << c.what;
        EXPECT_EQ(last_error_code(), c.code) << c.what;
        if (c.code)
        {
            EXPECT_STREQ(last_error_argument(), "case.pkg") << c.what;
        }
    }
    // Without create a missing file fails with 0x100C and nothing is created.
    PACKAGE missing(folder, "missing.pkg", false, 0, false, false);
    EXPECT_EQ(missing.file, nullptr);
    EXPECT_EQ(last_error_code(), 0x100C);
    EXPECT_FALSE(tree.exists("pkg/missing.pkg"));
    // Extracting from a package whose open failed gives 0x100D.
    EXPECT_FALSE(package_extract(&missing, out, "x", nullptr));
    EXPECT_EQ(last_error_code(), 0x100D);
}

TEST_F(PackageTest, DamagedPackagesFailWithoutPartialOutput)
{
    // One member "m" of 40 bytes in blocks of 16: entry record at 54, blocks at
    // 75, 99 and 123, end at 147 (physical offsets are one more).
    {
        PACKAGE package(folder, "good.pkg", true, 16, false, false);
        add(&package, "m", pattern(40));
    }
    const std::string good = tree.read_file("pkg/good.pkg");
    // 148 physical bytes: the order byte plus logical offsets 0..146, matching the layout given
    // above.
    ASSERT_EQ(good.size(), 148u);
    typedef std::function<void(std::string&)> MUTATION;
    // Returns a mutation that writes the given bytes at a physical offset.
    auto put = [](size_t physical, std::string value) {
        return [=](std::string& bytes) { bytes.replace(physical, value.size(), value); };
    };
    // Returns a mutation that truncates the file to the given physical length.
    auto cut = [](size_t length) { return [=](std::string& bytes) { bytes.resize(length); }; };
    struct CASE
    {
        const char* what;
        MUTATION mutate;
    } cases[] = {
        {"truncated in the header", cut(5)},
        {"truncated in the root", cut(40)},
        {"truncated in the entry", cut(65)},
        {"truncated in a block", cut(110)},
        {"last byte missing", cut(147)},
        {"block cycle", put(124, le32(75))},
        {"block link outside", put(76, le32(0x00100000))},
        {"block link into the header", put(76, le32(3))},
        {"used above block size", put(120, le32(17))},
        {"first block outside", put(60, le32(0xFFFFFF00))},
        {"huge name length", put(55, le32(0xFFFFFFF0))},
        {"entry cycle", [](std::string& bytes) {
             // Renaming the member to "x" makes a lookup of "m" go past this record, and next
             // entry 54 points the record at itself.
             bytes[59] = 'x';
             bytes.replace(68, 4, le32(54));
         }},
        {"entry link outside", [](std::string& bytes) {
             bytes[59] = 'x';
             // Renamed as above, with next entry 5000, past the end of the 147-byte file.
             bytes.replace(68, 4, le32(5000));
         }},
        {"recorded length above the chain's bytes", put(72, le32(41))},
        {"recorded length below the chain's bytes", put(72, le32(39))},
        {"wrong magic", put(1, "MARNPKX")},
        {"version 2", put(9, std::string("\x02\x00", 2))},
    };
    for (const CASE& c : cases)
    {
        for (bool keep_directory : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (keep_directory ? " (directory mode)" : ""));
            std::string bytes = good;
            c.mutate(bytes);
            tree.write_file("pkg/bad.pkg", bytes);
            tree.write_file("out/m", "old content");
            // Cleared first, so a non-zero code below can only come from this open or from the
            // calls after it.
            set_last_error(0, nullptr);
            PACKAGE package(folder, "bad.pkg", false, 0, keep_directory, true);
            if (package.file)
            {
                EXPECT_FALSE(package_extract(&package, out, "m", nullptr));
                PACKAGE_ENTRY entry = {};
                // A name that matches no record makes the lookup go through every record, so
                // damage the extract did not reach is still met.
                EXPECT_FALSE(package_entry_exists(&package, "zzz", &entry));
                package_clear_entry(&entry);
            }
            EXPECT_NE(last_error_code(), 0);
            // out must still hold only the old "m", with no new, partial or temporary file beside
            // it.
            EXPECT_EQ(folder_names(tree.sub("out")), std::set<std::string>{"m"});
            EXPECT_EQ(tree.read_file("out/m"), "old content");
        }
    }
}

TEST_F(PackageTest, ExtractRefusesUnsafeOrMissingTargets)
{
    PACKAGE package(folder, "t.pkg", true, 16, false, false);
    add(&package, "m", "content");
    tree.make_folder("out/sub");
    // Each target is absolute or contains "..", including "sub/.." which names out itself, and
    // each must be refused with 0x100F.
    for (const char* target : {"/abs", "..", "../escape", "sub/../../escape", "sub/.."})
    {
        EXPECT_FALSE(package_extract(&package, out, target, "m")) << target;
        EXPECT_EQ(last_error_code(), 0x100F) << target;
        EXPECT_STREQ(last_error_argument(), target);
    }
    EXPECT_FALSE(tree.exists("escape"));
    EXPECT_EQ(folder_names(tree.sub("out")), std::set<std::string>{"sub"});

    // A subfolder below the target folder is fine; a null entry name means the target name.
    ASSERT_TRUE(package_extract(&package, out, "sub/copy", "m"));
    EXPECT_EQ(tree.read_file("out/sub/copy"), "content");
    ASSERT_TRUE(package_extract(&package, out, "m", nullptr));
    EXPECT_EQ(tree.read_file("out/m"), "content");

    // A missing member fails with 0x1010, names the member, and creates nothing.
    EXPECT_FALSE(package_extract(&package, out, "nothing", nullptr));
    EXPECT_EQ(last_error_code(), 0x1010);
    EXPECT_STREQ(last_error_argument(), "nothing");
    EXPECT_FALSE(tree.exists("out/nothing"));
    EXPECT_EQ(folder_names(tree.sub("out")), (std::set<std::string>{"m", "sub"}));

    // A link at the target is replaced, never written through.
    tree.write_file("victim", "untouched");
    // out/link points at a file outside out; the extract must replace the link itself.
    ASSERT_EQ(symlink(tree.sub("victim").c_str(), tree.sub("out/link").c_str()), 0);
    ASSERT_TRUE(package_extract(&package, out, "link", "m"));
    EXPECT_EQ(tree.read_file("victim"), "untouched");
    EXPECT_EQ(tree.read_file("out/link"), "content");
}

TEST_F(PackageTest, AddingFailsCleanlyWithoutASource)
{
    PACKAGE package(folder, "s.pkg", true, 16, false, false);
    EXPECT_FALSE(package_add_file(&package, src(), "absent", nullptr));
    // The error argument is the source name, and no entry is added for it.
    EXPECT_EQ(last_error_code(), 0x100E);
    EXPECT_STREQ(last_error_argument(), "absent");
    PACKAGE_ENTRY entry = {};
    EXPECT_FALSE(package_entry_exists(&package, "absent", &entry));
}

TEST_F(PackageTest, RunningOutOfSpaceFailsAndKeepsEarlierFiles)
{
    {
        PACKAGE package(folder, "big.pkg", true, 1024, false, false);
        add(&package, "big", pattern(200000));
    }
    tree.write_file("out/big", "old");
    tree.write_file("src/more", pattern(300000, 5));
    // Taken before the child processes run, so each child uses the folder the parent set up.
    const FOLDER source = src();
    // File sizes are capped in a child process, which opens the package of
    // its own; the parent checks what is left.
    auto limited = [](rlim_t bytes) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    EXPECT_EXIT(
        {
            PACKAGE package(folder, "big.pkg", false, 0, false, true);
            limited(100000);
            bool ok = package_extract(&package, out, "big", nullptr);
            _exit(!ok && last_error_code() == 0x1008 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The extract ran out of space in the child, and the old out/big must still be intact with no
    // other file left in out.
    EXPECT_EQ(tree.read_file("out/big"), "old");
    EXPECT_EQ(folder_names(tree.sub("out")), std::set<std::string>{"big"});

    // The limit leaves 50000 bytes of growth, less than the 300000-byte source, so the add fails
    // with 0x1008.
    EXPECT_EXIT(
        {
            PACKAGE package(folder, "big.pkg", false, 0, false, false);
            limited(package_file_length(&package) + 50000);
            bool ok = package_add_file(&package, source, "more", nullptr);
            _exit(!ok && last_error_code() == 0x1008 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(PackageTest, AMissingMemberLeavesNothingInTheEntry)
{
    {
        // Block size 16, two one-block members; the lookups below only read records.
        PACKAGE package(folder, "l.pkg", true, 16, false, false);
        add(&package, "first", "1");
        add(&package, "second", "22");
    }
    struct CASE
    {
        const char* what;
        bool keep_directory;
        // Each lookup function is run in the package mode the case names.
        bool (*find)(PACKAGE*, const char*, PACKAGE_ENTRY*);
    } cases[] = {
        {"find on disk", false, package_find_entry},
        {"exists on disk", false, package_entry_exists},
        {"exists in directory mode", true, package_entry_exists},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        PACKAGE package(folder, "l.pkg", false, 0, c.keep_directory, true);
        // A found member's record, then a miss: the miss frees and clears it,
        // so a caller that does not clear the entry leaks nothing.
        PACKAGE_ENTRY entry = {};
        ASSERT_TRUE(c.find(&package, "second", &entry));
        // A miss after a hit clears the record the hit left in the entry: name, positions, next
        // entry and the directory pointer.
        EXPECT_FALSE(c.find(&package, "third", &entry));
        EXPECT_EQ(entry.name, nullptr);
        EXPECT_EQ(entry.position, 0u);
        EXPECT_EQ(entry.first_block, 0u);
        EXPECT_EQ(entry.next_entry, 0u);
        EXPECT_EQ(entry.directory_record, nullptr);
        // A null name also returns false and leaves the entry cleared.
        EXPECT_FALSE(c.find(&package, nullptr, &entry));
        EXPECT_EQ(entry.name, nullptr);
    }
}

TEST_F(PackageTest, FreeingAChainThatLeavesTheFileIsRefused)
{
    PACKAGE package(folder, "f.pkg", true, 16, false, false);
    add(&package, "a", pattern(40));
    const std::vector<INT_U32> chain = chain_of(&package, "a");
    ASSERT_EQ(chain.size(), 3u);
    // Logical end of the file; "a" holds 40 bytes in 3 blocks, so its chain ends at the last block
    // before this end.
    const INT_U32 end = package_file_length(&package);
    struct CASE
    {
        const char* what;
        INT_U32 first;
        INT_U32 last;
    } cases[] = {
        {"first block past the end", end + 100, end + 100},
        {"first block in the header", 3, 3},
        {"last block not where the chain ends", chain[0], chain[1]},
        {"last block past the end", chain[0], end + 24},
    };
    const std::string before = tree.read_file("pkg/f.pkg");
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        PACKAGE_ENTRY entry = {};
        ASSERT_TRUE(package_entry_exists(&package, "a", &entry));
        // Only the entry copy in memory is changed; the record in the file stays as it is.
        entry.first_block = c.first;
        entry.last_block = c.last;
        // Every case must fail with 0x1007 and leave the free list empty.
        EXPECT_FALSE(package_free_entry_blocks(&package, &entry));
        EXPECT_EQ(last_error_code(), 0x1007);
        EXPECT_EQ(package.free_head, 0u);
        EXPECT_EQ(package.free_tail, 0u);
        package_clear_entry(&entry);
        package.file->flush();
        EXPECT_EQ(tree.read_file("pkg/f.pkg"), before);
    }
    EXPECT_EQ(extracted(&package, "a"), pattern(40));
}

// A kill between the two writes of a change leaves a package whose header or
// root falls short of what the file holds; the next add carries on from there.
TEST_F(PackageTest, AnAddCarriesOnFromAHalfWrittenChange)
{
    {
        // Block size 16; c's two blocks are freed, so the file has a free list and three records.
        PACKAGE package(folder, "h.pkg", true, 16, false, false);
        add(&package, "a", pattern(32, 1));
        add(&package, "b", pattern(40, 2));
        add(&package, "c", pattern(32, 3));
        PACKAGE_ENTRY entry = {};
        ASSERT_TRUE(package_entry_exists(&package, "c", &entry));
        ASSERT_TRUE(package_free_entry_blocks(&package, &entry));
        package_clear_entry(&entry);
    }
    const std::string good = tree.read_file("pkg/h.pkg");
    PACKAGE_ENTRY a = {}, b = {};
    {
        // Read-only, to learn the record positions the cases use.
        PACKAGE package(folder, "h.pkg", false, 0, false, true);
        ASSERT_TRUE(package_find_entry(&package, "a", &a));
        ASSERT_TRUE(package_find_entry(&package, "b", &b));
    }
    // The free-list head word, at physical offset 19 in a package made with leading byte 0.
    const INT_U32 free_head = le32_at(good, 19);
    ASSERT_NE(free_head, 0u);
    struct CASE
    {
        const char* what;
        size_t physical;    // the word the kill left as it was
        INT_U32 value;
    } cases[] = {
        // The old tail already links the freed chain, the header names the old tail.
        {"free list running past its recorded tail", 23, free_head},
        // The last record already links the new one, the root names the old last.
        {"root's last entry short of the list's end", 1 + 26 + 12, a.position},
    };
    package_clear_entry(&a);
    package_clear_entry(&b);
    for (const CASE& c : cases)
    {
        for (bool keep_directory : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (keep_directory ? " (directory mode)" : ""));
            std::string bytes = good;
            bytes.replace(c.physical, 4, le32(c.value));
            tree.write_file("pkg/half.pkg", bytes);
            {
                PACKAGE package(folder, "half.pkg", false, 0, keep_directory, false);
                ASSERT_NE(package.file, nullptr);
                add(&package, "d", pattern(48, 4));
            }
            // Reopened on disk read-only, so every member must read back from what the add wrote
            // to the file.
            PACKAGE package(folder, "half.pkg", false, 0, false, true);
            EXPECT_EQ(extracted(&package, "a"), pattern(32, 1));
            EXPECT_EQ(extracted(&package, "b"), pattern(40, 2));
            EXPECT_EQ(extracted(&package, "d"), pattern(48, 4));
        }
    }
}
