// Desktop services: message boxes (through the seam and through recording
// message programs), the clock, the fatal exit, exec_program and the openers.
// Every program these tests start is a small script in the test's own tree.
#include "platform/linux/desktop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include "core/folder.h"
#include "core/seams.h"
#include "platform/linux/entry.h"
#include "child_run.h"
#include "environment_scope.h"
#include "test_support.h"
#include "x_test_server.h"

namespace {

// A program that writes its arguments, one a line, to `record` and exits
// with `status`. The record is written under another name and then renamed,
// so a reader never sees half of it.
void write_recording_program(const TEMP_TREE& tree, const std::string& relative, const std::string& record,
                             int status)
{
    tree.write_file(relative, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".part'\n/bin/mv '" + record +
                                  ".part' '" + record + "'\nexit " + std::to_string(status) + "\n");
    chmod(tree.sub(relative).c_str(), 0755);
}

// Waits for a program started in the background to leave its record.
std::string wait_for_record(const std::string& path)
{
    for (int attempt = 0; attempt < 500 && access(path.c_str(), F_OK) != 0; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_whole_file(path);
}

class DesktopTest : public ::testing::Test
{
protected:
    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};
    ENVIRONMENT_SCOPE environment;

    void SetUp() override
    {
        tree.make_folder("bin");
        // Only the tree's programs can be found: no real message program,
        // opener or browser is ever started.
        environment.set("PATH", tree.sub("bin").c_str());
        environment.set("BROWSER", nullptr);
        environment.set("DESKTOP", nullptr);
        environment.set("DESKTOP_SESSION", nullptr);
    }
};

TEST_F(DesktopTest, MessageBoxGoesThroughTheSeamAndIgnoresMissingTexts)
{
    struct CASE
    {
        const char* title;
        const char* text;
        std::vector<std::string> shown;
    };
    const CASE cases[] = {
        {"Title", "Body", {"Title|Body"}},
        {nullptr, "Body", {}},
        {"Title", nullptr, {}},
    };
    for (const CASE& c : cases) {
        SEAM_SCOPE::message_boxes.clear();
        message_box(c.title, c.text);
        EXPECT_EQ(SEAM_SCOPE::message_boxes, c.shown);
    }
}

// What xmessage is given before the button and the text: its international
// mode, a font set, a scroll bar only when needed, and Return, Enter and
// Escape bound to the default button.
const std::string xmessage_options =
    "-xrm\n*international: true\n-xrm\n*fontSet: -misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-*-*,"
    "-misc-fixed-medium-r-normal--14-*-*-*-*-*-*-*,-*-*-medium-r-normal--16-*-*-*-*-*-*-*,*\n-xrm\n"
    "*message.scrollVertical: WhenNeeded\n-xrm\n"
    "*baseTranslations: #override :<Key>Return: default-exit()\\n:<Key>KP_Enter: default-exit()\\n"
    ":<Key>Escape: default-exit()\n";

// A library text of count lines "Ligne n: Привет мир".
std::string numbered_lines(int count)
{
    std::string text;
    for (int n = 1; n <= count; ++n)
        text += (n > 1 ? "\nLigne " : "Ligne ") + std::to_string(n) +
                ": \x01,041F,0440,0438,0432,0435,0442\x01 \x01,043C,0438,0440\x01";
    return text;
}

TEST_F(DesktopTest, MessageProgramGetsItsArgumentsOrTheConsoleTakesOver)
{
    const std::string console_box = "\n*\n*\tHello\n*\n*\tLine one\n*\n*  Press Return\n*\n";
    const std::string button_and_text = "-default\nOK\n-buttons\nOK:2\nHello:\n\nLine one\n";
    struct CASE
    {
        const char* name;
        const char* program;        // relative to the tree; null: none installed
        int program_status;
        std::string expected_arguments;
        std::string expected_output;
    };
    const CASE cases[] = {
        {"xmessage answers OK", "bin/xmessage", 2, xmessage_options + button_and_text, ""},
        {"xmessage cannot open", "bin/xmessage", 1, xmessage_options + button_and_text, console_box},
        {"gmessage preferred", "root/usr/X11R6/bin/gmessage", 2, "-center\n" + button_and_text, ""},
        {"no message program", nullptr, 0, "", console_box},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::string record = tree.sub("arguments.txt");
        unlink(record.c_str());
        unlink(tree.sub("bin/xmessage").c_str());
        unlink(tree.sub("root/usr/X11R6/bin/gmessage").c_str());
        if (c.program)
            write_recording_program(tree, c.program, record, c.program_status);
        // The console box waits for one line of input; the rest stays unread.
        CHILD_RUN run = run_in_child(
            [] {
                marn_seams.message_box = nullptr;
                message_box("Hello", "Line one");
                return getchar() == 'z' ? 0 : 1;
            },
            c.expected_output.empty() ? "z" : "\nz");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, c.expected_output);
        EXPECT_EQ(read_whole_file(record), c.expected_arguments);
    }
}

// The console box, whatever sent the message there, prints the library texts
// as the console's UTF-8: "Titre tr\xE8s" and a wide-character run are no
// raw bytes on the terminal.
TEST_F(DesktopTest, ConsoleBoxPrintsTheTextsAsUtf8)
{
    const char* title = "Titre tr\xE8s";
    const std::string line = "\x01,041F,0440,0438,0432,0435,0442\x01 \xE9t\xE9";
    const std::string line_utf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xC3\xA9t\xC3\xA9";
    // More than one argument of a program may hold (128 KiB of UTF-8).
    std::string long_text = line, long_utf8 = line_utf8;
    while (long_utf8.size() < 140000) {
        long_text += "\n" + line;
        long_utf8 += "\n" + line_utf8;
    }
    struct CASE
    {
        const char* what;
        int program_status;   // -1: no message program
        const std::string& text;
        const std::string& shown;
    };
    const CASE cases[] = {
        {"no message program", -1, line, line_utf8},
        {"xmessage cannot open the display", 1, line, line_utf8},
        {"a text too long for an argument", 2, long_text, long_utf8},
    };
    const std::string record = tree.sub("arguments.txt");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(record.c_str());
        unlink(tree.sub("bin/xmessage").c_str());
        if (c.program_status >= 0)
            write_recording_program(tree, "bin/xmessage", record, c.program_status);
        environment.set("DISPLAY", nullptr);
        const CHILD_RUN run = run_in_child(
            [&] {
                marn_seams.message_box = nullptr;
                message_box(title, c.text.c_str());
                return getchar() == 'z' ? 0 : 1;
            },
            "\nz");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "\n*\n*\tTitre tr\xC3\xA8s\n*\n*\t" + c.shown + "\n*\n*  Press Return\n*\n");
        // Too long to start: the program never ran.
        if (c.program_status == 2) {
            EXPECT_FALSE(tree.exists("arguments.txt"));
        }
    }
}

// The message programs show each line as given: a line longer than the
// screen is cut at its edge. Lines break at blanks, a path after a '/', a
// word without either between characters (never inside a UTF-8 character).
TEST(MessageBoxLines, LongLinesBreakWhereTheyFit)
{
    const struct
    {
        const char* what;
        std::string text;
        size_t columns;
        std::string lines;
    } cases[] = {
        {"short text unchanged", "Title:\n\nLine one", 20, "Title:\n\nLine one"},
        {"at blanks", "Make sure there is enough free space there.", 20,
         "Make sure there is\nenough free space\nthere."},
        {"a path after its slashes", "in \"/home/user/tmp/sample-setup\".", 12,
         "in\n\"/home/user/\ntmp/\nsample-setup\n\"."},
        {"no break point", "abcdefghijklmnopqrstuvwxyz", 10, "abcdefghij\nklmnopqrst\nuvwxyz"},
        {"UTF-8 counts once a character", "donn\xC3\xA9" "es donn\xC3\xA9" "es", 7,
         "donn\xC3\xA9" "es\ndonn\xC3\xA9" "es"},
        {"no character split", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9\xC3\xA9\xC3\xA9\n\xC3\xA9"},
        {"each line by itself", "aaaa bbbb\ncc dd", 4, "aaaa\nbbbb\ncc\ndd"},
        {"blanks at a break dropped", "abc    def   ", 3, "abc\ndef"},
        {"exactly the width", "abcd efgh", 4, "abcd\nefgh"},
        {"Cyrillic counts once a character", "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0 \xD0\x81\xD0\xB6", 5,
         "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0\n\xD0\x81\xD0\xB6"},
        {"East Asian characters take seven thirds of a column", "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD", 5,
         "\xE4\xB8\xAD\xE6\x96\x87\n\xE4\xB8\xAD"},
        {"two East Asian characters overfill four columns", "\xE4\xB8\xAD\xE6\x96\x87", 4,
         "\xE4\xB8\xAD\n\xE6\x96\x87"},
        {"a wide character beside a narrow one", "a\xE4\xB8\xAD" "b", 2, "a\n\xE4\xB8\xAD\nb"},
        {"an emoji takes two columns", "ab\xF0\x9F\x98\x80", 3, "ab\n\xF0\x9F\x98\x80"},
        {"a wide character in one column still shown", "\xE4\xB8\xAD\xE4\xB8\xAD", 1, "\xE4\xB8\xAD\n\xE4\xB8\xAD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(message_box_lines(c.text, c.columns), c.lines) << c.what;
}

// The message program gets lines that fit the screen: 80 characters without
// a display, fewer on a small one (a 320 pixel wide screen takes 35).
TEST_F(DesktopTest, MessageProgramGetsLinesThatFitTheScreen)
{
    const std::string record = tree.sub("arguments.txt");
    write_recording_program(tree, "bin/xmessage", record, 2);
    const std::string text = "The installation data could not be written to the temporary folder "
                             "\"/home/someone/tmp/a-rather-long-program-name/installer-ABCDEF\". "
                             "Make sure there is enough free space there.";
    std::string words;
    for (char c : "Unable to write the installation data!:\n\n" + text)
        if (c != '\n')
            words += c;
    for (const char* screen : {"", "320x240x24"})
    {
        SCOPED_TRACE(screen);
        unlink(record.c_str());
        std::unique_ptr<X_TEST_SERVER> server;
        if (screen[0] != '\0')
        {
            // Only the tree's programs are on PATH: Xvfb is the system's.
            environment.set("PATH", "/usr/bin:/bin");
            server.reset(new X_TEST_SERVER(screen));
            environment.set("PATH", tree.sub("bin").c_str());
            if (!server->ok())
                GTEST_SKIP() << "Xvfb could not be started: " << server->why;
        }
        else
            environment.set("DISPLAY", nullptr);
        const CHILD_RUN run = run_in_child([&] {
            marn_seams.message_box = nullptr;
            message_box("Unable to write the installation data!", text.c_str());
            return 0;
        });
        EXPECT_EQ(run.status, 0);
        std::string shown = read_whole_file(record);
        const std::string before_text = "-buttons\nOK:2\n";
        const size_t at = shown.find(before_text + "Una");
        ASSERT_NE(at, std::string::npos) << shown;
        shown = shown.substr(at + before_text.size(), shown.size() - at - before_text.size() - 1);
        const size_t columns = screen[0] != '\0' ? 35 : 80;
        size_t longest = 0, lines = 0;
        std::string joined;
        for (size_t begin = 0; begin <= shown.size();)
        {
            size_t end = shown.find('\n', begin);
            if (end == std::string::npos)
                end = shown.size();
            longest = std::max(longest, end - begin);
            joined += shown.substr(begin, end - begin);
            ++lines;
            begin = end + 1;
        }
        EXPECT_LE(longest, columns) << shown;
        EXPECT_GT(lines, text.size() / columns) << shown;
        // Only blanks at the breaks are gone.
        std::string without_blanks, words_without_blanks;
        for (char c : joined)
            if (c != ' ')
                without_blanks += c;
        for (char c : words)
            if (c != ' ')
                words_without_blanks += c;
        EXPECT_EQ(without_blanks, words_without_blanks);
    }
}

// The message program gets the library texts as UTF-8, and a character type
// that reads them so in whatever locale the program runs; a UTF-8 locale the
// user chose is left alone.
TEST_F(DesktopTest, MessageProgramGetsUtf8TextInAUtf8Locale)
{
    const std::string record = tree.sub("arguments.txt");
    const std::string locale_record = tree.sub("locale.txt");
    tree.write_file("bin/xmessage", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record +
                                        "'\nprintf '%s|%s|%s\\n' \"${LC_ALL-unset}\" \"${LC_CTYPE-unset}\" "
                                        "\"$(/usr/bin/locale charmap 2>/dev/null)\" > '" +
                                        locale_record + "'\nexit 2\n");
    chmod(tree.sub("bin/xmessage").c_str(), 0755);
    struct CASE
    {
        const char* what;
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        const char* title;
        const char* text;
        std::string shown;
        std::string locale;   // LC_ALL|LC_CTYPE|character map the program saw
    };
    const CASE cases[] = {
        {"French in the C locale", nullptr, nullptr, "C", "Erreur", "La bo\xEEte est tr\xE8s pleine.",
         "Erreur:\n\nLa bo\xC3\xAEte est tr\xC3\xA8s pleine.", "unset|C.UTF-8|UTF-8"},
        {"Russian under LC_ALL=POSIX", "POSIX", "C", nullptr, "\x01,041E,0448,0438,0431,043A,0430\x01",
         "\x01,041F,0430,043F,043A,0430\x01 \x01,0401,0436\x01",
         "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0:\n\n\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0 "
         "\xD0\x81\xD0\xB6",
         "unset|C.UTF-8|UTF-8"},
        {"a UTF-8 locale stays", "C.UTF-8", nullptr, nullptr, "T", "\xE9", "T:\n\n\xC3\xA9", "C.UTF-8|unset|UTF-8"},
        {"a run left open in the title ends there", nullptr, "C.utf8", nullptr, "a\x01,0401", "b",
         "a\xD0\x81:\n\nb", "unset|C.utf8|UTF-8"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(record.c_str());
        environment.set("LC_ALL", c.lc_all);
        environment.set("LC_CTYPE", c.lc_ctype);
        environment.set("LANG", c.lang);
        environment.set("DISPLAY", nullptr);
        const CHILD_RUN run = run_in_child([&] {
            marn_seams.message_box = nullptr;
            message_box(c.title, c.text);
            return 0;
        });
        EXPECT_EQ(run.output, "");
        const std::string arguments = read_whole_file(record);
        const std::string before_text = "-buttons\nOK:2\n";
        const size_t at = arguments.find(before_text);
        ASSERT_NE(at, std::string::npos) << arguments;
        EXPECT_EQ(arguments.substr(at + before_text.size()), c.shown + "\n");
        EXPECT_EQ(read_whole_file(locale_record), c.locale + "\n");
    }
}

// The message program's environment, on a catalogue of installed locales:
// the variable in force for each category stays where its locale is
// installed (a UTF-8 one for the character type), else C.UTF-8 takes its
// place, since setlocale (LC_ALL, "") in the program fails whole on one
// missing category; LC_ALL hides the rest, as in the C library.
TEST(MessageProgramEnvironment, KeepsInstalledLocalesAndReplacesMissingOnes)
{
    const std::map<std::string, std::string> installed = {
        {"C", "ANSI_X3.4-1968"},  {"POSIX", "ANSI_X3.4-1968"}, {"C.UTF-8", "UTF-8"},
        {"C.utf8", "UTF-8"},      {"de_DE.UTF-8", "UTF-8"},     {"de_DE", "ISO-8859-1"},
    };
    const auto codeset = [&installed](const char* name) {
        const auto found = installed.find(name);
        return found != installed.end() ? found->second : std::string();
    };
    using ENTRIES = std::vector<std::string>;
    const struct
    {
        const char* what;
        ENTRIES given;
        ENTRIES child;
    } cases[] = {
        {"nothing set", {"HOME=/home/u"}, {"HOME=/home/u", "LC_CTYPE=C.UTF-8"}},
        {"LANG=C", {"LANG=C", "HOME=/home/u"}, {"LANG=C", "HOME=/home/u", "LC_CTYPE=C.UTF-8"}},
        {"an installed UTF-8 LANG", {"LANG=de_DE.UTF-8", "HOME=/home/u"}, {"LANG=de_DE.UTF-8", "HOME=/home/u"}},
        {"a missing LANG", {"LANG=fr_FR.UTF-8", "HOME=/home/u"}, {"HOME=/home/u", "LANG=C.UTF-8"}},
        {"a missing LANG beneath a UTF-8 LC_CTYPE", {"LC_CTYPE=C.UTF-8", "LANG=fr_FR.UTF-8"},
         {"LC_CTYPE=C.UTF-8", "LANG=C.UTF-8"}},
        {"a missing LC_CTYPE over an installed LANG", {"LANG=de_DE.UTF-8", "LC_CTYPE=fr_FR.UTF-8"},
         {"LANG=de_DE.UTF-8", "LC_CTYPE=C.UTF-8"}},
        {"a Latin-1 LANG keeps its language", {"LANG=de_DE"}, {"LANG=de_DE", "LC_CTYPE=C.UTF-8"}},
        {"only the messages in a missing locale", {"LANG=de_DE.UTF-8", "LC_MESSAGES=fr_FR.UTF-8", "LC_TIME=de_DE"},
         {"LANG=de_DE.UTF-8", "LC_TIME=de_DE", "LC_MESSAGES=C.UTF-8"}},
        {"an installed UTF-8 LC_ALL hides the missing rest", {"LC_ALL=C.utf8", "LANG=fr_FR.UTF-8", "LC_TIME=xx"},
         {"LC_ALL=C.utf8", "LANG=fr_FR.UTF-8", "LC_TIME=xx"}},
        {"a missing LC_ALL", {"HOME=/home/u", "LC_ALL=fr_FR.UTF-8", "LANG=de_DE.UTF-8", "LC_CTYPE=de_DE.UTF-8"},
         {"HOME=/home/u", "LANG=C.UTF-8"}},
        {"LC_ALL=POSIX over a missing LANG", {"LC_ALL=POSIX", "LC_CTYPE=C", "LANG=fr_FR.UTF-8", "LC_NAME=x"},
         {"LC_CTYPE=C.UTF-8", "LANG=POSIX"}},
        {"empty values count as unset", {"LC_ALL=", "LC_CTYPE=", "LANG=de_DE.UTF-8"},
         {"LC_ALL=", "LC_CTYPE=", "LANG=de_DE.UTF-8"}},
        {"an empty LANG", {"LANG="}, {"LANG=", "LC_CTYPE=C.UTF-8"}},
        {"the first of two LANG entries counts, as for getenv", {"LANG=fr_FR.UTF-8", "LANG=de_DE.UTF-8"},
         {"LANG=C.UTF-8"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(message_program_environment(c.given, codeset), c.child) << c.what;
}

// The locale check asks the C library, as setlocale would, without touching
// the process's own locale.
TEST(MessageProgramEnvironment, InstalledLocaleCodesetNamesTheCharacterSetOrNothing)
{
    const std::string before = setlocale(LC_ALL, nullptr);
    const struct
    {
        const char* name;
        const char* codeset;
    } cases[] = {
        {"C", "ANSI_X3.4-1968"}, {"POSIX", "ANSI_X3.4-1968"}, {"C.UTF-8", "UTF-8"},
        {"xx_XX.UTF-8", ""},     {"", ""},                    {nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(installed_locale_codeset(c.name), c.codeset) << (c.name != nullptr ? c.name : "null");
    EXPECT_EQ(setlocale(LC_ALL, nullptr), before);
}

// The box is at most 0.7 of the screen high and its text widget shows no
// bar by itself: a text with more lines than that gets it always, whether
// its lines were given or broken to fit; a text the box shows whole, none.
TEST_F(DesktopTest, XmessageGetsItsScrollBarWhenTheTextIsTallerThanItsBox)
{
    const std::string record = tree.sub("arguments.txt");
    write_recording_program(tree, "bin/xmessage", record, 2);
    std::string paragraph;
    while (paragraph.size() < 1500)
        paragraph += "Make sure there is enough free space there. ";
    struct CASE
    {
        const char* what;
        const char* screen;
        std::string text;
        bool bar;
    };
    const CASE cases[] = {
        {"three lines", "640x480x24", numbered_lines(3), false},
        {"300 lines", "640x480x24", numbered_lines(300), true},
        {"one paragraph broken into many lines", "320x240x24", paragraph, true},
        {"twenty lines on a screen tall enough", "1024x768x24", numbered_lines(20), false},
    };
    // A tall text's options: the bar always, and a margin beside it.
    std::string always = xmessage_options;
    always.replace(always.find("WhenNeeded"), strlen("WhenNeeded"), "Always");
    always += "-xrm\n*message.leftMargin: 6\n";
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(record.c_str());
        // Only the tree's programs are on PATH: Xvfb is the system's.
        environment.set("PATH", "/usr/bin:/bin");
        X_TEST_SERVER server(c.screen);
        environment.set("PATH", tree.sub("bin").c_str());
        if (!server.ok())
            GTEST_SKIP() << "Xvfb could not be started: " << server.why;
        const CHILD_RUN run = run_in_child([&] {
            marn_seams.message_box = nullptr;
            message_box("Titre tr\xE8s", c.text.c_str());
            return 0;
        });
        EXPECT_EQ(run.status, 0);
        const std::string& options = c.bar ? always : xmessage_options;
        EXPECT_EQ(read_whole_file(record).substr(0, options.size()), options);
    }
}

// Finds the viewable top-level window of the program named (its WM_CLASS
// name); 0 when there is none.
Window find_program_window(Display* display, const char* name)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XClassHint hint = {nullptr, nullptr};
        XWindowAttributes attributes;
        if (XGetClassHint(display, children[i], &hint) != 0) {
            if (hint.res_name != nullptr && strcmp(hint.res_name, name) == 0 &&
                XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                found = children[i];
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// The real xmessage, on a server each test starts: skipped without it, with
// the system's programs on PATH, and X errors about a box that went while it
// was read ignored.
class XmessageBoxTest : public DesktopTest
{
protected:
    XErrorHandler previous = nullptr;
    bool handler_set = false;

    void SetUp() override
    {
        DesktopTest::SetUp();
        if (access("/usr/bin/xmessage", X_OK) != 0)
            GTEST_SKIP() << "xmessage is not installed";
        environment.set("PATH", "/usr/bin:/bin");
        previous = XSetErrorHandler(ignore_x_errors);
        handler_set = true;
    }

    void TearDown() override
    {
        if (handler_set)
            XSetErrorHandler(previous);
    }
};

// What a real xmessage box gave: whether it was shown, whether the key
// closed it, and the run of the child that showed it.
struct SHOWN_BOX
{
    bool shown = false;
    bool closed = false;
    CHILD_RUN run;
};

// Forks this process has made, counted in the parent.
std::atomic<unsigned> forks_made{0};

void count_fork() { forks_made.fetch_add(1); }

// Shows the box with the real xmessage on the test's server, has `look` read
// it once it is mapped, then closes it with the key sent through XTEST; a box
// the key does not close is ended here: no test waits for a click.
SHOWN_BOX show_xmessage_box(const char* title, const std::string& text, KeySym key,
                            const std::function<void(Display*, Window)>& look)
{
    static const int fork_counted = pthread_atfork(nullptr, count_fork, nullptr);
    EXPECT_EQ(fork_counted, 0);
    SHOWN_BOX box_run;
    // Connected before the child is forked: Xlib holds its global lock while
    // it connects, and a child forked meanwhile would wait for it for ever in
    // the message box's own XOpenDisplay.
    Display* display = XOpenDisplay(nullptr);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (display == nullptr || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        if (display != nullptr)
            XCloseDisplay(display);
        return box_run;
    }
    // The pressing thread stays still until the box's child is forked: a
    // lock it held at the fork (the sanitizers' allocator does not reset
    // its own) would stay held in the child, which would wait for it for ever.
    const unsigned forks_before = forks_made.load();
    std::atomic<bool> waiting{false};
    std::thread presser([&] {
        waiting = true;
        for (int wait = 0; wait < 10000 && forks_made.load() == forks_before; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Window box = 0;
        for (int poll = 0; poll < 1000 && box == 0; ++poll) {
            box = find_program_window(display, "xmessage");
            if (box == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (box == 0)
            return;
        box_run.shown = true;
        look(display, box);
        XSetInputFocus(display, box, RevertToPointerRoot, CurrentTime);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
        XSync(display, False);
        for (int poll = 0; poll < 500 && !box_run.closed; ++poll) {
            box_run.closed = find_program_window(display, "xmessage") == 0;
            if (!box_run.closed)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!box_run.closed)
            XKillClient(display, box);
        XSync(display, False);
    });
    while (!waiting)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    box_run.run = run_in_child([&] {
        marn_seams.message_box = nullptr;
        message_box(title, text.c_str());
        return 0;
    });
    presser.join();
    XCloseDisplay(display);
    return box_run;
}

// The real xmessage on a small screen: a long French and Russian message
// comes in a box no wider than the screen, and Return or Escape (sent with
// XTEST, no click) closes it as the OK button does, so the console box never
// takes over.
TEST_F(XmessageBoxTest, FitsTheScreenAndClosesWithAKey)
{
    START_X_TEST_SERVER(server, "320x240x24");
    for (const KeySym key : {static_cast<KeySym>(XK_Return), static_cast<KeySym>(XK_Escape)}) {
        SCOPED_TRACE(XKeysymToString(key));
        int width = 0;
        const SHOWN_BOX box = show_xmessage_box(
            "Erreur",
            "La bo\xEEte aux lettres est tr\xE8s pleine, videz-la. "
            "\x01,041F,0430,043F,043A,0430\x01 \x01,0401,0436\x01 \x01,043D,0435\x01 "
            "\x01,043D,0430,0439,0434,0435,043D,0430\x01.",
            key, [&](Display* display, Window window) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, window, &attributes) != 0)
                    width = attributes.width + 2 * attributes.border_width;
            });
        EXPECT_TRUE(box.shown);
        EXPECT_TRUE(box.closed);
        EXPECT_EQ(box.run.status, 0);
        // Exit status 2, the OK button's: no console box.
        EXPECT_EQ(box.run.output, "");
        EXPECT_GT(width, 0);
        EXPECT_LE(width, 320);
    }
}

// What xmessage's text widget shows: its scroll bar (shown, how tall, the
// first column right of it), the first column with ink of each line of text
// right of the bar, and the ink of the first line from its first column.
struct TEXT_LOOK
{
    bool bar = false;
    int bar_height = 0;
    int text_height = 0;
    int clear_from = 0;
    int text_width = 0;
    std::vector<int> line_starts;
    std::vector<int> line_ends;   // the last column with ink of each line
    std::vector<std::string> first_line;   // rows of '#' (ink) and '.'
    std::vector<std::string> ink;          // the whole widget's, as first_line
};

// The window's ink, a row of '#' and '.' per pixel row (no rows when the
// image cannot be read); a pixel darker than mid-grey is ink. The channels
// are read through the image's masks.
std::vector<std::string> window_ink(Display* display, Window window, int width, int height)
{
    std::vector<std::string> rows;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return rows;
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        return mask == 0 ? 0UL : (pixel & mask) * 255 / mask;
    };
    for (int y = 0; y < height; ++y) {
        std::string row(static_cast<size_t>(width), '.');
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const unsigned long light = channel(pixel, image->red_mask) + channel(pixel, image->green_mask) +
                                        channel(pixel, image->blue_mask);
            if (light < 3 * 128)
                row[static_cast<size_t>(x)] = '#';
        }
        rows.push_back(row);
    }
    XDestroyImage(image);
    return rows;
}

// Reads the text widget of the xmessage box (the taller child of its form)
// once its drawing has settled.
TEXT_LOOK look_at_text(Display* display, Window box)
{
    TEXT_LOOK look;
    const auto children = [display](Window parent) {
        Window root = 0, up = 0, *list = nullptr;
        unsigned int count = 0;
        std::vector<Window> found;
        if (XQueryTree(display, parent, &root, &up, &list, &count) != 0 && list != nullptr) {
            found.assign(list, list + count);
            XFree(list);
        }
        return found;
    };
    const std::vector<Window> form = children(box);
    if (form.size() != 1)
        return look;
    Window text = 0;
    XWindowAttributes attributes{}, text_attributes{};
    for (Window child : children(form[0]))
        if (XGetWindowAttributes(display, child, &attributes) != 0 &&
            (text == 0 || attributes.height > text_attributes.height)) {
            text = child;
            text_attributes = attributes;
        }
    if (text == 0)
        return look;
    look.text_height = text_attributes.height;
    look.text_width = text_attributes.width;
    for (Window child : children(text))
        if (XGetWindowAttributes(display, child, &attributes) != 0 && attributes.map_state == IsViewable) {
            look.bar = true;
            look.bar_height = attributes.height;
            look.clear_from = std::max(look.clear_from, attributes.x + attributes.width + 2 * attributes.border_width);
        }
    // The text is drawn after the box is mapped: wait until two looks with
    // ink agree.
    std::vector<std::string> ink, last;
    const auto has_ink = [](const std::vector<std::string>& rows) {
        return std::any_of(rows.begin(), rows.end(),
                           [](const std::string& row) { return row.find('#') != std::string::npos; });
    };
    for (int poll = 0; poll < 200; ++poll) {
        ink = window_ink(display, text, text_attributes.width, text_attributes.height);
        if (has_ink(ink) && ink == last)
            break;
        last = ink;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    look.ink = ink;
    // A line of text is a run of pixel rows with ink right of the bar; its
    // start is the first such column in any of its rows.
    const size_t clear = static_cast<size_t>(look.clear_from);
    for (size_t top = 0; top < ink.size();) {
        if (ink[top].find('#', clear) == std::string::npos) {
            ++top;
            continue;
        }
        size_t bottom = top, first = std::string::npos, last = 0;
        for (; bottom < ink.size() && ink[bottom].find('#', clear) != std::string::npos; ++bottom) {
            first = std::min(first, ink[bottom].find('#', clear));
            last = std::max(last, ink[bottom].rfind('#'));
        }
        look.line_starts.push_back(static_cast<int>(first));
        look.line_ends.push_back(static_cast<int>(last));
        if (look.first_line.empty())
            for (size_t row = top; row < bottom; ++row)
                look.first_line.push_back(ink[row].substr(first, 70));
        top = bottom;
    }
    return look;
}

// The real xmessage on a 640x480 screen: 300 lines get a scroll bar that
// stands beside the whole text, three lines none, and in both the first
// letters of every line stand clear of the bar (the title's ink is the same
// in both boxes).
TEST_F(XmessageBoxTest, ShowsItsScrollBarForATallTextClearOfTheFirstLetters)
{
    START_X_TEST_SERVER(server, "640x480x24");
    const struct
    {
        const char* what;
        int lines;
        bool bar;
    } cases[] = {{"three lines", 3, false}, {"300 lines", 300, true}};
    std::vector<std::vector<std::string>> titles;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TEXT_LOOK look;
        const SHOWN_BOX box = show_xmessage_box("Titre tr\xE8s", numbered_lines(c.lines), XK_Return,
                                                [&](Display* display, Window window) {
                                                    look = look_at_text(display, window);
                                                });
        EXPECT_TRUE(box.shown);
        EXPECT_TRUE(box.closed);
        EXPECT_EQ(box.run.output, "");
        EXPECT_EQ(look.bar, c.bar);
        if (c.bar) {
            EXPECT_GE(look.bar_height * 2, look.text_height);
        }
        // The title and at least three lines.
        EXPECT_GE(look.line_starts.size(), 4u);
        // A few pixels between the bar and the first letters, so they read as
        // letters and not as part of the bar.
        for (int start : look.line_starts)
            EXPECT_GE(start, look.clear_from + (look.bar ? 3 : 1));
        titles.push_back(look.first_line);
    }
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_FALSE(titles[0].empty());
    EXPECT_EQ(titles[0], titles[1]);
}

// The real xmessage on screens of several widths: a word too long for one
// line, with and without the scroll bar, and a line of East Asian letters
// are broken so that every line fits the box whole. xmessage's text is at
// most 0.7 of the screen wide; its font set draws a letter 6 pixels wide, an
// East Asian one 14. The box is as wide as every letter of a full line
// needs beside the text's left margin (2 pixels, 6 beside the bar), and the
// first full line shows all its letters (one that does not fit is left out
// or cut at the box's edge).
TEST_F(XmessageBoxTest, EveryLineFitsTheBoxWhole)
{
    std::string word;
    for (int i = 0; i < 300; ++i)
        word += static_cast<char>('A' + i % 26);
    std::string tall_word = word;
    for (int i = 0; i < 40; ++i)
        tall_word += "\nligne " + std::to_string(i);
    std::string chinese;
    for (int i = 0; i < 60; ++i)
        chinese += "\x01,4E2D,6587\x01";
    const struct
    {
        const char* what;
        const char* screen;
        const std::string& text;
        int thirds;   // of a column, a letter
        int pixels;   // a letter's width
    } cases[] = {
        {"a long word on 640", "640x480x24", word, 3, 6},
        {"a long word beside the bar on 640", "640x480x24", tall_word, 3, 6},
        {"a long word on 560", "560x420x24", word, 3, 6},
        {"a long word on 320", "320x240x24", word, 3, 6},
        {"a long word on 1024", "1024x768x24", word, 3, 6},
        {"East Asian letters on 640", "640x480x24", chinese, 7, 14},
        {"East Asian letters on 800", "800x600x24", chinese, 7, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        START_X_TEST_SERVER(server, c.screen);
        const int letters = static_cast<int>(message_box_columns()) * 3 / c.thirds;
        TEXT_LOOK look;
        const SHOWN_BOX box = show_xmessage_box("Titre", c.text, XK_Return, [&](Display* display, Window window) {
            look = look_at_text(display, window);
        });
        EXPECT_TRUE(box.shown);
        EXPECT_TRUE(box.closed);
        ASSERT_GE(look.line_ends.size(), 3u);
        EXPECT_GE(look.text_width - look.clear_from, (look.bar ? 6 : 2) + c.pixels * letters)
            << letters << " letters a line in a box of " << look.text_width;
        // The title, then the first full line: all its letters.
        EXPECT_GE(look.line_ends[1] - look.line_starts[1] + 1, c.pixels * (letters - 1) + 1);
    }
}

// A UTF-8 locale of a language a user may well choose that this machine
// lacks (setlocale would refuse it); empty when every one is installed.
std::string missing_utf8_locale()
{
    for (const char* name :
         {"fr_FR.UTF-8", "de_DE.UTF-8", "es_ES.UTF-8", "pt_BR.UTF-8", "ru_RU.UTF-8", "ja_JP.UTF-8"}) {
        const locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
        if (locale == static_cast<locale_t>(0))
            return name;
        freelocale(locale);
    }
    return "";
}

// xmessage reads its text in the locale the environment names, all its
// categories or none: one the C library lacks leaves it in the C locale,
// where UTF-8 reads as nothing and the box stays empty. With a missing
// locale in LANG, in LC_ALL, beneath a UTF-8 LC_CTYPE or only for the
// messages, the box shows the accented text as under C.UTF-8, to the
// pixel.
TEST_F(XmessageBoxTest, ShowsItsTextUnderALocaleThatIsNotInstalled)
{
    const std::string missing = missing_utf8_locale();
    if (missing.empty())
        GTEST_SKIP() << "every candidate locale (fr_FR.UTF-8, de_DE.UTF-8, ...) is installed: none to miss";
    START_X_TEST_SERVER(server, "480x240x24");
    const char* const absent = missing.c_str();
    const struct
    {
        const char* what;
        const char* lc_all;
        const char* lc_ctype;
        const char* lc_messages;
        const char* lang;
    } cases[] = {
        {"LANG=C.UTF-8", nullptr, nullptr, nullptr, "C.UTF-8"},
        {"nothing set", nullptr, nullptr, nullptr, nullptr},
        {"a missing locale in LANG", nullptr, nullptr, nullptr, absent},
        {"a missing locale in LC_ALL", absent, nullptr, nullptr, "C.UTF-8"},
        {"LC_CTYPE=C.UTF-8 beside a missing LANG", nullptr, "C.UTF-8", nullptr, absent},
        {"messages in a missing locale", nullptr, nullptr, absent, "C.UTF-8"},
    };
    for (const char* category : {"LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_PAPER", "LC_NAME",
                                 "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
        environment.set(category, nullptr);
    std::vector<TEXT_LOOK> looks;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " (" + missing + " missing)");
        environment.set("LC_ALL", c.lc_all);
        environment.set("LC_CTYPE", c.lc_ctype);
        environment.set("LC_MESSAGES", c.lc_messages);
        environment.set("LANG", c.lang);
        TEXT_LOOK look;
        const SHOWN_BOX box = show_xmessage_box(
            "Titre tr\xE8s", "La bo\xEEte est tr\xE8s pleine, d\xE9j\xE0.", XK_Return,
            [&](Display* display, Window window) { look = look_at_text(display, window); });
        EXPECT_TRUE(box.shown);
        EXPECT_TRUE(box.closed);
        EXPECT_EQ(box.run.output, "");
        // The title and the text: two lines of ink, the same as the first
        // box's to the pixel.
        EXPECT_EQ(look.line_starts.size(), 2u);
        if (!looks.empty()) {
            EXPECT_EQ(look.line_starts, looks[0].line_starts);
            EXPECT_EQ(look.line_ends, looks[0].line_ends);
            EXPECT_TRUE(look.ink == looks[0].ink) << "the text differs from the box under C.UTF-8";
        }
        looks.push_back(look);
    }
}

TEST(ClockTest, MillisecondClockFollowsTheSeamOrTheProcessTimes)
{
    marn_seams.ms_clock = []() -> INT_U32 { return 12345; };
    EXPECT_EQ(get_ms_time(), 12345u);
    marn_seams.ms_clock = nullptr;

    struct tms unused;
    long ticks_per_second = sysconf(_SC_CLK_TCK);
    INT_U32 before = static_cast<INT_U32>(static_cast<INT_S32>(times(&unused)) * 1000LL / ticks_per_second);
    INT_U32 now = get_ms_time();
    INT_U32 after = static_cast<INT_U32>(static_cast<INT_S32>(times(&unused)) * 1000LL / ticks_per_second);
    EXPECT_LE(now - before, after - before);
}

TEST(ClockTest, SleepMsSleepsAtLeastTheTimeAsked)
{
    auto start = std::chrono::steady_clock::now();
    sleep_ms(1050);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(elapsed.count(), 1050);
}

TEST_F(DesktopTest, FatalExitPrintsTheMessageAndEndsWithMinusOne)
{
    struct CASE
    {
        const char* message;
        std::string output;
    };
    const CASE cases[] = {
        {"Disk on fire", "\nError, unable to continue...\n\nDisk on fire\n\n"},
        {nullptr, ""},
    };
    for (const CASE& c : cases) {
        CHILD_RUN run = run_in_child([&c]() -> int {
            marn_seams.fatal_exit = nullptr;
            fatal_exit(c.message);
        });
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.output, c.output);
    }
}

TEST_F(DesktopTest, FatalExitHonoursItsSeam)
{
    struct FATAL
    {
        int status;
    };
    marn_seams.fatal_exit = [](int status) { throw FATAL{status}; };
    int status = 0;
    try {
        fatal_exit(nullptr);
    } catch (const FATAL& fatal) {
        status = fatal.status;
    }
    marn_seams.fatal_exit = nullptr;
    EXPECT_EQ(status, -1);
}

TEST_F(DesktopTest, ExecProgramReplacesTheProcessWithTheKeptArguments)
{
    std::string record = tree.sub("exec.txt");
    write_recording_program(tree, "programs/next", record, 0);
    chmod(tree.sub("programs/next").c_str(), 0644);
    FOLDER folder;
    strcpy(folder.path, tree.sub("programs").c_str());

    CHILD_RUN run = run_in_child([&folder] {
        static char word0[] = "first", word1[] = "one two", word2[] = "three";
        static char* argv[] = {word0, word1, word2, nullptr};
        main_argv = argv;
        main_envp = environ;
        exec_program(&folder, "next");
        return 99;
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_whole_file(record), "one two\nthree\n");
    struct stat status;
    ASSERT_EQ(stat(tree.sub("programs/next").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u);

    // A missing program: exec_program returns.
    CHILD_RUN missing = run_in_child([&folder] {
        exec_program(&folder, "absent");
        return 99;
    });
    EXPECT_EQ(missing.status, 99);
}

TEST_F(DesktopTest, OpenUrlCommandFollowsBrowserThenDesktopThenInstalledOpeners)
{
    struct CASE
    {
        const char* name;
        const char* browser;
        const char* desktop;
        const char* desktop_session;
        const char* installed;      // file created below the system root
        const char* target;
        bool background;
        const char* expected;
    };
    const CASE cases[] = {
        {"browser escapes blanks", "firefox", "KDE", nullptr, nullptr, "http://a b/c", true,
         "$BROWSER 'http://a%20b/c' &"},
        {"quote stays inside the word", "firefox", nullptr, nullptr, nullptr, "it's", false,
         "$BROWSER 'it'\\''s'"},
        {"kde without file checks", nullptr, "KDE", nullptr, "/usr/bin/gnome-open", "http://a b", false,
         "kfmclient exec 'http://a b'"},
        {"session names gnome", nullptr, nullptr, "ubuntu-GNOME", nullptr, "x", true, "gnome-open 'x' &"},
        {"desktop wins over session", nullptr, "xfce", "kde", nullptr, "x", false, "konqueror 'x'"},
        {"installed kfmclient", nullptr, "xfce", nullptr, "/usr/bin/kfmclient", "x", false,
         "kfmclient exec 'x'"},
        {"installed gnome-open", nullptr, nullptr, nullptr, "/usr/bin/gnome-open", "x", false, "gnome-open 'x'"},
        {"empty browser ignored", "", nullptr, nullptr, nullptr, "x", false, "konqueror 'x'"},
        // Targets open_url refuses give no command: an option for the opener.
        {"option-like target", nullptr, "KDE", nullptr, nullptr, "-e", true, ""},
        {"option-like target for the browser", "firefox", nullptr, nullptr, nullptr, "--help", false, ""},
        {"no target", nullptr, "KDE", nullptr, nullptr, nullptr, false, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        unlink((seams.root + "/usr/bin/kfmclient").c_str());
        unlink((seams.root + "/usr/bin/gnome-open").c_str());
        if (c.installed)
            tree.write_file(std::string("root") + c.installed, "");
        environment.set("BROWSER", c.browser);
        environment.set("DESKTOP", c.desktop);
        environment.set("DESKTOP_SESSION", c.desktop_session);
        EXPECT_STREQ(build_open_url_command(c.target, c.background), c.expected);
    }
}

TEST_F(DesktopTest, OpenUrlStartsTheOpenerDirectlyWithOneTargetArgument)
{
    std::string record = tree.sub("opened.txt");
    write_recording_program(tree, "bin/kfmclient", record, 0);
    write_recording_program(tree, "bin/browser", record, 0);
    const char* tricky = "http://h/a b;touch pwned'$(touch pwned)";
    struct CASE
    {
        const char* name;
        const char* browser;
        std::string expected;
    };
    const CASE cases[] = {
        {"desktop opener keeps blanks", nullptr, std::string("exec\n") + tricky + "\n"},
        {"browser words and escaped blanks", "browser  --new-tab",
         "--new-tab\nhttp://h/a%20b;touch%20pwned'$(touch%20pwned)\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(record.c_str());
        environment.set("DESKTOP", "kde");
        environment.set("BROWSER", c.browser);
        EXPECT_TRUE(open_url(tricky));
        EXPECT_EQ(wait_for_record(record), c.expected);
    }
    EXPECT_FALSE(tree.exists("pwned"));
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_NE(access((std::string(here) + "/pwned").c_str(), F_OK), 0);
}

TEST_F(DesktopTest, OpenUrlRefusesTargetsThatWouldBecomeOptions)
{
    std::string record = tree.sub("opened.txt");
    write_recording_program(tree, "bin/kfmclient", record, 0);
    environment.set("DESKTOP", "kde");
    for (const char* target : {"-e", "--help", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(target ? target : "(null)");
        EXPECT_FALSE(open_url(target));
        EXPECT_FALSE(open_url_with_desktop_opener(nullptr, target));
    }
    // Give a wrongly started opener the time to leave its record.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(tree.exists("opened.txt"));
}

TEST_F(DesktopTest, OpenUrlReportsAnOpenerThatCannotStart)
{
    environment.set("DESKTOP", "kde");   // kfmclient, which the tree lacks
    EXPECT_FALSE(open_url("http://example.invalid/"));
}

TEST_F(DesktopTest, OpenUrlReportsAFailedDetachingFork)
{
    std::string record = tree.sub("opened.txt");
    write_recording_program(tree, "bin/kfmclient", record, 0);
    environment.set("DESKTOP", "kde");
    background_start_fork = [] {
        errno = EAGAIN;
        return static_cast<pid_t>(-1);
    };
    bool started = open_url("http://example.invalid/");
    background_start_fork = nullptr;
    EXPECT_FALSE(started);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(tree.exists("opened.txt"));
    // The same start succeeds once the fork works again.
    EXPECT_TRUE(open_url("http://example.invalid/"));
    EXPECT_EQ(wait_for_record(record), "exec\nhttp://example.invalid/\n");
}

TEST_F(DesktopTest, DesktopOpenerOpensTheFolderFileAndIgnoresBrowser)
{
    std::string record = tree.sub("opened.txt");
    write_recording_program(tree, "bin/gnome-open", record, 0);
    write_recording_program(tree, "bin/browser", tree.sub("browser.txt"), 0);
    environment.set("BROWSER", "browser");
    environment.set("DESKTOP", "GNOME");
    FOLDER folder;
    strcpy(folder.path, tree.sub("docs").c_str());
    EXPECT_TRUE(open_url_with_desktop_opener(&folder, "read me.html"));
    EXPECT_EQ(wait_for_record(record), tree.sub("docs/read me.html") + "\n");
    EXPECT_FALSE(tree.exists("browser.txt"));
}

TEST(ConsoleTest, ConsolePrintWritesUnchangedAndFlushes)
{
    CHILD_RUN run = run_in_child([] {
        console_print("a%sb\n");
        console_print(nullptr);
        // Leaving without flushing: only what console_print flushed arrives.
        _exit(0);
        return 0;
    });
    EXPECT_EQ(run.output, "a%sb\n");
}

} // namespace
