#pragma once
// A resolver configuration of a test's own: the calling thread moves into a mount namespace of
// its own in which /etc/resolv.conf and /etc/hosts are the test's files, so that every look-up
// made on this thread, on threads it starts and in programs it runs reads them, and never the
// machine's. The destructor returns the thread to the mount namespace and folder it had; the
// threads started in between must have ended by then (the kernel lets a thread change its
// mount namespace only while no other thread shares its root and folder).

#include <string>

namespace ombrix::test {

class ResolverFiles
{
public:
    ResolverFiles(const std::string& resolvConf, const std::string& hosts);
    ~ResolverFiles();
    ResolverFiles(const ResolverFiles&) = delete;
    ResolverFiles& operator=(const ResolverFiles&) = delete;

    // Empty when the files are in place; otherwise why not (needs root).
    const std::string& problem() const { return problem_; }

private:
    std::string problem_;
    std::string folder_;
    int homeNamespace_ = -1;
    int homeFolder_ = -1;
    bool entered_ = false;
};

// A resolv.conf that names one name server.
std::string ResolvConfFor(const std::string& nameServer);

}  // namespace ombrix::test
