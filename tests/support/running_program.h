#pragma once
// A program of the build run beside a test as a person starts it: in a plain
// environment (PATH, the test's display, home and temporary files in the
// test's tree, the sanitizers' settings kept), its output in a file.
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../installer/installer_session.h"
#include "test_support.h"

inline std::vector<std::string> plain_environment(const std::string& display, const TEMP_TREE& tree)
{
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "DISPLAY=" + display, "HOME=" + tree.sub("home"),
                                            "TMPDIR=" + tree.path()};
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    return environment;
}

struct RUNNING_PROGRAM
{
    // Starts program in the tree (whose "home" it makes) with environment,
    // its output and errors in log.
    RUNNING_PROGRAM(const std::string& program, const TEMP_TREE& tree, const std::vector<std::string>& environment,
                    const std::string& log)
    {
        tree.make_folder("home");
        pid = installer_session::start_program(program, tree.path(), environment, log);
    }
    ~RUNNING_PROGRAM() { stop(0); }
    RUNNING_PROGRAM(const RUNNING_PROGRAM&) = delete;
    RUNNING_PROGRAM& operator=(const RUNNING_PROGRAM&) = delete;

    // Whether it has ended; status then says how.
    bool reaped()
    {
        if (!ended && pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
            ended = true;
        return ended;
    }
    bool wait(double seconds)
    {
        return installer_session::wait_until([this] { return reaped(); }, seconds, 20);
    }
    // Its mapped top-level window of the size, once ready says it is; 0
    // when the program ended first or the seconds passed.
    Window window_when(Display* display, int width, int height, const std::function<bool(Window)>& ready,
                       double seconds)
    {
        Window window = 0;
        const bool found = installer_session::wait_until(
            [&] {
                if (reaped())
                    return true;
                if (window == 0)
                    installer_session::find_mapped_window(display, width, height, &window);
                return window != 0 && ready(window);
            },
            seconds, 20);
        return found && !ended ? window : 0;
    }
    bool exited_cleanly() const { return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    // SIGTERM, then SIGKILL when it has not ended within the seconds.
    void stop(double seconds)
    {
        if (pid <= 0 || reaped())
            return;
        kill(pid, SIGTERM);
        if (!wait(seconds)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ended = true;
        }
    }

    pid_t pid = -1;
    int status = 0;
    bool ended = false;
};
