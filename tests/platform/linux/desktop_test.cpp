// Desktop services: message boxes (through the seam and through recording
// message programs), the clock, the fatal exit, exec_program and the openers.
// Every program these tests start is a small script in the test's own tree.
#include "platform/linux/desktop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/folder.h"
#include "core/seams.h"
#include "platform/linux/entry.h"
#include "child_run.h"
#include "environment_scope.h"
#include "test_support.h"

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

TEST_F(DesktopTest, MessageProgramGetsItsArgumentsOrTheConsoleTakesOver)
{
    const std::string console_box = "\n*\n*\tHello\n*\n*\tLine one\n*\n*  Press Return\n*\n";
    struct CASE
    {
        const char* name;
        const char* program;        // relative to the tree; null: none installed
        int program_status;
        std::string expected_arguments;
        std::string expected_output;
    };
    const CASE cases[] = {
        {"xmessage answers OK", "bin/xmessage", 2, "-buttons\nOK:2\nHello:\n\nLine one\n", ""},
        {"xmessage cannot open", "bin/xmessage", 1, "-buttons\nOK:2\nHello:\n\nLine one\n", console_box},
        {"gmessage preferred", "root/usr/X11R6/bin/gmessage", 2, "-center\n-buttons\nOK:2\nHello:\n\nLine one\n",
         ""},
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
