// The installer's command line (the built program, run with its home folder in
// the test tree) and its per-frame step and exit hook in-process under Xvfb.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../platform/linux/x_test_server.h"
#include "application.h"
#include "core/seams.h"
#include "database.h"
#include "folder_helpers.h"
#include "installer_test_helpers.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/entry.h"
#include "platform/linux/window.h"
#include "process_io.h"
#include "test_support.h"
#include "wm/about.h"
#include "wm/page_manager.h"
#include "wm/redraw.h"
#include "wm/style_set.h"

namespace {

// Outcome of one installer run. `status` is the exit code (0–255), or 1000 plus the signal number
// when the child was killed, and stays -1 until `run_installer` sets it.
struct RUN
{
    int status = -1;
    std::string output;
};

// Beside this test program unless MARN_BUILD_DIR says otherwise, wherever
// the program runs from.
std::string built_installer() { return installer_program(); }

// A copy of the built installer in the tree's "bin", so that its own folders
// ("$APP", "$APPDATA", ...) lie inside the tree.
std::string installer_copy(const TEMP_TREE& tree)
{
    const std::string copy = tree.sub("bin/installer");
    // The copy is written only once per tree, so tests that run the installer several times in one
    // tree all reuse the same file.
    if (!tree.exists("bin/installer")) {
        tree.write_file("bin/installer", read_whole_file(built_installer()));
        // The copy is written as a plain file, so it needs the execute bits before `exec_words`
        // can start it.
        chmod(copy.c_str(), 0755);
    }
    return copy;
}

// Runs the installer copy with its home in the tree, no display and stdin
// empty; standard output and error together.
RUN run_installer(const TEMP_TREE& tree, const std::vector<std::string>& arguments)
{
    // `HOME` is pointed at this folder in the child, so it must exist before the fork.
    tree.make_folder("home");
    const std::string program = installer_copy(tree);
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    // Flushes buffered output before forking, so text still waiting in this process is not written
    // a second time by the child.
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        // Standard output and standard error share the one pipe, so `output` holds both in the
        // order the installer wrote them.
        dup2(pipe_fds[1], 1);
        dup2(pipe_fds[1], 2);
        // Standard input comes from `/dev/null`, so any prompt reads end of input at once instead
        // of waiting.
        const int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        // `DISPLAY` and the `XDG` variables are removed, so the installer has no screen and
        // derives its folders from `HOME` inside the tree.
        setenv("HOME", tree.sub("home").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        std::vector<std::string> words = {program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        // The alarm outlives `exec`, so an installer that hangs is killed by `SIGALRM` after 30
        // seconds and reported as 1000 plus that signal's number.
        alarm(30);
        exec_words(words);
    }
    // The parent must close its write end, or `read_all` would never see end of input while this
    // process still holds it.
    close(pipe_fds[1]);
    RUN run;
    // The pipe is drained before `waitpid`, so a child with more output than the pipe buffer holds
    // cannot block forever on a full pipe.
    run.output = read_all(pipe_fds[0]);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Killed children are mapped above 255 so they never match a real exit code; a run stopped by
    // the alarm can never pass for the expected 255.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return run;
}

// Every path below folder.
std::set<std::string> paths_below(const std::string& folder)
{
    // Recursively collects the full path of every entry below the folder, skipping "." and "..",
    // and descending into entries that `readdir` marks as directories; an unreadable folder gives
    // an empty set.
    std::set<std::string> paths;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            paths.insert(folder + "/" + name);
            if (entry->d_type == DT_DIR)
                for (const std::string& inner : paths_below(folder + "/" + name))
                    paths.insert(inner);
        }
        closedir(dir);
    }
    return paths;
}

std::string usage_text(const std::string& program)
{
    // The exact help text the installer is expected to print, with the program's own path on the
    // second line.
    return "Usage:\n\t" + program +
           " [-h] [-a] [-v] [-s filename] [-x filename] [-p filter] [-d filename1=filename2]\n\n"
           "\t-h\t- Show help\n"
           "\t-a\t- Automatic mode (non interactive)\n"
           "\t-v\t- Be verbose\n"
           "\t-s\t- Generate skin\n"
           "\t-x\t- XML File\n"
           "\t-p\t- Platform filter\n"
           "\t-d\t- Diff files (used for patching)\n\n"
           "\t-f\t- Force either 32bit or 64bit install\n\n";
}

// The whole output expected when automatic mode finds no package to load.
const char automatic_failure[] = "Loading automatic pack...\nERROR: unable to load data\nDone\n";

} // namespace

TEST(InstallerCommandLine, HelpPrintsTheNineLinesAndEnds)
{
    TEMP_TREE tree;
    const RUN run = run_installer(tree, {"-h"});
    // The help option ends the run with status 255 and prints nothing but the usage text.
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, usage_text(tree.sub("bin/installer")));
}

TEST(InstallerCommandLine, VerboseBeforeHelpPrintsThePathsFirst)
{
    TEMP_TREE tree;
    const RUN run = run_installer(tree, {"-v", "-h"});
    EXPECT_EQ(run.status, 255);
    // With `-v` first, the variable paths are printed before the usage, and the usage text that
    // follows is still exact.
    const size_t paths = run.output.find("$APP => ");
    const size_t usage = run.output.find("Usage:");
    ASSERT_NE(paths, std::string::npos) << run.output;
    ASSERT_NE(usage, std::string::npos) << run.output;
    EXPECT_LT(paths, usage);
    EXPECT_EQ(run.output.substr(usage), usage_text(tree.sub("bin/installer")));
}

// Printing the paths and the one-shot modes leave nothing behind: no
// temporary folder named for the program, no "temp" beside it.
TEST(InstallerCommandLine, OneShotModesCreateNoFolders)
{
    // Each argument list gets a fresh tree, so a folder left by one run cannot hide a folder made
    // by another.
    const std::vector<std::vector<std::string>> runs = {{"-v", "-h"}, {"-h"}, {"-d", "first.pkg=second.pkg"}};
    for (const auto& arguments : runs) {
        SCOPED_TRACE(arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : ""));
        TEMP_TREE tree;
        // `home/tmp` and the installer copy exist before the snapshot, so any difference can only
        // come from folders the run itself creates.
        tree.make_folder("home/tmp");
        installer_copy(tree);
        const std::set<std::string> before = paths_below(tree.path());
        const RUN run = run_installer(tree, arguments);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(before, paths_below(tree.path())) << run.output;
        if (arguments[0] == "-v") {
            // The fallback beside the program is named, not made.
            EXPECT_NE(run.output.find(" (" + tree.sub("bin/temp") + ")\n"), std::string::npos) << run.output;
        }
    }
}

TEST(InstallerCommandLine, BadOptionsEndWithTheNumberedErrors)
{
    struct CASE
    {
        std::vector<std::string> arguments;
        const char* code;
        const char* word;
    };
    // Each bad option is expected to give its numbered error code and message; `-x` with nothing
    // after it is a missing argument, not an unknown option.
    const CASE cases[] = {
        {{"-f"}, "0042", "Unrecognised command line option: -f"},
        {{"-q"}, "0042", "Unrecognised command line option: -q"},
        {{"-a", "-z"}, "0042", "Unrecognised command line option: -z"},
        {{"-x"}, "0041", "No argument for command line option: -x"},
    };
    TEMP_TREE tree;
    for (const CASE& c : cases) {
        const RUN run = run_installer(tree, c.arguments);
        EXPECT_EQ(run.status, 255) << c.word;
        EXPECT_NE(run.output.find(std::string("ERROR: ") + c.code), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.word), std::string::npos) << run.output;
        // An option error ends the run before automatic mode starts, even when `-a` came earlier
        // on the line.
        EXPECT_EQ(run.output.find("Loading automatic pack"), std::string::npos) << run.output;
    }
}

TEST(InstallerCommandLine, AutomaticModeWithoutAPackageReportsAndEnds)
{
    struct CASE
    {
        std::vector<std::string> arguments;
    };
    const CASE cases[] = {
        {{"-a"}},
        {{"-a", "--", "-f"}},                    // "--" ends the options
        {{"-x", "$NOPE/a.xml", "-a"}},           // an unknown variable falls back, no fatal exit
        {{"word", "-p", "win32", "-a"}},         // plain words are skipped
    };
    TEMP_TREE tree;
    for (const CASE& c : cases) {
        const RUN run = run_installer(tree, c.arguments);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.output, automatic_failure) << c.arguments[0];
    }
}

TEST(InstallerCommandLine, LongPathTextsAreRefusedWhole)
{
    TEMP_TREE tree;
    // The path is 2100 characters long; for both options the run ends with exactly one line of
    // output, and nothing is loaded with a shortened path.
    const std::string long_path(2100, 'a');
    for (const char* option : {"-x", "-s"}) {
        const RUN run = run_installer(tree, {option, long_path, "-a"});
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.output, "Path too long for its option\n") << option;
    }
}

TEST(InstallerCommandLine, SkinOptionWritesBelowTheExecutablesFolder)
{
    TEMP_TREE tree;
    tree.make_folder("bin/skins");
    // The relative skin path is resolved against the executable's folder `bin`, not against the
    // working directory.
    const RUN run = run_installer(tree, {"-s", "skins/out.skn", "-a"});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, "");   // -s ends at once: -a is never seen
    EXPECT_TRUE(tree.exists("bin/skins/out.skn"));
}

TEST(InstallerCommandLine, InformationListsTheInstallersSettings)
{
    TEMP_TREE tree;
    const RUN run = run_installer(tree, {"--marn-info"});
    EXPECT_EQ(run.status, 255);
    // `Touch Mode` is matched without its newline, so any text after the 2 on that line still
    // passes.
    for (const char* line : {"App:                     Installer 1.14\n", "Running a 64bit application\n",
                             "Exit Msg:                Disabled\n", "Linux Icon:              Custom\n",
                             "PSP Splash Time:         1000\n", "GP2X Mouse Rate:         30\n",
                             "Windows IconID:          100\n", "Touch Mode:              2",
                             "Touch Decision Delay:    200\n", "Touch Drag Delay:        250\n",
                             "Touch Mouse Wheel Step:  6\n", "GP2X Joystick:           1\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
}

TEST(InstallerCommandLine, OptionPathsAreBuiltWithoutCutting)
{
    struct CASE
    {
        std::string argument;
        bool fits;
        std::string text;
    };
    // The output buffer holds 2048 bytes. A relative argument gains the 6-character prefix
    // "$HERE/", so 2041 characters become 2047 plus the terminator and fit, while 2042 need 2049
    // bytes and fail with an empty result. An argument starting with "$" is taken as it is: "$"
    // plus 2046 characters fits, "$" plus 2047 does not.
    const CASE cases[] = {
        {"data/setup.xml", true, "$HERE/data/setup.xml"},
        {"$APP/x.xml", true, "$APP/x.xml"},
        {"skins/out.skn", true, "$HERE/skins/out.skn"},
        {"", true, "$HERE/"},
        {std::string(2041, 'a'), true, "$HERE/" + std::string(2041, 'a')},
        {std::string(2042, 'a'), false, ""},
        {"$" + std::string(2047, 'a'), false, ""},
        {"$" + std::string(2046, 'a'), true, "$" + std::string(2046, 'a')},
    };
    for (const CASE& c : cases) {
        char output[2048];
        // The buffer is filled with 'z' first, so the expected text only matches if the function
        // writes its own terminator, including the empty result on failure.
        memset(output, 'z', sizeof output);
        EXPECT_EQ(build_option_path(c.argument.c_str(), output, sizeof output), c.fits) << c.argument.size();
        EXPECT_EQ(std::string(output), c.text) << c.argument.size();
    }
}

TEST(InstallerSettings, TheTableIsFilledAsTheInstallerGivesIt)
{
    // `APPLICATION_SETTINGS` is global, so it is saved here and restored at the end to keep other
    // tests unaffected.
    const APPLICATION_SETTINGS_RECORD kept = APPLICATION_SETTINGS;
    fill_application_settings();
    EXPECT_STREQ(APPLICATION_SETTINGS.app_version_text, "Installer 1.14");
    EXPECT_EQ(APPLICATION_SETTINGS.application_bits, 32);
    EXPECT_EQ(APPLICATION_SETTINGS.exit_message, 0);
    EXPECT_EQ(APPLICATION_SETTINGS.touch_mode, 2);
    ASSERT_NE(APPLICATION_SETTINGS.linux_icon, nullptr);
    // The icon is in XPM form: 64×64 pixels, 837 colours, 2 characters per pixel. Each pixel row
    // is therefore 128 characters long, and row r sits at index 1 + 837 + r.
    EXPECT_STREQ(APPLICATION_SETTINGS.linux_icon[0], "64 64 837 2");
    // 837 colour lines and 64 rows of 128 characters.
    for (int row = 0; row < 64; row++)
        EXPECT_EQ(strlen(APPLICATION_SETTINGS.linux_icon[1 + 837 + row]), 128u);
    APPLICATION_SETTINGS = kept;
}

// ---- In-process, under a private X server ----

namespace {

// A frame callback that returns -1, the code after which `installer_run` is expected to return
// false.
ACTION_CODE quit_frame() { return -1; }
void empty_page(WM_PAGE_MANAGER*) {}

} // namespace

// Starts a private Xvfb server and opens a 320×240 installer window with a page manager, so
// `installer_run` and `installer_exit` can run in this process. The test is skipped when no server
// can be started.
class InstallerFrames : public testing::Test
{
protected:
    void SetUp() override
    {
        server.reset(new X_TEST_SERVER());
        if (!server->ok())
            GTEST_SKIP() << "Xvfb could not be started: " << server->why;
        seams.reset(new SEAM_SCOPE(tree));
        const INT_U16 none = 0xFFFF;
        // `none` (0xFFFF) is passed in four fields of the request.
        WINDOW_REQUEST request = {"Installer", 320, 240, 0, none, none, none, none, 0, -1, -1};
        ASSERT_TRUE(open_window(&request, 0));
        // The page manager is created only after the window is open; `TearDown` destroys it before
        // closing the window.
        manager.reset(new WM_PAGE_MANAGER(1, -1));
        installer_database.clear();
        about_request = 0;
    }
    void TearDown() override
    {
        // Teardown runs in reverse order of setup. `data_folder` and `temporary_package` are set
        // back explicitly so the next test starts from "$APPDATA" and 0.
        manager.reset();
        installer_database.clear();
        installer_database.temporary_package = 0;
        installer_database.data_folder.set("$APPDATA");
        close_window();
        seams.reset();
        server.reset();
        close_display_connection();
    }

    TEMP_TREE tree;
    std::unique_ptr<X_TEST_SERVER> server;
    std::unique_ptr<SEAM_SCOPE> seams;
    std::unique_ptr<WM_PAGE_MANAGER> manager;
};

TEST_F(InstallerFrames, RunAnswersFalseOnlyOnTheQuitCode)
{
    // With no page requested, a frame reports that the installer should keep running.
    EXPECT_TRUE(installer_run());
    manager->request_page(0, empty_page, nullptr, nullptr, quit_frame, 0, 0, nullptr);
    bool any_false = false;
    // Up to three frames are allowed, since the requested page may need a frame before its frame
    // callback runs.
    for (int frame = 0; frame < 3 && !any_false; frame++)
        any_false = !installer_run();
    EXPECT_TRUE(any_false);
}

TEST_F(InstallerFrames, AboutRequestOpensOneAboutBoxWithTheLanguagesTexts)
{
    DATABASE& db = installer_database;
    db.language_sz = 1;
    db.languages = new LANGUAGE_RECORD[1]();
    snprintf(db.languages[0].texts[ABOUT], DB_TEXT_SIZE, "About this");
    snprintf(db.languages[0].texts[OK_BUTTON], DB_TEXT_SIZE, "Fine");
    db.ABOUT = {10, 10, 300, 200, 0};
    // The request flag is consumed by the first frame and the box is visible after the second, so
    // both conditions are checked frame by frame.
    about_request = 1;
    installer_run();
    EXPECT_EQ(about_request, 0);
    installer_run();
    EXPECT_EQ(count_visible_popups(), 1);
    WM_ABOUT* about = dynamic_cast<WM_ABOUT*>(find_visible_popup(0));
    ASSERT_NE(about, nullptr);
    EXPECT_STREQ(about->get_title_text(), "About this");
    ASSERT_NE(about->close_button, nullptr);
    EXPECT_STREQ(about->close_button->text, "Fine");
    EXPECT_EQ(about->draggable, 0);
}

TEST_F(InstallerFrames, FrameRateTextIsDrawnOnlyWhenAsked)
{
    DATABASE& db = installer_database;
    // White pixels in the bottom rows, where the meter's line stands.
    auto white_in_strip = [] {
        IMAGE* back = get_back_buffer(0);
        int count = 0;
        // Only the bottom 40 rows are scanned; at a height of 240 that is rows 200 to 239, and the
        // whole image when the height is 40 or less.
        for (int y = back->height > 40 ? back->height - 40 : 0; y < back->height; y++)
            for (int x = 0; x < back->width; x++)
                if ((back->pixels[y * back->stride + x] & 0xF0F0F0) == 0xF0F0F0)
                    count++;
        return count;
    };
    // The meter's line needs a face in the back buffer's default slot.
    font_system_start();
    FOLDER faces;
    snprintf(faces.path, sizeof faces.path, "%s", "/usr/share/fonts/truetype/dejavu/");
    const INT_S32 slot = load_font_from_folder("DejaVuSansMono.ttf", "Mono", -1, &faces);
    // A negative slot or 255 is taken to mean the face was not loaded.
    if (slot < 0 || slot == 255)
        GTEST_SKIP() << "DejaVu Sans Mono is not installed";
    IMAGE* back = get_back_buffer(0);
    back->font = (INT_U8)slot;
    // When the back buffer reports no usable cell size (0 or 0xFFFF), an 8×12 cell is set so the
    // meter's text has a size.
    if (back->char_height == 0 || back->char_height == 0xFFFF)
        back->char_width = 8, back->char_height = 12;
    db.show_frame_rate = 0;
    installer_run();
    EXPECT_EQ(white_in_strip(), 0);
    db.show_frame_rate = 1;
    installer_run();
    EXPECT_GT(white_in_strip(), 0);
    font_system_shutdown();
}

TEST_F(InstallerFrames, ExitDeletesOnlyAnUnpackedPackage)
{
    DATABASE& db = installer_database;
    // The first pass keeps the package (`temporary_package` 0) and the second deletes it (1). The
    // second exit runs after the first has already closed window 0.
    for (int unpacked = 0; unpacked < 2; unpacked++) {
        const std::string folder = "run" + std::to_string(unpacked);
        tree.write_file(folder + "/installer.pkg", "MARNPKG");
        db.data_folder = existing_folder_at(tree.sub(folder));
        db.temporary_package = (INT_U8)unpacked;
        // Each exit is expected to remove the package file only when it was unpacked, clear
        // `db.package` and leave window 0 closed.
        installer_exit();
        EXPECT_EQ(tree.exists(folder + "/installer.pkg"), unpacked == 0) << unpacked;
        EXPECT_EQ(db.package, nullptr);
        EXPECT_FALSE(is_window_open(0));
    }
}
