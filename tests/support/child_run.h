#pragma once
// Runs part of a test in a forked child, with its standard input given and its
// standard output captured, so that exits, signals and handlers stay there.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "process_io.h"

// What a child run left: its exit status (1000 + the signal number when a
// signal ended it), its standard output and the text its report returned.
struct CHILD_RUN
{
    int status = -1;
    std::string output;
    std::string trace;
};

// Runs body in a forked child with `input` on its standard input; the child
// ends with body's result as its exit status, or is killed after 20 seconds.
// `report`, when given, runs in the child after body and its text comes back
// as the run's trace.
inline CHILD_RUN run_in_child(const std::function<int()>& body, const std::string& input = "",
                              const std::function<std::string()>& report = nullptr)
{
    int output_pipe[2], input_pipe[2], trace_pipe[2];
    EXPECT_EQ(pipe(output_pipe), 0);
    EXPECT_EQ(pipe(input_pipe), 0);
    EXPECT_EQ(pipe(trace_pipe), 0);
    EXPECT_EQ(write(input_pipe[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(input_pipe[1]);
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        alarm(20);
        close(output_pipe[0]);
        close(trace_pipe[0]);
        dup2(output_pipe[1], STDOUT_FILENO);
        close(output_pipe[1]);
        dup2(input_pipe[0], STDIN_FILENO);
        int result = body();
        fflush(nullptr);
        if (report) {
            const std::string trace = report();
            ssize_t written = write(trace_pipe[1], trace.data(), trace.size());
            (void)written;
        }
        _exit(result);
    }
    close(input_pipe[0]);
    close(output_pipe[1]);
    close(trace_pipe[1]);
    CHILD_RUN run;
    run.output = read_all(output_pipe[0]);
    run.trace = read_all(trace_pipe[0]);
    close(output_pipe[0]);
    close(trace_pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return run;
}
