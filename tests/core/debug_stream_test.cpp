/*
 * Checks the debug stream registry and how each DEBUG_STREAM reads its settings file, formats
 * console, message box and file output, rolls its log file and writes its settings back. The
 * library's static streams hold the fixed numbers 0 to 8. Streams made later are appended and
 * close up when one is destroyed. The fixture sets the wall clock seam to a clock that returns
 * zero and works inside a temporary tree, so every time prefix and every file lands in a known
 * place. Settings are read from the stream name plus "_release.cfg" in the debug folder.
 */
#include "core/debug_stream.h"

#include "core/folder.h"
#include "core/seams.h"
#include "core/text_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The rule line that opens a file header, as expected in the header case below.
const char* const HEADER_RULE = "======================================\n";

// Wall clock seam that returns zero, so every timestamp the streams write is the same time-zero
// text.
time_t epoch() { return 0; }

// Streams made and used from this file's own static initialisation, which may
// run before any of the library's: the static streams must still come first.
DEBUG_STREAM early_stream("Early Test Stream", 0, false);
// Runs during this file's static initialisation, after early_stream because both are defined in
// this file in that order. Writing to the platform stream makes it be used that early. The loop
// then records early_stream's number, or -1 if the registry lacks it.
struct EARLY_WRITER
{
    EARLY_WRITER()
    {
        debug_printf(marn_platform_stream(), "%s", "written during static initialisation\n");
        number_of_early_stream = -1;
        for (INT_S16 i = 0; i < debug_stream_count(); i++)
            if (debug_stream_at(i) == &early_stream)
                number_of_early_stream = i;
    }
    // Stays -1 when early_stream was not found; the registry test needs it to be 9 or more.
    INT_S16 number_of_early_stream;
} early_writer;

class DebugStreamTest : public ::testing::Test
{
protected:
    // seams is built from tree, which works because tree is declared first and members are built
    // in declaration order. The debug folder is resolved through FOLDER and must lie under the
    // seam's home folder, so every file the tests write stays inside the temporary tree.
    DebugStreamTest() : seams(tree)
    {
        marn_seams.wall_clock = epoch;
        FOLDER debug;
        EXPECT_TRUE(debug.set_path(DEBUG_STREAM_FOLDER, 1, nullptr, 1, 0, 0));
        debug_path = debug.path;
        EXPECT_EQ(debug_path.compare(0, seams.home.size(), seams.home), 0) << debug_path;
    }
    // Clears the clock seam so the fixed time does not reach other tests.
    ~DebugStreamTest() override { marn_seams.wall_clock = nullptr; }

    // For example, the name "Net" writes Net_release.cfg, the file a stream named "Net" reads.
    void write_settings_file(const std::string& name, const std::string& text)
    {
        write(name + "_release.cfg", text);
    }
    void write(const std::string& name, const std::string& text)
    {
        // Binary mode keeps the bytes exactly as given. ASSERT_NE leaves this helper early when
        // the file cannot be made.
        FILE* file = fopen((debug_path + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }
    std::string read(const std::string& name) { return read_whole_file(debug_path + "/" + name); }

    TEMP_TREE tree;
    SEAM_SCOPE seams;
    std::string debug_path;
};

// The nine library streams hold numbers 0 to 8 in this order, and each is reachable by index, by
// accessor and by exact name. The early stream, though built during static initialisation, still
// gets 9 or more. Lookup is case sensitive, a null name finds nothing, and indexes outside 0 to
// count-1 give null.
TEST(DebugStreamRegistry, StaticStreamsHaveFixedNumbers)
{
    const char* const names[] = {"Installer Debug",    "MARN Platform",      "MARN Modules",
                                 "Default Path Trace", "Image Class Debug",  "HTTP Request Trace",
                                 "Translation Debug",  "WAV file loading debug", "Sound Manager Debug"};
    DEBUG_STREAM* (*const accessors[])() = {installer_debug_stream, marn_platform_stream, marn_modules_stream,
                                            default_path_trace_stream, image_debug_stream, http_trace_stream,
                                            translation_debug_stream, wav_debug_stream, sound_debug_stream};
    ASSERT_GE(debug_stream_count(), 9);
    for (INT_S16 i = 0; i < 9; i++) {
        SCOPED_TRACE(names[i]);
        ASSERT_NE(debug_stream_at(i), nullptr);
        EXPECT_STREQ(debug_stream_at(i)->name, names[i]);
        EXPECT_EQ(accessors[i](), debug_stream_at(i));
        EXPECT_EQ(find_debug_stream(names[i]), debug_stream_at(i));
    }
    EXPECT_GE(early_writer.number_of_early_stream, 9);
    EXPECT_EQ(find_debug_stream("Early Test Stream"), &early_stream);
    EXPECT_EQ(find_debug_stream("MARN platform"), nullptr);
    EXPECT_EQ(find_debug_stream(nullptr), nullptr);
    EXPECT_EQ(debug_stream_at(-1), nullptr);
    EXPECT_EQ(debug_stream_at(debug_stream_count()), nullptr);
}

// A stream made at run time takes the next number. Destroying it moves every later stream down by
// one, while the static ones keep their numbers.
TEST(DebugStreamRegistry, LaterStreamsAppendAndMoveDownWhenOneGoes)
{
    INT_S16 before = debug_stream_count();
    DEBUG_STREAM* first = new DEBUG_STREAM("first test stream", 0, false);
    DEBUG_STREAM second("second test stream", 0, false);
    ASSERT_EQ(debug_stream_count(), before + 2);
    EXPECT_EQ(debug_stream_at(before), first);
    EXPECT_EQ(debug_stream_at(before + 1), &second);
    delete first;
    EXPECT_EQ(debug_stream_count(), before + 1);
    EXPECT_EQ(debug_stream_at(before), &second);
    EXPECT_EQ(find_debug_stream("first test stream"), nullptr);
    EXPECT_STREQ(debug_stream_at(8)->name, "Sound Manager Debug");
}

TEST(DebugStreamRegistry, AStreamWithoutANameIsNamedByItsAddress)
{
    // Both a null and an empty name fall back to "Debug Stream " plus the object's address, and
    // the log file name adds ".txt".
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        DEBUG_STREAM stream(name, 0, false);
        char expected[64];
        snprintf(expected, sizeof(expected), "Debug Stream %p", static_cast<void*>(&stream));
        EXPECT_STREQ(stream.name, expected);
        EXPECT_EQ(std::string(stream.file_name), std::string(expected) + ".txt");
    }
}

TEST_F(DebugStreamTest, ReadsItsSettingsFromTheUsersDebugFolder)
{
    // Each case writes Net_release.cfg, builds a stream passing flags 0xFFFF, and checks the
    // flags, log name and rolling limit the file leaves. "disabled" 1 zeroes the flags whatever
    // else is set. A value of 0 or text leaves a key off, and the rolling limit stays 100 unless
    // set. A missing file gives flags 0, and a log name holding a path is refused, so Net.txt
    // stays.
    struct SETTINGS_CASE
    {
        const char* name;
        std::string file;
        INT_U16 flags;
        const char* file_name;
        INT_S16 rolling_limit;
    };
    const SETTINGS_CASE cases[] = {
        {"console and name", "write_to_console\n\t1\nwrite_stream_name\n\t1\n", 0x0041, "Net.txt", 100},
        {"disabled wins", "filename\n\tx.log\ndisabled\n\t1\nwrite_to_console\n\t1\nfile_rolling_limit\n\t3\n", 0,
         "x.log", 100},
        {"every flag key",
         "write_to_console\n\t1\nwrite_to_popup_dialog\n\t1\nwrite_to_file\n\t1\n"
         "truncate_file_on_first_write\n\t1\nkeep_file_open\n\t1\nwrite_file_header\n\t1\n"
         "write_stream_name\n\t1\nwrite_code_location\n\t2\ntrigger_breakpoint\n\t1\n"
         "file_rolling_backup\n\t1\nfile_rolling_limit\n\t3\ndisabled\n\t0\n",
         0x02FF, "Net.txt", 3},
        {"zero and text values are off", "write_to_console\n\t0\nwrite_to_file\n\tyes\n", 0, "Net.txt", 100},
        {"no settings file", "", 0, "Net.txt", 100},
        {"log name with a path ignored", "filename\n\t../../escape.txt\nwrite_to_file\n\t1\n", 0x0004, "Net.txt",
         100},
    };
    for (const SETTINGS_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty case removes the file left by the case before, so the defaults show.
        if (c.file.empty())
            remove((debug_path + "/Net_release.cfg").c_str());
        else
            write_settings_file("Net", c.file);
        DEBUG_STREAM stream("Net", 0xFFFF, true);
        EXPECT_EQ(stream.flags, c.flags);
        EXPECT_STREQ(stream.file_name, c.file_name);
        EXPECT_EQ(stream.rolling_limit, c.rolling_limit);
        // Reading settings never opens the log: the stream is still waiting for its first write.
        EXPECT_EQ(stream.first_write, 1);
        EXPECT_EQ(stream.file, nullptr);
    }
}

TEST_F(DebugStreamTest, ConsoleAndMessageBoxOutputCarryTheirPrefixes)
{
    DEBUG_STREAM stream("Net", 0, false);
    // Box entries are recorded as "title|text", with the stream name as the title, so box text
    // carries no "<Net>:" prefix. debug_printf never adds the code location. debug_printf_at adds
    // "(source,line) " only with a source and with the case's location bit. The time prefix uses
    // the fixed clock.
    struct OUTPUT_CASE
    {
        const char* name;
        INT_U16 flags;
        bool at;                  // debug_printf_at with a location and a new line
        const char* source;
        const char* console;
        const char* box;          // null: no message box
    };
    const OUTPUT_CASE cases[] = {
        {"name prefix", 0x0041, false, nullptr, "<Net>: x=5\n", nullptr},
        {"box without the name", 0x0043, false, nullptr, "<Net>: x=5\n", "Net|x=5\n"},
        {"off", 0x0000, false, nullptr, "", nullptr},
        {"printf ignores the location", 0x0081, false, nullptr, "x=5\n", nullptr},
        {"time prefix", 0x0801, false, nullptr, "Thu, 01 Jan 1970 00:00:00 GMT x=5\n", nullptr},
        {"time shown in the box", 0x0842, false, nullptr, "", "Net|Thu, 01 Jan 1970 00:00:00 GMT x=5\n"},
        {"location", 0x0081, true, "code/config_file", "(code/config_file,148) text\n", nullptr},
        {"no location without a source", 0x0081, true, nullptr, "text\n", nullptr},
        {"location only with its bit", 0x0041, true, "code/config_file", "<Net>: text\n", nullptr},
    };
    for (const OUTPUT_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        stream.flags = c.flags;
        // The box list is emptied and stdout captured for each case, so each expectation sees only
        // that case's output.
        SEAM_SCOPE::message_boxes.clear();
        testing::internal::CaptureStdout();
        if (c.at)
            debug_printf_at(&stream, c.source, 148, "text", 1);
        else
            debug_printf(&stream, "x=%d\n", 5);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
        if (c.box) {
            ASSERT_EQ(SEAM_SCOPE::message_boxes.size(), 1u);
            EXPECT_EQ(SEAM_SCOPE::message_boxes[0], c.box);
        } else {
            EXPECT_TRUE(SEAM_SCOPE::message_boxes.empty());
        }
    }
}

// A message is cut to 2047 characters, so 5000 'm' print as 2047. The text given to
// debug_printf_at is printed as it stands rather than used as a format, so "%s%n" reads no
// arguments, and its last argument 0 adds no new line. A null format or a null stream prints
// nothing.
TEST_F(DebugStreamTest, LongMessagesAreCutAndFormatsAreNotReinterpreted)
{
    DEBUG_STREAM stream("Net", DEBUG_WRITE_TO_CONSOLE, false);
    std::string long_text(5000, 'm');
    testing::internal::CaptureStdout();
    debug_printf(&stream, "%s", long_text.c_str());
    debug_printf_at(&stream, nullptr, 0, "%s%n", 0);
    debug_printf(&stream, nullptr);
    debug_printf(nullptr, "x");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(2047, 'm') + "%s%n");
}

// The settings turn on file output with a backup and a limit of 3, and each write is one line.
// Writes 1 to 3 fill Net.txt. Write 4 moves them to Net.txt.bak and starts a new Net.txt, so after
// write 6 the files hold 4-6 and 1-3. Write 7 rolls again and replaces the old backup with 4-6.
TEST_F(DebugStreamTest, FileOutputRollsToTheBackup)
{
    write_settings_file("Net", "write_to_file\n\t1\nfile_rolling_backup\n\t1\nfile_rolling_limit\n\t3\n");
    DEBUG_STREAM stream("Net", 0, true);
    ASSERT_EQ(stream.flags, DEBUG_WRITE_TO_FILE | DEBUG_FILE_ROLLING_BACKUP);
    for (int i = 1; i <= 6; i++)
        debug_printf(&stream, "%d\n", i);
    EXPECT_EQ(read("Net.txt"), "4\n5\n6\n");
    EXPECT_EQ(read("Net.txt.bak"), "1\n2\n3\n");
    debug_printf(&stream, "7\n");
    EXPECT_EQ(read("Net.txt"), "7\n");
    EXPECT_EQ(read("Net.txt.bak"), "4\n5\n6\n");
    // Without keep_file_open the file is not left open after a write.
    EXPECT_EQ(stream.file, nullptr);
}

TEST_F(DebugStreamTest, FirstWriteTruncatesOrAppendsAndWritesTheHeaderOnce)
{
    // Net.txt starts each case as "old\n". Without the truncate flag, writes append to what an
    // earlier run left; with it, the first write empties the file. The header (rule, stream name,
    // time of writing, blank line) comes only before the first write. With keep_file_open the file
    // stays open after the first write.
    struct FIRST_WRITE_CASE
    {
        const char* name;
        INT_U16 flags;
        std::string expected;
    };
    const FIRST_WRITE_CASE cases[] = {
        {"appends across runs", DEBUG_WRITE_TO_FILE, "old\nfirst\nsecond\n"},
        {"truncates on the first write", DEBUG_WRITE_TO_FILE | DEBUG_TRUNCATE_FILE_ON_FIRST_WRITE, "first\nsecond\n"},
        {"header once", DEBUG_WRITE_TO_FILE | DEBUG_TRUNCATE_FILE_ON_FIRST_WRITE | DEBUG_WRITE_FILE_HEADER,
         std::string(HEADER_RULE) + "> Debug stream: Net\n> Written: Thu, 01 Jan 1970 00:00:00 GMT\n\nfirst\nsecond\n"},
        {"kept open", DEBUG_WRITE_TO_FILE | DEBUG_KEEP_FILE_OPEN | DEBUG_WRITE_STREAM_NAME,
         "old\n<Net>: first\n<Net>: second\n"},
    };
    for (const FIRST_WRITE_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        write("Net.txt", "old\n");
        {
            DEBUG_STREAM stream("Net", c.flags, false);
            debug_printf(&stream, "first\n");
            EXPECT_EQ(stream.first_write, 0);
            EXPECT_EQ(stream.file != nullptr, (c.flags & DEBUG_KEEP_FILE_OPEN) != 0);
            // No case sets the location bit, so "second" comes out without the location, and the
            // last argument 1 ends it with a new line.
            debug_printf_at(&stream, "code/x", 1, "second", 1);
        }
        EXPECT_EQ(read("Net.txt"), c.expected);
    }
}

// DEBUG_WRITE_SETTINGS_ON_EXIT makes the destructor rewrite Net_release.cfg. Keys already in the
// file keep their place with updated values, and an unknown key such as "custom" survives. The
// remaining keys follow in a fixed order, with 0 or 1 taken from the flags and the rolling limit
// written as a number.
TEST_F(DebugStreamTest, SettingsAreWrittenBackInTheirOrder)
{
    write_settings_file("Net", "write_to_file\n\t1\ncustom\n\tkept\n");
    {
        DEBUG_STREAM stream("Net", 0, true);
        stream.flags = DEBUG_WRITE_TO_CONSOLE | DEBUG_WRITE_STREAM_NAME | DEBUG_TRIGGER_BREAKPOINT |
                       DEBUG_WRITE_SETTINGS_ON_EXIT;
        stream.rolling_limit = 7;
    }
    EXPECT_EQ(read("Net_release.cfg"),
              "write_to_file\n\t0\ncustom\n\tkept\nfilename\n\tNet.txt\ndisabled\n\t0\n"
              "write_to_console\n\t1\nwrite_to_popup_dialog\n\t0\ntruncate_file_on_first_write\n\t0\n"
              "keep_file_open\n\t0\nwrite_file_header\n\t0\nwrite_stream_name\n\t1\n"
              "write_code_location\n\t0\ntrigger_breakpoint\n\t1\nfile_rolling_backup\n\t0\n"
              "file_rolling_limit\n\t7\n");

    // Reading the rewritten file back gives the console and stream name flags and the limit of 7.
    DEBUG_STREAM again("Net", 0, true);
    EXPECT_EQ(again.flags, DEBUG_WRITE_TO_CONSOLE | DEBUG_WRITE_STREAM_NAME);
    EXPECT_EQ(again.rolling_limit, 7);

    // A stream that is off writes "disabled" 1.
    again.flags = 0;
    // write_settings can also be called directly, without waiting for the destructor.
    again.write_settings();
    EXPECT_NE(read("Net_release.cfg").find("disabled\n\t1\n"), std::string::npos);
    DEBUG_STREAM off("Net", 0, true);
    EXPECT_EQ(off.flags, 0);
}

} // namespace
