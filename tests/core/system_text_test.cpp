#include "core/system_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/marn_string.h"
#include "core/translation.h"
#include "core/xml_parser.h"
#include "folder_helpers.h"
#include "script_texts.h"
#include "test_support.h"

namespace {

struct CONVERSION
{
    const char* library;
    const char* system;
};

// Library texts and the bytes they name on the system, both ways.
const CONVERSION both_ways[] = {
    {"readme.txt", "readme.txt"},
    {"f\xFCr.txt", "f\xC3\xBCr.txt"},
    {"a\x01,2013\x01" "b.txt", "a\xE2\x80\x93" "b.txt"},
    {"\x01,4E2D,6587\x01", "\xE4\xB8\xAD\xE6\x96\x87"},
    {"two words", "two words"},
    {"Cartes c\xE9lestes", "Cartes c\xC3\xA9lestes"},
    // Bytes that are no UTF-8 come back as escapes and go out as the same bytes.
    {"f\x01,DCFC\x01r", "f\xFCr"},
    {"\x01,DC01\x01", "\x01"},
    {"\x01,DCC0,DCAF\x01", "\xC0\xAF"},              // overlong '/'
    {"\x01,DCED,DCA0,DC80\x01", "\xED\xA0\x80"},     // an encoded surrogate
    {"x\x01,DCE4,DCB8\x01", "x\xE4\xB8"},            // cut short at the end
    {"\x01,DCF4,DC90,DC80,DC80\x01", "\xF4\x90\x80\x80"},   // above U+10FFFF
    // Above U+FFFF: a surrogate pair in the run.
    {"\x01,D83D,DE00\x01", "\xF0\x9F\x98\x80"},
    {"\x01,4E2D\x01x\x01,DCFF\x01", "\xE4\xB8\xADx\xFF"},
    {"\x01,4E2D\x01,a", "\xE4\xB8\xAD,a"},    // a comma after a run is a character
};

TEST(SystemText, LibraryTextsBecomeTheirUtf8Bytes)
{
    for (const CONVERSION& c : both_ways)
        EXPECT_EQ(system_text_from_text(c.library), c.system) << c.system;
}

TEST(SystemText, SystemBytesBecomeLibraryTexts)
{
    for (const CONVERSION& c : both_ways)
        EXPECT_EQ(text_from_system_text(c.system), c.library) << c.system;
}

TEST(SystemText, PunctuationAfterAWideCharacterCrossesOnceBothWays)
{
    for (const PUNCTUATED_TEXT& text : punctuated_texts()) {
        EXPECT_EQ(system_text_from_text(text.library.c_str()), text.utf8) << text.utf8;
        EXPECT_EQ(text_from_system_text(text.utf8.c_str()), text.library) << text.utf8;
    }
}

TEST(SystemText, RunsAreReadAsTheTextFileWriterReadsThem)
{
    const CONVERSION cases[] = {
        {"\x01" "4e2d" "6587\x01", "\xE4\xB8\xAD\xE6\x96\x87"},   // no commas, lower case
        {"a\x01,4E2D", "a\xE4\xB8\xAD"},                         // left open at the end
        {"\x01,4EZ,6587\x01", "?\xE6\x96\x87"},                  // broken group shown
        // Bytes never vanish: a run that gives nothing is a visible character,
        // so no name the checks accept becomes "..", "." or "" on the disk.
        {"\x01", "?"},                     // open run, nothing in it
        {"\x01\x01", "?"},                 // empty run
        {".\x01\x01.", ".?."},
        {"..\x01", "..?"},
        {"\x01zz\x01", "??"},              // two broken groups
        {"\x01,\x01", "?"},
        {"\x01,,4E2D\x01", "?\xE4\xB8\xAD"},
        {"\x01,002E\x01", "?"},
        // What no run writer makes, and what must not spell a separator.
        {"\x01,002F\x01", "?"},
        {"\x01,002E,002E\x01", "??"},
        {"\x01,0000\x01" "a", "?a"},
        {"\x01,D83D\x01x", "?x"},          // high surrogate alone
        {"\x01,DC41\x01", "?"},            // low surrogate that is no escape
        {"\x01,DE00\x01", "?"},
        {"", ""},
    };
    for (const CONVERSION& c : cases)
        EXPECT_EQ(system_text_from_text(c.library), c.system) << c.system;
}

// The one conversion every join and name check uses: a name is judged in
// the form the system sees.
TEST(SystemText, NamesAreJudgedInTheirSystemForm)
{
    struct CASE
    {
        const char* name;
        const char* system;   // null: refused even as a loose name
        bool exact;           // also passes as an exact name
    };
    const CASE cases[] = {
        {"a", "a", true},
        {"f\xFCr", "f\xC3\xBCr", true},
        {"\x01,4E2D,6587\x01.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt", true},
        {"latin\x01,DCE9\x01", "latin\xE9", true},
        {"a/b", "a/b", true},
        {"..x", "..x", true},
        {"", nullptr, false},
        {".", nullptr, false},
        {"..", nullptr, false},
        {"a/..", nullptr, false},
        {"../a", nullptr, false},
        {"a/./b", nullptr, false},
        {"a//b", nullptr, false},
        {"a/", nullptr, false},
        {"/a", nullptr, false},
        // Crafted runs: something visible, and never an exact name.
        {"\x01", "?", false},
        {"\x01\x01", "?", false},
        {".\x01\x01.", ".?.", false},
        {"..\x01", "..?", false},
        {"\x01zz\x01", "??", false},
        {"\x01,002E\x01", "?", false},
        {"\x01,002F\x01", "?", false},
        {"a\x01,4E2D", "a\xE4\xB8\xAD", false},                    // left open
        {"\x01,4e2d\x01", "\xE4\xB8\xAD", false},                  // lower case
        {"\x01,4E2D\x01\x01,6587\x01", "\xE4\xB8\xAD\xE6\x96\x87", false},   // split run
        // Escapes that spell UTF-8 name the file that "f\xFCr" names.
        {"f\x01,DCC3,DCBC\x01r", "f\xC3\xBCr", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::string system = "untouched";
        EXPECT_EQ(system_name_from_text(c.name, &system), c.system != nullptr);
        EXPECT_EQ(system, c.system != nullptr ? c.system : "");
        system = "untouched";
        EXPECT_EQ(system_name_from_text(c.name, &system, true), c.exact);
        EXPECT_EQ(system, c.exact ? c.system : "");
    }
    std::string system;
    EXPECT_FALSE(system_name_from_text(nullptr, &system));
}

// The longest names the file system takes (255 bytes a component) in every
// kind of byte, both ways: their library form is longer than 255 bytes.
TEST(SystemText, LongestNamesOfTheDiskCrossBothWays)
{
    struct CASE
    {
        const char* what;
        std::string system;
        std::string library;
    };
    auto repeated = [](const std::string& piece, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    const CASE cases[] = {
        {"85 CJK characters", repeated("\xE4\xB8\xAD", 85), "\x01" + repeated(",4E2D", 85) + "\x01"},
        {"Latin-1 and a last ASCII byte", repeated("\xC3\xBC", 127) + "x", repeated("\xFC", 127) + "x"},
        {"63 characters above U+FFFF and three ASCII bytes", repeated("\xF0\x9F\x98\x80", 63) + "abc",
         "\x01" + repeated(",D83D,DE00", 63) + "\x01" "abc"},
        {"255 stray bytes", repeated("\xFF", 255), "\x01" + repeated(",DCFF", 255) + "\x01"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.system.size(), 255u);
        EXPECT_EQ(text_from_system_text(c.system.c_str()), c.library);
        EXPECT_EQ(system_text_from_text(c.library.c_str()), c.system);
        std::string system;
        EXPECT_TRUE(system_name_from_text(c.library.c_str(), &system, true));
        EXPECT_EQ(system, c.system);
        std::vector<char> buffer(c.library.size() + 1);
        EXPECT_TRUE(text_from_system_text(c.system.c_str(), buffer.data(), buffer.size()));
        EXPECT_EQ(std::string(buffer.data()), c.library);
    }
}

// Every pair of bytes a name can hold survives the way there and back.
TEST(SystemText, EveryTwoByteNameRoundTrips)
{
    int failures = 0;
    for (int first = 1; first < 256; ++first)
        for (int second = 0; second < 256; ++second) {
            std::string bytes(1, static_cast<char>(first));
            if (second != 0)
                bytes += static_cast<char>(second);
            if (system_text_from_text(text_from_system_text(bytes.c_str()).c_str()) != bytes && ++failures < 5)
                ADD_FAILURE() << "bytes " << first << " " << second;
        }
    EXPECT_EQ(failures, 0);
}

// The text between two markers of a file, or "(missing)".
std::string between(const std::string& text, const std::string& before, const std::string& after)
{
    const size_t start = text.find(before);
    const size_t end = start == std::string::npos ? start : text.find(after, start + before.size());
    if (end == std::string::npos)
        return "(missing)";
    return text.substr(start + before.size(), end - start - before.size());
}

// Every way UTF-8 comes into library text keeps a character above U+FFFF as
// the same surrogate pair, and every way back writes the character again: a
// text converted for the settings, or read from a language file, and saved is
// never lost.
TEST(SystemText, EveryEntryPointKeepsACharacterAboveU0FFFFAsAPair)
{
    TEMP_TREE tree;
    FOLDER folder = folder_at(tree.path());
    struct ENTRY_POINT
    {
        const char* name;
        std::function<std::string(const std::string& utf8)> read;
        // The UTF-8 the library text goes back out as.
        std::function<std::string(const std::string& library)> write;
    };
    const ENTRY_POINT entry_points[] = {
        {"the conversion for application code",
         [](const std::string& utf8) { return std::string(utf8_to_library_text(utf8.c_str(), -1)); },
         [](const std::string& library) { return system_text_from_text(library.c_str()); }},
        {"a language file",
         [&](const std::string& utf8) {
             tree.write_file("in.xml", "<LANGUAGE name=\"" + utf8 + "\"><TRANSLATION><KEY_STRING>tree</KEY_STRING>"
                                       "<STRING>" + utf8 + "</STRING></TRANSLATION></LANGUAGE>");
             TRANSLATION_TABLE table;
             EXPECT_TRUE(load_language_into_table(&table, &folder, "in.xml"));
             EXPECT_STREQ(table.language_name, find_translation(&table, "tree"));
             return std::string(find_translation(&table, "tree"));
         },
         [&](const std::string& library) {
             TRANSLATION_TABLE table;
             tree.write_file("in.xml", "<LANGUAGE name=\"x\"><TRANSLATION><KEY_STRING>tree</KEY_STRING>"
                                       "<STRING>s</STRING></TRANSLATION></LANGUAGE>");
             EXPECT_TRUE(load_language_into_table(&table, &folder, "in.xml"));
             // The name is an attribute, the text an element's: both ways of writing.
             delete[] table.language_name;
             table.language_name = copy_text(library.c_str());
             TRANSLATION_ENTRY* entry = static_cast<TRANSLATION_ENTRY*>(table.items[0]);
             delete[] entry->string;
             entry->string = copy_text(library.c_str());
             EXPECT_TRUE(write_language_file(&table, &folder, "out.xml"));
             const std::string written = tree.read_file("out.xml");
             EXPECT_EQ(between(written, "name=\"", "\""), between(written, "<STRING>", "</STRING>"));
             return between(written, "<STRING>", "</STRING>");
         }},
        {"a settings line",
         [&](const std::string& utf8) {
             tree.write_file("in.cfg", "tree\n\t" + utf8 + "\n");
             CONFIG_FILE config("in.cfg", 0);
             char value[CONFIG_VALUE_SIZE] = "";
             EXPECT_TRUE(config.get_string(&folder, "tree", value));
             return std::string(value);
         },
         [&](const std::string& library) {
             CONFIG_FILE config("out.cfg", 1);
             EXPECT_TRUE(config.set_string(&folder, "tree", library.c_str()));
             return between(tree.read_file("out.cfg"), "tree\n\t", "\n");
         }},
    };
    const CONVERSION texts[] = {
        {"\x01,D83C,DF84\x01", "\xF0\x9F\x8E\x84"},
        {"Tannenbaum \x01,D83C,DF84,4E2D\x01!", "Tannenbaum \xF0\x9F\x8E\x84\xE4\xB8\xAD!"},
    };
    for (const ENTRY_POINT& entry_point : entry_points) {
        SCOPED_TRACE(entry_point.name);
        for (const CONVERSION& text : texts) {
            SCOPED_TRACE(text.system);
            const std::string library = entry_point.read(text.system);
            EXPECT_EQ(library, text.library);
            EXPECT_EQ(entry_point.write(library), text.system);
        }
    }
}

TEST(SystemText, BufferFormsRefuseRatherThanCut)
{
    char output[8];
    EXPECT_TRUE(system_text_from_text("f\xFCr", output, sizeof output));
    EXPECT_STREQ(output, "f\xC3\xBCr");
    EXPECT_FALSE(system_text_from_text("\x01,4E2D,6587\x01", output, 6));
    EXPECT_STREQ(output, "");
    EXPECT_TRUE(text_from_system_text("\xE4\xB8\xAD", output, sizeof output));
    EXPECT_STREQ(output, "\x01,4E2D\x01");
    EXPECT_FALSE(text_from_system_text("\xE4\xB8\xAD\xE6\x96\x87", output, sizeof output));
    EXPECT_STREQ(output, "");
    EXPECT_FALSE(text_from_system_text(nullptr, output, sizeof output));
    EXPECT_EQ(system_text_from_text(nullptr), "");
}

} // namespace
