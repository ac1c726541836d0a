#include "core/platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ombrix::platform {
namespace {

// Closes the descriptor when the read is over, whichever way it ends.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

FileReadError OpenError(int error)
{
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return FileReadError::Missing;
        case ENXIO:  // a socket, or a device with nothing behind it
            return FileReadError::NotRegular;
        default:
            return FileReadError::Unreadable;
    }
}

}  // namespace

FileBytes ReadRegularFile(const std::filesystem::path& path, std::size_t cap, OverCap overCap)
{
    FileBytes out;
    // Anything but a regular file is refused before it is opened (opening a device may do
    // things); the check on the open descriptor below is the one that counts.
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        out.error = FileReadError::NotRegular;
        return out;
    }
    // O_NONBLOCK: should a FIFO take the file's place meanwhile, opening it does not wait.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        out.error = OpenError(errno);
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
    }
    return "cannot be read";
}

}  // namespace ombrix::platform
