#pragma once
// Runs part of a test in a forked child, with its standard input given and its
// standard output captured, so that exits, signals and handlers stay there.
#include <fcntl.h>
#include <poll.h>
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

// Reads the child's output and trace pipes, both at once, until the child has
// ended (its status in *status) and they hold nothing more. A program the
// child started and left running may keep its standard output open: once the
// child has ended, only what is there already is read.
inline void read_until_child_ends(pid_t child, int* status, int output, int trace, CHILD_RUN* run)
{
    int descriptors[2] = {output, trace};
    std::string* texts[2] = {&run->output, &run->trace};
    bool ended = false;
    for (;;) {
        if (!ended) {
            const pid_t waited = waitpid(child, status, WNOHANG);
            ended = waited == child || (waited < 0 && errno != EINTR);
        }
        pollfd ready[2];
        nfds_t count = 0;
        for (int i = 0; i < 2; ++i)
            if (descriptors[i] >= 0)
                ready[count++] = {descriptors[i], POLLIN, 0};
        if (count == 0)
            break;
        const int found = poll(ready, count, ended ? 0 : 50);
        if (found < 0 && errno == EINTR)
            continue;
        if (found <= 0) {
            if (ended)
                break;
            continue;
        }
        for (nfds_t r = 0; r < count; ++r) {
            if (ready[r].revents == 0)
                continue;
            const int i = ready[r].fd == descriptors[0] ? 0 : 1;
            char buffer[4096];
            const ssize_t got = read(descriptors[i], buffer, sizeof buffer);
            if (got > 0)
                texts[i]->append(buffer, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR)
                descriptors[i] = -1;
        }
    }
    if (!ended)
        while (waitpid(child, status, 0) < 0 && errno == EINTR) {
        }
}

// Runs body in a forked child with `input` on its standard input; the child
// ends with body's result as its exit status, or is killed after 20 seconds.
// `report`, when given, runs in the child after body and its text comes back
// as the run's trace.
inline CHILD_RUN run_in_child(const std::function<int()>& body, const std::string& input = "",
                              const std::function<std::string()>& report = nullptr)
{
    int output_pipe[2], input_pipe[2], trace_pipe[2];
    // Closed on exec: a program the body starts and leaves running (a box
    // that outlives a killed child) must not hold them open, or the reads
    // below would wait for it. Standard input and output are duplicated
    // onto, which keeps them for the programs the body runs.
    EXPECT_EQ(pipe2(output_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(input_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(trace_pipe, O_CLOEXEC), 0);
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
    int status = 0;
    read_until_child_ends(child, &status, output_pipe[0], trace_pipe[0], &run);
    close(output_pipe[0]);
    close(trace_pipe[0]);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return run;
}
