#include "core/platform/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ombrix::platform {
namespace {

// Between fork and exec only async-signal-safe calls are made: the parent has other threads.

void Report(int pipeFd, int error)
{
    while (::write(pipeFd, &error, sizeof error) < 0 && errno == EINTR) {
    }
}

// Closes every descriptor from 3 up except `keep`.
void CloseInherited(int keep)
{
    const auto k = static_cast<unsigned>(keep);
    const bool below = k == 3 || ::close_range(3, k - 1, 0) == 0;
    if (below && ::close_range(k + 1, ~0U, 0) == 0) return;
    rlimit limit{};
    const int last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                         ? static_cast<int>(limit.rlim_cur)
                         : 65536;
    for (int fd = 3; fd < last; ++fd)
        if (fd != keep) ::close(fd);
}

void ResetSignals()
{
    struct sigaction standard
    {
    };
    standard.sa_handler = SIG_DFL;
    ::sigemptyset(&standard.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &standard, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

bool StreamsToNull()
{
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) return false;
    for (int fd = 0; fd <= 2; ++fd)
        if (::dup2(null, fd) < 0) return false;
    if (null > 2) ::close(null);
    return true;
}

// The grandchild: becomes the program, or reports why it could not.
[[noreturn]] void RunProgram(const char* program, const char* folder, char* const* argv,
                             int reportFd)
{
    if (::chdir(folder) != 0 || !StreamsToNull()) {
        Report(reportFd, errno);
        ::_exit(127);
    }
    ::execv(program, argv);
    Report(reportFd, errno);
    ::_exit(127);
}

// The middle process: leaves our session, starts the program and exits.
[[noreturn]] void RunMiddle(const char* program, const char* folder, char* const* argv,
                            int reportFd)
{
    ResetSignals();
    CloseInherited(reportFd);
    if (::setsid() < 0) {
        Report(reportFd, errno);
        ::_exit(1);
    }
    const pid_t child = ::fork();
    if (child < 0) {
        Report(reportFd, errno);
        ::_exit(1);
    }
    if (child == 0) RunProgram(program, folder, argv, reportFd);
    ::_exit(0);
}

}  // namespace

bool StartDetached(const std::filesystem::path& program, const std::filesystem::path& workingFolder)
{
    std::error_code error;
    std::string path = std::filesystem::absolute(program, error).string();
    if (error) return false;
    const std::string folder = workingFolder.string();
    char* const argv[] = {path.data(), nullptr};

    // Closed on a successful exec; anything written to it is the errno of a failed step.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (middle == 0) {
        ::close(report[0]);
        RunMiddle(path.c_str(), folder.c_str(), argv, report[1]);
    }
    ::close(report[1]);
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    return got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace ombrix::platform
