#pragma once
// Runs another program for tests: to completion with given standard input, or in the
// background with its standard output readable line by line (and a given standard input).

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace ombrix::test {

// Whether this process may run the program at `path`.
inline bool Executable(const char* path)
{
    return ::access(path, X_OK) == 0;
}

struct ProgramResult
{
    int exit_code = -1;  // -1: could not be started or did not exit normally
    std::string out;
    std::string err;
};

// Runs in work_dir; standard input, output and error go through files there.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::string& work_dir);

class BackgroundProgram
{
public:
    BackgroundProgram(const std::string& program, const std::vector<std::string>& args);
    // With `input` on its standard input, which is closed after it.
    BackgroundProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input);
    // Sends SIGTERM if still running and waits for the exit.
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line of standard output without "\n"; empty when the output ended or nothing
    // arrived within the (generous) wait.
    std::string ReadLine();
    // Sends the signal and waits for the exit; returns the exit code, -1 when killed by a signal.
    int SignalAndWait(int signal_number);
    // Sends the signal and waits at most `milliseconds` for the exit: the exit code, -1 when
    // killed by a signal, kStillRunning when the wait ran out (the program is then killed).
    static constexpr int kStillRunning = -2;
    int SignalAndWaitWithin(int signal_number, int milliseconds);

private:
    void Start(const std::string& program, const std::vector<std::string>& args,
               const std::string* input);

    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string pending_;
};

}  // namespace ombrix::test
