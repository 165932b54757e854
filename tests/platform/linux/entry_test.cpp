// The entry point's run of a test application: hook order, the quit flag,
// signals, the close-request hook, the exit hooks and the shutdown work. Runs
// that install signal handlers happen in forked children.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>

#include "platform/linux/entry.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "core/debug_stream.h"
#include "core/event_queue.h"
#include "core/folder.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "graphics/font.h"
#include "platform/linux/platform_folders.h"
#include "child_run.h"
#include "test_support.h"

namespace {

// Trace of the hooks a forked child called. Each child gets its own copy at fork, so notes made in
// one run never reach the parent or the next run.
std::string child_trace;

// Appends a word with one space between words. For example, note("init(1)") then note("run") gives
// "init(1) run", the form every expected trace uses.
void note(const std::string& word)
{
    if (!child_trace.empty())
        child_trace += ' ';
    child_trace += word;
}

// Runs body in a forked child; the run's trace is the hooks it called.
CHILD_RUN run_traced(const std::function<int()>& body)
{
    // The last lambda hands child_trace back after body returns; that string is what the run's
    // trace is compared against.
    return run_in_child(
        [&body] {
            // Emptied first, so the trace holds only this run's notes, whatever the forked process
            // inherited.
            child_trace.clear();
            return body();
        },
        "", [] { return child_trace; });
}

// Notes "pump" whenever the event pump delivers the message app_run posts.
struct PUMP_WATCHER : MARN_EVENT_CLIENT
{
    // In the expected traces, "pump" follows each "run" whose answer kept the loop going. A run
    // answering false ends the loop before its posted message is pumped.
    void handle_event(EVENT_MESSAGE*) override { note("pump"); }
};

// Takes the words by value, so the strings that argv points into live for the whole marn_main
// call.
int run_marn_main(std::vector<std::string> words)
{
    // The watcher lives only during marn_main, so "pump" notes come only from the loop under test.
    PUMP_WATCHER watcher;
    std::vector<char*> argv;
    // &word[0] gives a writable char* into the vector's own string. The vector must not change
    // size after this, or the pointers would dangle.
    for (std::string& word : words)
        argv.push_back(&word[0]);
    // argv[argc] is null, as the C convention for main requires.
    argv.push_back(nullptr);
    return marn_main(static_cast<int>(words.size()), argv.data(), environ);
}

// Notes the request value, so a trace shows which kind of request reached the hook: 0 for SIGTERM
// and close requests, -1 for enforced shutdowns.
bool hook_noting_answer_true(INT_S32 request)
{
    note("hook(" + std::to_string(request) + ")");
    return true;
}

bool hook_noting_answer_false(INT_S32 request)
{
    note("hook(" + std::to_string(request) + ")");
    return false;
}

class EntryTest : public ::testing::Test
{
protected:
    // Declared before seams, so the tree exists when SEAM_SCOPE is built from it and is destroyed
    // after it.
    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};

    // Sets up a test application whose app_run answers true for its first
    // `true_runs` calls, then false; `during_run` acts inside call n (from 1).
    void set_application(int true_runs, std::function<void(int)> during_run = nullptr)
    {
        // Clears hooks left by an earlier set_application before new ones are assigned.
        reset_test_app();
        // Notes the count, then every argument after the program name. With {"prog","-a","x"} plus
        // "from file" read from the argument file, this gives "init(4,-a,x,from file)".
        test_app.init = [](INT_S16 count, char** vector) {
            std::string text = "init(" + std::to_string(count);
            for (int i = 1; i < count; ++i)
                text += std::string(",") + vector[i];
            note(text + ")");
        };
        test_app.run = [true_runs, during_run]() {
            // Both statics are shared by every lambda made here. Each run happens in a fresh
            // forked child, though, whose copy of calls starts at the parent's 0, so counting
            // restarts per run.
            static EVENT_MESSAGE pump_marker(1);
            static int calls = 0;
            ++calls;
            note("run");
            if (during_run)
                during_run(calls);
            // Posted after "run" is noted, so a following pump note always comes after its frame.
            post_event(&pump_marker, false);
            // true_runs 2 answers true, true, false: three frames, traced "run pump run pump run".
            return calls <= true_runs;
        };
        test_app.exit = [] { note("exit"); };
        test_app.exit_hook_2 = [] { note("exit2"); };
        test_app.exit_hook_3 = [] { note("exit3"); };
    }

    // "$APP" points into the tree, so no argument file beside the test
    // program can reach these runs.
    void SetUp() override
    {
        // "$APP" becomes tree/app under the name "entry-test" for every test of this fixture.
        tree.make_folder("app");
        FOLDER app;
        strcpy(app.path, tree.sub("app").c_str());
        set_base_path(&app, "entry-test");
    }

    void TearDown() override
    {
        // Undoes SetUp and set_application, so no later test sees this test's base path or hooks.
        clear_base_path();
        reset_test_app();
    }
};

TEST_F(EntryTest, MainLoopCallsTheHooksInOrder)
{
    struct CASE
    {
        const char* name;
        int true_runs;
        bool page_manager_hook;
        const char* expected;
    };
    // With the page-manager hook set, library_exit is noted just before the application's exit
    // hook.
    const CASE cases[] = {
        {"first run answers false", 0, false, "init(1) run exit"},
        {"first run false, page manager", 0, true, "init(1) run library_exit exit"},
        {"three frames", 2, true, "init(1) run pump run pump run library_exit exit"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        set_application(c.true_runs);
        CHILD_RUN run = run_traced([&] {
            // Set inside the child, so the parent's library_exit_hook stays unset for the other
            // cases.
            if (c.page_manager_hook)
                library_exit_hook = [] { note("library_exit"); };
            return run_marn_main({"prog"});
        });
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.trace, c.expected);
    }
}

TEST_F(EntryTest, LibraryOptionsAreTakenOutBeforeInit)
{
    // The file gives one library option and one argument. The option is taken out like the
    // upper-case one on the command line, and "from file" is appended after the command-line
    // arguments.
    tree.write_file("app/marn_args.txt", "--marn-varsz-continue\nfrom file\n");
    set_application(0);
    CHILD_RUN run = run_traced([] { return run_marn_main({"prog", "-a", "--MARN-VERSION-CONTINUE", "x"}); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.trace, "init(4,-a,x,from file) run exit");
}

// The installer fills the settings from a static initialiser with its own
// types: a classic char* XPM array, a pointer for the touch area, a signed
// word size; the version option shows application_text.
TEST_F(EntryTest, ApplicationSettingsTakeTheInstallersFormsAndTheVersionShowsTheText)
{
    static_assert(std::is_same<decltype(APPLICATION_SETTINGS.application_bits), INT_S8>::value, "signed bits");
    // Static, so the captureless lambda below can reach the icon lines and their addresses stay
    // valid through the child's run.
    static char line0[] = "1 1 1 1";
    static char line1[] = "  c #FF0000";
    static char line2[] = " ";
    static char* classic_icon[] = {line0, line1, line2};
    static const int area = 1;
    set_application(0);
    CHILD_RUN run = run_traced([] {
        APPLICATION_SETTINGS.linux_icon = classic_icon;
        APPLICATION_SETTINGS.touch_gesture_area_set = &area;
        APPLICATION_SETTINGS.application_bits = 32;
        application_text = "Installer 1.14";
        // Noted before marn_main, so the trace's first word shows the version text already equals
        // application_text.
        note(APPLICATION_SETTINGS.app_version_text);
        return run_marn_main({"prog", "--marn-version-continue", "--marn-info-continue"});
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.trace, "Installer 1.14 init(1) run exit");
    // rfind at position 0 returning 0 checks that the output starts with this text.
    EXPECT_EQ(run.output.rfind("Installer 1.14 (64 bit) ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("App:                     Installer 1.14\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Linux Icon:              Custom\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Touch Gesture Area Set:  Yes\n"), std::string::npos) << run.output;
}

TEST_F(EntryTest, QuitFlagRaisedInAFrameEndsTheLoopAfterIt)
{
    // The quit flag raised in call 2 ends the loop before that frame's message is pumped: "run
    // pump run exit".
    set_application(5, [](int call) {
        if (call == 2)
            quit_flag = 1;
    });
    CHILD_RUN run = run_traced([] { return run_marn_main({"prog"}); });
    EXPECT_EQ(run.trace, "init(1) run pump run exit");
}

TEST_F(EntryTest, SignalsActAsRequestsOrForcedShutdown)
{
    struct CASE
    {
        int signal_number;
        CLOSE_REQUEST_HOOK hook;
        bool quit_flag_before;      // set by the application before the signal
        const char* trace;
        const char* messages;
    };
    // Each run's output is "Signal N received...\n" followed by one of these messages, or by
    // nothing for numbers outside the table.
    const char* enforced = "\tShutdown request enforced.\n";
    const char* passed = "\tShutdown request passed to user.\n";
    const CASE cases[] = {
        // The enforcing signals end the loop after the frame they arrived in
        // and tell the hook that the program is ending.
        {SIGHUP, nullptr, false, "init(1) run exit", enforced},
        {SIGINT, nullptr, false, "init(1) run exit", enforced},
        {SIGINT, hook_noting_answer_false, false, "init(1) run hook(-1) exit", enforced},
        {SIGQUIT, hook_noting_answer_false, false, "init(1) run hook(-1) exit", enforced},
        {SIGABRT, nullptr, false, "init(1) run exit", enforced},
        {SIGPIPE, nullptr, false, "init(1) run exit", enforced},
        // SIGTERM asks the hook; without one the program goes on.
        {SIGTERM, nullptr, false, "init(1) run pump run pump run exit", passed},
        {SIGTERM, hook_noting_answer_true, false, "init(1) run hook(0) exit", passed},
        {SIGTERM, hook_noting_answer_false, false, "init(1) run hook(0) pump run pump run exit", passed},
        // A request answered false clears a quit flag already set.
        {SIGTERM, hook_noting_answer_false, true, "init(1) run hook(0) pump run pump run exit", passed},
        {SIGTERM, nullptr, true, "init(1) run pump run pump run exit", passed},
        {SIGWINCH, hook_noting_answer_true, false, "init(1) run pump run pump run exit",
         "\tWindow resizing not supported.\n"},
        // Numbers outside the table only produce the first message.
        {SIGUSR1, hook_noting_answer_true, false, "init(1) run pump run pump run exit", ""},
        {29, hook_noting_answer_true, false, "init(1) run pump run pump run exit", ""},
        {40, hook_noting_answer_true, false, "init(1) run pump run pump run exit", ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string("signal ") + std::to_string(c.signal_number) + (c.hook ? " with hook" : "") +
                     (c.quit_flag_before ? " after quit" : ""));
        // Two true answers give three frames, so the traces can show whether the signal stopped
        // the loop after the first frame.
        set_application(2, [&c](int call) {
            if (call != 1)
                return;
            if (c.quit_flag_before)
                quit_flag = 1;
            // Signals without an installed handler would end the child: hand
            // them to the handler directly.
            if (c.signal_number == SIGUSR1 || c.signal_number > SIGWINCH)
                signal_handler(c.signal_number);
            else
                raise(c.signal_number);
        });
        CHILD_RUN run = run_traced([&c] {
            // Sends the platform stream to the console, so its messages reach run.output, which is
            // compared below.
            marn_platform_stream()->flags = DEBUG_WRITE_TO_CONSOLE;
            set_close_request_hook(c.hook);
            return run_marn_main({"prog"});
        });
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.trace, c.trace);
        EXPECT_EQ(run.output, "Signal " + std::to_string(c.signal_number) + " received...\n" + c.messages);
    }
}

TEST_F(EntryTest, TerminationRequestDoesNotUndoAnEnforcedShutdown)
{
    set_application(5, [](int call) {
        // From the trace, the SIGTERM request is asked first (hook(0)), then the enforced shutdown
        // is announced (hook(-1)). The false answer does not keep the loop running.
        if (call == 1) {
            raise(SIGINT);
            raise(SIGTERM);
        }
    });
    CHILD_RUN run = run_traced([] {
        set_close_request_hook(hook_noting_answer_false);
        return run_marn_main({"prog"});
    });
    EXPECT_EQ(run.trace, "init(1) run hook(0) hook(-1) exit");
}

TEST_F(EntryTest, SignalArrivingDuringInitIsActedOnAfterTheFirstFrame)
{
    set_application(5);
    // Replaces the init from set_application. The SIGINT raised here is not acted on until one
    // frame has run: "init run exit".
    test_app.init = [](INT_S16, char**) {
        note("init");
        raise(SIGINT);
    };
    CHILD_RUN run = run_traced([] { return run_marn_main({"prog"}); });
    EXPECT_EQ(run.trace, "init run exit");
}

// No fork here: the test changes the hook and quit_flag in the test process itself and puts both
// back at the end.
TEST(CloseRequestTest, HookAnswerBecomesTheQuitFlag)
{
    struct CASE
    {
        CLOSE_REQUEST_HOOK hook;
        INT_U8 flag_before;
        INT_U8 flag_after;
    };
    // Without a hook the flag becomes 0 even when it was 1. A hook's answer, true or false,
    // becomes the flag.
    const CASE cases[] = {
        {nullptr, 1, 0},
        {nullptr, 0, 0},
        {accept_close_request, 0, 1},
        {[](INT_S32) { return false; }, 1, 0},
    };
    for (const CASE& c : cases) {
        set_close_request_hook(c.hook);
        EXPECT_EQ(get_close_request_hook(), c.hook);
        quit_flag = c.flag_before;
        ask_close_request();
        EXPECT_EQ(quit_flag, c.flag_after);
    }
    // accept_close_request answers true both for an ordinary request (0) and for an enforced one
    // (-1).
    EXPECT_TRUE(accept_close_request(0));
    EXPECT_TRUE(accept_close_request(-1));
    set_close_request_hook(nullptr);
    quit_flag = 0;
}

TEST_F(EntryTest, ExitHooksRunOnlyWhenTheClockReadsZero)
{
    struct CASE
    {
        INT_U32 (*clock)();
        const char* trace;
    };
    // Only a clock reading of exactly 0 runs exit_hook_2 and exit_hook_3; 1 and the largest value
    // 0xFFFFFFFF do not.
    const CASE cases[] = {
        {[]() -> INT_U32 { return 0; }, "init(1) run exit exit2 exit3"},
        {[]() -> INT_U32 { return 1; }, "init(1) run exit"},
        {[]() -> INT_U32 { return 0xFFFFFFFF; }, "init(1) run exit"},
    };
    for (const CASE& c : cases) {
        set_application(0);
        CHILD_RUN run = run_traced([&c] {
            marn_seams.ms_clock = c.clock;
            return run_marn_main({"prog"});
        });
        EXPECT_EQ(run.trace, c.trace);
    }
}

// An application whose default font is not in "$FONTDATA" shows buttons
// without labels: the start says why, once, on the error console, and a run
// with the font says nothing.
TEST_F(EntryTest, MissingDefaultFontIsNamedOnceOnTheErrorConsole)
{
    // The false pass must come first: it makes app/data/fonts, which the true pass's symlink goes
    // into.
    for (const bool font : {false, true}) {
        SCOPED_TRACE(font);
        // "$APP" is tree/app: its "data/fonts" is the one "$FONTDATA" finds.
        if (font)
            ASSERT_EQ(symlink(MARN_TEST_DATA "/fonts/shapes.ttf", tree.sub("app/data/fonts/BabelSans.ttf").c_str()), 0);
        else
            tree.make_folder("app/data/fonts");
        set_application(0);
        // One error file per pass, so the font pass reads only what its own run wrote.
        const std::string errors = tree.sub(font ? "errors-font.txt" : "errors.txt");
        CHILD_RUN run = run_traced([&] {
            font_system_shutdown();
            // If stderr cannot be redirected, the child returns 9, and the status check below
            // fails.
            if (freopen(errors.c_str(), "w", stderr) == nullptr)
                return 9;
            return run_marn_main({"prog"});
        });
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.trace, "init(1) run exit");
        const std::string said = read_whole_file(errors);
        if (font) {
            EXPECT_EQ(said.find("default font"), std::string::npos) << said;
        } else {
            // The message must start the file, and the single newline in it means it was written
            // exactly once.
            EXPECT_EQ(said.find("No default font: \"BabelSans.ttf\" was not found in $FONTDATA"), 0u) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
    }
}

TEST_F(EntryTest, ExitMessageShowsTheBuildTextAfterTheApplicationExits)
{
    set_application(0);
    CHILD_RUN run = run_traced([] {
        APPLICATION_SETTINGS.exit_message = 1;
        // The seam replaces the real message box. The trace shows the box comes after the
        // application's exit hook, with the build text as its body.
        marn_seams.message_box = [](const char* title, const char* text) {
            note(std::string("box:") + title);
            note(std::string(text) == build_info_text(0) ? "build-text" : std::string("other:") + text);
        };
        return run_marn_main({"prog"});
    });
    EXPECT_EQ(run.trace, "init(1) run exit box:Z.E.D.O. Zavuvuruzor Ozaveravu build-text");
}

TEST_F(EntryTest, ShutdownRemovesTheRecordedTemporaryFolderWithoutLeavingIt)
{
    // keep.txt lies outside every recorded folder. run-temp links to it from inside, and
    // linked-temp is itself a link to it.
    tree.write_file("outside/keep.txt", "keep");
    tree.write_file("run-temp/inner/file.txt", "x");
    ASSERT_EQ(symlink(tree.sub("outside").c_str(), tree.sub("run-temp/link").c_str()), 0);
    ASSERT_EQ(symlink(tree.sub("outside").c_str(), tree.sub("linked-temp").c_str()), 0);

    struct CASE
    {
        const char* recorded;
        bool removed;
    };
    const CASE cases[] = {
        {"run-temp", true},
        {"linked-temp", false},     // the recorded path is a link: left alone
        {"gone", false},            // no longer exists: left alone
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.recorded);
        set_application(0);
        std::string recorded = tree.sub(c.recorded);
        CHILD_RUN run = run_traced([&recorded] {
            // Recorded in the child before the run, so the shutdown work sees this case's path.
            strcpy(recorded_temp_folder, recorded.c_str());
            return run_marn_main({"prog"});
        });
        EXPECT_EQ(run.status, 0);
        if (c.removed) {
            EXPECT_FALSE(tree.exists(c.recorded));
        }
        // Checked in every case: removing run-temp must not follow its inner link into outside.
        EXPECT_EQ(tree.read_file("outside/keep.txt"), "keep");
    }
    // The link recorded as a temporary folder is still there after its run.
    EXPECT_TRUE(tree.exists("linked-temp"));
}

int recorded_x_errors = 0;
int recording_x_handler(Display*, XErrorEvent*)
{
    ++recorded_x_errors;
    // The 7 makes the handler's answer recognisable when x_error_handler passes an error on.
    return 7;
}

TEST_F(EntryTest, XErrorHandlerTakesOnlyTheGlxMismatch)
{
    set_application(0);
    test_app.init = [](INT_S16, char**) {
        XErrorEvent event;
        memset(&event, 0, sizeof event);
        // With these codes x_error_handler returns 0 and sets gl_context_mismatch. Minor code 6 is
        // instead passed to the handler installed before the run, which returns 7 and counts it.
        event.error_code = BadMatch;
        event.request_code = 143;
        event.minor_code = 5;
        int result = x_error_handler(nullptr, &event);
        note("glx=" + std::to_string(result) + " mismatch=" + std::to_string(gl_context_mismatch));
        event.minor_code = 6;
        result = x_error_handler(nullptr, &event);
        note("other=" + std::to_string(result) + " passed=" + std::to_string(recorded_x_errors));
    };
    CHILD_RUN run = run_traced([] {
        XSetErrorHandler(recording_x_handler);
        // The result is ignored; the lambda returns 0 itself so the trace alone decides the test.
        run_marn_main({"prog"});
        // The handler in force before the run is back.
        note(XSetErrorHandler(nullptr) == recording_x_handler ? "restored" : "not restored");
        return 0;
    });
    EXPECT_EQ(run.trace, "glx=0 mismatch=1 other=7 passed=1 run exit restored");
    // The mismatch message is the only output the run produces.
    EXPECT_EQ(run.output, "OpenGL Context does not match!\n");
}

TEST(ExecutableFolderTest, SplitsTheRunningExecutablesPath)
{
    char link[2048];
    // readlink does not end the text with a zero byte; the one byte kept free lets the next line
    // add it.
    ssize_t length = readlink("/proc/self/exe", link, sizeof link - 1);
    ASSERT_GT(length, 0);
    link[length] = '\0';
    std::string path = link;

    FOLDER folder;
    char name[2048];
    get_executable_folder(&folder, name);
    // Folder and name are split at the last '/' of the executable's path.
    EXPECT_EQ(std::string(folder.path), path.substr(0, path.rfind('/')));
    EXPECT_EQ(std::string(name), path.substr(path.rfind('/') + 1));
    EXPECT_EQ(std::string(name), "platform_tests");
}

} // namespace
