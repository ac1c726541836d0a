#pragma once
// An advisory lock (flock) that serialises the read-modify-write of one file among processes:
// it is held on "<file>.lock" in the same folder, never on the file itself, because the file is
// replaced by rename and a lock on the old inode would guard nothing. The lock file stays; a
// process that dies releases its lock with its descriptors.

#include "core/platform/owned_fd.h"

#include <chrono>
#include <filesystem>
#include <optional>

namespace ombrix::platform {

class FileLock
{
public:
    enum class Mode
    {
        Shared,    // readers that must not see a writer halfway through a longer change
        Exclusive  // writers
    };

    // How long Take waits for another holder before it gives up.
    static constexpr std::chrono::milliseconds kDefaultWait{10000};

    // Takes the lock of `file`, creating the lock file (0600) as needed. Nothing when the lock
    // file cannot be opened or another holder keeps the lock longer than `wait`.
    static std::optional<FileLock> Take(const std::filesystem::path& file, Mode mode,
                                        std::chrono::milliseconds wait = kDefaultWait);

    FileLock(FileLock&& other) noexcept = default;
    FileLock& operator=(FileLock&& other) noexcept = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() = default;

    // "<file>.lock"
    static std::filesystem::path LockFileOf(const std::filesystem::path& file);

private:
    explicit FileLock(int fd) : fd_(fd) {}
    // Closing the last descriptor of the open file releases the lock.
    OwnedFd fd_;
};

}  // namespace ombrix::platform
