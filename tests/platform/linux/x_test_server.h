#pragma once
// A private Xvfb for one test: tests of the window, the presentation and the
// input state run in parallel processes, and on a shared server their windows,
// focus and pointer would meet. Xvfb picks its own free display number
// (-displayfd), so parallel tests never race for one.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/window.h"

class X_TEST_SERVER
{
public:
    // screen: "WxHxD"; extra: further Xvfb arguments. Points DISPLAY at the
    // server (the library opens the default display).
    explicit X_TEST_SERVER(const char* screen = "640x480x24", const std::vector<std::string>& extra = {})
    {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(pipe_fds[0]);
            int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            std::string fd_text = std::to_string(pipe_fds[1]);
            std::vector<std::string> words = {"Xvfb", "-displayfd", fd_text, "-screen", "0", screen,
                                              "-nolisten", "tcp"};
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
            close(pipe_fds[0]);
            return;
        }
        // Xvfb writes the number once it accepts connections.
        std::string number;
        struct pollfd ready = {pipe_fds[0], POLLIN, 0};
        while (poll(&ready, 1, 10000) == 1) {
            char c;
            if (read(pipe_fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(pipe_fds[0]);
        if (number.empty())
            return;
        name = ":" + number;
        previous_display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
        setenv("DISPLAY", name.c_str(), 1);
    }

    ~X_TEST_SERVER()
    {
        // The library's connection goes first, while the server still answers.
        close_display_connection();
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (!name.empty())
            setenv("DISPLAY", previous_display.c_str(), 1);
    }

    X_TEST_SERVER(const X_TEST_SERVER&) = delete;
    X_TEST_SERVER& operator=(const X_TEST_SERVER&) = delete;

    bool ok() const { return !name.empty(); }

    std::string name;          // ":N"

private:
    pid_t pid = -1;
    std::string previous_display;
};

// Skips the test without a display; otherwise starts the private server.
#define START_X_TEST_SERVER(server, ...)                                        \
    if (getenv("DISPLAY") == nullptr)                                            \
        GTEST_SKIP() << "no DISPLAY";                                            \
    X_TEST_SERVER server{__VA_ARGS__};                                           \
    if (!server.ok())                                                            \
        GTEST_SKIP() << "Xvfb could not be started"
