#include "core/translation.h"

#include "core/error.h"
#include "core/folder.h"
#include "core/marn_string.h"
#include "core/xml_parser.h"
#include "child_run.h"
#include "folder_helpers.h"
#include "script_texts.h"
#include "replace_check.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records the reader's messages instead of ending the program.
class RECORDING_TRANSLATION_PARSER : public TRANSLATION_PARSER
{
public:
    void error(const char* message, const char* context, INT_S32) override
    {
        failed = 1;
        messages.push_back(std::string(message) + "|" + context);
    }
    std::vector<std::string> messages;
};

std::vector<std::string> read_into(TRANSLATION_TABLE* table, const std::string& document)
{
    RECORDING_TRANSLATION_PARSER parser;
    parser.table = table;
    parser.parse_buffer(document.data(), static_cast<INT_S32>(document.size()));
    return parser.messages;
}

TRANSLATION_ENTRY* entry_at(TRANSLATION_TABLE& table, INT_S32 index)
{
    return static_cast<TRANSLATION_ENTRY*>(table.items[index]);
}

TEST(TranslationKey, KeyIdsFollowTheText)
{
    struct CASE
    {
        const char* text;
        INT_U64 key;
    };
    const CASE cases[] = {
        {"abc", 0x636100620003024Eull},
        {"a, b", 0x6261008E020402A1ull}, // comma and blank count as marks
        {"\xE9", 0xE9E900000001FFE9ull}, // bytes are signed in the sums
        {"", 0},
        {nullptr, 0},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(static_cast<INT_U64>(translation_key_id(nullptr, c.text)), c.key) << (c.text ? c.text : "null");
}

TEST(TranslationLookup, EmptyTableGivesTheTextItself)
{
    TRANSLATION_TABLE table;
    const char* text = "Hello";
    bool found = true;
    EXPECT_EQ(find_translation(&table, text, &found), text);
    EXPECT_FALSE(found);
    EXPECT_STREQ(find_translation(&table, nullptr, &found), "");
    EXPECT_EQ(translate(text, &found), text);
    EXPECT_FALSE(found);
}

const char* const SAMPLE =
    "<language name=\"Deutsch\" author=\"A &quot;B&quot;\" comment=\"c\">\n"
    "  <TRANSLATION>\n"
    "    <Comment>greeting</Comment>\n"
    "    <KEY_LOCATION file=\"main.cpp\" line=\"42\"/>\n"
    "    <KEY_STRING>Hello</KEY_STRING>\n"
    "    <STRING>Hallo</STRING>\n"
    "  </TRANSLATION>\n"
    "  <translation><key_string>a &amp; b &lt; c</key_string><string>x &amp; y &lt; z \xC3\xA9 \xE4\xB8\xAD</string></translation>\n"
    "</language>\n";

TEST(TranslationFile, ReadsEntriesWithKeysFromKeyStringsInAnyCase)
{
    TRANSLATION_TABLE table;
    EXPECT_TRUE(read_into(&table, SAMPLE).empty());
    EXPECT_STREQ(table.language_name, "Deutsch");
    EXPECT_STREQ(table.language_author, "A \"B\"");
    ASSERT_EQ(table.count, 2);
    bool found = false;
    EXPECT_STREQ(find_translation(&table, "Hello", &found), "Hallo");
    EXPECT_TRUE(found);
    EXPECT_STREQ(find_translation(&table, "a & b < c", &found), "x & y < z \xE9 \x01,4E2D\x01");
    EXPECT_TRUE(found);
    const TRANSLATION_ENTRY* hello = entry_at(table, 0)->key_id == translation_key_id(nullptr, "Hello")
                                         ? entry_at(table, 0)
                                         : entry_at(table, 1);
    ASSERT_NE(hello->source_info, nullptr);
    EXPECT_STREQ(hello->source_info->comment, "greeting");
    EXPECT_STREQ(hello->source_info->key_location_file, "main.cpp");
    EXPECT_EQ(hello->source_info->key_location_line, 42);
    // Sorted by key id as unsigned numbers.
    EXPECT_LT(static_cast<INT_U64>(entry_at(table, 0)->key_id), static_cast<INT_U64>(entry_at(table, 1)->key_id));
}

TEST(TranslationFile, WrittenTablesReadBackTheSame)
{
    TEMP_TREE tree;
    FOLDER folder = folder_at(tree.path());
    TRANSLATION_TABLE table;
    ASSERT_TRUE(read_into(&table, SAMPLE).empty());
    ASSERT_TRUE(write_language_file(&table, &folder, "de.xml"));

    std::string written = tree.read_file("de.xml");
    char key_line[64];
    snprintf(key_line, sizeof key_line, "\t<TRANSLATION key_id=\"%lld\">\n",
             static_cast<long long>(translation_key_id(nullptr, "Hello")));
    EXPECT_NE(written.find(key_line), std::string::npos) << written;
    EXPECT_NE(written.find("\t\t<KEY_LOCATION file=\"main.cpp\" line=\"42\"/>\n"), std::string::npos);
    EXPECT_EQ(written.substr(0, 11), "<LANGUAGE n");

    // Read back through the library's own loader (a mismatch would end the program).
    TRANSLATION_TABLE back;
    ASSERT_TRUE(load_language_into_table(&back, &folder, "de.xml"));
    EXPECT_STREQ(back.language_name, "Deutsch");
    EXPECT_STREQ(back.language_author, "A \"B\"");
    EXPECT_STREQ(back.language_comment, "c");
    ASSERT_EQ(back.count, table.count);
    for (INT_S32 i = 0; i < table.count; ++i) {
        EXPECT_EQ(entry_at(back, i)->key_id, entry_at(table, i)->key_id);
        EXPECT_STREQ(entry_at(back, i)->string, entry_at(table, i)->string);
        EXPECT_STREQ(entry_at(back, i)->source_info->key_string, entry_at(table, i)->source_info->key_string);
    }

    // A translation far longer than a formatted line survives whole.
    TRANSLATION_TABLE long_table;
    std::string long_text(5000, 'q');
    ASSERT_TRUE(read_into(&long_table, "<LANGUAGE name=\"L\"><TRANSLATION><KEY_STRING>k</KEY_STRING><STRING>" +
                                           long_text + "</STRING></TRANSLATION></LANGUAGE>")
                    .empty());
    ASSERT_TRUE(write_language_file(&long_table, &folder, "long.xml"));
    TRANSLATION_TABLE long_back;
    ASSERT_TRUE(load_language_into_table(&long_back, &folder, "long.xml"));
    EXPECT_STREQ(find_translation(&long_back, "k", nullptr), long_text.c_str());
}

namespace {

void add_entry(TRANSLATION_TABLE* table, const std::string& key, const std::string& text, const char* comment = nullptr)
{
    TRANSLATION_ENTRY* entry = new TRANSLATION_ENTRY();
    entry->key_id = translation_key_id(table, key.c_str());
    entry->string = copy_text(text.c_str());
    reset_translation_source_info(&entry->source_info);
    entry->source_info->key_string = copy_text(key.c_str());
    entry->source_info->comment = comment ? copy_text(comment) : nullptr;
    ASSERT_TRUE(table->add(entry));
    table->sort(compare_translation_keys, 0);
}

} // namespace

TEST(TranslationFile, ControlBytesAndEntityTextsReadBack)
{
    // Colour codes (0x02, 0x03) and every other byte below 0x20, in the
    // translation and in the key it is found by; a wide-character run stays a
    // character, and texts that look like entities stay as they are.
    TEMP_TREE tree;
    FOLDER folder = folder_at(tree.path());
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int c = 1; c < 0x20; ++c) {
        std::string key = "key " + std::to_string(c) + " <" + std::string(1, static_cast<char>(c)) + ">";
        pairs.emplace_back(key, "v" + std::string(1, static_cast<char>(c)) + "w & x");
    }
    pairs.emplace_back("\x02Red\x03 text", "\x02Rot\x03 \x01,4E2D\x01 &amp; &#2; &lt;");
    pairs.emplace_back("plain & <key>", "a\tb\nc\r\n");
    // Runs carrying characters XML cannot hold stay as their bytes.
    pairs.emplace_back("runs", "\x01,0002\x01 \x01,D800\x01 \x01,FFFF\x01 \x01,12\x01");
    TRANSLATION_TABLE table;
    table.language_name = copy_text("Deutsch");
    for (const auto& pair : pairs)
        add_entry(&table, pair.first, pair.second);
    ASSERT_EQ(table.count, static_cast<INT_S32>(pairs.size()));
    ASSERT_TRUE(write_language_file(&table, &folder, "c.xml"));

    TRANSLATION_TABLE back;
    std::vector<std::string> messages = read_into(&back, tree.read_file("c.xml"));
    ASSERT_TRUE(messages.empty()) << messages[0];
    ASSERT_EQ(back.count, table.count);
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.first);
        bool found = false;
        EXPECT_EQ(std::string(find_translation(&back, pair.first.c_str(), &found)), pair.second);
        EXPECT_TRUE(found);
    }
    for (INT_S32 i = 0; i < table.count; ++i)
        EXPECT_STREQ(entry_at(back, i)->source_info->key_string, entry_at(table, i)->source_info->key_string);
}

TEST(TranslationFile, PunctuationAfterAWideCharacterReadsBackOnce)
{
    // In the language's name, a key and its translation: written as UTF-8,
    // read back as they were.
    TEMP_TREE tree;
    FOLDER folder = folder_at(tree.path());
    const std::vector<PUNCTUATED_TEXT> texts = punctuated_texts();
    TRANSLATION_TABLE table;
    table.language_name = copy_text(texts[4].library.c_str());
    for (const PUNCTUATED_TEXT& text : texts)
        add_entry(&table, "key " + text.library, text.library);
    ASSERT_TRUE(write_language_file(&table, &folder, "p.xml"));
    const std::string written = tree.read_file("p.xml");
    EXPECT_NE(std::string::npos, written.find("name=\"" + texts[4].utf8 + "\"")) << written;

    TRANSLATION_TABLE back;
    const std::vector<std::string> messages = read_into(&back, written);
    ASSERT_TRUE(messages.empty()) << messages[0];
    EXPECT_STREQ(back.language_name, texts[4].library.c_str());
    for (const PUNCTUATED_TEXT& text : texts) {
        SCOPED_TRACE(text.utf8);
        EXPECT_NE(std::string::npos, written.find(">" + text.utf8 + "<")) << written;
        bool found = false;
        EXPECT_EQ(std::string(find_translation(&back, ("key " + text.library).c_str(), &found)), text.library);
        EXPECT_TRUE(found);
    }
}

TEST(TranslationFile, TextsTheFormatCannotCarryFailBeforeWriting)
{
    // Attribute values and comments are only parsed, which refuses control
    // bytes; the existing file stays as it was.
    struct CASE
    {
        const char* what;
        const char* name;
        const char* comment;
    } cases[] = {
        {"language name", "De\x02utsch", nullptr},
        {"empty language name, which the reader refuses", "", nullptr},
        {"comment", "Deutsch", "red \x03"},
        // A run may carry a surrogate only as a pair (one character in UTF-8).
        {"half of a pair", "Baum \x01,D83C\x01", nullptr},
        {"a pair's halves swapped", "Deutsch", "\x01,DF84,D83C\x01"},
    };
    TEMP_TREE tree;
    FOLDER folder = folder_at(tree.path());
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        tree.write_file("old.xml", "old");
        TRANSLATION_TABLE table;
        table.language_name = copy_text(c.name);
        add_entry(&table, "k", "v", c.comment);
        EXPECT_FALSE(write_language_file(&table, &folder, "old.xml"));
        EXPECT_EQ(tree.read_file("old.xml"), "old");
    }
    // A key string whose id was not made from it cannot go without key_id.
    TRANSLATION_TABLE table;
    table.language_name = copy_text("Deutsch");
    add_entry(&table, "k\x02", "v");
    entry_at(table, 0)->key_id += 1;
    EXPECT_FALSE(write_language_file(&table, &folder, "old.xml"));
    EXPECT_EQ(tree.read_file("old.xml"), "old");
}

TEST(TranslationFile, ATableWithoutANameIsWrittenAsTheBuiltInLanguage)
{
    // A missing name stands for the built-in language, so the file reads back.
    TEMP_TREE tree;
    FOLDER folder = folder_at(tree.path());
    TRANSLATION_TABLE table;
    add_entry(&table, "k", "v");
    ASSERT_TRUE(write_language_file(&table, &folder, "unnamed.xml"));
    TRANSLATION_TABLE back;
    EXPECT_TRUE(load_language_into_table(&back, &folder, "unnamed.xml"));
    ASSERT_NE(back.language_name, nullptr);
    EXPECT_STREQ(back.language_name, BUILT_IN_LANGUAGE_NAME);
    bool found = false;
    EXPECT_STREQ(find_translation(&back, "k", &found), "v");
    EXPECT_TRUE(found);
}

TEST(TranslationFile, GlobalTableAndNameOnlyReads)
{
    TEMP_TREE tree;
    FOLDER folder = folder_at(tree.path());
    tree.write_file("de.xml", SAMPLE);
    tree.write_file("long.xml", "<LANGUAGE name=\"" + std::string(300, 'n') + "\"></LANGUAGE>");

    EXPECT_STREQ(load_language_file(&folder, "de.xml"), "Deutsch");
    EXPECT_EQ(global_translation_table().count, 0);
    EXPECT_EQ(global_translation_table().language_name, nullptr);
    EXPECT_EQ(std::string(load_language_file(&folder, "long.xml")), std::string(255, 'n'));
    EXPECT_STREQ(load_language_file(&folder, "missing.xml"), "");

    ASSERT_TRUE(replace_language(&folder, "de.xml"));
    bool found = false;
    EXPECT_STREQ(translate("Hello", &found), "Hallo");
    EXPECT_TRUE(found);
    const char* other = "Goodbye";
    EXPECT_EQ(translate(other, &found), other);
    EXPECT_FALSE(found);

    // A file that does not open leaves the table empty, without an error.
    EXPECT_TRUE(replace_language(&folder, "missing.xml"));
    EXPECT_EQ(global_translation_table().count, 0);
    clear_global_translation_table();
}

TEST(TranslationFile, ReaderProblemsGiveTheirMessages)
{
    struct CASE
    {
        std::string body; // inside <LANGUAGE name="x">...</LANGUAGE> unless it starts with '!'
        const char* message;
    };
    const std::string ok_key = "<KEY_STRING>k</KEY_STRING><STRING>s</STRING>";
    const CASE cases[] = {
        {"!<LANGUAGE name=\"x\"><LANGUAGE name=\"y\"/></LANGUAGE>", "Two language tags found|LANGUAGE"},
        {"!<LANGUAGE></LANGUAGE>", "Language has no name|LANGUAGE"},
        {"!<TRANSLATION></TRANSLATION>", "Language tag not found|TRANSLATION"},
        {"<TRANSLATION><TRANSLATION/></TRANSLATION>", "Translation tag found inside another translation tag|TRANSLATION"},
        {"<COMMENT/>", "Comment tag found outside a translation tag|COMMENT"},
        {"<KEY_LOCATION/>", "key_lcoation tag found outside a translation tag|KEY_LOCATION"},
        {"<KEY_STRING/>", "key_string tag found outside a translation tag|KEY_STRING"},
        {"<STRING/>", "string tag found outside a translation tag|STRING"},
        {"<TRANSLATION><STRING><COMMENT/></STRING></TRANSLATION>", "Main tag already open|COMMENT"},
        {"<TRANSLATION><COMMENT>a</COMMENT><COMMENT>b</COMMENT></TRANSLATION>",
         "Comment already found for this translation|COMMENT"},
        {"<TRANSLATION><KEY_LOCATION file=\"a\"/><KEY_LOCATION file=\"b\"/></TRANSLATION>",
         "key_location already found for this translation|KEY_LOCATION"},
        {"<TRANSLATION><KEY_STRING>a</KEY_STRING><KEY_STRING>b</KEY_STRING></TRANSLATION>",
         "key_string already found for this translation|KEY_STRING"},
        {"<TRANSLATION><STRING>a</STRING><STRING>b</STRING></TRANSLATION>",
         "string already found for this translation|STRING"},
        {"<OTHER/>", "Unknown tag found|OTHER"},
        {"<TRANSLATION><STRING>s</STRING></TRANSLATION>", "No key string or key id found|TRANSLATION"},
        {"<TRANSLATION key_id=\"12\">" + ok_key + "</TRANSLATION>", "Key ID does not match key string|TRANSLATION"},
        {"<TRANSLATION><KEY_STRING>k</KEY_STRING></TRANSLATION>", "Translation entry without a string|TRANSLATION"},
        {"<TRANSLATION><KEY_STRING>k</KEY_STRING><STRING></STRING></TRANSLATION>",
         "Translation entry without a string|TRANSLATION"},
        {"<TRANSLATION>" + ok_key + "</TRANSLATION><TRANSLATION>" + ok_key + "</TRANSLATION>",
         "translation key id already in use|TRANSLATION"},
    };
    for (const CASE& c : cases) {
        std::string document =
            c.body[0] == '!' ? c.body.substr(1) : "<LANGUAGE name=\"x\">" + c.body + "</LANGUAGE>";
        TRANSLATION_TABLE table;
        std::vector<std::string> messages = read_into(&table, document);
        ASSERT_FALSE(messages.empty()) << document;
        EXPECT_EQ(messages[0], c.message) << document;
        EXPECT_EQ(messages.size(), 1u) << document; // the rest of the document is ignored
    }

    // A key id that matches its key string, and one given without a key string, are accepted.
    TRANSLATION_TABLE table;
    std::string matching = "<LANGUAGE name=\"x\"><TRANSLATION key_id=\"" +
                           std::to_string(translation_key_id(nullptr, "k")) + "\">" + ok_key +
                           "</TRANSLATION><TRANSLATION key_id=\"-5\"><STRING>minus</STRING></TRANSLATION></LANGUAGE>";
    EXPECT_TRUE(read_into(&table, matching).empty());
    EXPECT_EQ(table.count, 2);
}

// The translated text of the entry a lookup of the key id finds, or null.
const char* string_of_key(TRANSLATION_TABLE& table, INT_S64 key_id)
{
    TRANSLATION_ENTRY key = {key_id, nullptr, nullptr};
    const INT_S32 index = table.find_sorted(&key, compare_translation_keys, 0);
    return index < 0 ? nullptr : entry_at(table, index)->string;
}

std::vector<INT_S64> keys_of(TRANSLATION_TABLE& table)
{
    std::vector<INT_S64> keys;
    for (INT_S32 i = 0; i < table.count; ++i)
        keys.push_back(entry_at(table, i)->key_id);
    return keys;
}

std::string keyed_translation(INT_S64 key_id, const std::string& text)
{
    return "<TRANSLATION key_id=\"" + std::to_string(key_id) + "\"><STRING>" + text + "</STRING></TRANSLATION>\n";
}

// Entries that come out of key order end in key order (as unsigned numbers)
// once the file has been read, or stopped at a problem. A key id the table
// already holds, from the same file or from before it, is refused where it
// stands and the entry already there stays the one a lookup finds; entries of
// one key put into a table by hand keep their order.
TEST(TranslationFile, EntriesOutOfOrderAreOrderedAndKeysInUseRefused)
{
    TRANSLATION_TABLE table;
    EXPECT_TRUE(read_into(&table, "<LANGUAGE name=\"x\">\n" + keyed_translation(30, "thirty") +
                                      keyed_translation(-1, "last") + keyed_translation(10, "ten") +
                                      keyed_translation(20, "twenty") + "</LANGUAGE>\n")
                    .empty());
    EXPECT_EQ(keys_of(table), (std::vector<INT_S64>{10, 20, 30, -1}));
    for (const std::pair<INT_S64, const char*>& c :
         std::vector<std::pair<INT_S64, const char*>>{{10, "ten"}, {20, "twenty"}, {30, "thirty"}, {-1, "last"}}) {
        EXPECT_STREQ(string_of_key(table, c.first), c.second) << c.first;
    }

    // Into the same table: 20 is in use; what came before it is kept, ordered.
    EXPECT_EQ(read_into(&table, "<LANGUAGE name=\"y\">\n" + keyed_translation(25, "new") + keyed_translation(5, "five") +
                                    keyed_translation(20, "again") + keyed_translation(1, "after") + "</LANGUAGE>\n"),
              std::vector<std::string>{"translation key id already in use|TRANSLATION"});
    EXPECT_EQ(keys_of(table), (std::vector<INT_S64>{5, 10, 20, 25, 30, -1}));
    EXPECT_STREQ(string_of_key(table, 20), "twenty");
    EXPECT_STREQ(string_of_key(table, 5), "five");

    // Loaded from a file: refused at the line of the second, the table as it was.
    TEMP_TREE tree;
    FOLDER folder = folder_at(tree.path());
    tree.write_file("twice.xml", "<LANGUAGE name=\"x\">\n" + keyed_translation(9, "a") + keyed_translation(3, "b") +
                                     keyed_translation(7, "c") + keyed_translation(3, "d") + "</LANGUAGE>\n");
    set_last_error(0, nullptr);
    EXPECT_FALSE(load_language_into_table(&table, &folder, "twice.xml"));
    EXPECT_STREQ(last_error_argument(), "twice.xml: translation key id already in use at line 5");
    EXPECT_EQ(keys_of(table), (std::vector<INT_S64>{5, 10, 20, 25, 30, -1}));

    // One key twice, put there by hand in this order.
    TRANSLATION_TABLE by_hand;
    for (const char* text : {"first", "second"})
        ASSERT_TRUE(by_hand.add(new TRANSLATION_ENTRY{7, copy_text(text), nullptr}));
    EXPECT_TRUE(read_into(&by_hand, "<LANGUAGE name=\"z\">" + keyed_translation(9, "nine") + keyed_translation(1, "one") +
                                        "</LANGUAGE>")
                    .empty());
    EXPECT_EQ(keys_of(by_hand), (std::vector<INT_S64>{1, 7, 7, 9}));
    EXPECT_STREQ(entry_at(by_hand, 1)->string, "first");
    EXPECT_STREQ(entry_at(by_hand, 2)->string, "second");
    EXPECT_STREQ(string_of_key(by_hand, 7), "first");
    EXPECT_EQ(read_into(&by_hand, "<LANGUAGE name=\"z\">" + keyed_translation(7, "third") + "</LANGUAGE>"),
              std::vector<std::string>{"translation key id already in use|TRANSLATION"});
}

// Wherever the reading of a file ends, the table is in key order: after an XML
// error every entry read before it is found while the parser still lives.
TEST(TranslationFile, EntriesReadBeforeAnXmlErrorAreFoundBeforeTheParserGoes)
{
    // Key ids grow with the last character: these come in falling order.
    const std::string entries = "<LANGUAGE name=\"x\">\n"
                                "<TRANSLATION><KEY_STRING>c</KEY_STRING><STRING>C</STRING></TRANSLATION>\n"
                                "<TRANSLATION><KEY_STRING>b</KEY_STRING><STRING>B</STRING></TRANSLATION>\n"
                                "<TRANSLATION><KEY_STRING>a</KEY_STRING><STRING>A</STRING></TRANSLATION>\n";
    const std::string mismatched = entries + "<TRANSLATION><STRING>x</WRONG>\n";
    struct CASE
    {
        const char* name;
        std::string document;
        bool from_file;
    } cases[] = {
        {"a mismatched tag in a buffer", mismatched, false},
        {"a mismatched tag in a file", mismatched, true},
        {"a document cut short", entries, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TRANSLATION_TABLE table;
        RECORDING_TRANSLATION_PARSER parser;
        parser.table = &table;
        if (c.from_file) {
            TEMP_TREE tree;
            tree.write_file("cut.xml", c.document);
            FOLDER folder = folder_at(tree.path());
            EXPECT_FALSE(parser.parse_file(&folder, "cut.xml"));
        } else {
            EXPECT_FALSE(parser.parse_buffer(c.document.data(), static_cast<INT_S32>(c.document.size())));
        }
        EXPECT_EQ(parser.messages.size(), 1u);
        ASSERT_EQ(table.count, 3);
        for (const char* key : {"a", "b", "c"}) {
            bool found = false;
            EXPECT_STREQ(find_translation(&table, key, &found), std::string(1, key[0] - 'a' + 'A').c_str()) << key;
            EXPECT_TRUE(found) << key;
        }
    }
}

} // namespace

namespace {

// A language file is outside input: a malformed one, loaded through any of the
// public calls, answers false with the reader's message and line in the last
// error, keeps what was loaded, and never ends the program (the checks run in
// a child, which would end with the fatal exit's status).
TEST(TranslationFile, MalformedFilesAnswerFalseAndKeepTheLoadedLanguage)
{
    struct CASE
    {
        const char* what;
        const char* document;
        const char* problem;
        const char* name_only; // what the name-only read answers (it reads no entries)
    };
    // Entities nested ten deep (ten to the tenth "lol"s), and a few kilobytes
    // that expand into two megabytes: the expansion is cut off early.
    std::string nested = "<?xml version=\"1.0\"?>\n<!DOCTYPE LANGUAGE [\n<!ENTITY l0 \"lol\">\n";
    for (int level = 1; level < 10; ++level) {
        nested += "<!ENTITY l" + std::to_string(level) + " \"";
        for (int k = 0; k < 10; ++k)
            nested += "&l" + std::to_string(level - 1) + ";";
        nested += "\">\n";
    }
    nested += "]>\n<LANGUAGE name=\"Kaputt\">\n<TRANSLATION><KEY_STRING>Hello</KEY_STRING><STRING>&l9;</STRING>"
              "</TRANSLATION>\n</LANGUAGE>\n";
    std::string expanding = "<!DOCTYPE LANGUAGE [\n<!ENTITY a \"" + std::string(8000, 'x') + "\">\n<!ENTITY b \"";
    for (int k = 0; k < 16; ++k)
        expanding += "&a;";
    expanding += "\">\n<!ENTITY c \"";
    for (int k = 0; k < 16; ++k)
        expanding += "&b;";
    expanding += "\">\n]>\n<LANGUAGE name=\"Kaputt\">\n<TRANSLATION><KEY_STRING>Hello</KEY_STRING><STRING>&c;</STRING>"
                 "</TRANSLATION>\n</LANGUAGE>\n";
    // Each holds an entry that would replace the loaded one before its fault.
    const CASE cases[] = {
        {"nested entities", nested.c_str(),
         "bad.xml: limit on input amplification factor (from DTD and entities) breached at line 15", ""},
        {"expanding entities", expanding.c_str(),
         "bad.xml: limit on input amplification factor (from DTD and entities) breached at line 7", ""},
        {"bad XML",
         "<LANGUAGE name=\"Kaputt\">\n<TRANSLATION><KEY_STRING>Hello</KEY_STRING><STRING>Kaputt</STRING></TRANSLATION>\n"
         "<<\n</LANGUAGE>\n",
         "bad.xml: not well-formed (invalid token) at line 3", ""},
        {"reader problem",
         "<LANGUAGE name=\"Kaputt\">\n<TRANSLATION><KEY_STRING>Hello</KEY_STRING><STRING>Kaputt</STRING></TRANSLATION>\n"
         "\n<OTHER/>\n</LANGUAGE>\n",
         "bad.xml: Unknown tag found at line 4", "Kaputt"},
        {"cut short",
         "<LANGUAGE name=\"Kaputt\">\n<TRANSLATION><KEY_STRING>Hello</KEY_STRING><STRING>Kaputt</STRING></TRANSLATION>\n"
         "<TRANSLATION>",
         "bad.xml: no element found at line 3", ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        TEMP_TREE tree;
        SEAM_SCOPE seams(tree);
        FOLDER folder = folder_at(tree.path());
        tree.write_file("de.xml", SAMPLE);
        tree.write_file("bad.xml", c.document);
        const CHILD_RUN run = run_in_child(
            [&]() {
                if (!replace_language(&folder, "de.xml"))
                    return 10;
                TRANSLATION_TABLE own;
                if (!load_language_into_table(&own, &folder, "de.xml"))
                    return 11;
                const std::string expected = std::string("Error: Unable to read from file ") + c.problem + ".";
                set_last_error(0, nullptr);
                if (replace_language(&folder, "bad.xml"))
                    return 20;
                if (last_error_code() != 0x1007 || expected != last_error_text())
                    return 21;
                set_last_error(0, nullptr);
                if (load_language_into_table(&own, &folder, "bad.xml"))
                    return 30;
                if (last_error_code() != 0x1007 || expected != last_error_text())
                    return 31;
                set_last_error(0, nullptr);
                if (strcmp(load_language_file(&folder, "bad.xml"), c.name_only) != 0 ||
                    last_error_code() != (c.name_only[0] != '\0' ? 0 : 0x1007))
                    return 40;
                // Both tables keep the language loaded before.
                for (TRANSLATION_TABLE* table : {&global_translation_table(), &own})
                    if (strcmp(table->language_name, "Deutsch") != 0 || table->count != 2 ||
                        strcmp(find_translation(table, "Hello", nullptr), "Hallo") != 0)
                        return 50;
                return SEAM_SCOPE::message_boxes.empty() ? 0 : 60;
            },
            "", []() { return std::string(last_error_text()); });
        EXPECT_EQ(run.status, 0) << run.trace;
    }
}

class LanguageFileReplacing : public ::testing::TestWithParam<REPLACE_CASE>
{
};

TEST_P(LanguageFileReplacing, WritesAsideAndRenames)
{
    TEMP_TREE tree;
    check_replacing_writer(GetParam(), tree, [](const std::string& path, const std::string& name) {
        TRANSLATION_TABLE table;
        table.language_name = copy_text("Deutsch");
        add_entry(&table, "Hello", std::string(1000, 'h'));
        FOLDER folder = folder_at(path);
        return write_language_file(&table, &folder, name.c_str());
    });
}

// A character above U+FFFF is written as its four UTF-8 bytes (a pair in the
// library's text).
TEST_P(LanguageFileReplacing, WritesCharactersAboveU0FFFFAsideAndRenames)
{
    TEMP_TREE tree;
    check_replacing_writer(GetParam(), tree, [](const std::string& path, const std::string& name) {
        TRANSLATION_TABLE table;
        table.language_name = copy_text("Deutsch");
        std::string tree_text;
        for (int i = 0; i < 200; ++i)
            tree_text += "\xF0\x9F\x8E\x84";
        add_entry(&table, "Hello", utf8_to_library_text(tree_text.c_str(), -1));
        FOLDER folder = folder_at(path);
        return write_language_file(&table, &folder, name.c_str()) &&
               read_whole_file(path + "/" + name).find(tree_text) != std::string::npos;
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, LanguageFileReplacing, ::testing::ValuesIn(replace_cases), replace_case_name);

} // namespace
