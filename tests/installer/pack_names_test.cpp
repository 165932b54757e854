// The packing tool and names beyond ASCII: sources found by their UTF-8
// names, names kept as library texts in the database, messages in UTF-8.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "core/package.h"
#include "core/package_data_file.h"
#include "database.h"
#include "folder_helpers.h"
#include "graphics/font.h"
#include "installer_test_helpers.h"
#include "test_support.h"

namespace
{

// The tool with a folder of stand-in font files of the tree's own, so that it
// reads no fonts from the system.
std::pair<int, std::string> run_pack(const TEMP_TREE& tree, const std::string& arguments)
{
    // Each built-in font index gets a file under fonts/ holding only the text "font", so the -f
    // fonts argument given below finds every file name the tool asks for.
    for (INT_U8 i = 0; i < BUILTIN_FONT_COUNT; ++i)
        tree.write_file(std::string("fonts/") + builtin_font_file_name(i), "font");
    // The command runs inside the tree, so the relative fonts folder and the paths in arguments
    // resolve there. The pair holds the exit status and the output that run_command captured.
    return run_command("cd '" + tree.path() + "' && '" + pack_program() + "' -f fonts " + arguments);
}

// Pairs a name as written in the description and on the disk with the form the packed database is
// expected to hold for it.
struct NAME
{
    const char* utf8;      // in the description and on the disk
    const char* library;   // in the packed database
};

// The rows show the conversion the database keeps. ASCII names, including one with a space, come
// back unchanged. A two-byte UTF-8 character becomes one byte. Wider characters become a run
// between \x01 bytes, with a comma and four hex digits for each character. The last row checks
// that a comma just after such a run stays an ordinary character.
const NAME names[] = {
    {"plain.txt", "plain.txt"},
    {"f\xC3\xBCr.txt", "f\xFCr.txt"},
    {"a\xE2\x80\x93" "b.txt", "a\x01,2013\x01" "b.txt"},
    {"\xE4\xB8\xAD\xE6\x96\x87.txt", "\x01,4E2D,6587\x01.txt"},
    {"two words.txt", "two words.txt"},
    {"\xE4\xB8\xAD,1.txt", "\x01,4E2D\x01,1.txt"},   // a comma right after a run
};

TEST(PACK_NAMES, Utf8SourcesArePackedAndTheirNamesStoredAsLibraryTexts)
{
    TEMP_TREE tree;
    std::string files;
    for (const NAME& name : names)
    {
        // The source folder's own name holds a multi-byte UTF-8 sequence, so finding the folder
        // needs UTF-8 as well as finding the file. Each file holds "is " plus its own name, so a
        // member packed under the wrong name fails the final comparison.
        tree.write_file(std::string("sources/donn\xC3\xA9" "es/") + name.utf8, std::string("is ") + name.utf8);
        files += std::string("<FILE src_name=\"") + name.utf8 + "\" dest_name=\"" + name.utf8 +
                 "\" src_path_from_xml=\"sources/donn\xC3\xA9" "es\" "
                 "dest_path_from_inst_loc=\"$HERE/\xC3\xA9t\xC3\xA9\"/>\n";
    }
    // The description has one installation listing all six files, plus one language.
    // src_path_from_xml is relative, and it resolves because run_pack changes into the tree.
    tree.write_file("setup.xml", "<INSTALLER>\n<INSTALLATION name=\"i\" default_path=\"$USERAPP\">\n" + files +
                                     "</INSTALLATION>\n<LANGUAGE name=\"English\"/>\n</INSTALLER>\n");
    const auto result = run_pack(tree, "-p setup.xml out.pkg");
    ASSERT_EQ(0, result.first) << result.second;

    DATABASE db;
    // The package is opened first to read database.bin, because only the database gives the
    // packed_name under which each file's contents are stored.
    PACKAGE package(folder_at(tree.path()), "out.pkg", false, -1, true, true);
    ASSERT_NE(nullptr, package.file);
    PACKAGE_DATA_FILE* member = package_open_entry(&package, "database.bin", 0, 255);
    ASSERT_NE(nullptr, member);
    ASSERT_TRUE(db.get_from_data_device(member));
    package_close_data_entry(&member);
    ASSERT_EQ(1u, db.install_sz);
    // Files are expected in description order, so index i of names matches index i of files.
    ASSERT_EQ(sizeof names / sizeof names[0], db.installations[0].file_sz);
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
    {
        const INSTALL_FILE_RECORD& file = db.installations[0].files[i];
        SCOPED_TRACE(names[i].utf8);
        EXPECT_STREQ(names[i].library, file.src_name);
        EXPECT_STREQ(names[i].library, file.dest_name);
        // The destination path goes through the same conversion: each two-byte UTF-8 sequence in
        // it becomes a single byte.
        EXPECT_STREQ("$HERE/\xE9t\xE9", file.dest_path_from_inst_loc);
        PACKAGE_DATA_FILE* contents = package_open_entry(&package, file.packed_name, 0, 0);
        ASSERT_NE(nullptr, contents);
        // text is zero-filled and read gets at most 63 bytes, so the buffer stays terminated.
        // Every expected contents string here is far shorter than that.
        char text[64] = {};
        EXPECT_GT(contents->read(text, sizeof text - 1), 0);
        package_close_data_entry(&contents);
        EXPECT_EQ(std::string("is ") + names[i].utf8, text);
    }
}

// The messages name what the description says, in its own characters.
TEST(PACK_NAMES, MessagesQuoteNamesInUtf8)
{
    // Each case is one faulty FILE element with the message it should give. The %s in the first
    // message is filled with the tree's path at snprintf, because the missing file is named by its
    // full path.
    const struct
    {
        const char* file;
        const char* message;
    } cases[] = {
        {"<FILE src_name=\"f\xC3\xBCr.txt\" dest_path_from_inst_loc=\"$HERE\"/>",
         "FILE src_name: missing file \"%s/f\xC3\xBCr.txt\""},
        {"<FILE src_name=\"a.txt\" dest_name=\"\xE4\xB8\xAD/\xE6\x96\x87\" dest_path_from_inst_loc=\"$HERE\"/>",
         "FILE dest_name: \"\xE4\xB8\xAD/\xE6\x96\x87\" is not one plain name"},
        {"<FILE src_name=\"a.txt\" dest_path_from_inst_loc=\"/usr/f\xC3\xBCr\"/>",
         "FILE dest_path_from_inst_loc: \"/usr/f\xC3\xBCr\" does not begin with an application folder variable"},
    };
    for (const auto& c : cases)
    {
        TEMP_TREE tree;
        tree.write_file("a.txt", "a");
        tree.write_file("setup.xml", std::string("<INSTALLER>\n<INSTALLATION name=\"i\" default_path=\"$USERAPP\">\n") + c.file +
                                         "\n</INSTALLATION>\n</INSTALLER>\n");
        const auto result = run_pack(tree, "-p setup.xml out.pkg");
        // A refused description must end with status 1, not just any non-zero status.
        EXPECT_EQ(1, result.first) << c.file;
        char message[512];
        std::snprintf(message, sizeof message, c.message, tree.path().c_str());
        EXPECT_NE(std::string::npos, result.second.find(std::string("setup.xml:3: ") + message))
            << c.file << "\n" << result.second;
    }
}

} // namespace
