// The packed sample run where no person is watching: without a display, two
// installers of one name at once, and an end forced by the X server. Each
// leaves nothing of its own in the temporary folders.
#include <sys/time.h>
#include <sys/wait.h>

#include <chrono>
#include <set>

#include "folder_helpers.h"
#include "installer_driver.h"
#include "platform/linux/desktop.h"

namespace {

using namespace installer_driver;

// Packs the sample into tree/sample-setup; false (with the reason in why) when
// the fonts it needs are missing.
bool pack_sample_into(const TEMP_TREE& tree, std::string* why)
{
    if (run_program({"sh", sample_folder() + "/link_fonts.sh", tree.sub("fonts")}, tree.sub("pack.log")) != 0) {
        *why = "fonts-dejavu-core is missing: " + tree.read_file("pack.log");
        return false;
    }
    EXPECT_EQ(0, run_program({pack_program(), "-i", installer_program(), "-f", tree.sub("fonts"),
                              sample_folder() + "/sample.xml", tree.sub("sample-setup")},
                             tree.sub("pack.log")))
        << tree.read_file("pack.log");
    chmod(tree.sub("sample-setup").c_str(), 0755);
    return true;
}

// Every path below folder, relative to it.
std::vector<std::string> everything_below(const std::string& folder)
{
    std::vector<std::string> paths;
    walk(folder, "", &paths);
    return paths;
}

// Without a display the installer says so on its error output and ends at
// once, removing what it unpacked; it never spins in its main loop.
TEST(PackedSample, WithoutADisplayEndsAtOnceWithAMessage)
{
    TEMP_TREE tree;
    std::string why;
    if (!pack_sample_into(tree, &why))
        GTEST_SKIP() << why;
    tree.make_folder("home/tmp");
    const struct
    {
        const char* name;
        const char* display;   // null: DISPLAY unset
        const char* said;
    } cases[] = {
        {"DISPLAY unset", nullptr, "Unable to open the display: DISPLAY is not set."},
        {"DISPLAY naming no server", ":987", "Unable to open the display \":987\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string command = "exec env -i HOME='" + tree.sub("home") + "' PATH=/usr/bin:/bin ";
        if (c.display != nullptr)
            command += std::string("DISPLAY=") + c.display + " ";
        // The bound only keeps a spinning installer from holding the test.
        command += "timeout -s KILL 30 '" + tree.sub("sample-setup") + "' >'" + tree.sub("out.txt") + "' 2>'" +
                   tree.sub("err.txt") + "'";
        const auto started = std::chrono::steady_clock::now();
        const int status = run_program({"sh", "-c", command}, tree.sub("sh.log"));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_NE(0, status);
        EXPECT_NE(124, status) << "killed after spinning";
        EXPECT_LT(seconds, 10.0);
        EXPECT_NE(std::string::npos, tree.read_file("err.txt").find(c.said)) << tree.read_file("err.txt");
        EXPECT_EQ(std::vector<std::string>(), everything_below(tree.sub("home/tmp")));
    }
}

class PACKED_RUNS_TEST : public INSTALLER_DRIVER_TEST
{
protected:
    void pack_sample()
    {
        std::string why;
        if (!pack_sample_into(tree, &why))
            GTEST_SKIP() << why;
        hand_over_home();
    }

    // Runs the packed sample to its end as the user without a display, under
    // a file-size limit far below the package's size when asked; its exit
    // status. A stand-in for the message box program writes what it was
    // asked to show into home/box.txt and answers OK, so nothing waits.
    int run_without_display(bool size_limited)
    {
        tree.write_file("bin/xmessage", "#!/bin/sh\nfor word in \"$@\"; do last=$word; done\nprintf '%s' \"$last\" >'" +
                                            home + "/box.txt'\n");
        tree.write_file("bin/limited", "#!/bin/sh\n" + std::string(size_limited ? "ulimit -f 256\n" : "") +
                                           "exec '" + tree.sub("sample-setup") + "'\n");
        for (const char* program : {"bin/xmessage", "bin/limited"})
            chmod(tree.sub(program).c_str(), 0755);
        chmod(tree.sub("bin").c_str(), 0755);
        const pid_t run = installer_session::start_as_user(
            tree.sub("bin/limited"), user, home,
            {"PATH=" + tree.sub("bin") + ":/usr/bin:/bin", "HOME=" + home, "XDG_RUNTIME_DIR=" + home + "/run"},
            tree.sub("run.out"));
        int status = -1;
        if (run <= 0 || !wait_for([&] { return waitpid(run, &status, WNOHANG) == run; }, 30))
        {
            if (run > 0)
                kill(run, SIGKILL);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

    // What the stand-in recorded of the box for whole data that the temporary
    // folder did not take: without a display its lines hold 80 characters.
    static std::string not_written_box(const std::string& folder, const std::string& advice)
    {
        return message_box_lines("Unable to write the installation data!:\n\nThe installation data could not be "
                                 "written to the temporary folder \"" + folder + "\". " + advice,
                                 80);
    }

    // The unpacked packages below the per-name temporary folder.
    std::vector<std::string> packages()
    {
        std::vector<std::string> found;
        for (const std::string& path : everything_below(home + "/tmp"))
            if (path.size() > 14 && path.compare(path.size() - 14, 14, "/installer.pkg") == 0)
                found.push_back(path);
        return found;
    }
};

// A file-size limit ("ulimit -f") smaller than the package: the unpacking's
// writes fail, so the installer says the data could not be written, ends and
// leaves nothing; the limit's signal does not end it half-way.
TEST_F(PACKED_RUNS_TEST, FileSizeLimitShowsTheFullDiskMessageAndLeavesNothing)
{
    pack_sample();
    EXPECT_EQ(255, run_without_display(true)) << tree.read_file("run.out");
    EXPECT_EQ(read_whole_file(home + "/box.txt"),
              not_written_box(home + "/tmp/sample-setup", "Make sure there is enough free space there."))
        << tree.read_file("run.out");
    EXPECT_EQ(std::vector<std::string>(), everything_below(home + "/tmp"));
}

// A "$HOME/tmp" the user may not write into (and a folder of the installer
// that takes no "temp" either): the data is whole, so the box names the
// temporary folder rather than sending the user for the installer again.
TEST_F(PACKED_RUNS_TEST, UnwritableTemporaryFolderIsNamedNotMissingData)
{
    pack_sample();
    ASSERT_EQ(0, chown(tree.sub("home/tmp").c_str(), 0, 0));
    ASSERT_EQ(0, chmod(tree.sub("home/tmp").c_str(), 0755));
    EXPECT_EQ(255, run_without_display(false)) << tree.read_file("run.out");
    EXPECT_EQ(read_whole_file(home + "/box.txt"),
              not_written_box(home + "/tmp", "Make sure you are allowed to write there."))
        << tree.read_file("run.out");
    EXPECT_EQ(std::vector<std::string>(), everything_below(home + "/tmp"));
    EXPECT_FALSE(tree.exists("temp"));
}

// The per-name temporary folder goes at the end only when the run made it: one
// that was there before stays, empty as it was.
TEST_F(PACKED_RUNS_TEST, PerNameTemporaryFolderGoesOnlyWhenTheRunMadeIt)
{
    pack_sample();
    for (const bool there_before : {true, false})
    {
        SCOPED_TRACE(there_before);
        if (there_before)
        {
            tree.make_folder("home/tmp/sample-setup");
            chmod(tree.sub("home/tmp/sample-setup").c_str(), 0700);
            ASSERT_EQ(0, chown(tree.sub("home/tmp/sample-setup").c_str(), user, user));
        }
        EXPECT_NE(0, run_without_display(false));
        EXPECT_NE(std::string::npos, tree.read_file("run.out").find("DISPLAY is not set")) << tree.read_file("run.out");
        EXPECT_EQ(there_before ? std::vector<std::string>{"sample-setup"} : std::vector<std::string>(),
                  everything_below(home + "/tmp"));
        rmdir(tree.sub("home/tmp/sample-setup").c_str());
    }
}

// A second installer of the same name keeps its package when the first ends.
TEST_F(PACKED_RUNS_TEST, SecondInstallerKeepsItsPackageWhenTheFirstEnds)
{
    pack_sample();
    start_installer(tree.sub("sample-setup"));
    ASSERT_EQ(1u, packages().size());
    const pid_t second = installer_session::start_as_user(
        tree.sub("sample-setup"), user, home, installer_session::installer_environment(server.name, home),
        tree.sub("second.out"));
    ASSERT_GT(second, 0);
    ASSERT_TRUE(wait_for([&] { return packages().size() == 2; }, 30)) << tree.read_file("second.out");
    // Both are up: the second's package is complete and loaded.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const std::vector<std::string> both = packages();

    kill(child, SIGINT);   // the first ends through its ordinary way out
    ASSERT_TRUE(wait_for([&] { return !child_running(); }, 30)) << "the first installer did not end";
    const std::vector<std::string> left = packages();
    ASSERT_EQ(1u, left.size()) << "the first run's package is gone, the second's stays";
    EXPECT_TRUE(left[0] == both[0] || left[0] == both[1]);
    int status = 0;
    EXPECT_EQ(0, waitpid(second, &status, WNOHANG)) << "the second installer still runs";

    kill(second, SIGINT);
    ASSERT_TRUE(wait_for([&] { return waitpid(second, &status, WNOHANG) == second; }, 30));
    // The first run made the per-name folder but could not remove it while
    // the second's package was inside; the second, which found it holding the
    // first's folder, leaves last and removes it.
    EXPECT_EQ(std::vector<std::string>(), everything_below(home + "/tmp"));
}

// The runs' private folders ("installer-" and six characters) below the
// per-name temporary folder, by path.
std::set<std::string> private_folders(const std::string& temp)
{
    std::set<std::string> found;
    for (const std::string& path : everything_below(temp))
    {
        const size_t at = path.find("/installer-");
        if (at != std::string::npos && path.size() == at + 17)
            found.insert(path);
    }
    return found;
}

// Runs killed with SIGKILL leave their private folders; the next run removes
// them when it starts, and leaves alone the folder of a run that still lives.
TEST_F(PACKED_RUNS_TEST, FoldersOfKilledRunsGoWhenTheNextRunStarts)
{
    pack_sample();
    const std::string temp = home + "/tmp";
    std::vector<pid_t> runs;
    // Starts a run and waits until its package is there; its private folder.
    const auto start = [&](const std::string& log) {
        const std::set<std::string> before = private_folders(temp);
        const pid_t run = installer_session::start_as_user(
            tree.sub("sample-setup"), user, home, installer_session::installer_environment(server.name, home),
            tree.sub(log));
        EXPECT_GT(run, 0);
        runs.push_back(run);
        std::string made;
        EXPECT_TRUE(wait_for(
            [&] {
                for (const std::string& folder : private_folders(temp))
                    if (before.count(folder) == 0 && file_size(temp + "/" + folder + "/installer.pkg") > 0)
                        made = folder;
                return !made.empty();
            },
            30))
            << tree.read_file(log);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        return made;
    };
    const std::string first = start("first.out");
    const std::string second = start("second.out");
    const std::string fourth = start("fourth.out");
    for (const pid_t run : {runs[0], runs[1]})
    {
        kill(run, SIGKILL);
        waitpid(run, nullptr, 0);
    }
    ASSERT_EQ((std::set<std::string>{first, second, fourth}), private_folders(temp));
    struct stat fourth_before;
    ASSERT_EQ(0, stat((temp + "/" + fourth + "/installer.pkg").c_str(), &fourth_before));

    const std::string third = start("third.out");
    EXPECT_EQ((std::set<std::string>{fourth, third}), private_folders(temp));
    struct stat fourth_after;
    ASSERT_EQ(0, stat((temp + "/" + fourth + "/installer.pkg").c_str(), &fourth_after));
    EXPECT_EQ(fourth_before.st_ino, fourth_after.st_ino);
    EXPECT_EQ(fourth_before.st_size, fourth_after.st_size);
    EXPECT_EQ(0, waitpid(runs[2], nullptr, WNOHANG)) << "the fourth run still lives";

    for (const pid_t run : {runs[2], runs[3]})
    {
        kill(run, SIGINT);
        int status = 0;
        EXPECT_TRUE(wait_for([&] { return waitpid(run, &status, WNOHANG) == run; }, 30));
    }
    EXPECT_EQ(std::set<std::string>(), private_folders(temp));
    // The run that made the per-name folder was killed; the last to leave
    // removed it.
    EXPECT_EQ(std::vector<std::string>(), everything_below(temp));
}

// A run killed (SIGKILL) while files it extracted (the package's fonts, a
// document) lie in "$TEMP" leaves them only where the next run's start-up
// clean-up removes them; a run stopped at the same point lives on, and what it
// holds stays untouched while another run starts and ends. For the packed
// installer, and for one that loads the package beside it (nothing unpacked:
// the files need a private folder of their own). The licence is long enough
// to be caught while it is read for its page; without a display a run ends by
// itself once loaded.
TEST_F(PACKED_RUNS_TEST, FilesOfAKilledRunGoWhenTheNextRunStarts)
{
    pack_sample();
    PACK_OPTIONS options;
    options.fonts = tree.sub("fonts");
    tree.make_folder("beside");
    copy_installer_image(tree.sub("beside/installer"));
    make_package(tree, sample_folder() + "/sample.xml", "beside/installer.pkg", options);
    const std::string description = write_small_description(tree);
    std::string licence = "LICENCE\n";
    for (int line = 0; line < 12000; ++line)
        licence += "Paragraph line " + std::to_string(line) + " of the long legal text, with some more words.\n";
    tree.write_file("desc/licence.txt", licence);
    tree.make_folder("licence");
    copy_installer_image(tree.sub("licence/installer"));
    make_package(tree, description, "licence/installer.pkg", options);
    for (const char* path : {"beside", "licence"})
        chmod(tree.sub(path).c_str(), 0755);
    for (const char* path : {"beside/installer.pkg", "licence/installer.pkg"})
        chmod(tree.sub(path).c_str(), 0644);

    const std::string temp = home + "/tmp";
    const std::vector<std::string> without_display = {"PATH=/usr/bin:/bin", "HOME=" + home,
                                                      "XDG_RUNTIME_DIR=" + home + "/run"};
    // Every run this test started and has not yet seen end.
    std::set<pid_t> running;
    struct END_RUNS
    {
        std::set<pid_t>& runs;
        ~END_RUNS()
        {
            for (const pid_t run : runs)
            {
                kill(run, SIGKILL);
                waitpid(run, nullptr, 0);
            }
        }
    } end_runs{running};
    const auto below = [&] {
        const std::vector<std::string> paths = everything_below(temp);
        return std::set<std::string>(paths.begin(), paths.end());
    };
    const auto ended = [](pid_t run) {
        siginfo_t info = {};
        return waitid(P_PID, static_cast<id_t>(run), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == run;
    };
    const auto wait_for_end = [&](pid_t run) {
        int status = 0;
        EXPECT_TRUE(installer_session::wait_until([&] { return waitpid(run, &status, WNOHANG) == run; }, 30, 20));
        running.erase(run);
    };
    const struct
    {
        const char* program;
        const char* temp_name;   // the per-name temporary folder
        const char* caught;      // the end of the name of a file the run is caught with
        bool display;
    } cases[] = {
        {"sample-setup", "sample-setup", ".ttf", false},
        {"beside/installer", "installer", ".ttf", false},
        {"licence/installer", "installer", "/licence-0", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.program) + " caught with " + c.caught);
        const auto start = [&](const std::string& log, bool display) {
            const pid_t run = installer_session::start_as_user(
                tree.sub(c.program), user, home,
                display ? installer_session::installer_environment(server.name, home) : without_display,
                tree.sub(log));
            EXPECT_GT(run, 0);
            running.insert(run);
            return run;
        };
        const auto caught_files = [&] {
            const std::string ending = c.caught;
            std::set<std::string> found;
            for (const std::string& path : below())
                if (path.size() > ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
                    found.insert(path);
            return found;
        };
        // Starts a run and stops it (SIGSTOP) once a file of its own it is
        // caught with lies in "$TEMP".
        const auto start_and_stop = [&](const std::string& log) {
            const std::set<std::string> before = caught_files();
            const pid_t run = start(log, c.display);
            const auto caught = [&] {
                for (const std::string& path : caught_files())
                    if (before.count(path) == 0)
                        return true;
                return false;
            };
            EXPECT_TRUE(installer_session::wait_until([&] { return caught() || ended(run); }, 30, 1))
                << tree.read_file(log);
            kill(run, SIGSTOP);
            int status = 0;
            waitpid(run, &status, WUNTRACED);
            EXPECT_TRUE(WIFSTOPPED(status)) << tree.read_file(log);
            EXPECT_TRUE(caught()) << "stopped before or after the file was there\n" << tree.read_file(log);
            return run;
        };

        const std::set<std::string> before_killed = below();
        const pid_t killed = start_and_stop("killed.out");
        const std::set<std::string> left = below();
        kill(killed, SIGKILL);
        wait_for_end(killed);

        const pid_t stopped = start_and_stop("stopped.out");
        const std::set<std::string> with_stopped = below();
        for (const std::string& path : left)
        {
            if (before_killed.count(path) == 0 && path != c.temp_name)
            {
                EXPECT_EQ(0u, with_stopped.count(path)) << path << " of the killed run stays";
            }
        }

        wait_for_end(start("next.out", false));
        EXPECT_EQ(with_stopped, below()) << "the stopped run's files are untouched, the next run left nothing\n"
                                         << tree.read_file("next.out");

        kill(stopped, SIGCONT);
        if (c.display)
            kill(stopped, SIGINT);   // its ordinary way out
        wait_for_end(stopped);
        // The killed run made the per-name folder; the last run to leave
        // removes it.
        EXPECT_EQ(std::set<std::string>(), below()) << tree.read_file("stopped.out");
        rmdir((temp + "/" + c.temp_name).c_str());
    }
}

// On a first install the destination is not made yet. "..." then OK at
// once: the chooser opened on the nearest folder above it (the home folder
// here), so that is what is shown and used, never the installer's own folder.
TEST_F(PACKED_RUNS_TEST, FolderChooserOkAtOnceKeepsTheInstallersFolderOut)
{
    pack_sample();
    start_installer(tree.sub("sample-setup"));
    click_to_next_page(language_x, language_y, "language");
    click_to_next_page(right_x, right_y, "Agree");   // the options page
    const std::vector<uint32_t> location_before = pixels(dialog_x + 80, dialog_y + 100, 400, 60);
    click(498, 132);   // "..."
    // The chooser slides in; OK once it has settled.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    click(573, 404);   // OK
    ASSERT_TRUE(wait_for([&] { return pixels(dialog_x + 80, dialog_y + 100, 400, 60) != location_before; }, 20))
        << "the location shown did not change";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    click_to_next_page(right_x, right_y, "Install");

    const std::string log_path = home + "/install_log.txt";
    ASSERT_TRUE(install_completed(log_path))
        << "no log in the home folder\n"
        << tree.read_file("installer.out");
    EXPECT_NE(std::string::npos, read_whole_file(log_path).find("Installation completed without any errors."));
    EXPECT_NE(std::string::npos, read_whole_file(log_path).find("Settings: 1 0 " )) << read_whole_file(log_path);
    EXPECT_EQ(std::string::npos, read_whole_file(log_path).find(tree.path() + "\n")) << read_whole_file(log_path);
    // Nothing beside the installer.
    for (const std::string& name : folder_names(tree.path()))
        EXPECT_TRUE(name == "sample-setup" || name == "home" || name == "fonts" || name == "pack.log" ||
                    name == "installer.out" || name == "chown.log")
            << name;
}

// The X server drops the installer while its pages are live: the process
// ends through the library's X error path without touching screen state
// that is already gone (a sanitizer build reports any such touch).
TEST_F(PACKED_RUNS_TEST, DroppedByTheServerWithPagesLiveEndsCleanly)
{
    pack_sample();
    start_installer(tree.sub("sample-setup"));
    click_to_next_page(language_x, language_y, "language");
    click_to_next_page(right_x, right_y, "Agree");   // the options page
    XKillClient(display, window);
    XSync(display, False);
    ASSERT_TRUE(wait_for([&] { return !child_running(); }, 30)) << "the installer did not end";
    const std::string output = tree.read_file("installer.out");
    EXPECT_LT(exit_status, 1000) << "ended by a signal\n" << output;
    EXPECT_EQ(std::string::npos, output.find("runtime error")) << output;
    EXPECT_EQ(std::string::npos, output.find("AddressSanitizer")) << output;
    EXPECT_EQ(std::vector<std::string>(), packages());
}

} // namespace
