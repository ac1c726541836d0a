#include "resolver_files.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace ombrix::test {
namespace {

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return !out.fail();
}

}  // namespace

ResolverFiles::ResolverFiles(const std::string& resolvConf, const std::string& hosts)
{
    if (::geteuid() != 0) {
        problem_ = "needs root to mount the resolver's files";
        return;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ombrix-resolver-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        problem_ = "no temporary folder";
        return;
    }
    folder_ = pattern;
    const std::string resolvPath = folder_ + "/resolv.conf";
    const std::string hostsPath = folder_ + "/hosts";
    if (!WriteFile(resolvPath, resolvConf) || !WriteFile(hostsPath, hosts)) {
        problem_ = "cannot write the resolver's files";
        return;
    }
    homeNamespace_ = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
    homeFolder_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (homeNamespace_ < 0 || homeFolder_ < 0 || ::unshare(CLONE_NEWNS) != 0) {
        problem_ = std::string("cannot make a mount namespace: ") + std::strerror(errno);
        return;
    }
    entered_ = true;
    // Private, so that the files mounted here stay in this namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(resolvPath.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(hostsPath.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
        problem_ = std::string("cannot mount the resolver's files: ") + std::strerror(errno);
}

ResolverFiles::~ResolverFiles()
{
    // Leaving the namespace drops it and its mounts; joining one moves the thread to its root.
    if (entered_) {
        if (::setns(homeNamespace_, CLONE_NEWNS) != 0) {
            // Whatever this thread ran next would read the files of a test that has ended.
            std::fprintf(stderr, "ResolverFiles: cannot return to the mount namespace: %s\n",
                         std::strerror(errno));
            std::abort();
        }
        [[maybe_unused]] const int back = ::fchdir(homeFolder_);
    }
    for (const int fd : {homeNamespace_, homeFolder_})
        if (fd >= 0) ::close(fd);
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::string ResolvConfFor(const std::string& nameServer)
{
    return "nameserver " + nameServer + "\n";
}

}  // namespace ombrix::test
