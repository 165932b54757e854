/*
 * Checks the error and warning tables row by row, and the report texts built from them. It then
 * covers the reporting paths: report_error shows an "Error" box and ends through the fatal_exit
 * seam with status -1, report_warning shows a "Warning" box and returns, and a fatal error raised
 * while one is being reported shows no second box. The fixture makes fatal_exit throw FATAL_EXIT
 * so tests can catch the end, and it clears the last error afterwards. The rest covers the last
 * error code and text, the set-and-log failure idiom, and the debug console and file line writers,
 * whose default file debug.txt is named relative to the working folder.
 */
#include "core/error.h"
#include "core/debug_stream.h"
#include "core/seams.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Appended to a report when the row has more-information text, and by error_box when asked.
const char QUESTION[] = "\n\nDo you require more information?";

// The values each table row must hold, listed in table order.
struct EXPECTED_ROW
{
    INT_U32 code;
    bool append_argument;
    const char* message;
    const char* more_information;
};

// What a fatal_exit seam throws in place of ending the process.
struct FATAL_EXIT
{
    // The status report_error passed to fatal_exit.
    int status;
};

// Throwing unwinds out of report_error, so the test continues where the real seam would end the
// process.
void throwing_fatal_exit(int status) { throw FATAL_EXIT{status}; }

// Message boxes recorded as "title|text".
std::vector<std::string>& boxes() { return SEAM_SCOPE::message_boxes; }

class ERROR_TEST : public ::testing::Test
{
protected:
    // Members are built in declaration order, tree first, so the SEAM_SCOPE gets a live tree.
    ERROR_TEST() : scope(tree) { marn_seams.fatal_exit = throwing_fatal_exit; }
    // Clearing fatal_exit and the last error keeps one test's state out of the next.
    ~ERROR_TEST() override
    {
        marn_seams.fatal_exit = nullptr;
        set_last_error(0, nullptr);
    }
    TEMP_TREE tree;
    SEAM_SCOPE scope;
};

// Rebuilds a shown report: the kind, the code as four upper-case hex digits, a colon and a new
// line, then the message and a space. The argument follows only if the row takes one and one is
// given, then QUESTION if the row has more information. For example, 0x0042 with "-z" gives
// "ERROR: 0042:\nUnrecognised command line option: -z" followed by QUESTION.
std::string shown_text(const char* kind, const EXPECTED_ROW& row, const char* argument)
{
    char number[16];
    snprintf(number, sizeof number, "%04X", static_cast<unsigned>(row.code));
    std::string text = std::string(kind) + ": " + number + ":\n" + row.message + " ";
    if (row.append_argument && argument)
        text += argument;
    if (row.more_information)
        text += QUESTION;
    return text;
}

// Walks the table up to its ERROR_TABLE_END row, checks each row against the expected list in
// order, and checks report_text with and without an argument. The ASSERT stops the walk before it
// reads past the expected list when the table is longer. After the loop the counts must match, and
// the end row must hold no flag and no texts.
void check_table(const char* kind, const ERROR_TABLE_ROW* table, const std::vector<EXPECTED_ROW>& expected,
                 const char* (*report_text)(INT_U32, const char*))
{
    size_t i = 0;
    for (; table[i].code != ERROR_TABLE_END; ++i) {
        ASSERT_LT(i, expected.size()) << kind << " table has more rows than expected";
        const EXPECTED_ROW& want = expected[i];
        const ERROR_TABLE_ROW& row = table[i];
        SCOPED_TRACE(std::string(kind) + " row " + std::to_string(i) + " code " + std::to_string(want.code));
        EXPECT_EQ(row.code, want.code);
        EXPECT_EQ(row.append_argument != 0, want.append_argument);
        EXPECT_STREQ(row.message, want.message);
        if (want.more_information == nullptr)
            EXPECT_EQ(row.more_information, nullptr);
        else
            EXPECT_STREQ(row.more_information, want.more_information);
        // One side is a std::string, so this compares the text rather than the pointers.
        EXPECT_EQ(report_text(want.code, "ARG"), shown_text(kind, want, "ARG"));
        EXPECT_EQ(report_text(want.code, nullptr), shown_text(kind, want, nullptr));
    }
    EXPECT_EQ(i, expected.size());
    EXPECT_EQ(table[i].append_argument, 0);
    EXPECT_EQ(table[i].message, nullptr);
    EXPECT_EQ(table[i].more_information, nullptr);
}

TEST(ERROR_TABLES, every_row_text_flags_and_shown_message)
{
    const char* NO_MEMORY = "Dynamic memory failed to allocate, this is normally due to a lack of free system memory";
    const char* CHECK_OPTIONS = "Check command line options specified";
    const char* CHECK_PATH = "Check that path and filename are correct";
    const std::vector<EXPECTED_ROW> errors = {
        {0x0000, false, "Main window pointer invalid", "Unable to create main window"},
        {0x0001, false, "Unable to open screen mode", nullptr},
        {0x0002, false, "OpenGraphics() not called", "A graphics routine was called before the graphics were opened"},
        {0x0003, false, "COLOUR_INVISIBLE was passed as an invalid argument", "Transparent colour was used in an inavlid situation"},
        {0x0004, false, "No MicroSoft mouse driver installed", "Check that your mouse is configured properly"},
        {0x0005, false, "Two mouse handlers declared", "IBM PC's only support one mouse, but application has asked for two mouse handlers"},
        {0x0006, false, "Three joystick handlers declared", "IBM PC's only support two joysticks, but application has asked for three joystick handlers"},
        {0x0007, false, "Two keyboard handlers declared", "IBM PC only supports one keyboard, but application has asked for two keyboard handlers"},
        {0x0008, false, "Unable to allocate keyboard buffer", nullptr},
        {0x0009, true, "Unable to open keyboard configuration file", CHECK_PATH},
        {0x000A, false, "Receive buffer ssize supplied to TCPIP::TCPIP() was invalid", nullptr},
        {0x000B, false, "Unable to allocate dynamic memory for TCP/IP layer", NO_MEMORY},
        {0x000C, false, "Path type constant passed to function FOLDER::set() was invalid", nullptr},
        {0x000D, false, "Platform OS ID read from disk in function FOLDER::get_from_data_device() was invalid", nullptr},
        {0x000E, false, "Attempted to read data from a file that was opened for writing", nullptr},
        {0x000F, false, "Attempted to write to a file that was opened for reading", nullptr},
        {0x0010, false, "Unable to create swap image", "XCreateImage() failed to allocate image for swap_screens() function"},
        {0x0011, false, "Unable to allocate dynamic memory for colour mapping array", NO_MEMORY},
        {0x0012, false, "The desktop colour depth is not supported", "The current destop or display is in an unsupported colour mode, change the number of colours and try again"},
        {0x0013, true, "Unable to open the window", "Check that your graphics card supports the requested mode and if you have changed your disply setting return them back to defaults"},
        {0x0014, false, "Two sound handlers declared", "There is only support for one sound device, but application has asked for two"},
        {0x0015, false, "Unable to allocate dynamic memory for data file cache", NO_MEMORY},
        {0x0020, false, "Unable to allocate dynamic memory for image", NO_MEMORY},
        {0x0021, false, "Unable to startup the font system", nullptr},
        {0x0022, false, "Unable to load font from disk", "The font file was either not found or was corrupt, check all required font files are present and that they contain valid information"},
        {0x0023, false, "Unable to allocate dynamic memory for font", NO_MEMORY},
        {0x0024, false, "Unable to set the font pixel size", nullptr},
        {0x0025, false, "Unable to render font glyph", nullptr},
        {0x0026, true, "Unable to open PCX image file", CHECK_PATH},
        {0x0027, true, "Unable to read PCX header from file", "Check that file is a PCX file with 256 colour palette"},
        {0x0028, false, "Invalid number of sprite images specified", nullptr},
        {0x0029, false, "Unable to allocate memory for sprite image", nullptr},
        {0x002A, true, "No PCX palatte found in file", nullptr},
        {0x0030, false, "Invalid number of stars specified for starfeild", nullptr},
        {0x0031, false, "Invalid starfield dimentions specifed", nullptr},
        {0x0032, false, "Unable to allocate memory for starfield", nullptr},
        {0x0040, true, "Invalid argument format for command line option:", CHECK_OPTIONS},
        {0x0041, true, "No argument for command line option:", CHECK_OPTIONS},
        {0x0042, true, "Unrecognised command line option:", CHECK_OPTIONS},
        {0x0050, false, "Unable to allocate dynamic memory for http", NO_MEMORY},
        {0x0051, false, "Unable to open sockets", "Unable to open the listen sockets to allow incoming TCP/IP connections"},
        {0x0060, false, "Screen object has invalid size", "Either the width or height of this screen object was less than zero"},
        {0x0061, false, "Unable to allocate memory for button title", nullptr},
        {0x0062, false, "Invalid button size or title", nullptr},
        {0x0063, false, "Unable to allocate memory for dialog title", nullptr},
        {0x0064, false, "Invalid dialog size or title", nullptr},
        {0x0065, false, "Unable to allocate memory for script title", nullptr},
        {0x0066, false, "Unable to allocate memory for about box close button", nullptr},
        {0x0067, false, "Unable to allocate memory for about box scripts", nullptr},
        {0x0068, false, "Unable to allocate memory for keypad data members", nullptr},
        {0x0069, false, "Invalid area count supplied to page manager", "There must be at least one area supplied to the page manager"},
        {0x006A, false, "Two page managers declared", "Page manager is used to control the window manager system and there should be only one declared"},
        {0x006B, false, "Unable to allocate memory for page manager areas", nullptr},
        {0x006C, false, "Two page tool managers declared", "Page tool manager is used to control the window manager system and there should be only one declared"},
        {0x0070, false, "Srollbar slew values are invalid", nullptr},
        {0x0071, false, "Scrollbar is not on the drawable screen", nullptr},
        {0x0072, false, "The scrollbar slew variable pointer is invalid", nullptr},
        {0x0073, false, "Scrollbar slew variable is of the wrong type", "Scrollbar slew varible in not an integer based parameter, must be a INT_S8_TYPE, INT_TYPE, INT_S16_TYPE or INT_S32_TYPE"},
        {0x0074, false, "Invalid scrollbar type", nullptr},
        {0x0080, false, "Invalid dimensions passed to edit box constructor", nullptr},
        {0x0081, false, "Unable to allocate memory for edit box buffer", nullptr},
        {0x0090, false, "Unable to allocate memory for text window screen buffer", nullptr},
        {0x0091, false, "Unable to allocate memory for text window data buffer", NO_MEMORY},
        {0x0100, false, "Invalid number of rows passed to list box", nullptr},
        {0x0101, false, "List box start selection not found in list", nullptr},
        {0x0110, false, "Invalid dimensions passed to progress bar constructor", nullptr},
        {0x0111, false, "Unable to allocate memory for progress bar title", nullptr},
        {0x1001, false, "Invalid player attributes passed to constructor", "Invalid arguments passed to player constructor, check all arguments"},
        {0x1010, false, "Unable to open dungeon amp config file", "Check filename and path are correct"},
        {0x1011, false, "Unknown token read from dungeon map config file", nullptr},
        {0x1020, true, "Unable to allocate dynamic memory for table ", NO_MEMORY},
        {0x1021, false, "Unable to allocate dynamic memory for fixture", NO_MEMORY},
        {0x1022, false, "Unable to allocate dynamic memory for competition", NO_MEMORY},
        {0x1023, true, "Invalid race entry found in ", nullptr},
        {0x1024, true, "Invalid injury area found in ", nullptr},
        {0x1025, false, "Unable to open competition file", "Check that all the game data is present and in the correct place"},
    };
    const std::vector<EXPECTED_ROW> warnings = {
        {0x0000, true, "DEBUG MESSAGE:", nullptr},
        {0x0001, true, "Unable to create debug file", nullptr},
        {0x0002, true, "Unable to open debug file", nullptr},
        {0x0003, true, "Sound layer was unable to start", nullptr},
        {0x0010, false, "Too many colour for a 256 Palette",
         "There were more that 256 colours when tring to save an image, all unsaved colours have been defaulted to "
         "palette entry 0"},
        {0x0020, false, "Scrollbar dimentions are invalid", nullptr},
        {0x0021, false, "Slider bar width is invalid", nullptr},
    };
    // The count is fixed, so a row dropped from this list fails here rather than passing as a
    // shorter table.
    ASSERT_EQ(errors.size(), 76u);
    check_table("ERROR", error_table, errors, error_report_text);
    check_table("WARNING", warning_table, warnings, warning_report_text);
}

// A code without a row finds null and gives the undefined text, with no number and no argument.
// 0x0011 falls between the warning rows 0x0010 and 0x0020.
TEST(ERROR_TABLES, missing_codes_give_the_undefined_texts)
{
    EXPECT_EQ(find_error_row(error_table, 0x7777), nullptr);
    EXPECT_STREQ(error_report_text(0x7777, "x"), "ERROR: Undefined error encountered");
    EXPECT_STREQ(warning_report_text(0x0011, "x"), "WARNING: Undefined warning encountered");
    // The end marker is not a row that can be found.
    EXPECT_EQ(find_error_row(error_table, ERROR_TABLE_END), nullptr);
}

// The argument is cut so the text before QUESTION is 1023 characters. Worked through: "ERROR:
// 0042:\n" is 13 characters and the message with its space is 34, leaving room for 976 of the 2000
// 'q's. QUESTION is still added after the cut.
TEST(ERROR_TABLES, long_argument_is_cut_to_keep_the_message_within_1023_characters)
{
    std::string argument(2000, 'q');
    std::string text = error_report_text(0x0042, argument.c_str());
    ASSERT_GT(text.size(), sizeof QUESTION - 1);
    EXPECT_EQ(text.substr(text.size() - (sizeof QUESTION - 1)), QUESTION);
    EXPECT_EQ(text.size() - (sizeof QUESTION - 1), 1023u);
    EXPECT_EQ(text.rfind("ERROR: 0042:\nUnrecognised command line option: qqq", 0), 0u);
}

// Each code shows exactly one box titled "Error" and then calls fatal_exit with -1, including a
// code that has no row. status stays 0 if report_error returns, which fails the check.
TEST_F(ERROR_TEST, report_error_shows_the_box_then_ends_through_fatal_exit)
{
    struct CASE
    {
        INT_U32 code;
        const char* argument;
        const char* box;
    } cases[] = {
        {0x000C, nullptr, "Error|ERROR: 000C:\nPath type constant passed to function FOLDER::set() was invalid "},
        // Flag clear: the argument is dropped, but the row's more-information text adds the question.
        {0x0002, "ignored", "Error|ERROR: 0002:\nOpenGraphics() not called \n\nDo you require more information?"},
        {0x0001, nullptr, "Error|ERROR: 0001:\nUnable to open screen mode "},
        {0x0042, "-z",
         "Error|ERROR: 0042:\nUnrecognised command line option: -z\n\nDo you require more information?"},
        {0x7777, nullptr, "Error|ERROR: Undefined error encountered"},
    };
    for (const CASE& c : cases) {
        boxes().clear();
        int status = 0;
        try {
            report_error(c.code, c.argument);
        } catch (const FATAL_EXIT& exit) {
            status = exit.status;
        }
        EXPECT_EQ(status, -1) << c.box;
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0], c.box);
    }
}

// Box seam that records the box and then raises another fatal error from inside the box.
void reentering_box(const char* title, const char* text)
{
    SEAM_SCOPE::message_boxes.push_back(std::string(title) + "|" + text);
    report_error(0x0001, nullptr);
}

// A shutdown that itself fails fatally once, then ends.
bool exit_reported = false;
// Fatal exit seam whose first call raises a fatal error again before ending. exit_reported keeps
// it from nesting more than once.
void reentering_exit(int status)
{
    if (!exit_reported) {
        exit_reported = true;
        report_error(0x0013, "again");
    }
    throw FATAL_EXIT{status};
}

// While a fatal error is being reported, a second report_error from the box or from fatal_exit
// must not show its own box. The test expects the single 000C box and a FATAL_EXIT reaching the
// test. Each case gets its own SEAM_SCOPE.
TEST_F(ERROR_TEST, report_error_raised_while_reporting_ends_without_a_second_box)
{
    struct CASE
    {
        const char* name;
        void (*box)(const char*, const char*);
        void (*exit)(int);
    } cases[] = {
        {"from the message box", reentering_box, throwing_fatal_exit},
        {"from the fatal exit", nullptr, reentering_exit},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        SEAM_SCOPE scope_for_case(tree);
        if (c.box)
            marn_seams.message_box = c.box;
        marn_seams.fatal_exit = c.exit;
        // Reset so that reentering_exit raises its nested error again in this case.
        exit_reported = false;
        EXPECT_THROW(report_error(0x000C, nullptr), FATAL_EXIT);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].rfind("Error|ERROR: 000C:", 0), 0u);
    }

    // The guard is released again: the next fatal error shows its box.
    SEAM_SCOPE again(tree);
    marn_seams.fatal_exit = throwing_fatal_exit;
    EXPECT_THROW(report_error(0x0001, nullptr), FATAL_EXIT);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "Error|ERROR: 0001:\nUnable to open screen mode ");
}

// Writes the box to stderr on one line, with each new line turned into '~', so the death test's
// pattern can match the whole text.
void box_to_stderr(const char* title, const char* text)
{
    std::string line = std::string(title) + "|" + text;
    for (char& c : line)
        if (c == '\n')
            c = '~';
    fprintf(stderr, "BOX[%s]\n", line.c_str());
}

// With fatal_exit cleared, report_error ends the process itself. Status -1 shows as exit code 255
// because only the low eight bits of an exit status reach the parent. The threadsafe style starts
// the child from a fresh run of the test binary. The pattern escapes the brackets, the bar and the
// parentheses because they are regex symbols.
TEST(ERROR_DEATH, report_error_ends_the_process_with_status_minus_one)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            marn_seams.message_box = box_to_stderr;
            marn_seams.fatal_exit = nullptr;
            report_error(0x000C, nullptr);
        },
        ::testing::ExitedWithCode(255),
        "BOX\\[Error\\|ERROR: 000C:~Path type constant passed to function FOLDER::set\\(\\) was invalid \\]");
}

// A warning shows one "Warning" box and returns. The 0x0020 row does not take the argument, so
// "ignored" is dropped while the message keeps its trailing space. 0x0001 appends "debug.txt".
TEST_F(ERROR_TEST, report_warning_shows_the_box_and_returns)
{
    struct CASE
    {
        INT_U32 code;
        const char* argument;
        const char* box;
    } cases[] = {
        {0x0020, "ignored", "Warning|WARNING: 0020:\nScrollbar dimentions are invalid "},
        {0x0001, "debug.txt", "Warning|WARNING: 0001:\nUnable to create debug file debug.txt"},
        {0x0010, nullptr, "Warning|WARNING: 0010:\nToo many colour for a 256 Palette \n\nDo you require more information?"},
        {0x0999, nullptr, "Warning|WARNING: Undefined warning encountered"},
    };
    for (const CASE& c : cases) {
        boxes().clear();
        report_warning(c.code, c.argument);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0], c.box);
    }
}

// error_box shows the text as given and adds QUESTION only when its last argument is true.
TEST_F(ERROR_TEST, error_box_appends_the_question_only_when_asked)
{
    error_box("T", "body", true);
    error_box("T", "body", false);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0], std::string("T|body") + QUESTION);
    EXPECT_EQ(boxes()[1], "T|body");
}

// error_code_text puts the argument into the code's text, and set_last_error stores both, so
// last_error_text gives the same string. In these cases the 0x01xx codes read as warnings and the
// 0x10xx codes as errors. A null argument leaves empty parentheses, '%' is copied as plain text,
// and an unknown code gives "Unknown Error Code".
TEST_F(ERROR_TEST, last_error_texts)
{
    struct CASE
    {
        INT_U16 code;
        const char* argument;
        const char* text;
    } cases[] = {
        {0x0000, "x", "No Error"},
        {0x1002, "a.cfg", "Error: Error trying to open the config file a.cfg."},
        {0x0100, nullptr, "Warning: The requested entry was not found in the config file ()."},
        {0x0101, "x", "Warning: Found end of config file before it was expected, this may indicate a corrupt file."},
        // '%' signs are plain text, in the table and in the argument alike.
        {0x1000, "x", "Error: Colour darkening percentage was over 100% or less than -100% which makes no sense."},
        {0x1007, "100%s%n%d.pkg", "Error: Unable to read from file 100%s%n%d.pkg."},
        {0x1006, "p", "Error: Unable to open the package file p in write mode"},
        {0x100D, "p", "Error: Package file did not open correctly."},
        {0x1010, "f", "Error: File f not found in package."},
        {0x1234, "x", "Unknown Error Code"},
    };
    for (const CASE& c : cases) {
        EXPECT_STREQ(error_code_text(c.code, c.argument), c.text) << c.code;
        set_last_error(c.code, c.argument);
        EXPECT_EQ(last_error_code(), c.code);
        EXPECT_STREQ(last_error_text(), c.text) << c.code;
    }
}

// The stored argument is cut to 1023 characters, and the whole text is also 1023, so the message
// starts the text and the argument fills the rest. A null argument is stored as an empty string,
// leaving just the period after "file ".
TEST_F(ERROR_TEST, last_error_keeps_at_most_1023_characters_of_its_argument)
{
    std::string argument(2000, 'a');
    set_last_error(0x1002, argument.c_str());
    EXPECT_EQ(std::string(last_error_argument()), argument.substr(0, 1023));
    std::string text = last_error_text();
    EXPECT_EQ(text.size(), 1023u);
    EXPECT_EQ(text.rfind("Error: Error trying to open the config file aaa", 0), 0u);

    set_last_error(0x1002, nullptr);
    EXPECT_STREQ(last_error_argument(), "");
    EXPECT_STREQ(last_error_text(), "Error: Error trying to open the config file .");
}

// set_last_error_and_log returns false, so a caller can return its result directly, and it sets
// the last error. It prints through the platform stream, so whether anything appears follows that
// stream's flags. With the location bit set, the line starts "(source,line) ".
TEST_F(ERROR_TEST, failure_idiom_sets_the_error_and_logs_only_when_the_stream_is_on)
{
    DEBUG_STREAM* stream = marn_platform_stream();
    ASSERT_NE(stream, nullptr);
    // The platform stream is shared by every test, so its flags are saved here and put back before
    // the last check.
    INT_U16 kept = stream->flags;

    stream->flags = 0;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(set_last_error_and_log(0x1002, "a.cfg", "code/config_file", 148));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(last_error_code(), 0x1002);

    stream->flags = DEBUG_WRITE_TO_CONSOLE | DEBUG_WRITE_CODE_LOCATION;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(set_last_error_and_log(0x100C, "b.pkg", "code/package", 7));
    std::string printed = testing::internal::GetCapturedStdout();
    stream->flags = kept;
    EXPECT_EQ(printed, "(code/package,7) Error: Can not open file b.pkg as it was not found.\n");
}

TEST_F(ERROR_TEST, debug_console_line_formats)
{
    testing::internal::CaptureStdout();
    debug_console_line("code/x", 12, "hello");
    debug_console_line(nullptr, 12, "plain");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Debug - File: code/x Line 12: = hello\nplain\n");
}

// Runs the body with the working folder inside the test's tree.
class WORKING_FOLDER
{
public:
    // Saves the current folder before moving to the given one. If the current folder cannot be
    // read, previous stays empty and the destructor does not move back.
    explicit WORKING_FOLDER(const std::string& folder)
    {
        if (getcwd(previous, sizeof previous) == nullptr)
            previous[0] = '\0';
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    ~WORKING_FOLDER()
    {
        if (previous[0] != '\0' && chdir(previous) != 0)
            ADD_FAILURE() << "cannot return to " << previous;
    }
    // Copying is removed so one saved folder cannot be restored twice.
    WORKING_FOLDER(const WORKING_FOLDER&) = delete;
    WORKING_FOLDER& operator=(const WORKING_FOLDER&) = delete;

private:
    // A path longer than this buffer makes getcwd fail, which leaves the folder unrestored.
    char previous[4096];
};

// The default debug.txt is named relative to the working folder, so the test moves into the tree
// first. A given path is appended to and never emptied. A given path that cannot be opened gives
// warning 0002 with its name.
TEST_F(ERROR_TEST, debug_file_line_empties_the_default_file_once_per_run)
{
    WORKING_FOLDER here(tree.path());

    // A given path appends, and warns with its name when it cannot be opened.
    tree.write_file("given.txt", "kept\n");
    debug_file_line("code/y", 3, "one", tree.sub("given.txt").c_str());
    debug_file_line(nullptr, 0, "two", tree.sub("given.txt").c_str());
    EXPECT_EQ(tree.read_file("given.txt"), "kept\nDebug - File: code/y Line 3: = one\ntwo\n");
    std::string missing = tree.sub("no/such/folder.txt");
    debug_file_line(nullptr, 0, "lost", missing.c_str());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "Warning|WARNING: 0002:\nUnable to open debug file " + missing);

    // The default file cannot be created while a folder holds its name: the
    // emptying write warns and the first-write state stays.
    tree.make_folder("debug.txt");
    // The failed emptying write gives warning 0001. Because the first write did not happen, the
    // next default write still empties the file.
    debug_file_line(nullptr, 0, "lost", nullptr);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1], "Warning|WARNING: 0001:\nUnable to create debug file debug.txt");
    ASSERT_EQ(rmdir(tree.sub("debug.txt").c_str()), 0);

    // The first successful default write removes the text from an earlier run, later writes
    // append, and no further box appears.
    tree.write_file("debug.txt", "from an earlier run\n");
    debug_file_line("code/z", 9, "first", nullptr);
    debug_file_line(nullptr, 0, "second", nullptr);
    EXPECT_EQ(tree.read_file("debug.txt"), "Debug - File: code/z Line 9: = first\nsecond\n");
    EXPECT_EQ(boxes().size(), 2u);
}

} // namespace
