/*
 * Tests how the XML reader turns UTF-8 into library text. Characters that fit in one byte stay as
 * that byte; wider ones become a comma and four hex digits inside runs bracketed by 0x01 bytes. A
 * recording subclass overrides the element, text and error callbacks and stores what arrives, so
 * each test parses a buffer or a file and compares the stored values with expected library text or
 * with code lists. Two helpers decode library text and UTF-8 into those code lists. Death tests
 * swap the message box seam to check that the base error callback reports the problem and exits
 * with 255.
 */
#include "core/xml_parser.h"

#include "core/folder.h"
#include "core/marn_string.h"
#include "core/seams.h"
#include "core/system_text.h"
#include "folder_helpers.h"
#include "script_texts.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Records what the reader delivers, and errors instead of ending the program.
class RECORDING_PARSER : public XML_PARSER
{
public:
    // attributes is a null-terminated array of name and value pairs, so only the values at odd
    // indexes are kept, one vector per element, in the same order as elements.
    void start_element(const char* name, const char** attributes) override
    {
        std::vector<std::string> values;
        for (int i = 0; attributes[i] != nullptr; i += 2)
            values.push_back(attributes[i + 1]);
        elements.push_back(name);
        attribute_values.push_back(values);
    }
    void end_element(const char* name) override { ends.push_back(name); }
    void character_data(const char* text, INT_S32 length) override
    {
        // Checks that the reader terminates each piece at exactly length bytes, so the text can
        // also be read as a C string.
        EXPECT_EQ(static_cast<size_t>(length), strlen(text));
        pieces.push_back(std::string(text, static_cast<size_t>(length)));
        // text joins every piece, so tests compare content without depending on how the reader
        // split it.
        this->text += pieces.back();
    }
    void error(const char* message, const char* context, INT_S32 line) override
    {
        // Counting calls lets tests require exactly one error for each bad document.
        ++errors;
        error_message = message;
        error_context = context;
        error_line = line;
    }

    std::vector<std::string> elements;
    std::vector<std::vector<std::string>> attribute_values;
    std::vector<std::string> ends;
    std::vector<std::string> pieces;
    std::string text;
    int errors = 0;
    std::string error_message;
    std::string error_context;
    INT_S32 error_line = 0;
};

// The characters a library text stands for: bytes, and the codes of its runs.
std::vector<unsigned> characters_of(const std::string& text)
{
    // 0x01 toggles a run. Inside a run, a comma with four more bytes after it is read as one hex
    // code; every other byte is a code by itself. Example: "a\x01,4E2D\x01" gives {0x61, 0x4E2D}.
    std::vector<unsigned> codes;
    bool in_run = false;
    for (size_t i = 0; i < text.size();) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == 0x01) {
            in_run = !in_run;
            ++i;
        } else if (in_run && byte == ',' && i + 4 < text.size()) {
            codes.push_back(static_cast<unsigned>(std::stoul(text.substr(i + 1, 4), nullptr, 16)));
            i += 5;
        } else {
            codes.push_back(byte);
            ++i;
        }
    }
    return codes;
}

std::vector<unsigned> characters_of_utf8(const std::string& text)
{
    std::vector<unsigned> codes;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the continuation count, and nothing is validated, so input must be
        // well-formed UTF-8. Example: E4 B8 AD has follow 2 and starts from 0xE4 & 0x0F = 4; then
        // (4<<6)|0x38 = 0x138 and (0x138<<6)|0x2D = 0x4E2D.
        int follow = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        unsigned code = follow == 0 ? lead : lead & (0x3F >> follow);
        for (int k = 1; k <= follow; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        codes.push_back(code);
        i += static_cast<size_t>(follow) + 1;
    }
    return codes;
}

TEST(XmlConversion, Utf8BecomesLibraryText)
{
    struct CASE
    {
        std::string utf8;
        std::string expected;
    };
    // U+00E9 fits in one byte, so it gets no run. U+1F600 becomes the pair D83D DE00, F4 90 80 80
    // lies above U+10FFFF and becomes FFFD, and cut-short sequences pass through byte for byte.
    const CASE cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9", "\xE9"},
        {"a\xE4\xB8\xAD", "a\x01,4E2D\x01"},                  // a run open at the end is closed
        {"\xE4\xB8\xAD\xE6\x96\x87x", "\x01,4E2D,6587\x01x"}, // one run for neighbours
        {"\xF0\x9F\x98\x80", "\x01,D83D,DE00\x01"},           // beyond U+FFFF: a surrogate pair
        {"\xE4\xB8\xAD\xF0\x9F\x8E\x84x", "\x01,4E2D,D83C,DF84\x01x"},
        {"\xF4\x90\x80\x80", "\x01,FFFD\x01"},                // beyond U+10FFFF
        {"\xE4\xB8", "\xE4\xB8"},                             // cut short: bytes stand alone
        {"\xC3", "\xC3"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(std::string(utf8_to_library_text(c.utf8.c_str(), static_cast<INT_S32>(c.utf8.size()))),
                  c.expected)
            << c.utf8;
        // out starts non-empty to show the conversion replaces old contents; length -1 is expected
        // to give the same result as the explicit size.
        MARN_STRING out("old");
        utf8_to_library_string(c.utf8.c_str(), -1, &out);
        EXPECT_EQ(std::string(out.text), c.expected);
    }
}

TEST(XmlParser, AttributesAndTextArriveConverted)
{
    std::string document = "<root a=\"\xC3\xA9\" b=\"\xE4\xB8\xAD\">x\xC3\xA9y\xE4\xB8\xAD</root>";
    RECORDING_PARSER parser;
    ASSERT_TRUE(parser.parse_buffer(document.data(), static_cast<INT_S32>(document.size())));
    ASSERT_EQ(parser.elements, std::vector<std::string>{"root"});
    // Values arrive in document order: a's é as one byte, b's U+4E2D as a run.
    EXPECT_EQ(parser.attribute_values[0], (std::vector<std::string>{"\xE9", "\x01,4E2D\x01"}));
    EXPECT_EQ(parser.text, "x\xE9y\x01,4E2D\x01");
    EXPECT_EQ(parser.ends, std::vector<std::string>{"root"});
    EXPECT_EQ(parser.errors, 0);
}

TEST(XmlParser, PunctuationAfterAWideCharacterArrivesOnceAndConvertsBack)
{
    // Each helper text carries its UTF-8 form, its expected library text and its code list; the
    // last check converts back to UTF-8 to prove a round trip.
    for (const PUNCTUATED_TEXT& text : punctuated_texts()) {
        SCOPED_TRACE(text.utf8);
        const std::string document = "<t a=\"" + text.utf8 + "\">" + text.utf8 + "</t>";
        RECORDING_PARSER parser;
        ASSERT_TRUE(parser.parse_buffer(document.data(), static_cast<INT_S32>(document.size())));
        ASSERT_EQ(1u, parser.attribute_values.size());
        EXPECT_EQ(parser.attribute_values[0], std::vector<std::string>{text.library});
        EXPECT_EQ(parser.text, text.library);
        EXPECT_EQ(characters_of(parser.text), text.characters);
        EXPECT_EQ(system_text_from_text(parser.text.c_str()), text.utf8);
    }
}

TEST(XmlParser, OnlyNineteenAttributesAreConvertedAndEachIsCutTo511Bytes)
{
    std::string document = "<e";
    for (int i = 0; i < 20; ++i)
        document += " a" + std::to_string(i) + "=\"\xC3\xA9\"";
    document += "/>";
    RECORDING_PARSER parser;
    ASSERT_TRUE(parser.parse_buffer(document.data(), static_cast<INT_S32>(document.size())));
    // All twenty values are delivered, but only the first nineteen are converted; the twentieth
    // keeps its raw UTF-8 bytes.
    ASSERT_EQ(parser.attribute_values[0].size(), 20u);
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(parser.attribute_values[0][i], "\xE9") << i;
    EXPECT_EQ(parser.attribute_values[0][19], "\xC3\xA9");

    std::string long_value(600, 'v');
    std::string second = "<e long=\"" + long_value + "\"/>";
    RECORDING_PARSER cut;
    ASSERT_TRUE(cut.parse_buffer(second.data(), static_cast<INT_S32>(second.size())));
    // A 600-byte value arrives cut to 511 bytes.
    EXPECT_EQ(cut.attribute_values[0][0], std::string(511, 'v'));
}

// A character split between two 32768-byte chunks still arrives whole.
TEST(XmlParser, ReadsFilesInChunksAcrossCharacterBoundaries)
{
    TEMP_TREE tree;
    const std::string splits[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
    for (const std::string& split : splits) {
        std::string head = "<r>";
        // head is three bytes and body opens with XML_READ_CHUNK - 4 a's, so the character's first
        // byte has index XML_READ_CHUNK - 1. The c's that follow make the document run into a
        // third chunk.
        std::string body(XML_READ_CHUNK - head.size() - 1, 'a'); // the character starts at the chunk's last byte
        body += split + "b" + std::string(XML_READ_CHUNK, 'c') + "\xC3\xA9";
        tree.write_file("doc.xml", head + body + "</r>");
        FOLDER folder = folder_at(tree.path());
        RECORDING_PARSER parser;
        ASSERT_TRUE(parser.parse_file(&folder, "doc.xml"));
        EXPECT_EQ(parser.errors, 0);
        std::vector<unsigned> expected;
        for (unsigned code : characters_of_utf8(body)) {
            // Codes above U+FFFF are expected as a surrogate pair. Example: 0x1F600 - 0x10000 =
            // 0xF600; 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF = 0x200 gives DE00.
            if (code > 0xFFFF) {
                expected.push_back(0xD800 + ((code - 0x10000) >> 10));
                code = 0xDC00 + ((code - 0x10000) & 0x3FF);
            }
            expected.push_back(code);
        }
        EXPECT_EQ(characters_of(parser.text), expected);
    }
}

// Malformed documents and documents cut short reach error() with Expat's
// message and line; the parse answers false.
TEST(XmlParser, BadDocumentsReachTheErrorOperation)
{
    struct CASE
    {
        std::string document;
        const char* message; // null: any message
        INT_S32 line;        // 0: any line
    };
    const CASE cases[] = {
        {"<a>\n<b></a>", "mismatched tag", 2},
        {"<a>\n\n<<</a>", "not well-formed (invalid token)", 3},
        {"<a>\n&bogus;</a>", "undefined entity", 2},
        {"<a><b>text</b>", nullptr, 0}, // the root never closes
        {"<a>text", nullptr, 0},
        {"<a attr=\"v", nullptr, 0},
        {"", nullptr, 0},
    };
    TEMP_TREE tree;
    FOLDER folder = folder_at(tree.path());
    for (const CASE& c : cases) {
        RECORDING_PARSER from_buffer;
        // Each document is parsed both from memory and from a file, and both paths must fail with
        // exactly one error call.
        EXPECT_FALSE(from_buffer.parse_buffer(c.document.data(), static_cast<INT_S32>(c.document.size())));
        tree.write_file("bad.xml", c.document);
        RECORDING_PARSER from_file;
        EXPECT_FALSE(from_file.parse_file(&folder, "bad.xml"));
        // When a case gives no message or line, only a non-empty message is required.
        for (RECORDING_PARSER* parser : {&from_buffer, &from_file}) {
            EXPECT_EQ(parser->errors, 1) << c.document;
            EXPECT_FALSE(parser->error_message.empty());
            if (c.message != nullptr) {
                EXPECT_EQ(parser->error_message, c.message) << c.document;
            }
            if (c.line != 0) {
                EXPECT_EQ(parser->error_line, c.line) << c.document;
            }
        }
    }
}

TEST(XmlParser, MissingFileIsFalseWithoutAnError)
{
    TEMP_TREE tree;
    // SEAM_SCOPE records message boxes, so an empty record shows a missing file raises no box as
    // well as no error call.
    SEAM_SCOPE seams(tree);
    FOLDER folder = folder_at(tree.path());
    RECORDING_PARSER parser;
    EXPECT_FALSE(parser.parse_file(&folder, "missing.xml"));
    EXPECT_EQ(parser.errors, 0);
    EXPECT_TRUE(SEAM_SCOPE::message_boxes.empty());
}

// Brackets and a bar around the title and text give the EXPECT_EXIT pattern fixed markers to match
// on stderr.
void box_to_stderr(const char* title, const char* text) { fprintf(stderr, "[%s|%s]", title, text); }

TEST(XmlParserDeathTest, DefaultErrorShowsTheMessageAndEndsTheProgram)
{
    std::string document = "<a>\n<<</a>";
    // The pattern expects the title "XML parsing error", Expat's message, the line and the
    // context, with exit code 255; its dots match single characters such as the parentheses.
    EXPECT_EXIT(
        {
            marn_seams.message_box = box_to_stderr;
            XML_PARSER parser;
            parser.parse_buffer(document.data(), static_cast<INT_S32>(document.size()));
        },
        ::testing::ExitedWithCode(255), "\\[XML parsing error\\|not well-formed .invalid token. at line 2 ..<<");
}

// The document's letters reach the box as library text: read as UTF-8 once.
TEST(XmlParserDeathTest, DefaultErrorShowsTheDocumentsLetters)
{
    // é must reach the box as the single byte E9, which shows the context was converted from UTF-8
    // exactly once.
    std::string document = "<a>\n<<caf\xC3\xA9</a>";
    EXPECT_EXIT(
        {
            marn_seams.message_box = box_to_stderr;
            XML_PARSER parser;
            parser.parse_buffer(document.data(), static_cast<INT_S32>(document.size()));
        },
        ::testing::ExitedWithCode(255), "\\[XML parsing error\\|.* at line 2 ..<caf\xE9<");
}

} // namespace
