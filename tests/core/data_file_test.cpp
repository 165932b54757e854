/*
 * Exercises DATA_FILE, a buffered file in a real temporary folder that hides an optional leading
 * byte-order byte from positions and lengths, can read and write gzip, and can borrow its buffer
 * from a shared pool. open_data_file and close_data_file wrap allocation, opening and closing, and
 * close reports write failures through the last-error state. The tests inspect the buffer fields
 * offset, fill and size to see when a seek or write touches the stream and when it only moves
 * within the buffer. Fatal misuse runs in child processes, and the gzip tool produces and unpacks
 * test data.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/data_file.h"
#include "core/error.h"
#include "platform/linux/file_system.h"
#include "folder_helpers.h"
#include "test_support.h"

namespace
{
// Test data whose bytes differ at nearby offsets and, through the i / 251 term, do not repeat
// every 256 bytes, so a read from a wrong position shows; byte 1 is 7 and byte 251 is (1757 + 1) &
// 0xFF = 222.
std::string pattern(size_t length)
{
    std::string bytes(length, 0);
    for (size_t i = 0; i < length; i++)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Returns everything the command wrote to standard output; an empty string also results when the
// command could not be started.
std::string run_command(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, n);
    pclose(pipe);
    return out;
}

// Members are initialised in declaration order, so tree exists before folder is built from its
// path.
class DataFileTest : public ::testing::Test
{
protected:
    TEMP_TREE tree;
    FOLDER folder = existing_folder_at(tree.path());
};
} // namespace

TEST(DataFileBuffer, SizeIsClampedAndDefaultsToTheFileCacheSize)
{
    struct CASE
    {
        INT_S32 asked;
        INT_S32 expected;
    } cases[] = {{100, 1024}, {100000000, 52428800}, {-1, 524288}, {-7, 1024}, {4096, 4096}};
    ASSERT_EQ(file_cache_size, 524288);
    for (const CASE& c : cases)
    {
        DATA_FILE file(c.asked);
        EXPECT_EQ(file.size, c.expected) << c.asked;
        // A file that was never opened has no pool slot and reads as end of file with length 0.
        EXPECT_EQ(file.pool_slot, -1);
        EXPECT_TRUE(file.eof());
        EXPECT_EQ(file.length(), 0);
    }
}

TEST_F(DataFileTest, ByteOrderByteIsWrittenReadAndHidden)
{
    // Mode 1 creates for writing; byte order 255 asks for the byte-order byte, written as 0, so
    // the file holds one byte while tell and length stay 0.
    DATA_FILE* file = open_data_file(folder, "new.bin", 1, 255, false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->tell(), 0u);
    EXPECT_EQ(file->length(), 0);
    ASSERT_TRUE(close_data_file(&file));
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(tree.read_file("new.bin"), std::string(1, '\0'));

    // Any non-zero first byte means swapped numbers, hidden from positions.
    tree.write_file("swapped.bin", std::string("\x05\x11\x22\x33\x44", 5));
    file = open_data_file(folder, "swapped.bin", 0, 255, false);
    ASSERT_NE(file, nullptr);
    // swap keeps the byte's own value 5, and with it set the bytes 11 22 33 44 read as 0x11223344.
    EXPECT_EQ(file->swap, 5);
    EXPECT_EQ(file->tell(), 0u);
    EXPECT_EQ(file->length(), 4);
    INT_U32 value = 0;
    EXPECT_TRUE(file->read_u32(&value));
    EXPECT_EQ(value, 0x11223344u);
    close_data_file(&file);

    // Mode 2 on a missing file creates it holding the byte 0 and stands at its end.
    file = open_data_file(folder, "made.bin", 2, 255, false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->swap, 0);
    EXPECT_EQ(file->tell(), 0u);
    EXPECT_EQ(file->write(" ab", 3), 3);
    ASSERT_TRUE(close_data_file(&file));
    EXPECT_EQ(tree.read_file("made.bin"), std::string("\0 ab", 4));

    // Mode 2 on an existing file starts at its end.
    file = open_data_file(folder, "made.bin", 2, 255, false);
    ASSERT_NE(file, nullptr);
    // tell and length are 3, not 4, because the leading byte 0 is not counted.
    EXPECT_EQ(file->tell(), 3u);
    EXPECT_EQ(file->length(), 3);
    close_data_file(&file);
}

TEST_F(DataFileTest, OpenRefusesBadArguments)
{
    DATA_FILE file(-1);
    EXPECT_FALSE(file.open(folder, nullptr, 0, 0, false));
    EXPECT_FALSE(file.open(folder, "", 0, 0, false));
    EXPECT_FALSE(file.open(folder, "x", 3, 0, false));
    EXPECT_FALSE(file.open(folder, "missing", 0, 0, false));
    EXPECT_EQ(file.read(nullptr, 4), 0);
    EXPECT_EQ(file.write("abc", 3), 0);
    EXPECT_TRUE(file.eof());
    // Mode 3 is refused before anything is created, and closing through a null pointer counts as
    // success.
    EXPECT_EQ(tree.exists("x"), false);
    DATA_FILE* none = nullptr;
    EXPECT_TRUE(close_data_file(&none));
}

TEST_F(DataFileTest, SeekInsideTheBufferMovesOnlyTheIndex)
{
    tree.write_file("data.bin", pattern(5000));
    DATA_FILE file(1024);
    ASSERT_TRUE(file.open(folder, "data.bin", 0, 0, false));
    char bytes[10];
    // Reading 10 bytes loads a whole 1024-byte buffer, so fill becomes 1024 and later seeks can
    // stay inside it.
    ASSERT_EQ(file.read(bytes, 10), 10);
    long stream_position = ftell(file.stream);
    INT_U32 offset = file.offset;
    // Every target here lies from offset to offset + fill, including 1024 at the buffer's very
    // end, so only the index moves and the stream position stays put.
    for (INT_U32 target : {3u, 0u, 1024u, 700u})
    {
        file.seek(target, false);
        EXPECT_EQ(file.tell(), target);
        EXPECT_EQ(file.offset, offset);
        EXPECT_EQ(file.fill, 1024);
        EXPECT_EQ(ftell(file.stream), stream_position) << target;
    }
    ASSERT_EQ(file.read(bytes, 4), 4);
    EXPECT_EQ(std::string(bytes, 4), pattern(5000).substr(700, 4));
    // Outside the buffer: the stream moves and the buffer is dropped.
    file.seek(4000, false);
    EXPECT_EQ(file.offset, 4000u);
    EXPECT_EQ(file.fill, 0);
    ASSERT_EQ(file.read(bytes, 10), 10);
    EXPECT_EQ(std::string(bytes, 10), pattern(5000).substr(4000, 10));
    // From the end: a negative displacement counts back.
    file.seek(static_cast<INT_U32>(-10), true);
    EXPECT_EQ(file.tell(), 4990u);
    file.close_streams();
}

TEST_F(DataFileTest, WritesFlushBeforeFillingTheBufferAndLargeWritesGoDirect)
{
    DATA_FILE file(1024);
    ASSERT_TRUE(file.open(folder, "out.bin", 1, 0, false));
    std::string data = pattern(3000);
    ASSERT_EQ(file.write(data.data(), 24), 24);
    // index + 1000 == size: the 24 bytes go out first, the 1000 stay buffered.
    ASSERT_EQ(file.write(data.data() + 24, 1000), 1000);
    EXPECT_EQ(file.offset, 24u);
    EXPECT_EQ(file.fill, 1000);
    // length counts buffered bytes too: 24 written plus 1000 held is 1024.
    EXPECT_EQ(file.length(), 1024);
    // A write of the buffer size or more lands directly after what was buffered.
    ASSERT_EQ(file.write(data.data() + 1024, 1976), 1976);
    EXPECT_EQ(file.fill, 0);
    // Since 1976 is at least the size, the held 1000 go out first and the 1976 follow: 24 + 1000 +
    // 1976 = 3000, nothing left buffered.
    EXPECT_EQ(file.length(), 3000);
    EXPECT_TRUE(file.close_streams());
    EXPECT_EQ(tree.read_file("out.bin"), data);
}

TEST_F(DataFileTest, ReadAfterWriteInMode2SeesBufferedThenFileBytes)
{
    std::string original = pattern(100);
    tree.write_file("rw.bin", original);
    DATA_FILE file(1024);
    // Byte order 0 means no byte-order byte, so positions equal file offsets and mode 2 starts at
    // byte 100.
    ASSERT_TRUE(file.open(folder, "rw.bin", 2, 0, false));
    file.seek(0, false);
    ASSERT_EQ(file.write("ABCDEFGHIJ", 10), 10);
    file.seek(4, false);
    char bytes[20];
    // Position 4 is inside the ten buffered bytes, so the read takes "EFGHIJ" from the buffer and
    // then 14 bytes from the file at offset 10.
    ASSERT_EQ(file.read(bytes, 20), 20);
    std::string expected = "EFGHIJ" + original.substr(10, 14);
    EXPECT_EQ(std::string(bytes, 20), expected);
    EXPECT_TRUE(file.close_streams());
    EXPECT_EQ(tree.read_file("rw.bin"), "ABCDEFGHIJ" + original.substr(10));
}

TEST_F(DataFileTest, EndOfFileAtAnExactMultipleOfTheBufferShowsAfterTheEmptyRead)
{
    tree.write_file("two.bin", pattern(2048));
    DATA_FILE file(1024);
    ASSERT_TRUE(file.open(folder, "two.bin", 0, 0, false));
    std::string all(2048, 0);
    ASSERT_EQ(file.read(&all[0], 2048), 2048);
    EXPECT_EQ(all, pattern(2048));
    // Two full buffer loads consumed the file without a short read, so eof stays false until a
    // read returns 0.
    EXPECT_FALSE(file.eof());
    char byte;
    EXPECT_EQ(file.read(&byte, 1), 0);
    EXPECT_TRUE(file.eof());
    file.close_streams();
}

TEST_F(DataFileTest, PoolLendsBuffersAndTakesThemBack)
{
    // With two slots, the first two 524288-byte files take slots 0 and 1 and the third gets none.
    set_data_file_pool(2);
    DATA_FILE* first = new DATA_FILE(524288);
    DATA_FILE* second = new DATA_FILE(524288);
    DATA_FILE* third = new DATA_FILE(1024);
    EXPECT_EQ(first->pool_slot, 0);
    EXPECT_EQ(second->pool_slot, 1);
    EXPECT_EQ(third->pool_slot, -1);
    INT_U8* lent = first->buffer;
    delete first;
    // A freed slot is lent again with the same buffer to the next file, here of size 4096.
    DATA_FILE* again = new DATA_FILE(4096);
    EXPECT_EQ(again->pool_slot, 0);
    EXPECT_EQ(again->buffer, lent);
    EXPECT_EQ(again->size, 4096);
    // Replacing the pool while files hold slots must neither free their buffers
    // under them nor leak them.
    set_data_file_pool(0);
    again->buffer[0] = 1;
    delete again;
    delete second;
    delete third;
    // Once the pool is set to zero, new files get no slot.
    DATA_FILE after(1024);
    EXPECT_EQ(after.pool_slot, -1);
}

TEST_F(DataFileTest, GzipModeWritesRealGzipAndReadsIt)
{
    std::string data = pattern(70000);
    // With byte order 255 the compressed stream itself starts with the byte-order byte, so gzip
    // -dc yields a 0 followed by all 70000 bytes.
    DATA_FILE* file = open_data_file(folder, "data.gz", 1, 255, true);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->write(data.data(), 30000), 30000);
    ASSERT_EQ(file->write(data.data() + 30000, 40000), 40000);
    EXPECT_EQ(file->length(), 70000);
    ASSERT_TRUE(close_data_file(&file));
    std::string unpacked = run_command("gzip -dc '" + tree.sub("data.gz") + "'");
    EXPECT_EQ(unpacked, std::string(1, '\0') + data);

    // A file made by gzip itself: length and seeks count uncompressed bytes.
    tree.write_file("plain.bin", data);
    ASSERT_EQ(system(("gzip -c '" + tree.sub("plain.bin") + "' > '" + tree.sub("plain.gz") + "'").c_str()), 0);
    // Byte order 0, since a file made by gzip has no byte-order byte.
    file = open_data_file(folder, "plain.gz", 0, 0, true);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->length(), 70000);
    file->seek(65000, false);
    char bytes[16];
    ASSERT_EQ(file->read(bytes, 16), 16);
    EXPECT_EQ(std::string(bytes, 16), data.substr(65000, 16));
    file->seek(10, false);
    ASSERT_EQ(file->read(bytes, 16), 16);
    EXPECT_EQ(std::string(bytes, 16), data.substr(10, 16));
    std::string rest(80000, 0);
    // After reading 16 bytes at 10 the position is 26, so asking for 80000 returns the remaining
    // 70000 - 26 = 69974 and sets eof.
    EXPECT_EQ(file->read(&rest[0], 80000), 70000 - 26);
    EXPECT_TRUE(file->eof());
    EXPECT_TRUE(close_data_file(&file));
}

TEST(DataFileWriteErrors, AFullDeviceIsReportedAtClose)
{
    FOLDER dev;
    // On Linux every write to /dev/full fails, which gives write failures on demand.
    ASSERT_TRUE(folder_set_if_directory(&dev, "/dev"));
    struct CASE
    {
        const char* what;
        INT_S32 first;
        INT_S32 second;
        bool compressed;
    } cases[] = {
        {"buffered", 10, 10, false},
        {"direct", 600000, 10, false},
        {"gzip", 10, 10, true},
    };
    std::string data = pattern(600000);
    for (const CASE& c : cases)
    {
        DATA_FILE* file = open_data_file(dev, "full", 1, 0, c.compressed);
        ASSERT_NE(file, nullptr) << c.what;
        file->write(data.data(), c.first);
        // The flush makes the first write reach the device and fail before the second, small write
        // is buffered.
        file->flush();
        // A later write that fits the buffer does not wipe the earlier failure.
        file->write(data.data(), c.second);
        // Clearing the last error first shows that close itself sets code 0x1008 with the file
        // name "full" as argument, and the pointer is nulled even when close fails.
        set_last_error(0, nullptr);
        EXPECT_FALSE(close_data_file(&file)) << c.what;
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(last_error_code(), 0x1008) << c.what;
        EXPECT_STREQ(last_error_argument(), "full");
    }
}

TEST(DataFileFatal, ReadingAWriteFileAndWritingAReadFileAreFatal)
{
    TEMP_TREE tree;
    SEAM_SCOPE seams(tree);
    FOLDER folder = existing_folder_at(tree.path());
    tree.write_file("in.bin", "abc");
    // Each block runs in a child process; writing to a file opened in mode 0, or reading one
    // opened in mode 1, must end it with exit code 255.
    EXPECT_EXIT(
        {
            DATA_FILE* file = open_data_file(folder, "in.bin", 0, 0, false);
            file->write("x", 1);
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_EXIT(
        {
            DATA_FILE* file = open_data_file(folder, "out.bin", 1, 0, false);
            char byte;
            file->read(&byte, 1);
        },
        ::testing::ExitedWithCode(255), "");
}

TEST_F(DataFileTest, AWritePastTheLargestLengthAnOpenAcceptsIsRefused)
{
    // Case positions are logical; with byte order 255 the byte-order byte sits in front, so the
    // last accepted logical byte is one earlier: max - 17 + 16 = max - 1.
    const INT_U32 max = DATA_FILE_MAX_LENGTH;
    struct CASE
    {
        const char* what;
        INT_U8 byte_order;
        INT_U32 position;   // logical
        INT_S32 count;
        bool accepted;
    } cases[] = {
        {"ending at the largest length", 0, max - 16, 16, true},
        {"one byte past it", 0, max - 16, 17, false},
        {"with the byte-order byte, ending at it", 255, max - 17, 16, true},
        {"with the byte-order byte, one past it", 255, max - 17, 17, false},
        {"at 2 GiB", 0, 0x80000000u, 1, false},
        {"across 4 GiB", 0, 0xFFFFFFF0u, 32, false},
        {"a direct write across the end", 0, max - 1000, 2 * 1048576, false},
    };
    const std::string data = pattern(2 * 1048576);
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        DATA_FILE* file = open_data_file(folder, "sparse.bin", 1, c.byte_order, false);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->write("head", 4), 4);
        file->seek(c.position, false);
        // A refused write returns 0 rather than a partial count, and close then fails with 0x1008.
        EXPECT_EQ(file->write(data.data(), c.count), c.accepted ? c.count : 0);
        set_last_error(0, nullptr);
        EXPECT_EQ(close_data_file(&file), c.accepted);
        EXPECT_EQ(last_error_code(), c.accepted ? 0 : 0x1008);

        // Whatever happened, the file opens again with its start intact.
        file = open_data_file(folder, "sparse.bin", 0, c.byte_order, false);
        ASSERT_NE(file, nullptr);
        char head[4] = {};
        EXPECT_EQ(file->read(head, 4), 4);
        EXPECT_EQ(std::string(head, 4), "head");
        if (c.accepted)
        {
            // An accepted write extends the file to position + count, which in the first row is
            // max - 16 + 16 = max.
            EXPECT_EQ(static_cast<INT_U32>(file->length()), c.position + static_cast<INT_U32>(c.count));
            std::string tail(static_cast<size_t>(c.count), 0);
            file->seek(c.position, false);
            EXPECT_EQ(file->read(&tail[0], c.count), c.count);
            EXPECT_EQ(tail, data.substr(0, static_cast<size_t>(c.count)));
        }
        else
        {
            // A refused write leaves only the four head bytes: the file is not extended towards
            // the requested position.
            EXPECT_EQ(file->length(), 4);
        }
        EXPECT_TRUE(close_data_file(&file));
        // Deleting the file after each row keeps one row's large file from affecting the next.
        ASSERT_TRUE(delete_file(&folder, "sparse.bin"));
    }
}
