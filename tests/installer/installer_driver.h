#pragma once
// A packed installer run as a person would: started as a separate process
// under a private Xvfb as a user without a password entry, whose home, temporary
// and XDG folders lie in the test tree, and walked page by page with real
// pointer events (XTEST) on the sample's 600 x 440 dialog.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "../platform/linux/x_test_server.h"
#include "installer_session.h"
#include "installer_test_helpers.h"
#include "test_support.h"

namespace installer_driver {

inline std::string sample_folder() { return std::string(MARN_TEST_DATA) + "/../../data/sample"; }

// Runs a program to its end, its output appended to log, with further
// environment entries; answers its exit status.
inline int run_program(const std::vector<std::string>& words, const std::string& log,
                       const std::vector<std::string>& environment = {})
{
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        for (const std::string& entry : environment)
            putenv(const_cast<char*>(entry.c_str()));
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
inline void walk(const std::string& folder, const std::string& prefix, std::vector<std::string>* paths)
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

// A user id without an entry in the user database: the library then takes the
// home folder from HOME, so everything stays in the tree. One per test process,
// so parallel tests never share what a user owns.
inline uid_t user_without_entry()
{
    return installer_session::user_without_entry(50321 + static_cast<uid_t>(getpid()) % 8000);
}

// The installer's windows come and go while the driver looks at them (a
// window listed by XQueryTree may be gone by the next request): such errors
// are expected, not fatal.
inline int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

class INSTALLER_DRIVER_TEST : public ::testing::Test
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
        make_home();
        display = XOpenDisplay(server.name.c_str());
        ASSERT_NE(nullptr, display);
        previous_error_handler = XSetErrorHandler(ignore_x_errors);
    }

    void TearDown() override
    {
        stop_installer();
        if (display != nullptr)
            XCloseDisplay(display);
        if (display != nullptr)
            XSetErrorHandler(previous_error_handler);
    }

    // The home tree's folders, as a new user's.
    void make_home()
    {
        for (const char* folder : {"home/tmp", "home/Desktop", "home/.config", "home/.local/share", "home/.cache",
                                   "home/run"})
            tree.make_folder(folder);
        chmod(tree.sub("home/run").c_str(), 0700);
    }

    void stop_installer()
    {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            child = -1;
        }
        window = 0;
    }

    // Hands the home tree (and the tree's own folder, for reading) to the
    // installer's user.
    void hand_over_home()
    {
        chmod(tree.path().c_str(), 0755);
        ASSERT_EQ(0, run_program({"chown", "-R", std::to_string(user) + ":" + std::to_string(user), home},
                                 tree.sub("chown.log")))
            << tree.read_file("chown.log");
    }

    // Starts the installer and waits for its window and first page; prepare
    // as installer_session::start_program.
    void start_installer(const std::string& program, const std::function<bool()>& prepare = {})
    {
        std::vector<std::string> environment = installer_session::installer_environment(server.name, home);
        environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
        child = installer_session::start_as_user(program, user, home, environment, tree.sub("installer.out"),
                                                 prepare);
        ASSERT_GT(child, 0);
        ASSERT_TRUE(wait_for([&] { return find_window() || !child_running(); }, 30))
            << "no installer window\n"
            << tree.read_file("installer.out");
        ASSERT_NE(0u, window) << "the installer ended with status " << exit_status << "\n"
                              << tree.read_file("installer.out");
        // The first page is up once its title holds still.
        ASSERT_TRUE(wait_for_new_title({}, 20));
    }

    // Waits until condition holds, polling; false after the timeout.
    static bool wait_for(const std::function<bool()>& condition, double seconds)
    {
        return installer_session::wait_until(condition, seconds, 100);
    }

    // Waits for the install log at log_path to hold its completion line.
    static bool install_completed(const std::string& log_path, double seconds = 60)
    {
        return wait_for([&] { return read_whole_file(log_path).find("Installation completed") != std::string::npos; },
                        seconds);
    }

    // The installer's top-level window, once it is mapped.
    bool find_window() { return installer_session::find_installer_window(display, &window); }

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

    // The pixels of a rectangle of the window (window coordinates).
    std::vector<uint32_t> pixels(int x, int y, int width, int height)
    {
        return installer_session::window_pixels(display, window, x, y, width, height);
    }

    // The dialog's title bar: each page has its own title.
    std::vector<uint32_t> title() { return installer_session::dialog_title(display, window); }

    // Waits until a title (red bar) differs from before and holds still for a moment.
    bool wait_for_new_title(const std::vector<uint32_t>& before, double seconds)
    {
        installer_session::NEW_TITLE_WATCH watch(before);
        return wait_for([&] { return watch.settled(title()); }, seconds);
    }

    // A press and a release a moment later at a point of the dialog, as a hand
    // would give them; sent through this test's own connection.
    void click(int x, int y) { installer_session::click_dialog(display, window, x, y, 300, 200); }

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

    // A key pressed and released a moment later, as a finger would; the
    // installer then has time to act on it.
    void press_key(KeySym keysym)
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), True, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), False, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }

    // Presses a key until the page's title changes; false when it never does.
    bool key_to_next_page(KeySym keysym)
    {
        const std::vector<uint32_t> before = title();
        press_key(keysym);
        return wait_for_new_title(before, 20);
    }

    // The pointer to a point of the window (window coordinates; outside the
    // window when negative or past its size).
    void move_pointer(int x, int y)
    {
        int window_x = 0, window_y = 0;
        Window ignored;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &window_x, &window_y, &ignored);
        XTestFakeMotionEvent(display, -1, window_x + x, window_y + y, CurrentTime);
        XSync(display, False);
    }

    // The whole window once two looks a moment apart agree (slides and fades
    // over); empty when it never holds still.
    std::vector<uint32_t> settled_window(double seconds = 15)
    {
        std::vector<uint32_t> last, now;
        const bool settled = wait_for(
            [&] {
                now = pixels(0, 0, 800, 600);
                const bool same = !now.empty() && now == last;
                last = now;
                return same;
            },
            seconds);
        return settled ? now : std::vector<uint32_t>();
    }

    // How many pixels of the window outside the dialog differ from the
    // backdrop (opaque black without a background picture).
    int pixels_off_backdrop(const std::vector<uint32_t>& window_pixels) const
    {
        if (window_pixels.size() != 800u * 600u)
            return -1;
        int count = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                const bool in_dialog = x >= dialog_x && x < dialog_x + 600 && y >= dialog_y && y < dialog_y + 440;
                if (!in_dialog && window_pixels[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)] != 0)
                    ++count;
            }
        return count;
    }

    TEMP_TREE tree;
    X_TEST_SERVER server{"1024x768x24"};
    Display* display = nullptr;
    XErrorHandler previous_error_handler = nullptr;
    Window window = 0;
    std::string home;
    uid_t user = 0;
    pid_t child = -1;
    int exit_status = -1;
    // Added to the installer's environment by start_installer.
    std::vector<std::string> extra_environment;
    const int dialog_x = installer_session::dialog_x;
    const int dialog_y = installer_session::dialog_y;
    // The buttons' places within the dialog.
    const int language_x = 293, language_y = 191;   // the first language
    const int right_x = 572, right_y = 423;         // Agree, Install, Next, Finish
};

} // namespace installer_driver
