#include "core/platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ombrix::platform {
namespace {

constexpr std::chrono::milliseconds kFirstPause{1};
constexpr std::chrono::milliseconds kLongestPause{50};

void Pause(std::chrono::milliseconds length)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(length).count();
    timespec pause{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

}  // namespace

std::filesystem::path FileLock::LockFileOf(const std::filesystem::path& file)
{
    return file.string() + ".lock";
}

std::optional<FileLock> FileLock::Take(const std::filesystem::path& file, Mode mode,
                                       std::chrono::milliseconds wait)
{
    const std::string lockFile = LockFileOf(file).string();
    int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A folder we may read but not write still lets readers share an existing lock file.
    if (fd < 0 && mode == Mode::Shared) fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    FileLock lock(fd);

    // A blocking flock could wait for ever on a stopped holder; polling with growing pauses
    // bounds the wait. Holders keep the lock only for one small file write.
    const int operation = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::chrono::milliseconds pause = kFirstPause;
    while (::flock(fd, operation) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return std::nullopt;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return std::nullopt;
        Pause(std::min(
            {pause, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)}));
        pause = std::min(pause * 2, kLongestPause);
    }
    return lock;
}

}  // namespace ombrix::platform
