/*
 * Builds two network namespaces joined by a veth pair, and runs programs and an echo responder in
 * them. The constructor makes the namespaces, addresses and routes by calling the ip tool; a
 * failure ends up as text in problem_, which callers check before EnterNear moves their thread to
 * the near side. StartResponder then starts the responder on the far side and waits until it says
 * it is ready. Namespace membership belongs to a thread, so a lab should be destroyed on the
 * thread that entered it, where the destructor can switch back before deleting the namespaces.
 */
#include "net_lab.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace ombrix::test {
namespace {

// Names run prefix, process id, counter, side, as in "ombrix-t-1234-0-near"; RemoveStaleNamespaces
// reads the process id right after this prefix.
constexpr const char* kPrefix = "ombrix-t-";

// The pointers lead into the strings of `words`, which must stay alive and unchanged while the
// result is in use.
std::vector<char*> ArgvOf(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// Spawns with stdout (and, with `withStderr`, stderr) to `outFd`; inherited when -1.
pid_t Spawn(std::vector<std::string> words, int outFd, bool withStderr = false)
{
    std::vector<char*> argv = ArgvOf(words);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The duplicate made by dup2 does not carry close-on-exec, so the child keeps its stdout while
    // the original pipe ends close at exec.
    if (outFd >= 0) ::posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    if (outFd >= 0 && withStderr)
        ::posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawnp returns its error number, and the pid is set back to -1 so that callers have
    // one failure value to test.
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Gives the exit code, or -1 when the child was ended by a signal or could not be waited for.
int WaitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `work` on a thread of its own that has joined namespace `ns` first.
template <typename Work>
bool InNamespace(const std::string& ns, Work work)
{
    // setns moves just the calling thread, so a short-lived one does the work and the caller stays
    // where it was. Joining at once keeps the captured references valid and makes `done` readable
    // without a lock. It stays false if the namespace cannot be opened or joined.
    bool done = false;
    std::thread([&] {
        const int fd = ::open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        const bool joined = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        if (joined) done = work();
    }).join();
    return done;
}

// Signal 0 checks for existence without sending anything; EPERM means that the process exists but
// belongs to someone else.
bool ProcessAlive(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

std::string IpTool()
{
    for (const char* candidate : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (::access(candidate, X_OK) == 0) return candidate;
    return {};
}

ProgramResult RunProgram(const std::vector<std::string>& argv, bool withStderr)
{
    ProgramResult result;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    // The parent's copy of the write end is closed right after the spawn; while it stayed open,
    // the read loop would never see the end of the output.
    const pid_t pid = Spawn(argv, pipeFds[1], withStderr);
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return result;
    }
    char buffer[4096];
    // Output is drained before the wait, because a child that fills the pipe would block and never
    // exit.
    for (;;) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got > 0) {
            result.output.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    ::close(pipeFds[0]);
    result.exitCode = WaitFor(pid);
    return result;
}

NetLab::NetLab()
{
    if (::geteuid() != 0) {
        problem_ = "needs root to make network namespaces";
        return;
    }
    if (IpTool().empty()) {
        problem_ = "needs iproute2 (ip)";
        return;
    }
    RemoveStaleNamespaces();
    static std::atomic<int> counter{0};
    // The process id separates test programs running at once, and the counter separates labs
    // within one program.
    const std::string stem = kPrefix + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    near_ = stem + "-near";
    far_ = stem + "-far";
    logPath_ = (std::filesystem::temp_directory_path() / (stem + "-responder.log")).string();

    nearMade_ = Ip({"netns", "add", near_});
    farMade_ = nearMade_ && Ip({"netns", "add", far_});
    const bool built =
        farMade_ &&
        Ip({"-n", near_, "link", "add", "vnear", "type", "veth", "peer", "name", "vfar", "netns",
            far_}) &&
        Ip({"-n", near_, "link", "set", "lo", "up"}) &&
        Ip({"-n", far_, "link", "set", "lo", "up"}) &&
        Ip({"-n", near_, "addr", "add", std::string(kNearAddress) + "/24", "dev", "vnear"}) &&
        Ip({"-n", far_, "addr", "add", std::string(kFarAddress) + "/24", "dev", "vfar"}) &&
        Ip({"-n", near_, "link", "set", "vnear", "up"}) &&
        Ip({"-n", far_, "link", "set", "vfar", "up"}) &&
        Ip({"-n", far_, "route", "add", "local", "10.77.0.0/16", "dev", "lo"}) &&
        Ip({"-n", near_, "route", "add", "10.77.0.0/16", "via", kFarAddress}) &&
        WriteSysctl(far_, "net/ipv4/icmp_echo_ignore_all", "1");
    if (!built) problem_ = "cannot build the network namespaces (ip netns / veth)";
}

NetLab::~NetLab()
{
    StopResponder();
    if (homeNamespace_ >= 0) {
        // The thread goes home before the namespaces are deleted, so that later tests on it do not
        // run inside this lab.
        if (entered_) ::setns(homeNamespace_, CLONE_NEWNET);
        ::close(homeNamespace_);
    }
    if (nearMade_) Ip({"netns", "del", near_});
    if (farMade_) Ip({"netns", "del", far_});
    if (!logPath_.empty()) std::remove(logPath_.c_str());
}

bool NetLab::Ip(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {IpTool()};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = Spawn(argv, -1);
    return pid >= 0 && WaitFor(pid) == 0;
}

void NetLab::RemoveStaleNamespaces()
{
    // With an error code, a missing directory gives an empty loop instead of an exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/var/run/netns", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kPrefix, 0) != 0) continue;
        // atol stops at the first dash, so "1234-0-near" gives 1234; a name without a number gives
        // 0 and is left alone below.
        const pid_t owner =
            static_cast<pid_t>(std::atol(name.c_str() + std::string(kPrefix).size()));
        if (owner > 0 && !ProcessAlive(owner)) Ip({"netns", "del", name});
    }
}

bool NetLab::EnterNear()
{
    if (!problem_.empty()) return false;
    // Saved on the first call only, so entering twice does not record the near namespace as home.
    if (homeNamespace_ < 0)
        homeNamespace_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int fd = ::open(("/var/run/netns/" + near_).c_str(), O_RDONLY | O_CLOEXEC);
    if (homeNamespace_ < 0 || fd < 0) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    entered_ = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return entered_;
}

bool NetLab::WriteSysctl(const std::string& ns, const std::string& key, const std::string& value)
{
    return InNamespace(ns, [&] {
        std::ofstream file("/proc/sys/" + key);
        file << value << '\n';
        // Closing flushes the buffered value, so a write refused by the kernel shows up in fail().
        file.close();
        return !file.fail();
    });
}

bool NetLab::StartResponder(const std::vector<std::string>& rules)
{
    StopResponder();
    std::vector<std::string> argv = {OMBRIX_ECHO_RESPONDER, "--log", logPath_};
    for (const std::string& rule : rules) {
        argv.push_back("--rule");
        argv.push_back(rule);
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    // The responder inherits the far namespace from the thread that spawns it and stays there
    // after that thread ends.
    const bool started = InNamespace(far_, [&] {
        responder_ = Spawn(argv, pipeFds[1]);
        return responder_ >= 0;
    });
    ::close(pipeFds[1]);
    // Wait for "ready" (bounded: the responder exits on its own after its lifetime anyway).
    std::string line;
    pollfd entry{pipeFds[0], POLLIN, 0};
    // At most 100 polls of 100 ms, so about ten seconds. The first line may arrive in pieces, so
    // they are gathered until a newline; a read of 0 means that the responder closed its output,
    // and ends the wait early.
    for (int round = 0; started && round < 100 && line.find('\n') == std::string::npos; ++round) {
        if (::poll(&entry, 1, 100) <= 0) continue;
        char c[64];
        const ssize_t got = ::read(pipeFds[0], c, sizeof c);
        if (got <= 0) break;
        line.append(c, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    return started && line.rfind("ready", 0) == 0;
}

void NetLab::StopResponder()
{
    // Makes repeated calls harmless, as StartResponder and the destructor both begin with one.
    if (responder_ < 0) return;
    ::kill(responder_, SIGTERM);
    // Reaps the child, so no zombie remains and its process id is not signalled again.
    WaitFor(responder_);
    responder_ = -1;
}

}  // namespace ombrix::test
