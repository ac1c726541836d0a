#include "core/platform/atomic_file.h"
#include "core/platform/owned_fd.h"
#include "core/platform/regular_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace ombrix::platform {
namespace {

// write may take fewer bytes than asked: if it takes 4096 of 10000, the loop goes on with the
// other 5904. A call interrupted by a signal is repeated.
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// mkstemp's template and our own names end in six letters or digits.
constexpr std::size_t kTemporarySuffixLength = 6;
constexpr int kNameAttempts = 64;

// A bare file name has no parent, so its folder is the current one. Temporaries share the target's
// folder because rename does not work across file systems.
std::string FolderOf(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path().string() : std::string(".");
}

int OpenUnnamed(const std::filesystem::path& path)
{
    // 0600 until WriteContent sets the final mode.
    return ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

bool WriteContent(int fd, std::string_view bytes, mode_t mode)
{
    // fchmod sets the exact mode, which open would reduce by the umask. fsync comes before the
    // caller's rename, so that the target name is not given to content still on its way to disk.
    return ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
}

std::string RandomSuffix()
{
    static constexpr char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[kTemporarySuffixLength] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // Only uniqueness matters here; the clock and the process id give enough of it.
        const auto seed = static_cast<unsigned long long>(::getpid()) ^
                          static_cast<unsigned long long>(
                              std::chrono::steady_clock::now().time_since_epoch().count());
        for (std::size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>(seed >> (8 * i));
    }
    std::string suffix;
    // The alphabet has 62 characters, its closing zero left out: byte 64 gives index 2, the letter
    // c.
    for (unsigned char byte : random) suffix.push_back(kAlphabet[byte % (sizeof kAlphabet - 1)]);
    return suffix;
}

// Gives the unnamed file a temporary name beside `path` (the same pattern as mkstemp's).
bool LinkUnnamed(int fd, const std::filesystem::path& path, std::string& temp)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temp = path.string() + "." + RandomSuffix();
        // Following the /proc link makes linkat name the open file itself, not the link.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        // Only a name already taken is worth another try.
        if (errno != EEXIST) return false;
    }
    return false;
}

bool RenameOver(const std::string& temp, const std::filesystem::path& path)
{
    if (::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t limit)
{
    FileBytes read = ReadRegularFile(path, limit, OverCap::TakePrefix);
    if (!read) return std::nullopt;
    return std::move(read.bytes);
}

bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode)
{
    struct stat existing
    {
    };
    if (::stat(path.c_str(), &existing) == 0) mode = existing.st_mode & 07777;

    // An unnamed file first: a writer killed before the rename leaves nothing behind. It gets a
    // name only for the instant between link and rename.
    if (OwnedFd unnamed(OpenUnnamed(path)); unnamed.valid()) {
        if (!WriteContent(unnamed.get(), bytes, mode)) return false;
        std::string temp;
        const bool named = LinkUnnamed(unnamed.get(), path, temp);
        unnamed.reset();
        if (named) return RenameOver(temp, path);
        // Without /proc the file cannot be named: write it again the classic way.
    }

    std::string temp = path.string() + ".XXXXXX";
    OwnedFd fd(::mkstemp(temp.data()));
    if (!fd.valid()) return false;
    bool ok = WriteContent(fd.get(), bytes, mode);
    // A late write error may show only at close.
    ok = fd.close() && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    return RenameOver(temp, path);
}

// For a.txt the name a.txt.Ab3xY9 fits, with 5 + 1 + 6 = 12 characters. The length check also
// keeps the later index into `name` in range.
bool IsTemporaryOf(const std::filesystem::path& path, std::string_view name)
{
    const std::string base = path.filename().string();
    if (name.size() != base.size() + 1 + kTemporarySuffixLength) return false;
    if (!name.starts_with(base) || name[base.size()] != '.') return false;
    const std::string_view suffix = name.substr(base.size() + 1);
    return std::all_of(suffix.begin(), suffix.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// A temporary still in use looks the same as a stale one, so call this while no writer of `path`
// is at work.
std::size_t RemoveStaleTemporaries(const std::filesystem::path& path)
{
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return 0;
    std::size_t removed = 0;
    // Bounded by the folder's entries; a failing step ends the walk.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::filesystem::path entry = it->path();
        if (!IsTemporaryOf(path, entry.filename().string())) continue;
        struct stat st
        {
        };
        // lstat does not follow links, so a symbolic link with a fitting name is left alone.
        if (::lstat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(entry.c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace ombrix::platform
