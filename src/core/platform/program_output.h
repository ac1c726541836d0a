#pragma once
// Runs a helper program of the desktop (xdg-user-dir, gio) and waits for it: no shell, the
// program looked up in PATH, standard input and error on /dev/null, its standard output
// collected. The wait is bounded: a program that outlives it is killed.

#include <chrono>
#include <string>
#include <vector>

namespace ombrix::platform {

struct ProgramOutput
{
    bool ran = false;    // the program was started and ended within the time given
    int exitCode = -1;   // its exit code when it ended normally, else -1
    std::string output;  // what it wrote to standard output, cut at the limit
};

// argv[0] is the program's name or path. `limit` bounds the whole run.
ProgramOutput RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                         std::size_t outputLimit = 64 * 1024);

}  // namespace ombrix::platform
