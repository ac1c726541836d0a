#pragma once
// Child processes for tests of writers that race or die: children that start at one moment, and
// a child that loops over a step and is killed at varying points of it. Children leave with
// _exit, so nothing of the test process runs twice.

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>

namespace ombrix::test {

// Forks `count` children that call body(i) at the same moment; returns how many of them
// returned true.
inline int RunTogether(int count, const std::function<bool(int)>& body)
{
    int gate[2];
    if (::pipe(gate) != 0) return 0;
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char byte = 0;
            // The parent closing its end is the start signal for all children at once.
            while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(body(i) ? 0 : 1);
        }
        if (pid > 0) children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    int succeeded = 0;
    for (pid_t pid : children) {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            ++succeeded;
    }
    return succeeded;
}

// Forks a child that calls step(first), step(first + 1), ... (at most `limit` steps) and reports
// each finished one. After `finished` reports and `pause` yields of the processor, the child is
// killed with SIGKILL, somewhere inside a later step. Returns the number of steps reported
// (fewer than `finished` when the child ended early or was not heard from within 30 s).
inline int KillWhileLooping(const std::function<void(int)>& step, int first, int limit,
                            int finished, int pause)
{
    int progress[2];
    if (::pipe(progress) != 0) return 0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(progress[0]);
        for (int n = first; n < first + limit; ++n) {
            step(n);
            const char done = 1;
            if (::write(progress[1], &done, 1) != 1) break;
        }
        ::_exit(0);
    }
    ::close(progress[1]);
    int reported = 0;
    constexpr int kReportWaitMs = 30000;
    while (pid > 0 && reported < finished) {
        pollfd wait{progress[0], POLLIN, 0};
        if (::poll(&wait, 1, kReportWaitMs) <= 0) break;
        char byte = 0;
        if (::read(progress[0], &byte, 1) != 1) break;
        ++reported;
    }
    for (int i = 0; i < pause; ++i) ::sched_yield();
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ::close(progress[0]);
    return reported;
}

}  // namespace ombrix::test
