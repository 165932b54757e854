#pragma once
// Another program run beside a test (xclip as the other clipboard client): its
// standard input given, its standard output kept in a pipe when asked for.
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process_io.h"

// A child program; its standard output is kept in a pipe when asked for.
struct CHILD
{
    pid_t pid = -1;
    int output = -1;
};

inline CHILD start_child(const std::vector<std::string>& words, const std::string& input, bool keep_output)
{
    CHILD child;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return child;
    child.pid = fork();
    if (child.pid == 0) {
        dup2(in[0], STDIN_FILENO);
        int null_device = open("/dev/null", O_WRONLY);
        dup2(keep_output ? out[1] : null_device, STDOUT_FILENO);
        dup2(null_device, STDERR_FILENO);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        exec_words(words);
    }
    close(in[0]);
    close(out[1]);
    if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        ADD_FAILURE() << "input not written";
    close(in[1]);
    child.output = out[0];
    return child;
}

inline void stop_child(CHILD& child)
{
    if (child.pid > 0) {
        kill(child.pid, SIGTERM);
        waitpid(child.pid, nullptr, 0);
        child.pid = -1;
    }
    if (child.output >= 0) {
        close(child.output);
        child.output = -1;
    }
}
