#pragma once
// A private Xvfb for one test: tests of the window, the presentation and the
// input state run in parallel processes, and on a shared server their windows,
// focus and pointer would meet. Xvfb picks its own free display number
// (-displayfd), so parallel tests never race for one.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/window.h"

class X_TEST_SERVER
{
public:
    // screen: "WxHxD"; extra: further Xvfb arguments. Points DISPLAY at the
    // server (the library opens the default display); no DISPLAY is needed
    // beforehand. On failure ok() is false and why says what went wrong.
    explicit X_TEST_SERVER(const char* screen = "640x480x24", const std::vector<std::string>& extra = {})
    {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) {
            why = std::string("no pipe for Xvfb: ") + strerror(errno);
            return;
        }
        // Xvfb's own complaints, kept to explain a failed start.
        FILE* log = tmpfile();
        pid = fork();
        if (pid == 0) {
            close(pipe_fds[0]);
            int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 1);
            dup2(log ? fileno(log) : null_fd, 2);
            std::string fd_text = std::to_string(pipe_fds[1]);
            // -noreset: when its last client goes, Xvfb would start over and
            // refuse the connections a test opens meanwhile.
            std::vector<std::string> words = {"Xvfb", "-displayfd", fd_text, "-screen", "0", screen,
                                              "-nolisten", "tcp", "-noreset"};
            words.insert(words.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(&word[0]);
            argv.push_back(nullptr);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        close(pipe_fds[1]);
        if (pid < 0) {
            why = std::string("cannot fork for Xvfb: ") + strerror(errno);
            close(pipe_fds[0]);
            if (log)
                fclose(log);
            return;
        }
        // Xvfb writes the number once it accepts connections.
        std::string number;
        bool timed_out = true;
        struct pollfd ready = {pipe_fds[0], POLLIN, 0};
        while (poll(&ready, 1, 10000) == 1) {
            timed_out = false;
            char c;
            if (read(pipe_fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
            timed_out = true;
        }
        close(pipe_fds[0]);
        if (number.empty()) {
            why = failure(timed_out, log);
            if (log)
                fclose(log);
            return;
        }
        if (log)
            fclose(log);
        name = ":" + number;
        const char* previous = getenv("DISPLAY");
        had_display = previous != nullptr;
        previous_display = had_display ? previous : "";
        setenv("DISPLAY", name.c_str(), 1);
    }

    ~X_TEST_SERVER()
    {
        // The library's connection goes first, while the server still answers.
        close_display_connection();
        if (pid > 0) {
            // A server that has not gone within five seconds is killed: a
            // test ends, whatever the server does.
            kill(pid, SIGTERM);
            bool reaped = false;
            for (int wait = 0; wait < 500 && !reaped; ++wait) {
                const pid_t ended = waitpid(pid, nullptr, WNOHANG);
                reaped = ended == pid || (ended < 0 && errno != EINTR);
                if (!reaped)
                    usleep(10000);
            }
            if (!reaped) {
                kill(pid, SIGKILL);
                while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                }
            }
        }
        if (!name.empty()) {
            if (had_display)
                setenv("DISPLAY", previous_display.c_str(), 1);
            else
                unsetenv("DISPLAY");
        }
    }

    X_TEST_SERVER(const X_TEST_SERVER&) = delete;
    X_TEST_SERVER& operator=(const X_TEST_SERVER&) = delete;

    bool ok() const { return !name.empty(); }

    std::string name;          // ":N"
    std::string why;           // the reason a start failed

private:
    // Explains a start that gave no display number; reaps an Xvfb that ended.
    std::string failure(bool timed_out, FILE* log)
    {
        std::string reason;
        if (timed_out) {
            reason = "Xvfb gave no display number within 10 s";
        } else {
            int status = 0;
            if (waitpid(pid, &status, 0) == pid) {
                pid = -1;
                if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
                    return "Xvfb is not installed (not found on PATH)";
                if (WIFEXITED(status))
                    reason = "Xvfb exited with status " + std::to_string(WEXITSTATUS(status));
                else if (WIFSIGNALED(status))
                    reason = "Xvfb ended by signal " + std::to_string(WTERMSIG(status));
            }
            if (reason.empty())
                reason = "Xvfb closed its display-number pipe";
        }
        // The last lines Xvfb wrote usually name the cause.
        std::vector<std::string> lines;
        if (log) {
            rewind(log);
            char line[512];
            while (fgets(line, sizeof line, log)) {
                std::string text(line);
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
                    text.pop_back();
                if (!text.empty())
                    lines.push_back(text);
            }
        }
        const size_t first = lines.size() > 3 ? lines.size() - 3 : 0;
        for (size_t i = first; i < lines.size(); i++)
            reason += (i == first ? ": " : " | ") + lines[i];
        return reason;
    }

    pid_t pid = -1;
    bool had_display = false;
    std::string previous_display;
};

// Starts the test's private server (no DISPLAY needed); skips the test, saying
// why, only when Xvfb cannot be started.
#define START_X_TEST_SERVER(server, ...)                                        \
    X_TEST_SERVER server{__VA_ARGS__};                                           \
    if (!server.ok())                                                            \
        GTEST_SKIP() << "Xvfb could not be started: " << server.why

// Gives the private server (DISPLAY) a keyboard layout, as a user's
// "setxkbmap fr" does; setxkbmap's exit status, -1 when it could not run. A
// connection that stays open keeps the server from resetting the layout.
inline int set_keyboard_layout(const char* layout)
{
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 2);
        execlp("setxkbmap", "setxkbmap", "-layout", layout, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Gives a key code without keysyms the keysym, as xdotool does to type a
// character the layout lacks; 0 when no key code is spare. Clear it with
// clear_spare_key once the press has been seen: the receiver looks the key
// up when it reads the event, in the map of that moment.
inline KeyCode map_spare_key(Display* sender, KeySym keysym)
{
    int first = 0, last = 0;
    XDisplayKeycodes(sender, &first, &last);
    for (int code = last; code >= first; code--) {
        int per_code = 0;
        KeySym* symbols = XGetKeyboardMapping(sender, static_cast<KeyCode>(code), 1, &per_code);
        bool empty = true;
        for (int i = 0; i < per_code; i++)
            empty = empty && symbols[i] == NoSymbol;
        if (symbols != nullptr)
            XFree(symbols);
        if (empty) {
            KeySym both[2] = {keysym, keysym};
            XChangeKeyboardMapping(sender, code, 2, both, 1);
            XSync(sender, False);
            return static_cast<KeyCode>(code);
        }
    }
    return 0;
}

inline void clear_spare_key(Display* sender, KeyCode code)
{
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(sender, code, 1, &none, 1);
    XSync(sender, False);
}
