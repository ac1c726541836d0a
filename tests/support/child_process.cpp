/*
 * Starts child programs for tests in two ways. RunProgram waits for the end and collects both
 * output streams through files; BackgroundProgram keeps the child running, hands out its standard
 * output line by line through a pipe, and ends it with a signal. In BackgroundProgram, pid_ above
 * zero means a child that has not been waited for yet, so each path that reaps it sets pid_ back
 * to -1.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

extern char** environ;

namespace ombrix::test {
namespace {

// 600 steps of 100 ms make the minute. A step that brings data ends early but counts as well.
constexpr int kPollStepMs = 100;
constexpr int kMaxPollSteps = 600;  // up to a minute for slow sanitizer builds

// The pointers refer to the caller's strings without copying, so program and args must outlive the
// vector. The closing null marks the end of the list for the spawned program.
std::vector<char*> ArgumentVector(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Gives the exit code, or -1 when the wait fails or a signal ended the child.
int WaitForExit(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Files instead of pipes let the child write any amount while nobody reads until it has ended.
// Their names are fixed, so runs that share a work_dir must follow one another.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::string& work_dir)
{
    const std::string in_path = work_dir + "/child.in";
    const std::string out_path = work_dir + "/child.out";
    const std::string err_path = work_dir + "/child.err";
    WriteFileBytes(in_path, input);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The actions run in the order they were added. Changing directory last lets a relative
    // work_dir in the three paths above still resolve from the test's own directory.
    posix_spawn_file_actions_addchdir_np(&actions, work_dir.c_str());
    auto argv = ArgumentVector(program, args);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    ProgramResult result;
    if (spawned != 0) return result;
    result.exit_code = WaitForExit(pid);
    result.out = ReadFileBytes(out_path);
    result.err = ReadFileBytes(err_path);
    return result;
}

BackgroundProgram::BackgroundProgram(const std::string& program,
                                     const std::vector<std::string>& args)
{
    Start(program, args, nullptr);
}

BackgroundProgram::BackgroundProgram(const std::string& program,
                                     const std::vector<std::string>& args, const std::string& input)
{
    Start(program, args, &input);
}

void BackgroundProgram::Start(const std::string& program, const std::vector<std::string>& args,
                              const std::string* input)
{
    int fds[2];
    // Close-on-exec keeps these ends out of other children, which could otherwise hold the pipe
    // open. The copies made by dup2 below do not carry the flag, so the child keeps its standard
    // streams.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    int in[2] = {-1, -1};
    if (input && pipe2(in, O_CLOEXEC) != 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    if (input)
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Not the test's own error stream: a program left behind by a crashed test would hold it
    // open, and the test runner would wait for it until its time-out.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto argv = ArgumentVector(program, args);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        // The later methods test pid_ before they signal, so a failed start must not leave a stray
        // value in it.
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // While this copy of the write end stayed open, ReadLine would never see the end of the output
    // after the child exits.
    close(fds[1]);
    out_fd_ = fds[0];
    if (!input) return;
    close(in[0]);
    // Written before the output is read: the input has to fit into the pipe (64 KiB).
    if (pid_ > 0 && write(in[1], input->data(), input->size()) < 0) {
    }
    // Closing the last write end here gives the child its end of input.
    close(in[1]);
}

BackgroundProgram::~BackgroundProgram()
{
    if (pid_ > 0) SignalAndWait(SIGTERM);
    if (out_fd_ >= 0) close(out_fd_);
}

// Bytes after the newline stay in pending_ for the next call: "a\nb" returns "a" and keeps "b". An
// empty result can mean an empty line, the end of the output, or no full line within the allowed
// steps.
std::string BackgroundProgram::ReadLine()
{
    for (int step = 0; step < kMaxPollSteps; ++step) {
        const std::size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        pollfd waiting{out_fd_, POLLIN, 0};
        if (poll(&waiting, 1, kPollStepMs) <= 0) continue;
        char buffer[512];
        const ssize_t got = read(out_fd_, buffer, sizeof(buffer));
        if (got <= 0) break;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
    return {};
}

int BackgroundProgram::SignalAndWait(int signal_number)
{
    if (pid_ <= 0) return -1;
    kill(pid_, signal_number);
    const int code = WaitForExit(pid_);
    // Once the child is reaped the system may give its number to another process, so it must not
    // be signalled again.
    pid_ = -1;
    return code;
}

// Checks every 10 ms instead of blocking. A limit of 20000 allows 2001 checks, about 20 seconds,
// before the child is killed.
int BackgroundProgram::SignalAndWaitWithin(int signal_number, int milliseconds)
{
    if (pid_ <= 0) return -1;
    kill(pid_, signal_number);
    constexpr int kStepMs = 10;
    for (int waited = 0; waited <= milliseconds; waited += kStepMs) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        // waitpid gives 0 while the child runs. A negative value means it cannot be waited for,
        // which ends the loop with -1, as does death by a signal.
        if (done == pid_ || done < 0) {
            const bool exited = done == pid_ && WIFEXITED(status);
            pid_ = -1;
            return exited ? WEXITSTATUS(status) : -1;
        }
        usleep(kStepMs * 1000);
    }
    // SIGKILL cannot be caught or ignored, so the blocking wait after it can reap the child. The
    // separate result tells a forced end from a normal exit.
    kill(pid_, SIGKILL);
    WaitForExit(pid_);
    pid_ = -1;
    return kStillRunning;
}

}  // namespace ombrix::test
