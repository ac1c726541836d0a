#include "core/platform/program_output.h"

#include "core/platform/owned_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// POSIX leaves this declaration to the program; the child is given the caller's environment
// through it.
extern char** environ;

namespace ombrix::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time-out as waiting without end.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads the pipe until the program closes it, the limit is reached or the time is up. False
// when the time ran out first.
bool Collect(int fd, std::string& out, std::size_t limit, Clock::time_point deadline)
{
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // Does not block, as poll has just reported data or a hang-up; a hang-up with nothing left
        // reads as 0.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        // Output past the limit is still read but dropped, so the program does not stall on a full
        // pipe. With a limit of 65536 and 65000 bytes held, a read of 4096 adds 536.
        const std::size_t room = limit - std::min(limit, out.size());
        out.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    }
}

// Reaps the program; a program still running at the deadline is killed first. False when it
// had to be killed.
bool Reap(pid_t child, int& status, Clock::time_point deadline)
{
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) return true;
        // The child cannot be waited for, so no signal is sent to its number either.
        if (done < 0 && errno != EINTR) return false;
        // Checked after waitpid, so a program that has already ended counts as ended even with no
        // time left.
        if (done == 0 && MillisecondsLeft(deadline) == 0) break;
        // With no descriptors, poll is just a sleep, here of at most 10 ms between checks.
        if (done == 0) ::poll(nullptr, 0, std::min(10, MillisecondsLeft(deadline)));
    }
    ::kill(child, SIGKILL);
    // Collects the killed child, which would otherwise remain as a zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

}  // namespace

ProgramOutput RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                         std::size_t outputLimit)
{
    ProgramOutput result;
    if (argv.empty()) return result;
    std::vector<char*> args;
    std::vector<std::string> copies = argv;
    for (std::string& a : copies) args.push_back(a.data());
    args.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    OwnedFd outputRead(pipeFds[0]);
    OwnedFd outputWrite(pipeFds[1]);
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return result;
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, outputWrite.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int failed = ::posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // Only the child writes now: its end of the pipe closing is what Collect waits for.
    outputWrite.reset();
    if (failed != 0) return result;

    const Clock::time_point deadline = Clock::now() + limit;
    const bool closed = Collect(outputRead.get(), result.output, outputLimit, deadline);
    // A child still writing meets a closed pipe and ends before it is reaped.
    outputRead.reset();
    int status = 0;
    const bool ended = Reap(child, status, closed ? deadline : Clock::now());
    result.ran = ended;
    if (ended && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace ombrix::platform
