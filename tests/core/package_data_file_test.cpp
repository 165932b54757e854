/*
 * Tests package data entries: reading a member through its byte order without changing the
 * package, writing new, appended or emptied members that are stored back at close, reporting a
 * failed store-back, and a text entry written then read. The fixture builds a package with one
 * member, "database.bin". Helpers read a member back by extracting it and list the $TEMP folder,
 * so each test can check that no temporary file stays behind.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <cstring>
#include <set>
#include <string>

#include "core/error.h"
#include "core/package.h"
#include "core/package_data_file.h"
#include "core/text_file.h"
#include "platform/linux/file_system.h"
#include "folder_helpers.h"
#include "test_support.h"

namespace
{
class PackageDataFileTest : public ::testing::Test
{
protected:
    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};
    FOLDER folder;
    FOLDER temp;
    PACKAGE* package = nullptr;

    void SetUp() override
    {
        tree.make_folder("pkg");
        tree.make_folder("src");
        folder = existing_folder_at(tree.sub("pkg"));
        ASSERT_TRUE(temp.set_path("$TEMP"));
        package = new PACKAGE(folder, "p.pkg", true, 16, false, false);
        ASSERT_NE(package->file, nullptr);
        // With byte order 255 the leading 0x01 is taken as the byte-order byte. length() then
        // counts the 8 bytes after it, and read_u32 turns 00 00 00 07 into 7 because swap is set.
        tree.write_file("src/database.bin", std::string("\x01\x00\x00\x00\x07rest", 9));
        FOLDER src = existing_folder_at(tree.sub("src"));
        ASSERT_TRUE(package_add_file(package, src, "database.bin", nullptr));
    }

    void TearDown() override { delete package; }

    // Extracts into src/member.out and returns "<missing>" when the extract fails, so a failure is
    // not mistaken for an empty member.
    std::string member(const char* name)
    {
        FOLDER out = existing_folder_at(tree.sub("src"));
        if (!package_extract(package, out, "member.out", name))
            return "<missing>";
        return tree.read_file("src/member.out");
    }

    std::set<std::string> temp_files() { return folder_names(temp.path); }
};
} // namespace

TEST_F(PackageDataFileTest, ReadingAMemberUsesItsByteOrderAndChangesNothing)
{
    std::set<std::string> before_files = temp_files();
    std::string before = tree.read_file("pkg/p.pkg");
    PACKAGE_DATA_FILE* file = package_open_entry(package, "database.bin", 0, 255);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->swap, 1);
    EXPECT_EQ(file->length(), 8);
    INT_U32 value = 0;
    EXPECT_TRUE(file->read_u32(&value));
    EXPECT_EQ(value, 7u);
    // The temporary name is eight characters followed by ".tmp", twelve in all.
    EXPECT_EQ(strlen(file->temp_name), 12u);
    EXPECT_STREQ(file->temp_name + 8, ".tmp");
    EXPECT_TRUE(package_close_data_entry(&file));
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(tree.read_file("pkg/p.pkg"), before);
    EXPECT_EQ(temp_files(), before_files);

    // An absent member opened for reading gives nullptr and leaves no temporary file behind.
    EXPECT_EQ(package_open_entry(package, "absent", 0, 255), nullptr);
    EXPECT_EQ(temp_files(), before_files);
}

TEST_F(PackageDataFileTest, WritableMembersAreStoredBackAtClose)
{
    // Mode 1 writes the member afresh and mode 2 appends. Byte order 255 stores a leading zero
    // byte, so even an emptied member keeps that one byte.
    struct CASE
    {
        const char* what;
        const char* name;
        INT_S32 mode;
        INT_U8 byte_order;
        std::string written;
        std::string expected;
    } cases[] = {
        {"new member", "new.bin", 1, 0, "0123456789", "0123456789"},
        {"new member with byte order", "new255.bin", 1, 255, "0123456789", std::string(1, '\0') + "0123456789"},
        {"append", "database.bin", 2, 255, "12345", std::string("\x01\x00\x00\x00\x07rest", 9) + "12345"},
        {"emptied", "database.bin", 1, 0, "", ""},
        {"emptied with byte order", "database.bin", 1, 255, "", std::string(1, '\0')},
    };
    std::set<std::string> before_files = temp_files();
    for (const CASE& c : cases)
    {
        PACKAGE_DATA_FILE* file = package_open_entry(package, c.name, c.mode, c.byte_order);
        ASSERT_NE(file, nullptr) << c.what;
        INT_S32 size = static_cast<INT_S32>(c.written.size());
        // Empty content is never passed to write; 0 stands in as the expected result.
        EXPECT_EQ(size ? file->write(c.written.data(), size) : 0, size);
        EXPECT_TRUE(package_close_data_entry(&file)) << c.what;
        EXPECT_EQ(member(c.name), c.expected) << c.what;
        EXPECT_EQ(temp_files(), before_files) << c.what;
    }
}

TEST_F(PackageDataFileTest, AFailedStoreBackIsReported)
{
    // Reopened with different flags, under which the store-back at close fails with 0x1008 and the
    // package file stays byte for byte as it was.
    delete package;
    package = new PACKAGE(folder, "p.pkg", false, 0, false, true);
    std::string before = tree.read_file("pkg/p.pkg");
    std::set<std::string> before_files = temp_files();
    PACKAGE_DATA_FILE* file = package_open_entry(package, "database.bin", 2, 255);
    ASSERT_NE(file, nullptr);
    file->write("more", 4);
    // Clears the last error so that 0x1008 can only come from the close.
    set_last_error(0, nullptr);
    EXPECT_FALSE(package_close_data_entry(&file));
    EXPECT_EQ(last_error_code(), 0x1008);
    EXPECT_EQ(tree.read_file("pkg/p.pkg"), before);
    EXPECT_EQ(temp_files(), before_files);
}

TEST_F(PackageDataFileTest, TextEntriesReadAndStoreBack)
{
    std::set<std::string> before_files = temp_files();
    TEXT_FILE* text = package_open_text_entry(package, "notes.txt", TEXT_FILE_WRITE, 0);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->file, nullptr);
    fputs("line one\n", text->file);
    // Closing stores the text back into the package and nulls the pointer.
    package_close_text_entry(&text);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(member("notes.txt"), "line one\n");
    EXPECT_EQ(temp_files(), before_files);

    text = package_open_text_entry(package, "notes.txt", TEXT_FILE_READ, 0);
    ASSERT_NE(text, nullptr);
    char line[64];
    // The line comes back without its newline.
    ASSERT_TRUE(text->read_line(line, true, sizeof line));
    EXPECT_STREQ(line, "line one");
    package_close_text_entry(&text);
    EXPECT_EQ(temp_files(), before_files);
    // An absent text entry opened for reading gives nullptr and leaves no temporary file.
    EXPECT_EQ(package_open_text_entry(package, "absent.txt", TEXT_FILE_READ, 0), nullptr);
    EXPECT_EQ(temp_files(), before_files);
}
