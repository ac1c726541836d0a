#include "core/platform/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

namespace ombrix::platform {
namespace {

// Between fork and exec only async-signal-safe calls are made: the parent has other threads.

void Report(int pipeFd, int error)
{
    while (::write(pipeFd, &error, sizeof error) < 0 && errno == EINTR) {
    }
}

// Closes every descriptor from 3 up except `keep` and `alsoKeep` (-1: none).
void CloseInherited(int keep, int alsoKeep)
{
    int kept[2] = {keep, alsoKeep};
    if (kept[0] > kept[1]) std::swap(kept[0], kept[1]);
    unsigned from = 3;
    bool closed = true;
    for (int k : kept) {
        if (k < 3) continue;
        const auto u = static_cast<unsigned>(k);
        if (u > from) closed = closed && ::close_range(from, u - 1, 0) == 0;
        from = u + 1;
    }
    if (closed && ::close_range(from, ~0U, 0) == 0) return;
    rlimit limit{};
    const int last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                         ? static_cast<int>(limit.rlim_cur)
                         : 65536;
    for (int fd = 3; fd < last; ++fd)
        if (fd != keep && fd != alsoKeep) ::close(fd);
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

// What to execute: the file at `path`, or the open file `fd` when it is not -1.
struct Program
{
    const char* path = nullptr;
    int fd = -1;
};

// The grandchild: becomes the program, or reports why it could not.
[[noreturn]] void RunProgram(Program program, const char* folder, char* const* argv, int reportFd)
{
    if (::chdir(folder) != 0 || !StreamsToNull()) {
        Report(reportFd, errno);
        ::_exit(127);
    }
    if (program.fd >= 0)
        ::execveat(program.fd, "", argv, environ, AT_EMPTY_PATH);
    else
        ::execv(program.path, argv);
    Report(reportFd, errno);
    ::_exit(127);
}

// The middle process: leaves our session, starts the program and exits.
[[noreturn]] void RunMiddle(Program program, const char* folder, char* const* argv, int reportFd)
{
    ResetSignals();
    CloseInherited(reportFd, program.fd);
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

bool Start(Program program, std::string name, const std::filesystem::path& workingFolder)
{
    const std::string folder = workingFolder.string();
    char* const argv[] = {name.data(), nullptr};

    // Closed on a successful exec; anything written to it is the errno of a failed step.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const OwnedFd reportRead(report[0]);
    OwnedFd reportWrite(report[1]);
    const pid_t middle = ::fork();
    if (middle < 0) return false;
    if (middle == 0) {
        // The child never returns here (RunMiddle exits), so no owner closes anything in it.
        ::close(report[0]);
        RunMiddle(program, folder.c_str(), argv, report[1]);
    }
    reportWrite.reset();
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(reportRead.get(), &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    return got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool StartDetached(const std::filesystem::path& program, const std::filesystem::path& workingFolder)
{
    std::error_code error;
    const std::string path = std::filesystem::absolute(program, error).string();
    if (error) return false;
    return Start({path.c_str(), -1}, path, workingFolder);
}

std::optional<SealedProgram> SealedProgram::FromBytes(std::string_view bytes)
{
    const int fd = ::memfd_create("ombrix-program", MFD_ALLOW_SEALING | MFD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    SealedProgram program(fd);
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Execute rights on the memory file alone; nothing else can reach it.
    if (::fchmod(fd, 0500) != 0) return std::nullopt;
    constexpr int kSeals = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL;
    if (::fcntl(fd, F_ADD_SEALS, kSeals) != 0 || ::fcntl(fd, F_GET_SEALS) != kSeals)
        return std::nullopt;
    // The kernel refuses to execute a file that is open for writing (ETXTBSY), seals or not:
    // the writable descriptor gives way to a read-only one of the same memory file.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int readOnly = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (readOnly < 0) return std::nullopt;
    return SealedProgram(readOnly);
}

std::optional<std::string> SealedProgram::Bytes(std::size_t limit) const
{
    std::string bytes;
    char buffer[16384];
    // Bounded: the file cannot grow, and every round reads at least one byte or ends.
    while (bytes.size() < limit) {
        const std::size_t want = std::min(sizeof buffer, limit - bytes.size());
        const ssize_t n = ::pread(fd_.get(), buffer, want, static_cast<off_t>(bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

bool StartDetached(const SealedProgram& program, std::string_view name,
                   const std::filesystem::path& workingFolder)
{
    if (program.Descriptor() < 0) return false;
    return Start({nullptr, program.Descriptor()}, std::string(name), workingFolder);
}

}  // namespace ombrix::platform
