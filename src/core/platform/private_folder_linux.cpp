#include "core/platform/private_folder.h"

#include "core/platform/owned_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace ombrix::platform {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder above: whoever may rename its entries decides where the path leads. The user's own
// folders may be open to their group (a umask of 002 with a group of one's own is Debian's
// default for personal groups), not to everyone; root's folders to nobody but root, unless
// sticky (as /tmp is).
bool SafeAbove(const struct stat& info)
{
    const bool sticky = (info.st_mode & S_ISVTX) != 0;
    if (info.st_uid == ::geteuid()) return (info.st_mode & S_IWOTH) == 0 || sticky;
    if (info.st_uid == 0) return (info.st_mode & kOthersWrite) == 0 || sticky;
    return false;
}

bool SafeItself(const struct stat& info)
{
    return info.st_uid == ::geteuid() && (info.st_mode & kOthersWrite) == 0;
}

PrivateFolder Failed(PrivateFolderError error, const fs::path& path, std::string detail = {})
{
    PrivateFolder out;
    out.error = error;
    out.path = path.string();
    out.detail = std::move(detail);
    return out;
}

// The folder with the links of its existing part resolved; the missing part appended as named.
bool Resolve(const fs::path& folder, fs::path& resolved, std::string& detail)
{
    std::vector<fs::path> missing;
    fs::path probe = folder.lexically_normal();
    if (!probe.has_filename() && probe != probe.root_path()) probe = probe.parent_path();
    for (;;) {
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(probe.c_str(), nullptr),
                                                               &std::free);
        if (real) {
            resolved = real.get();
            break;
        }
        if (errno != ENOENT || probe == probe.root_path() || !probe.has_filename()) {
            detail = std::strerror(errno);
            return false;
        }
        missing.push_back(probe.filename());
        probe = probe.parent_path();
    }
    for (auto part = missing.rbegin(); part != missing.rend(); ++part) resolved /= *part;
    return true;
}

}  // namespace

PrivateFolder MakePrivateFolder(const fs::path& folder)
{
    if (!folder.is_absolute())
        return Failed(PrivateFolderError::Unusable, folder, "not an absolute path");
    fs::path resolved;
    std::string detail;
    if (!Resolve(folder, resolved, detail))
        return Failed(PrivateFolderError::Unusable, folder, detail);

    OwnedFd dir(::open("/", kFolderFlags));
    fs::path walked = "/";
    struct stat info
    {
    };
    for (const fs::path& part : resolved.relative_path()) {
        if (dir.get() < 0 || ::fstat(dir.get(), &info) != 0)
            return Failed(PrivateFolderError::Unusable, walked, std::strerror(errno));
        if (!SafeAbove(info)) return Failed(PrivateFolderError::NotPrivate, walked);
        const fs::path next = walked / part;
        int fd = ::openat(dir.get(), part.c_str(), kFolderFlags);
        if (fd < 0 && errno == ENOENT) {
            if (::mkdirat(dir.get(), part.c_str(), 0700) != 0 && errno != EEXIST)
                return Failed(PrivateFolderError::Unusable, next, std::strerror(errno));
            fd = ::openat(dir.get(), part.c_str(), kFolderFlags);
        }
        if (fd < 0) {
            // A link where the resolved path had a folder was put there meanwhile.
            if (errno == ELOOP) return Failed(PrivateFolderError::NotPrivate, next);
            return Failed(PrivateFolderError::Unusable, next, std::strerror(errno));
        }
        dir.reset(fd);
        walked = next;
    }
    if (::fstat(dir.get(), &info) != 0)
        return Failed(PrivateFolderError::Unusable, walked, std::strerror(errno));
    if (!SafeItself(info)) return Failed(PrivateFolderError::NotPrivate, walked);
    // What is in it (the account, the last line) is the user's business alone.
    if ((info.st_mode & 07777) != 0700 && ::fchmod(dir.get(), 0700) != 0)
        return Failed(PrivateFolderError::Unusable, walked, std::strerror(errno));
    PrivateFolder out;
    out.folder = walked.string();
    if (out.folder.back() != '/') out.folder.push_back('/');
    return out;
}

}  // namespace ombrix::platform
