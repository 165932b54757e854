/*
 * Tests the TEXT_FILE reader and writer: opening for reading, writing, appending or replacing,
 * decoding UTF-8, UTF-16 in both byte orders and single-byte text into 8-bit lines, and writing
 * such lines back out. Characters that do not fit in one byte travel inside a line as a run: a
 * 0x01 byte, comma-separated hex UTF-16 units, and a closing 0x01, so U+4E2D reads as
 * "\x01,4E2D\x01". The fixture points a FOLDER at a temporary tree, and read_lines and
 * write_and_read drive one open, read or write, and close_text_file. Later tests cover line ends
 * split across reads, cutting long lines, close failures under a file-size limit in a child
 * process, and the last error after closing.
 */
#include "core/text_file.h"

#include "script_texts.h"
#include "core/error.h"
#include "child_run.h"
#include "folder_helpers.h"
#include "test_support.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include <cstring>
#include <string>
#include <vector>

namespace {

class TextFileTest : public ::testing::Test
{
protected:
    // snprintf copies the tree's path into FOLDER's fixed array, cutting it to fit and always
    // ending it with a NUL.
    TextFileTest() { snprintf(folder.path, sizeof(folder.path), "%s", tree.path().c_str()); }

    // Every line of the file as read_line gives it with the library's line size.
    std::vector<std::string> read_lines(const std::string& bytes, INT_S16 size = 256)
    {
        // size is the buffer given to read_line, NUL included, so it bounds each piece a long line
        // is cut into. Reading stops at the first false return, which in these cases means end of
        // file.
        tree.write_file("in.txt", bytes);
        std::vector<std::string> lines;
        TEXT_FILE* file = open_text_file(&folder, "in.txt", TEXT_FILE_READ, false);
        EXPECT_NE(file, nullptr);
        if (!file)
            return lines;
        std::vector<char> line(static_cast<size_t>(size));
        while (file->read_line(line.data(), true, size))
            lines.emplace_back(line.data());
        close_text_file(&file);
        return lines;
    }

    // Writes text to out.txt in the given mode and encoding, with control-byte escaping if asked,
    // closes it, and returns the raw bytes on disk.
    std::string write_and_read(const std::string& text, INT_U32 mode, bool utf16, bool escape = false)
    {
        TEXT_FILE* file = open_text_file(&folder, "out.txt", mode, utf16);
        EXPECT_NE(file, nullptr);
        if (!file)
            return "";
        // Set before writing, since it decides whether DC00 and DC01 runs are written as the bytes
        // NUL and 0x01 or as ordinary characters.
        file->escape_control_bytes = escape ? 1 : 0;
        EXPECT_TRUE(file->write_string(text.c_str()));
        close_text_file(&file);
        return tree.read_file("out.txt");
    }

    TEMP_TREE tree;
    FOLDER folder;
};

struct READ_CASE
{
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST_F(TextFileTest, DecodesEveryEncodingIntoEightBitLinesWithRuns)
{
    // A two-byte UTF-8 character below U+0100 becomes one byte (C3 A9 to E9); larger ones become
    // runs, with adjacent ones sharing one run, and characters above U+FFFF become a surrogate
    // pair such as D83D,DE00. After the first byte that is not valid UTF-8, the whole rest of the
    // file is read as plain bytes, later valid sequences included. A lone UTF-16 high surrogate
    // still becomes its own run and keeps the unit after it.
    const READ_CASE cases[] = {
        {"utf8 mark skipped", "\xEF\xBB\xBFhi\nyo", {"hi", "yo"}},
        {"EF without mark falls back to bytes", std::string("\xEF" "A\xC3\xA9\n", 5), {"\xEF" "A\xC3\xA9"}},
        {"two-byte sequence", "a\xC3\xA9" "b", {"a\xE9" "b"}},
        {"three-byte sequence becomes a run", "a\xE4\xB8\xAD", {"a\x01,4E2D\x01"}},
        {"run closed before a following byte", "\xE4\xB8\xAD\xE6\x96\x87z", {"\x01,4E2D,6587\x01z"}},
        {"latin-1 switches to bytes for good", "a\xE9" "b\nc\xC3\xA9", {"a\xE9" "b", "c\xC3\xA9"}},
        {"truncated sequence keeps its bytes", "a\xE4\xB8", {"a\xE4\xB8"}},
        {"broken four-byte sequence keeps its bytes", "\xF0\x9F\x98" "A", {"\xF0\x9F\x98" "A"}},
        {"four-byte sequence becomes a surrogate pair", "\xF0\x9F\x98\x80!", {"\x01,D83D,DE00\x01!"}},
        {"beyond U+10FFFF is the replacement character", "\xF4\x90\x80\x80", {"\x01,FFFD\x01"}},
        {"utf16 pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), {"\x01,D83D,DE00\x01"}},
        {"utf16 high half alone keeps the unit after it", std::string("\xFF\xFE\x3D\xD8" "A\0\x3D\xD8", 8),
         {"\x01,D83D\x01" "A\x01,D83D\x01"}},
        {"every line end", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"blank lines", "\n\r\r\n\nx", {"", "", "", "", "x"}},
        {"lone CR is not folded with a later LF", "a\rb\nc", {"a", "b", "c"}},
        {"utf16 machine order", std::string("\xFF\xFEh\0i\0\n\0\x2D\x4E", 10), {"hi", "\x01,4E2D\x01"}},
        {"utf16 other order ends at end of file", std::string("\xFE\xFF\0h\0\r\0\n\x4E\x2D\0z", 12),
         {"h", "\x01,4E2D\x01z"}},
        {"empty file", "", {}},
    };
    for (const READ_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_lines(c.bytes), c.lines);
    }
}

// The line holds a NUL and a 0x01. Without escaping it compares equal to "a", because the NUL
// follows right after; with escaping the two bytes come out as runs DC00 and DC01.
TEST_F(TextFileTest, ControlBytesAreEscapedWhenAsked)
{
    const std::string bytes("a\0b\x01" "c\n", 6);
    tree.write_file("in.txt", bytes);
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        TEXT_FILE* file = open_text_file(&folder, "in.txt", TEXT_FILE_READ, false);
        ASSERT_NE(file, nullptr);
        file->escape_control_bytes = escape ? 1 : 0;
        char line[64];
        ASSERT_TRUE(file->read_line(line, true, sizeof line));
        close_text_file(&file);
        if (escape) {
            EXPECT_STREQ(line, "a\x01,DC00\x01" "b\x01,DC01\x01" "c");
            // Written back as the bytes read by a file that escapes them too.
            EXPECT_EQ(write_and_read(std::string(line) + "\n", TEXT_FILE_WRITE, false, true), bytes);
        } else {
            EXPECT_STREQ(line, "a");
        }
    }
}

// A run is never split: if it does not fit in the space left, the piece ends before it and the run
// starts the next one.
TEST_F(TextFileTest, LongLinesComeInPiecesWithoutLosingWideCharacters)
{
    // A size of 8 holds one run of one character and its closing byte.
    EXPECT_EQ(read_lines("\xE4\xB8\xAD\xE6\x96\x87", 8),
              (std::vector<std::string>{"\x01,4E2D\x01", "\x01,6587\x01"}));
    // Size 4 leaves room for three bytes and the NUL, so seven letters come as 3, 3 and 1.
    EXPECT_EQ(read_lines("abcdefg", 4), (std::vector<std::string>{"abc", "def", "g"}));
    // The two halves of a character above U+FFFF are never parted.
    EXPECT_EQ(read_lines("a\xF0\x9F\x98\x80", 13), (std::vector<std::string>{"a", "\x01,D83D,DE00\x01"}));
    // Nor in UTF-16, where a pair is two units: a line of 1,023 bytes is cut
    // before a pair that does not fit whole (a 1,016-byte value, then U+1F600).
    std::string utf16 = "\xFF\xFE";
    // A little-endian mark followed by 1016 units of 'v', then the pair D83D DE00 and 'x'.
    for (int k = 0; k < 1016; k++)
        utf16 += std::string("v\0", 2);
    utf16 += std::string("\x3D\xD8\x00\xDE" "x\0", 6);
    // 1016 v's plus the 12-byte pair run is 1028 bytes, more than the 1023 available, so the first
    // piece holds only the v's.
    EXPECT_EQ(read_lines(utf16, 1024), (std::vector<std::string>{std::string(1016, 'v'), "\x01,D83D,DE00\x01x"}));
    // A buffer too small for any run drops the character rather than stalling.
    EXPECT_EQ(read_lines("\xE4\xB8\xADx", 4), (std::vector<std::string>{"", "x"}));
}

TEST_F(TextFileTest, LineEndSplitAcrossCallsAndReadBuffersIsOneLineEnd)
{
    // The CR ends the first read; the LF arrives in the next call and is swallowed.
    std::string bytes = std::string(4095, 'x') + "\r\ny\r";
    // The 4095 x's make the first CR the 4096th byte; both CR LF pairs must still come out as a
    // single \n each.
    tree.write_file("in.txt", bytes + "\nz");
    TEXT_FILE* file = open_text_file(&folder, "in.txt", TEXT_FILE_READ, false);
    ASSERT_NE(file, nullptr);
    std::string text;
    INT_U8 c;
    while (file->read_raw_char(&c))
        text += static_cast<char>(c);
    close_text_file(&file);
    EXPECT_EQ(text, std::string(4095, 'x') + "\ny\nz");

    // read_line stops at the CR and leaves the LF pending; the next raw read must skip it and give
    // b, then end of file.
    tree.write_file("in.txt", "a\r\nb");
    file = open_text_file(&folder, "in.txt", TEXT_FILE_READ, false);
    ASSERT_NE(file, nullptr);
    char line[256];
    ASSERT_TRUE(file->read_line(line, true, 256));
    EXPECT_STREQ(line, "a");
    ASSERT_TRUE(file->read_raw_char(&c));
    EXPECT_EQ(c, 'b');
    EXPECT_FALSE(file->read_raw_char(&c));
    close_text_file(&file);
}

// With the stop flag false, read_line reads past line ends, turning CR LF and a lone CR each into
// \n.
TEST_F(TextFileTest, WithoutStoppingLineEndsBecomeNewLines)
{
    tree.write_file("in.txt", "a\r\nb\rc");
    TEXT_FILE* file = open_text_file(&folder, "in.txt", TEXT_FILE_READ, false);
    ASSERT_NE(file, nullptr);
    char line[256];
    ASSERT_TRUE(file->read_line(line, false, 256));
    EXPECT_STREQ(line, "a\nb\nc");
    close_text_file(&file);
}

TEST_F(TextFileTest, WritesRunsBackAsCharacters)
{
    struct WRITE_CASE
    {
        const char* name;
        std::string text;
        bool utf16;
        std::string bytes;
        bool escape = false;
    };
    // Hex groups may lack commas and use lower case; a run missing its closing 0x01 ends at the
    // end of text; a group that is not hex is dropped; a high and low surrogate are joined into
    // one four-byte UTF-8 character. DC00 and DC01 alone become the bytes NUL and 0x01 only when
    // escaping is on, otherwise their three-byte UTF-8 forms, and a low half completing a pair is
    // never taken as an escape. UTF-16 output starts with FF FE and uses little-endian units.
    const WRITE_CASE cases[] = {
        {"runs to utf8", "x\x01,00E9,4E2D\x01", false, "x\xC3\xA9\xE4\xB8\xAD"},
        {"latin-1 written as utf8", "\xE9", false, "\xC3\xA9"},
        {"commas optional, either case", "a\x01" "4e2d\x01" "b", false, "a\xE4\xB8\xAD" "b"},
        {"run left open at the end", "\x01,4E2D", false, "\xE4\xB8\xAD"},
        {"broken group dropped", "\x01,ZZ,00E9\x01", false, "\xC3\xA9"},
        {"surrogate pair as one character", "\x01,D83D,DE00\x01", false, "\xF0\x9F\x98\x80"},
        {"escapes as the bytes they stand for", "a\x01,DC00,DC01\x01", false, std::string("a\0\x01", 3), true},
        {"escapes kept where the reader keeps them", "a\x01,DC00,DC01\x01", false, "a\xED\xB0\x80\xED\xB0\x81"},
        {"a pair's low half is no escape", "\x01,D83D,DC00\x01", false, "\xF0\x9F\x90\x80", true},
        {"nor in utf16", "\x01,D83D,DC01\x01", true, std::string("\xFF\xFE\x3D\xD8\x01\xDC", 6), true},
        {"utf16 keeps a pair as two units", "\x01,D83D,DE00\x01", true, std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6)},
        {"utf16 mark then units", "a\n\x01,4E2D\x01", true, std::string("\xFF\xFE" "a\0\n\0\x2D\x4E", 8)},
    };
    for (const WRITE_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write_and_read(c.text, TEXT_FILE_WRITE, c.utf16, c.escape), c.bytes);
    }
}

// A text written to a file whose reader does not escape control bytes (a log)
// reads back as it was: a name holding a 0x01 byte stays that byte's escape,
// not a run opener, and a character above U+FFFF whose low half is U+DC00 or
// U+DC01 stays whole in UTF-16.
TEST_F(TextFileTest, EscapesAndPairsReadBackAsWrittenInPlainFiles)
{
    const std::string texts[] = {
        "a\x01,DC01\x01" "b",            // a name holding the byte 0x01
        "\x01,DC00\x01" "c",             // and one holding a NUL
        "\x01,D83D,DC00\x01",            // U+1F400
        "x\x01,D83D,DC01,4E2D\x01" "y",  // U+1F401
        "\x01,D840,DC00\x01",            // U+20000
    };
    for (bool utf16 : {false, true}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::string(utf16 ? "utf16 " : "utf8 ") + text);
            // Written without escaping and reopened without asking for UTF-16; each text must come
            // back exactly, and the following line must still be found after it.
            write_and_read(text + "\nnext", TEXT_FILE_WRITE, utf16);
            TEXT_FILE* file = open_text_file(&folder, "out.txt", TEXT_FILE_READ, false);
            ASSERT_NE(file, nullptr);
            MARN_STRING line;
            ASSERT_TRUE(file->read_line_buffered(&line));
            EXPECT_STREQ(line.text, text.c_str());
            ASSERT_TRUE(file->read_line_buffered(&line));
            EXPECT_STREQ(line.text, "next");
            close_text_file(&file);
        }
    }
}

TEST_F(TextFileTest, PunctuationAfterAWideCharacterIsReadAndWrittenOnce)
{
    // Each text pairs UTF-8 bytes with their form as a library line; reading the bytes must give
    // exactly that line and writing the line exactly those bytes, with punctuation after a run
    // neither doubled nor lost.
    for (const PUNCTUATED_TEXT& text : punctuated_texts()) {
        SCOPED_TRACE(text.utf8);
        EXPECT_EQ(read_lines(text.utf8 + "\n"), std::vector<std::string>{text.library});
        EXPECT_EQ(write_and_read(text.library, TEXT_FILE_WRITE, false), text.utf8);
    }
}

TEST_F(TextFileTest, WriteCharEncodesEveryRange)
{
    struct CHAR_CASE
    {
        INT_S32 character;
        std::string bytes;
    };
    // One, two, three and four UTF-8 bytes by code point range; 0x110041, beyond U+10FFFF, comes
    // out as the single byte A.
    const CHAR_CASE cases[] = {
        {0x41, "A"},
        {0xE9, "\xC3\xA9"},
        {0x4E2D, "\xE4\xB8\xAD"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x110041, "A"},
    };
    for (const CHAR_CASE& c : cases) {
        SCOPED_TRACE(c.character);
        // Reopened in write mode for each case, so out.txt holds only this character.
        TEXT_FILE* file = open_text_file(&folder, "out.txt", TEXT_FILE_WRITE, false);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(file->write_char(c.character));
        close_text_file(&file);
        EXPECT_EQ(tree.read_file("out.txt"), c.bytes);
    }
}

TEST_F(TextFileTest, RunsSurviveARoundTripInBothEncodings)
{
    // Byte E9 is a single-byte character and the run holds two wide characters; both must survive
    // writing in either encoding and reading back.
    const std::string text = "caf\xE9 \x01,4E2D,6587\x01 end";
    for (bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16);
        write_and_read(text + "\nline two", TEXT_FILE_WRITE, utf16);
        TEXT_FILE* file = open_text_file(&folder, "out.txt", TEXT_FILE_READ, false);
        ASSERT_NE(file, nullptr);
        // The reader was not asked for UTF-16, so the flag set here shows the encoding was taken
        // from the file's mark.
        EXPECT_EQ(file->utf16, utf16 ? 1 : 0);
        MARN_STRING line;
        ASSERT_TRUE(file->read_line_buffered(&line));
        EXPECT_STREQ(line.text, text.c_str());
        ASSERT_TRUE(file->read_line_buffered(&line));
        EXPECT_STREQ(line.text, "line two");
        EXPECT_FALSE(file->read_line_buffered(&line));
        close_text_file(&file);
    }
}

TEST_F(TextFileTest, AppendKeepsTheFilesEncoding)
{
    // An empty file asked for UTF-16 receives the mark first.
    tree.write_file("out.txt", "");
    // FF FE then a as the unit 61 00.
    EXPECT_EQ(write_and_read("a", TEXT_FILE_APPEND, true), std::string("\xFF\xFE" "a\0", 4));
    // An existing UTF-16 file stays UTF-16 even when not asked for.
    EXPECT_EQ(write_and_read("b", TEXT_FILE_APPEND, false), std::string("\xFF\xFE" "a\0b\0", 6));
    // A UTF-8 file is appended to as UTF-8.
    tree.write_file("out.txt", "old\n");
    // E9 is appended as its UTF-8 form C3 A9 even though UTF-16 was asked for.
    EXPECT_EQ(write_and_read("\xE9", TEXT_FILE_APPEND, true), "old\n\xC3\xA9");
    // A missing file is created.
    TEXT_FILE* file = open_text_file(&folder, "new.txt", TEXT_FILE_APPEND, false);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->write_string("new"));
    close_text_file(&file);
    EXPECT_EQ(tree.read_file("new.txt"), "new");
    // Never appended to in the other byte order.
    tree.write_file("out.txt", std::string("\xFE\xFF\0a", 4));
    // The open fails on the big-endian mark FE FF and leaves the file's bytes unchanged.
    EXPECT_EQ(open_text_file(&folder, "out.txt", TEXT_FILE_APPEND, false), nullptr);
    EXPECT_EQ(tree.read_file("out.txt"), std::string("\xFE\xFF\0a", 4));
}

TEST_F(TextFileTest, PrintfCutsAtTheBufferSize)
{
    TEXT_FILE* file = open_text_file(&folder, "out.txt", TEXT_FILE_WRITE, false);
    ASSERT_NE(file, nullptr);
    std::string long_text(2000, 'q');
    file->printf("%s", long_text.c_str());
    file->printf("[%d]", 42);
    close_text_file(&file);
    // Only 1022 of the 2000 q's reach the file; the second call is formatted on its own and is
    // written whole.
    EXPECT_EQ(tree.read_file("out.txt"), std::string(1022, 'q') + "[42]");
}

TEST_F(TextFileTest, RefusesBadArgumentsAndWrongModes)
{
    tree.write_file("in.txt", "x\n");
    // A null or empty name, mode 3, and a missing file in read mode each give null, and
    // open_text_file_object fails when given a null last argument.
    EXPECT_EQ(open_text_file(&folder, nullptr, TEXT_FILE_READ, false), nullptr);
    EXPECT_EQ(open_text_file(&folder, "", TEXT_FILE_READ, false), nullptr);
    EXPECT_EQ(open_text_file(&folder, "in.txt", 3, false), nullptr);
    EXPECT_EQ(open_text_file(&folder, "missing.txt", TEXT_FILE_READ, false), nullptr);
    EXPECT_FALSE(open_text_file_object(&folder, "in.txt", TEXT_FILE_READ, false, nullptr));

    TEXT_FILE* file = open_text_file(&folder, "in.txt", TEXT_FILE_READ, false);
    ASSERT_NE(file, nullptr);
    // A file opened for reading refuses every write.
    EXPECT_FALSE(file->write_string("no"));
    EXPECT_FALSE(file->write_char('n'));
    char line[4];
    // A null buffer fails, but size 1 leaves room only for the NUL, so the call succeeds with an
    // empty line.
    EXPECT_FALSE(file->read_line(nullptr, true, 4));
    ASSERT_TRUE(file->read_line(line, true, 1));
    EXPECT_STREQ(line, "");
    close_text_file(&file);
    // Closing clears the caller's pointer, and closing the null pointer again is allowed.
    EXPECT_EQ(file, nullptr);
    close_text_file(&file);

    file = open_text_file(&folder, "out.txt", TEXT_FILE_WRITE, false);
    ASSERT_NE(file, nullptr);
    // A file opened for writing refuses reads of both kinds, and writing out.txt leaves in.txt
    // untouched.
    EXPECT_FALSE(file->read_line(line, true, 4));
    INT_U8 c;
    EXPECT_FALSE(file->read_raw_char(&c));
    close_text_file(&file);
    EXPECT_EQ(tree.read_file("in.txt"), "x\n");
}

// A document smaller than stdio's buffer reaches the file only at the close:
// a full disk (the file-size limit) shows there, and the close must say so.
// A replacing file then leaves the old one whole; one dropped on purpose too.
TEST_F(TextFileTest, ACloseTheDiskRefusesIsReportedAndReplacingKeepsTheOldFile)
{
    struct CASE
    {
        const char* what;
        bool replacing;
        bool discard;
        bool full_disk;
        const char* left; // the file's content afterwards
    };
    const std::string text(300, 'n');
    // left is null when the content afterwards is not checked; "new" stands for the 300-byte text.
    const CASE cases[] = {
        {"plain write, full disk", false, false, true, nullptr},
        {"replacing, full disk", true, false, true, "old"},
        {"replacing, dropped", true, true, false, "old"},
        {"replacing, complete", true, false, false, "new"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        tree.write_file("doc.txt", "old");
        // Each case runs in a child so the file-size limit and ignored signal do not reach the
        // test process. The exit status reports the outcome: 0 for a close failing with error
        // 0x1008 or a discard, 1 for a successful close, 2 for a failed open or write, 3 for a
        // close leaving the pointer set, 4 for any other error code.
        const CHILD_RUN run = run_in_child([&]() {
            if (c.full_disk) {
                // With SIGXFSZ ignored, a write past the limit fails with an error instead of
                // ending the process; the 100-byte limit is below the 300-byte text.
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit = {100, 100};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            TEXT_FILE* file = c.replacing ? open_text_file_replacing(&folder, "doc.txt", false)
                                          : open_text_file(&folder, "doc.txt", TEXT_FILE_WRITE, false);
            if (file == nullptr || !file->write_string(text.c_str()))
                return 2;
            if (c.discard) {
                discard_text_file(&file);
                return 0;
            }
            // Cleared first so only the close's own error can be seen afterwards.
            set_last_error(0, nullptr);
            const bool closed = close_text_file(&file);
            if (file != nullptr)
                return 3;
            return closed ? 1 : (last_error_code() == 0x1008 ? 0 : 4);
        });
        EXPECT_EQ(run.status, c.full_disk || c.discard ? 0 : 1);
        if (c.left != nullptr) {
            EXPECT_EQ(tree.read_file("doc.txt"), c.left == std::string("new") ? text : std::string(c.left));
        }
        // Whether the close succeeded, failed or was dropped, no other file is left in the folder
        // beside doc.txt.
        EXPECT_EQ(folder_names(tree.path()), std::set<std::string>{"doc.txt"});
    }
}

// Closing a written file may fail, so it starts with no failure recorded: a
// close that answers true leaves none behind. Closing a file that was only
// read cannot fail and leaves the last error as it was.
TEST_F(TextFileTest, ASuccessfulCloseLeavesNoFailureBehind)
{
    for (bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing" : "plain write");
        // An earlier failure is recorded before each write, so a true close must actively clear it
        // to 0.
        set_last_error(0x1008, "an earlier file");
        TEXT_FILE* file = replacing ? open_text_file_replacing(&folder, "doc.txt", false)
                                    : open_text_file(&folder, "doc.txt", TEXT_FILE_WRITE, false);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(file->write_string("text"));
        EXPECT_TRUE(close_text_file(&file));
        EXPECT_EQ(last_error_code(), 0);
        EXPECT_EQ(tree.read_file("doc.txt"), "text");
    }
    // A read-only close must leave this recorded value unchanged.
    set_last_error(0x0101, nullptr);
    TEXT_FILE* file = open_text_file(&folder, "doc.txt", TEXT_FILE_READ, false);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(close_text_file(&file));
    EXPECT_EQ(last_error_code(), 0x0101);
}

} // namespace
