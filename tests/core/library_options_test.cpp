/*
 * Tests start-up option handling and the get_option scanner. The start-up tests copy the built
 * options_probe program into a private TEMP_TREE. run_child then runs it with its standard output
 * and error joined into one pipe, and each test compares that text and the exit status with what
 * is expected. Ending options must exit with status 255 before any app_init line appears.
 * Continuing options print and then hand the remaining words on, which app_lines turns into the
 * probe's expected listing. The get_option tests call reset_option_scanner before each word
 * vector, because the scanner keeps its position from one call to the next.
 */
#include "core/library_options.h"

#include "core/seams.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- Start-up options, through the built program in a child process --------

struct CHILD_RESULT
{
    std::string output; // standard output and error, in order
    int status = -1;    // exit status, or -1 when it did not exit normally
};

CHILD_RESULT run_child(const std::string& program, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment, const std::string& folder)
{
    // status stays -1 and output stays empty when the pipe cannot be made.
    CHILD_RESULT result;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return result;
    pid_t child = fork();
    if (child == 0) {
        // Both streams share one write end, so error and normal text arrive in the order the
        // program wrote them.
        dup2(pipe_ends[1], 1);
        dup2(pipe_ends[1], 2);
        // After dup2, descriptors 1 and 2 are the child's only write ends, so the parent sees
        // end-of-file once the program exits.
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        // The probe runs with the tree as its working folder; a failed chdir gives the separate
        // status 120.
        if (chdir(folder.c_str()) != 0)
            _exit(120);
        // putenv keeps the given pointer rather than a copy, which holds here because the strings
        // live in this process until execv replaces it.
        for (const std::string& setting : environment)
            putenv(const_cast<char*>(setting.c_str()));
        // execv needs argv[0] first and a null pointer last, so the program path leads and nullptr
        // ends the vector.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit leaves without flushing stdio buffers inherited
        // from the test process.
        _exit(121);
    }
    // The parent must drop its own write end, or read would never return 0 while it held the pipe
    // open.
    close(pipe_ends[1]);
    char buffer[4096];
    ssize_t got;
    // Loops until read returns 0 at end-of-file or -1 on error, appending exactly got bytes each
    // time.
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal fails WIFEXITED, so status keeps -1.
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

// Finds the folder of the running test executable through /proc/self/exe, for example
// "/b/tests/run" gives "/b/tests", and falls back to "." if the link cannot be read.
std::string build_folder()
{
    char path[4096];
    // readlink does not write a terminator, so one byte is held back for the '\0' added below.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    path[length] = '\0';
    std::string text(path);
    return text.substr(0, text.rfind('/'));
}

// The expected usage text after "usage: " and the program path, which the ending-options test puts
// in front.
const char* const USAGE_TAIL =
    " [--marn | --marn-listdebug | --marn-showdebug=x | --marn-varsz | --marn-varsz-continue | --marn-info | "
    "--marn-info-continue ]\n\n"
    "  --marn                  - show usage and exit\n"
    "  --marn-listdebug        - list debug channels\n"
    "  --marn-showdebug=x      - show debug channel x (where x is channel number or \"all\")\n"
    "  --marn-varsz            - show default var sizes and exit\n"
    "  --marn-varsz-continue   - show default var sizes and continue\n"
    "  --marn-info             - show system info and exit\n"
    "  --marn-info-continue    - show system info and continue\n"
    "  --marn-version          - show version info and exit\n"
    "  --marn-version-continue - show version info and continue\n"
    "\n"
    "NOTE: Command line args can be specified one per line in the file marn_args.txt located next to the "
    "application file.\n\n";

// The expected --marn-varsz listing; its pointer and size_t lines assume a 64-bit build.
const char* const SIZES =
    "Standard Varible Sizes\n--------------------\n\n"
    "INT_S8 = 1 bytes (8 bits)\nINT_U8 = 1 bytes (8 bits)\n"
    "INT_S16 = 2 bytes (16 bits)\nINT_U16 = 2 bytes (16 bits)\n"
    "INT_S32 = 4 bytes (32 bits)\nINT_U32 = 4 bytes (32 bits)\n"
    "INT_S64 = 8 bytes (64 bits)\nINT_U64 = 8 bytes (64 bits)\n"
    "FLOAT_32 = 4 bytes (32 bits)\nFLOAT_64 = 8 bytes (64 bits)\n"
    "PTR_INT_CAST = 8 bytes (64 bits)\nPTR = 8 bytes (64 bits)\nsize_t = 8 bytes (64 bits)\n\n";

// The probe program copied into a private tree, so that an argument file
// beside it never lands in the build folder.
class StartupOptions : public ::testing::Test
{
protected:
    // The argument file is written into bin, beside this copy, so the build folder never gets one.
    void SetUp() override
    {
        tree.make_folder("bin");
        tree.make_folder("home");
        tree.make_folder("root/tmp");
        program = tree.sub("bin/options_probe");
        tree.write_file("bin/options_probe", read_whole_file(build_folder() + "/options_probe"));
        // execv needs execute permission on the copied file, and a failed chmod stops the test
        // here.
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    }

    CHILD_RESULT run(const std::vector<std::string>& arguments)
    {
        // Sets MARN_TEST_HOME and MARN_TEST_ROOT to folders inside the tree and runs the probe
        // from the tree's root.
        return run_child(program, arguments,
                         {"MARN_TEST_HOME=" + tree.sub("home"), "MARN_TEST_ROOT=" + tree.sub("root")}, tree.path());
    }

    // Builds the listing the probe prints for the words it receives; the count includes argv[0],
    // so {"-a"} gives "app_init 2\narg 0: <program>\narg 1: -a\n".
    std::string app_lines(const std::vector<std::string>& words)
    {
        std::string text = "app_init " + std::to_string(words.size() + 1) + "\narg 0: " + program + "\n";
        for (size_t i = 0; i < words.size(); ++i)
            text += "arg " + std::to_string(i + 1) + ": " + words[i] + "\n";
        return text;
    }

    TEMP_TREE tree;
    std::string program;
};

TEST_F(StartupOptions, EndingOptionsPrintAndExitWithMinusOne)
{
    struct CASE
    {
        std::vector<std::string> arguments;
        std::string expected_start; // the output begins with this
        std::string also;           // and contains this
    };
    const std::string usage = "usage: " + program + USAGE_TAIL;
    // Option names match in any letter case, and an unknown word that starts with --marn prints an
    // error followed by the usage.
    const CASE cases[] = {
        {{"--marn"}, usage, ""},
        {{"--MARN"}, usage, ""},
        {{"--marn-x"}, "ERROR: Command line option \"--marn-x\" is not known\n\n" + usage, ""},
        {{"--marnx"}, "ERROR: Command line option \"--marnx\" is not known\n\n" + usage, ""},
        {{"--marn-listdebug"}, "ID   Name\n--------------------\n\n 0   Installer Debug\n 1   MARN Platform\n",
         " 6   Translation Debug\n"},
        {{"--marn-showdebug=99"}, "Enabling debug channel 99\nERROR: Stream 99 was not found\n\n", ""},
        {{"--marn-showdebug=-1"}, "Enabling debug channel -1\nERROR: Stream -1 was not found\n\n", ""},
        {{"--marn-varsz"}, SIZES, ""},
        {{"--Marn-VarSz"}, SIZES, ""},
        {{"--marn-info"}, "Running a 64bit application\n\nApp:                     ",
         "OS Version:              64 Bit Linux\n"},
        {{"--marn-version"}, "", " (64 bit) "},
        // The first ending option ends the run: later words are never seen.
        {{"--marn-varsz", "--marn-info"}, SIZES, ""},
    };
    for (const CASE& c : cases) {
        CHILD_RESULT result = run(c.arguments);
        // An exit code of -1 reaches waitpid as 255, the low eight bits.
        EXPECT_EQ(result.status, 255) << c.arguments[0];
        EXPECT_EQ(result.output.substr(0, c.expected_start.size()), c.expected_start) << c.arguments[0];
        EXPECT_NE(result.output.find(c.also), std::string::npos) << c.arguments[0] << "\n" << result.output;
        // No app_init line means the application never started.
        EXPECT_EQ(result.output.find("app_init"), std::string::npos) << c.arguments[0];
        // For these cases, nothing may follow the expected text.
        if (c.arguments[0] == "--marn-varsz" || c.arguments[0] == "--marn" || c.arguments[0] == "--marn-x") {
            EXPECT_EQ(result.output.size(), c.expected_start.size()) << result.output;
        }
    }
}

TEST_F(StartupOptions, ContinuingOptionsPrintAndHandTheRestToTheApplication)
{
    struct CASE
    {
        std::vector<std::string> arguments;
        std::string printed; // the output before the application's lines contains this
        std::vector<std::string> remaining;
    };
    // Continuing options are taken out of the list and the other words keep their order; "--" gets
    // no special treatment and is handed on with the words after it.
    const CASE cases[] = {
        {{"--marn-varsz-continue", "-a"}, SIZES, {"-a"}},
        {{"-a", "--MARN-VARSZ-CONTINUE", "b"}, SIZES, {"-a", "b"}},
        {{"--marn-info-continue"}, "Running a 64bit application\n", {}},
        {{"x", "--marn-version-continue"}, " (64 bit) ", {"x"}},
        {{"--marn-showdebug=6", "y"}, "Enabling debug channel 6\n", {"y"}},
        {{"--marn-showdebug=all", "z"}, "Enabling all 9 debug channels\n", {"z"}},
        {{"--", "-x", "plain"}, "", {"--", "-x", "plain"}},
    };
    for (const CASE& c : cases) {
        CHILD_RESULT result = run(c.arguments);
        EXPECT_EQ(result.status, 0) << c.arguments[0] << "\n" << result.output;
        size_t app = result.output.find("app_init");
        ASSERT_NE(app, std::string::npos) << result.output;
        EXPECT_NE(result.output.substr(0, app).find(c.printed), std::string::npos) << result.output;
        // Compares the same number of characters as the expected listing, starting at the app_init
        // line.
        EXPECT_EQ(result.output.substr(app, app_lines(c.remaining).size()), app_lines(c.remaining));
    }
}

TEST_F(StartupOptions, ArgumentFileLinesFollowTheCommandLine)
{
    // The empty line becomes an empty word and "last word" stays one word, while the continuing
    // option in the file is consumed like one on the command line.
    tree.write_file("bin/marn_args.txt", "-a\n\n--marn-version-continue\nlast word\n");
    CHILD_RESULT result = run({"cmd"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find(" (64 bit) "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(app_lines({"cmd", "-a", "", "last word"})), std::string::npos) << result.output;

    // An ending option in the file ends the run like one on the command line.
    tree.write_file("bin/marn_args.txt", "--marn-varsz\n");
    // The file is read even when the command line has no words.
    result = run({});
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.output, SIZES);
}

// The application takes the word count as a signed 16-bit number: a longer
// merged vector is cut at 32767 words with a warning, never handed over with a
// wrapped count that loses the whole command line.
TEST_F(StartupOptions, ArgumentFileBeyondTheWordCountIsCutWithAWarning)
{
    // Trace: argv[0] and "cmd" plus 32765 lines make exactly 32767 words, so nothing is cut; with
    // 32766 lines, w32765 would be word 32768 and is the first dropped.
    struct CASE
    {
        int lines;
        int count;                // words the application receives
        std::string last;         // its last word
        std::string first_cut;    // the first word dropped, or empty when none is
    } cases[] = {
        {32765, 32767, "w32764", ""},
        {32766, 32767, "w32764", "w32765"},
        {40000, 32767, "w32764", "w32765"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string file;
        for (int i = 0; i < c.lines; ++i)
            file += "w" + std::to_string(i) + "\n";
        tree.write_file("bin/marn_args.txt", file);
        CHILD_RESULT result = run({"cmd"});
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.output.find("app_init " + std::to_string(c.count) + "\narg 0: " + program + "\narg 1: cmd\n"),
                  std::string::npos)
            << result.output.substr(0, 400);
        // The last word is arg count-1, that is "arg 32766: w32764".
        EXPECT_NE(result.output.find("arg " + std::to_string(c.count - 1) + ": " + c.last + "\n"), std::string::npos);
        const std::string warning = "WARNING: More than 32767 words on the command line and in marn_args.txt: the "
                                    "words from \"" + c.first_cut + "\" on are ignored\n\n";
        if (c.first_cut.empty()) {
            EXPECT_EQ(result.output.find("WARNING"), std::string::npos);
        } else {
            // The warning opens the output, before the application's lines.
            EXPECT_EQ(result.output.substr(0, warning.size()), warning);
            // A dropped word never shows up as an "arg" line.
            EXPECT_EQ(result.output.find(": " + c.first_cut + "\n"), std::string::npos);
        }
    }
}

// ---- get_option --------------------------------------------------------------

struct SCAN_STEP
{
    INT_S32 result;
    const char* argument; // option_argument afterwards, or null to skip the check
};

// Points into the caller's strings, so those strings must not change size while the vector is in
// use; the trailing nullptr ends it like a real argv.
std::vector<char*> words_of(std::vector<std::string>& words)
{
    std::vector<char*> vector;
    for (std::string& word : words)
        vector.push_back(&word[0]);
    vector.push_back(nullptr);
    return vector;
}

TEST(GetOption, ScansOptionsAndTheirArguments)
{
    struct CASE
    {
        std::vector<std::string> words;
        std::string option_letters;
        std::vector<SCAN_STEP> steps;
    };
    // Plain words before or between options are passed over, as in "file" and "c". A letter
    // followed by ':' takes the next word as its argument. Options without one leave their own
    // word in option_argument. "--" or a long option ends the scan, and every later call returns
    // -1 again.
    const CASE cases[] = {
        {{"prog", "file", "-x", "name"}, "x:", {{'x', "name"}, {-1, nullptr}, {-1, nullptr}}},
        {{"prog", "-a", "-b", "c", "-a"}, "ab", {{'a', "-a"}, {'b', "-b"}, {'a', "-a"}, {-1, nullptr}}},
        {{"prog", "--", "-a"}, "a", {{-1, "--"}, {-1, "--"}}},
        {{"prog", "-a", "--long", "-a"}, "a", {{'a', "-a"}, {-1, "--long"}, {-1, "--long"}}},
        {{"prog"}, "a", {{-1, nullptr}}},
        {{"prog", "plain", "words"}, "a", {{-1, nullptr}}},
        {{"prog", "-s", "skin", "-v", "-d", "a=b"}, "havs:x:p:d:", {{'s', "skin"}, {'v', "-v"}, {'d', "a=b"}, {-1, nullptr}}},
    };
    // Each case is copied so that words_of can take writable pointers into its strings.
    for (CASE c : cases) {
        std::vector<char*> argv = words_of(c.words);
        // Passes the letters as a writable, null-terminated buffer.
        std::vector<char> option_letters(c.option_letters.begin(), c.option_letters.end());
        option_letters.push_back('\0');
        // Each word vector starts from a fresh scanner position.
        reset_option_scanner();
        for (const SCAN_STEP& step : c.steps) {
            EXPECT_EQ(get_option(static_cast<INT_S16>(c.words.size()), argv.data(), option_letters.data()), step.result)
                << c.words[1 < c.words.size() ? 1 : 0];
            if (step.argument != nullptr) {
                EXPECT_STREQ(option_argument, step.argument);
            }
        }
    }
    // A null letter list or a null argv gives '?'.
    reset_option_scanner();
    char option_letters[] = "a";
    std::vector<std::string> words = {"prog", "-a"};
    std::vector<char*> argv = words_of(words);
    EXPECT_EQ(get_option(2, argv.data(), nullptr), '?');
    EXPECT_EQ(get_option(2, nullptr, option_letters), '?');
}

// Replaces the message box so that the fatal error text goes to standard error as one "title|text"
// line, where EXPECT_EXIT can match it.
void box_to_stderr(const char* title, const char* text) { fprintf(stderr, "%s|%s\n", title, text); }

// Malformed, unknown and argument-less options are fatal errors that name the word.
TEST(GetOptionDeathTest, BadOptionsAreFatalErrors)
{
    struct CASE
    {
        std::vector<std::string> words;
        const char* option_letters;
        const char* message; // a regular expression ('.' stands for the line break)
    };
    // Grouped letters ("-abc") and a bare "-" are rejected as bad format. An option that needs an
    // argument fails when the words run out or the next word is an option. ':' is never an option
    // letter itself.
    const CASE cases[] = {
        {{"prog", "-abc"}, "abc", "ERROR: 0040:.Invalid argument format for command line option: -abc"},
        {{"prog", "-"}, "a", "ERROR: 0040:.Invalid argument format for command line option: -"},
        {{"prog", "-x"}, "x:", "ERROR: 0041:.No argument for command line option: -x"},
        {{"prog", "-x", "-y"}, "x:y", "ERROR: 0041:.No argument for command line option: -x"},
        {{"prog", "-z"}, "ab", "ERROR: 0042:.Unrecognised command line option: -z"},
        {{"prog", "-:"}, "a:", "ERROR: 0042:.Unrecognised command line option: -:"},
    };
    for (CASE c : cases) {
        std::vector<char*> argv = words_of(c.words);
        std::string option_letters = c.option_letters;
        // The block runs in a child process, so the replaced message_box and the scanner reset
        // there do not reach later tests.
        EXPECT_EXIT(
            {
                marn_seams.message_box = box_to_stderr;
                reset_option_scanner();
                get_option(static_cast<INT_S16>(c.words.size()), argv.data(), &option_letters[0]);
            },
            ::testing::ExitedWithCode(255), c.message)
            << c.words[1];
    }
}

} // namespace
