#include "core/platform/regular_file.h"

#include "core/platform/owned_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ombrix::platform {
namespace {

FileReadError OpenError(int error, FileOwner owner)
{
    switch (error) {
        case ELOOP:  // O_NOFOLLOW met a link
            return owner == FileOwner::User ? FileReadError::NotOwn : FileReadError::Unreadable;
        case ENOENT:
        case ENOTDIR:
            return FileReadError::Missing;
        case ENXIO:  // a socket, or a device with nothing behind it
            return FileReadError::NotRegular;
        default:
            return FileReadError::Unreadable;
    }
}

bool IsUsersOwn(const struct stat& info)
{
    return info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

FileBytes ReadRegularFile(const std::filesystem::path& path, std::size_t cap, OverCap overCap,
                          FileOwner owner)
{
    FileBytes out;
    const bool usersOwn = owner == FileOwner::User;
    // Anything but a regular file is refused before it is opened (opening a device may do
    // things); the check on the open descriptor below is the one that counts.
    struct stat info
    {
    };
    const int named = usersOwn ? ::lstat(path.c_str(), &info) : ::stat(path.c_str(), &info);
    if (named == 0 && usersOwn && S_ISLNK(info.st_mode)) {
        out.error = FileReadError::NotOwn;
        return out;
    }
    if (named == 0 && !S_ISREG(info.st_mode)) {
        out.error = FileReadError::NotRegular;
        return out;
    }
    // O_NONBLOCK: should a FIFO take the file's place meanwhile, opening it does not wait.
    const OwnedFd fd(::open(
        path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (usersOwn ? O_NOFOLLOW : 0)));
    if (fd.get() < 0) {
        out.error = OpenError(errno, owner);
        return out;
    }
    if (::fstat(fd.get(), &info) != 0) {
        out.error = FileReadError::Unreadable;
        return out;
    }
    if (!S_ISREG(info.st_mode)) {
        out.error = FileReadError::NotRegular;
        return out;
    }
    if (usersOwn && !IsUsersOwn(info)) {
        out.error = FileReadError::NotOwn;
        return out;
    }
    const auto size = static_cast<unsigned long long>(std::max<off_t>(info.st_size, 0));
    if (size > cap && overCap == OverCap::Refuse) {
        out.error = FileReadError::TooLarge;
        return out;
    }

    // The file may grow while it is read: one byte past the cap tells.
    const std::size_t want = cap == static_cast<std::size_t>(-1) ? cap : cap + 1;
    constexpr unsigned long long kMaxReserve = 1 << 20;
    out.bytes.reserve(static_cast<std::size_t>(std::min({size, kMaxReserve, 0ULL + cap})));
    char buffer[16384];
    while (out.bytes.size() < want) {
        const std::size_t chunk = std::min(sizeof buffer, want - out.bytes.size());
        const ssize_t n = ::read(fd.get(), buffer, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.bytes.clear();
            out.error = FileReadError::Unreadable;
            return out;
        }
        if (n == 0) break;
        out.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (out.bytes.size() > cap) {
        if (overCap == OverCap::Refuse) {
            out.bytes.clear();
            out.error = FileReadError::TooLarge;
            return out;
        }
        out.bytes.resize(cap);
    }
    return out;
}

const char* FileReadErrorText(FileReadError error)
{
    switch (error) {
        case FileReadError::None:
            return "read";
        case FileReadError::Missing:
            return "no such file";
        case FileReadError::NotRegular:
            return "not a regular file";
        case FileReadError::TooLarge:
            return "larger than this file may be";
        case FileReadError::Unreadable:
            return "cannot be read";
        case FileReadError::NotOwn:
            return "a link, another user's file, or writable by others";
    }
    return "cannot be read";
}

}  // namespace ombrix::platform
