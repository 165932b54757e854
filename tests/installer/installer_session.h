#pragma once
// A packed installer run as a person would run it, without a test framework so
// that the install benchmark shares it with the test driver: started as a user
// without a password entry whose home, temporary and XDG folders lie in a tree
// of the caller's, and its window found, read and clicked with real pointer
// events (XTEST) on the sample's 600 x 440 dialog.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace installer_session {

// The dialog (600 x 440) sits in the middle of the 800 x 600 window.
constexpr int dialog_x = 100;
constexpr int dialog_y = 80;

// A user id without an entry in the user database, searched from first on:
// the library then takes the home folder from HOME, so everything stays in
// the tree. 0 when there is none.
inline uid_t user_without_entry(uid_t first)
{
    for (uid_t user = first; user < 60000; ++user)
        if (getpwuid(user) == nullptr && getgrgid(user) == nullptr)
            return user;
    return 0;
}

// The whole environment of an installer whose home is home, on display.
inline std::vector<std::string> installer_environment(const std::string& display, const std::string& home)
{
    return {
        "PATH=/usr/bin:/bin",
        "DISPLAY=" + display,
        "HOME=" + home,
        "XDG_CONFIG_HOME=" + home + "/.config",
        "XDG_DATA_HOME=" + home + "/.local/share",
        "XDG_CACHE_HOME=" + home + "/.cache",
        "XDG_RUNTIME_DIR=" + home + "/run",
        "XDG_CONFIG_DIRS=" + home + "/.config",
        "XDG_DATA_DIRS=" + home + "/.local/share",
    };
}

// Starts program in folder with only the environment given, its output and
// errors written over log, as *user (group *user, no further groups) when user
// is given; the child's pid, negative when none was started. prepare, when
// given, runs in the child before it leaves root (to set up its own mounts,
// say). The child ends with 125 when prepare fails, 126 when it cannot enter
// the folder or become the user and 127 when the program does not start.
inline pid_t start_program(const std::string& program, const std::string& folder,
                           const std::vector<std::string>& environment, const std::string& log,
                           const uid_t* user = nullptr, const std::function<bool()>& prepare = {})
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        if (prepare && !prepare())
            _exit(125);
        if (chdir(folder.c_str()) != 0 ||
            (user != nullptr && (setgroups(0, nullptr) != 0 || setgid(*user) != 0 || setuid(*user) != 0)))
            _exit(126);
        std::vector<char*> envp;
        for (const std::string& entry : environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    return child;
}

// Starts program in home as user (group user, no further groups); as
// start_program.
inline pid_t start_as_user(const std::string& program, uid_t user, const std::string& home,
                           const std::vector<std::string>& environment, const std::string& log,
                           const std::function<bool()>& prepare = {})
{
    return start_program(program, home, environment, log, &user, prepare);
}

// Polls condition every poll_ms until it holds; false after the timeout.
inline bool wait_until(const std::function<bool()>& condition, double seconds, int poll_ms)
{
    using CLOCK = std::chrono::steady_clock;
    const auto end = CLOCK::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (CLOCK::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    }
    return condition();
}

// Sets *window to the installer's top-level window once it is mapped.
// A mapped top-level window of the size, once there is one.
inline bool find_mapped_window(Display* display, int width, int height, Window* window)
{
    Window root_return, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
        return false;
    for (unsigned int i = 0; i < count && *window == 0; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            attributes.width == width && attributes.height == height)
            *window = children[i];
    }
    if (children != nullptr)
        XFree(children);
    return *window != 0;
}

inline bool find_installer_window(Display* display, Window* window)
{
    return find_mapped_window(display, 800, 600, window);
}

// The pixels of a rectangle of the window (window coordinates), 0xRRGGBB.
inline std::vector<uint32_t> window_pixels(Display* display, Window window, int x, int y, int width, int height)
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

// What a window shows (window_pixels of width x height from its corner)
// written as a PPM into the folder MARN_TEST_PICTURES names, when it names
// one: pictures to look at, never compared.
inline void keep_window_picture(Display* display, Window window, int width, int height, const std::string& name)
{
    const char* folder = getenv("MARN_TEST_PICTURES");
    if (folder == nullptr || folder[0] == '\0')
        return;
    const std::vector<uint32_t> all = window_pixels(display, window, 0, 0, width, height);
    if (all.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return;
    FILE* out = fopen((std::string(folder) + "/" + name + ".ppm").c_str(), "wb");
    if (out == nullptr)
        return;
    fprintf(out, "P6\n%d %d\n255\n", width, height);
    for (uint32_t pixel : all) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                                      static_cast<unsigned char>(pixel)};
        fwrite(rgb, 1, 3, out);
    }
    fclose(out);
}

// Title bar colours (0xRRGGBB): the sample skin's, and the toolkit's default
// for a description without a skin.
constexpr uint32_t title_bar_colour = 0x2F6DB5;
constexpr uint32_t default_title_bar_colour = 0xFF0000;

// The dialog's title bar: each page has its own title on the title bar.
inline std::vector<uint32_t> dialog_title(Display* display, Window window)
{
    return window_pixels(display, window, dialog_x, dialog_y, 600, 24);
}

inline bool has_title_bar(const std::vector<uint32_t>& pixels)
{
    for (uint32_t pixel : pixels)
        if (pixel == title_bar_colour || pixel == default_title_bar_colour)
            return true;
    return false;
}

// Fed the title bar again and again, says when it has become a page title (a
// title bar) other than before and held still over three more looks.
class NEW_TITLE_WATCH
{
public:
    explicit NEW_TITLE_WATCH(const std::vector<uint32_t>& before_change) : before(before_change) {}

    bool settled(const std::vector<uint32_t>& now)
    {
        if (!has_title_bar(now) || now == before) {
            still = 0;
            return false;
        }
        still = now == last ? still + 1 : 0;
        last = now;
        return still >= 3;
    }

private:
    std::vector<uint32_t> before;
    std::vector<uint32_t> last;
    int still = 0;
};

// A press and a release hold_ms later at a point of the dialog, the pointer
// having rested there settle_ms first, as a hand would give them; sent
// through the caller's own connection.
inline void click_dialog(Display* display, Window window, int x, int y, int settle_ms, int hold_ms)
{
    int window_x = 0, window_y = 0;
    Window ignored;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &window_x, &window_y, &ignored);
    XTestFakeMotionEvent(display, -1, window_x + dialog_x + x, window_y + dialog_y + y, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

} // namespace installer_session
