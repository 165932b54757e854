#pragma once
// Timing, font set-up and a private X server shared by the benchmarks.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/folder.h"
#include "graphics/font.h"

using clock_type = std::chrono::steady_clock;

inline double ms_since(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

inline double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Milliseconds one run of work takes.
template <class WORK> double milliseconds(WORK work)
{
    const auto start = clock_type::now();
    work();
    return ms_since(start);
}

// Best time per call over several rounds of repeats, so a stray interruption
// does not count.
template <class F> double best_ms(int rounds, int repeats, F run)
{
    double best = 1e30;
    for (int round = 0; round < rounds; ++round)
    {
        const auto start = clock_type::now();
        for (int i = 0; i < repeats; ++i)
            run();
        const double each = ms_since(start) / repeats;
        if (each < best)
            best = each;
    }
    return best;
}

// Starts the font system on the installed DejaVu faces alone and loads one of
// them; its slot, negative when it did not load.
inline INT_S16 load_dejavu_face(const char* file, const char* name)
{
    fonts_builtin_off();
    font_system_start();
    FOLDER faces;
    std::snprintf(faces.path, sizeof faces.path, "%s", "/usr/share/fonts/truetype/dejavu");
    return load_font_from_folder(file, name, -1, &faces);
}

// A private Xvfb with one screen of the given size ("1024x768x24") on a
// display number it picks itself; its pid and display name (":N"), or 0 and
// an empty name when it did not come up.
inline pid_t start_xvfb(const char* screen, std::string* name)
{
    name->clear();
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        // It reports every display number it finds taken.
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0)
        {
            dup2(null_fd, 1);
            dup2(null_fd, 2);
        }
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd ready = {fds[0], POLLIN, 0};
    char c;
    while (pid > 0 && poll(&ready, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty())
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        return 0;
    }
    *name = ":" + number;
    return pid;
}

// start_xvfb with DISPLAY pointed at it, for code that opens the display itself.
inline pid_t start_xvfb_display(const char* screen)
{
    std::string name;
    const pid_t pid = start_xvfb(screen, &name);
    if (pid > 0)
        setenv("DISPLAY", name.c_str(), 1);
    return pid;
}
