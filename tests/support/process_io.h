#pragma once
// The two ends of running another program from a test: the child's exec and
// the parent's read of a pipe to its end. No test framework here, so any
// helper may use them.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

// Everything until the end of the descriptor's data.
inline std::string read_all(int descriptor)
{
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(descriptor, buffer, sizeof buffer)) != 0) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

// In a forked child: runs the program at words[0] with words as its
// arguments, or ends the child with 127 when it does not start.
[[noreturn]] inline void exec_words(const std::vector<std::string>& words)
{
    std::vector<char*> vector;
    for (const std::string& word : words)
        vector.push_back(const_cast<char*>(word.c_str()));
    vector.push_back(nullptr);
    execv(vector[0], vector.data());
    _exit(127);
}
