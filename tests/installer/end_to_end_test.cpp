// The packed sample installer run as a person would: packed by the tool, started
// as a separate process under a private Xvfb with its home, temporary and XDG
// folders in a private tree, and walked page by page with real pointer events.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "../platform/linux/x_test_server.h"
#include "desktop_validator.h"
#include "folder_helpers.h"
#include "installer_test_helpers.h"
#include "test_support.h"

namespace {

using CLOCK = std::chrono::steady_clock;

std::string sample_folder() { return std::string(MARN_TEST_DATA) + "/../../data/sample"; }

// Runs a program to its end with its output in log; answers its exit status.
int run_program(const std::vector<std::string>& words, const std::string& log)
{
    pid_t child = fork();
    if (child == 0) {
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        std::vector<char*> argv;
        for (const std::string& word : words)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// Every path below folder (files, links and folders), relative to it.
void walk(const std::string& folder, const std::string& prefix, std::vector<std::string>* paths)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        paths->push_back(prefix + name);
        struct stat info;
        if (lstat((folder + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            walk(folder + "/" + name, prefix + name + "/", paths);
    }
    closedir(dir);
}

// Paths below folder owned by user, outside skip (the test's own tree): what
// the installer wrote where everybody may write.
void owned_paths(const std::string& folder, uid_t user, const std::string& skip, int depth,
                 std::vector<std::string>* found)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string path = folder + "/" + name;
        if (name == "." || name == ".." || path == skip)
            continue;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (info.st_uid == user)
            found->push_back(path);
        else if (S_ISDIR(info.st_mode) && depth > 0)
            owned_paths(path, user, skip, depth - 1, found);
    }
    closedir(dir);
}

// Hands the tree to the user the installer runs as.
void hand_over(const std::string& path, uid_t user)
{
    if (lchown(path.c_str(), user, user) != 0)
        ADD_FAILURE() << "cannot hand over " << path;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::vector<std::string> paths;
        walk(path, "", &paths);
        for (const std::string& relative : paths)
            if (lchown((path + "/" + relative).c_str(), user, user) != 0)
                ADD_FAILURE() << "cannot hand over " << relative;
    }
}

// A user id without an entry in the user database: the library then takes the
// home folder from HOME, so everything stays in the tree.
uid_t user_without_entry()
{
    // One per test process: parallel tests never share what a user owns.
    for (uid_t user = 54321 + static_cast<uid_t>(getpid()) % 4000; user < 60000; ++user)
        if (getpwuid(user) == nullptr && getgrgid(user) == nullptr)
            return user;
    return 0;
}

class END_TO_END_TEST : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to run the installer as a user whose home is the test tree";
        ASSERT_TRUE(server.ok()) << server.why;
        user = user_without_entry();
        ASSERT_NE(0u, user);
        home = tree.sub("home");
        for (const char* folder : {"home/tmp", "home/Desktop", "home/.config", "home/.local/share", "home/.cache",
                                   "home/run"})
            tree.make_folder(folder);
        chmod(tree.sub("home/run").c_str(), 0700);
        display = XOpenDisplay(server.name.c_str());
        ASSERT_NE(nullptr, display);
    }

    void TearDown() override
    {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (display != nullptr)
            XCloseDisplay(display);
    }

    // The sample packed with its fonts into tree/sample-setup.
    void pack_sample()
    {
        if (run_program({"sh", sample_folder() + "/link_fonts.sh", tree.sub("fonts")}, tree.sub("pack.log")) != 0)
            GTEST_SKIP() << "fonts-dejavu-core is missing: " << tree.read_file("pack.log");
        ASSERT_EQ(0, run_program({pack_program(), "-i", installer_program(), "-f", tree.sub("fonts"),
                                  sample_folder() + "/sample.xml", tree.sub("sample-setup")},
                                 tree.sub("pack.log")))
            << tree.read_file("pack.log");
        chmod(tree.path().c_str(), 0755);
        chmod(tree.sub("sample-setup").c_str(), 0755);
        hand_over(home, user);
    }

    void start_installer()
    {
        const std::vector<std::string> environment = {
            "PATH=/usr/bin:/bin",
            "DISPLAY=" + server.name,
            "HOME=" + home,
            "XDG_CONFIG_HOME=" + home + "/.config",
            "XDG_DATA_HOME=" + home + "/.local/share",
            "XDG_CACHE_HOME=" + home + "/.cache",
            "XDG_RUNTIME_DIR=" + home + "/run",
            "XDG_CONFIG_DIRS=" + home + "/.config",
            "XDG_DATA_DIRS=" + home + "/.local/share",
        };
        const std::string program = tree.sub("sample-setup");
        const std::string log = tree.sub("installer.out");
        fflush(nullptr);
        child = fork();
        if (child == 0) {
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            if (chdir(home.c_str()) != 0 || setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)
                _exit(126);
            std::vector<char*> envp;
            for (const std::string& entry : environment)
                envp.push_back(const_cast<char*>(entry.c_str()));
            envp.push_back(nullptr);
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            execve(program.c_str(), argv, envp.data());
            _exit(127);
        }
        ASSERT_GT(child, 0);
    }

    // Waits until condition holds, polling; false after the timeout.
    static bool wait_for(const std::function<bool()>& condition, double seconds)
    {
        const auto end = CLOCK::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        while (CLOCK::now() < end) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return condition();
    }

    // The installer's top-level window, once it is mapped.
    bool find_window()
    {
        Window root_return, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
            return false;
        for (unsigned int i = 0; i < count && window == 0; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
                attributes.width == 800 && attributes.height == 600)
                window = children[i];
        }
        if (children != nullptr)
            XFree(children);
        return window != 0;
    }

    bool child_running()
    {
        if (child <= 0)
            return false;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            child = -1;
            return false;
        }
        return true;
    }

    // The installer's user can write outside the tree only where everybody
    // may: nothing of its is left there.
    void expect_nothing_outside()
    {
        std::vector<std::string> found;
        for (const char* shared : {"/tmp", "/var/tmp", "/dev/shm"})
            owned_paths(shared, user, tree.path(), 3, &found);
        EXPECT_EQ(std::vector<std::string>(), found);
    }

    // The pixels of a rectangle of the window (window coordinates).
    std::vector<uint32_t> pixels(int x, int y, int width, int height)
    {
        std::vector<uint32_t> result;
        XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr)
            return result;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                result.push_back(static_cast<uint32_t>(XGetPixel(image, column, row) & 0xFFFFFF));
        XDestroyImage(image);
        return result;
    }

    // The dialog's title bar: each page has its own title.
    std::vector<uint32_t> title() { return pixels(dialog_x, dialog_y, 600, 24); }

    // Waits until a title (red bar) differs from before and holds still for a moment.
    bool wait_for_new_title(const std::vector<uint32_t>& before, double seconds)
    {
        std::vector<uint32_t> last;
        int still = 0;
        return wait_for(
            [&] {
                std::vector<uint32_t> now = title();
                bool red = false;
                for (uint32_t pixel : now)
                    red = red || pixel == 0xFF0000;
                if (!red || now == before) {
                    still = 0;
                    return false;
                }
                still = now == last ? still + 1 : 0;
                last = now;
                return still >= 3;
            },
            seconds);
    }

    // A press and a release a moment later at a point of the dialog, as a hand
    // would give them; sent through this test's own connection.
    void click(int x, int y)
    {
        int window_x = 0, window_y = 0;
        Window ignored;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &window_x, &window_y, &ignored);
        XTestFakeMotionEvent(display, -1, window_x + dialog_x + x, window_y + dialog_y + y, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }

    // Clicks at a point of the dialog until the page's title changes; a click
    // the installer missed is given again.
    void click_to_next_page(int x, int y, const char* what)
    {
        const std::vector<uint32_t> before = title();
        for (int attempt = 0; attempt < 3; ++attempt) {
            click(x, y);
            if (wait_for_new_title(before, 20))
                return;
            ASSERT_TRUE(child_running()) << what << ": the installer ended with status " << exit_status << "\n"
                                         << tree.read_file("installer.out");
        }
        FAIL() << what << ": the page did not change";
    }

    // Light pixels in the dialog's content area: text on the dark text window.
    int light_pixels()
    {
        int count = 0;
        for (uint32_t pixel : pixels(dialog_x + 20, dialog_y + 40, 560, 340))
            if ((pixel & 0xFF) > 0xC8 && ((pixel >> 8) & 0xFF) > 0xC8 && ((pixel >> 16) & 0xFF) > 0xC8)
                ++count;
        return count;
    }

    TEMP_TREE tree;
    X_TEST_SERVER server{"1024x768x24"};
    Display* display = nullptr;
    Window window = 0;
    std::string home;
    uid_t user = 0;
    pid_t child = -1;
    int exit_status = -1;
    // The dialog (600 x 440) sits in the middle of the 800 x 600 window.
    const int dialog_x = 100;
    const int dialog_y = 80;
    // The buttons' places within the dialog.
    const int language_x = 293, language_y = 191;   // the first language
    const int right_x = 572, right_y = 423;         // Agree, Install, Next, Finish
};

TEST_F(END_TO_END_TEST, SampleIsInstalledThroughEveryPage)
{
    pack_sample();
    start_installer();
    ASSERT_TRUE(wait_for([&] { return find_window() || !child_running(); }, 30))
        << "no installer window\n"
        << tree.read_file("installer.out");
    ASSERT_NE(0u, window) << "the installer ended with status " << exit_status << "\n" << tree.read_file("installer.out");
    // The language page is up once its title holds still.
    ASSERT_TRUE(wait_for_new_title({}, 20));

    click_to_next_page(language_x, language_y, "language");
    EXPECT_GT(light_pixels(), 200) << "the licence shows no text";
    click_to_next_page(right_x, right_y, "Agree");
    click_to_next_page(right_x, right_y, "Install");

    const std::string folder = home + "/.marn-sample/bin";
    const std::string log_path = folder + "/install_log.txt";
    ASSERT_TRUE(wait_for(
        [&] {
            struct stat info;
            return stat(log_path.c_str(), &info) == 0 &&
                   read_whole_file(log_path).find("Installation completed") != std::string::npos;
        },
        60))
        << "no completion line\n"
        << tree.read_file("installer.out");
    // Next is usable once the step has ended; the readme follows.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    click_to_next_page(right_x, right_y, "Next");
    EXPECT_GT(light_pixels(), 200) << "the readme shows no text";

    click(right_x, right_y);   // Finish
    ASSERT_TRUE(wait_for([&] { return !child_running(); }, 30)) << "the installer did not end after Finish";
    EXPECT_EQ(0, exit_status) << tree.read_file("installer.out");

    EXPECT_EQ("Installed Files\n"
              "---------------\n"
              "\n"
              "Language: English\n"
              "Settings: 1 0 $USERAPP\n"
              "\n"
              "Installed \"" + folder + "/bin/sample-tool\"\n"
              "Installed \"" + folder + "/doc/manual.txt\"\n"
              "Installed \"" + folder + "/doc/changes.txt\"\n"
              "Installed \"" + folder + "/share/settings.cfg\"\n"
              "Installed \"" + folder + "/share/images/palette.txt\"\n"
              "create_desktop_shortcut( 1, \"sample-tool\", \"\", \"Sample Tool\", \"null\", \"\", \"" + folder + "/bin\" );\n"
              "create_os_menu_shortcut( 1, \"sample-tool\", \"\", \"Sample Tool\", \"Applications/Utilities\", \"null\", \"\", \"" +
                  folder + "/bin\" );\n"
              "Installation completed without any errors.\n",
              read_whole_file(log_path));

    const struct
    {
        const char* installed;
        const char* source;
    } files[] = {
        {"bin/sample-tool", "files/bin/sample-tool"},
        {"doc/manual.txt", "files/doc/manual.txt"},
        {"doc/changes.txt", "files/doc/changes.txt"},
        {"share/settings.cfg", "files/share/settings.cfg"},
        {"share/images/palette.txt", "files/share/images/palette.txt"},
    };
    for (const auto& file : files) {
        const std::string path = folder + "/" + file.installed;
        struct stat info;
        ASSERT_EQ(0, lstat(path.c_str(), &info)) << file.installed;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << file.installed;
        EXPECT_EQ(0755u, info.st_mode & 07777) << file.installed;
        EXPECT_EQ(user, info.st_uid) << file.installed;
        EXPECT_EQ(read_whole_file(sample_folder() + "/" + file.source), read_whole_file(path)) << file.installed;
    }

    const std::string desktop = read_whole_file(home + "/Desktop/Sample_Tool.desktop");
    EXPECT_NE(std::string::npos, desktop.find("[Desktop Entry]\n")) << desktop;
    EXPECT_NE(std::string::npos, desktop.find("Type=Application\n")) << desktop;
    EXPECT_NE(std::string::npos, desktop.find("Name=Sample Tool\n")) << desktop;
    EXPECT_NE(std::string::npos, desktop.find("Exec=\"" + folder + "/bin/sample-tool\"")) << desktop;
    const std::string menu =
        read_whole_file(home + "/.local/share/applications/marn-Applications_Utilities_Sample_Tool.desktop");
    EXPECT_NE(std::string::npos, menu.find("Name=Sample Tool\n")) << menu;
    EXPECT_NE(std::string::npos, menu.find("Exec=\"" + folder + "/bin/sample-tool\"")) << menu;

    // Nothing of the package is left, and everything written is the user's.
    std::vector<std::string> paths;
    walk(home, "", &paths);
    for (const std::string& path : paths) {
        EXPECT_EQ(std::string::npos, path.find("installer.pkg")) << path;
        struct stat info;
        if (lstat((home + "/" + path).c_str(), &info) == 0) {
            EXPECT_EQ(user, info.st_uid) << path;
        }
    }
    EXPECT_TRUE(folder_names(home + "/tmp").empty());

    // Both entries as desktop-file-validate sees them (the menu entry came
    // from the real xdg-desktop-menu).
    if (access(desktop_validation::validator, X_OK) == 0) {
        for (const std::string& entry :
             {home + "/Desktop/Sample_Tool.desktop",
              home + "/.local/share/applications/marn-Applications_Utilities_Sample_Tool.desktop"})
            EXPECT_EQ(std::vector<std::string>(), desktop_validation::unexpected_diagnostics(entry, "Sample Tool"))
                << read_whole_file(entry);
    }
    expect_nothing_outside();
}

// Leaving on the licence page: by Disagree, or by Quit and Yes in the
// confirmation. The installer ends and nothing is installed or left.
struct LEAVING
{
    const char* name;
    int clicks[2][2];   // dialog points; x < 0: no second click
};

void PrintTo(const LEAVING& leaving, std::ostream* stream) { *stream << leaving.name; }

class END_TO_END_LEAVE_TEST : public END_TO_END_TEST, public ::testing::WithParamInterface<LEAVING>
{
};

TEST_P(END_TO_END_LEAVE_TEST, NothingIsInstalled)
{
    pack_sample();
    start_installer();
    ASSERT_TRUE(wait_for([&] { return find_window() || !child_running(); }, 30)) << tree.read_file("installer.out");
    ASSERT_NE(0u, window) << "the installer ended with status " << exit_status << "\n" << tree.read_file("installer.out");
    ASSERT_TRUE(wait_for_new_title({}, 20));
    click_to_next_page(language_x, language_y, "language");

    for (const auto& point : GetParam().clicks) {
        if (point[0] < 0)
            break;
        // The confirmation slides in over the page: give it time to settle.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        click(point[0], point[1]);
    }
    ASSERT_TRUE(wait_for([&] { return !child_running(); }, 30)) << GetParam().name << ": the installer did not end";

    std::vector<std::string> paths;
    walk(home, "", &paths);
    for (const std::string& path : paths) {
        EXPECT_EQ(std::string::npos, path.find("marn-sample")) << path;
        EXPECT_EQ(std::string::npos, path.find(".desktop")) << path;
        EXPECT_EQ(std::string::npos, path.find("installer.pkg")) << path;
    }
    EXPECT_TRUE(folder_names(home + "/Desktop").empty());
    EXPECT_TRUE(folder_names(home + "/tmp").empty());
    expect_nothing_outside();
}

INSTANTIATE_TEST_SUITE_P(Leaving, END_TO_END_LEAVE_TEST,
                         ::testing::Values(LEAVING{"Disagree", {{468, 423}, {-1, -1}}},
                                           LEAVING{"QuitYes", {{27, 423}, {222, 292}}}),
                         [](const ::testing::TestParamInfo<LEAVING>& info) { return std::string(info.param.name); });

} // namespace
