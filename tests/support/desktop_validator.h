#pragma once
// desktop-file-validate over the entries this system writes: its diagnostics
// minus the ones the entry format itself causes.
#include <cerrno>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <algorithm>

#include "process_io.h"

namespace desktop_validation {

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Runs a program with the arguments; its standard output and error together.
inline std::string run_capturing(const std::vector<std::string>& words)
{
    int output[2];
    if (pipe(output) != 0)
        return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        close(output[0]);
        close(output[1]);
        exec_words(words);
    }
    close(output[1]);
    const std::string text = read_all(output[0]);
    close(output[0]);
    waitpid(child, nullptr, 0);
    return text;
}

inline const char* const validator = "/usr/bin/desktop-file-validate";

// The validator's diagnostics for the file without the path prefix, minus the
// ones the entry format itself causes: "Value" is not a registered key,
// "Encoding" is deprecated, and Comment repeats Name.
inline std::vector<std::string> unexpected_diagnostics(const std::string& path, const std::string& name)
{
    const std::vector<std::string> caused_by_format = {
        "error: file contains key \"Value\" in group \"Desktop Entry\", but keys extending the format should "
        "start with \"X-\"",
        "warning: key \"Encoding\" in group \"Desktop Entry\" is deprecated",
        "warning: value \"" + name + "\" for key \"Comment\" in group \"Desktop Entry\" looks the same as that of "
                                     "key \"Name\"",
    };
    std::vector<std::string> unexpected;
    for (const std::string& line : lines_of(run_capturing({validator, path}))) {
        std::string diagnostic = line.compare(0, path.size() + 2, path + ": ") == 0 ? line.substr(path.size() + 2)
                                                                                     : line;
        if (std::find(caused_by_format.begin(), caused_by_format.end(), diagnostic) == caused_by_format.end())
            unexpected.push_back(line);
    }
    return unexpected;
}


} // namespace desktop_validation
