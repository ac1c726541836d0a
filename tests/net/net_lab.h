#pragma once
// Two network namespaces of a test's own, "near" and "far", joined by a veth pair:
//   near: vnear 192.168.77.1/24, route 10.77.0.0/16 via 192.168.77.2
//   far:  vfar  192.168.77.2/24, every address of 10.77.0.0/16 local (route "local" on lo),
//         kernel echo replies off, so only the echo responder answers.
// The test thread enters "near"; probes then reach 10.77.x.y in "far" and nothing else.
// Names are unique per run; the destructor deletes both namespaces, also after a failure,
// and the constructor removes namespaces left behind by runs that died.

#include <sys/types.h>

#include <string>
#include <vector>

namespace ombrix::test {

inline constexpr const char* kNearAddress = "192.168.77.1";
inline constexpr const char* kFarAddress = "192.168.77.2";

struct ProgramResult
{
    int exitCode = -1;
    std::string output;  // standard output
};

// The iproute2 tool; empty when it is not installed.
std::string IpTool();

// Runs a program with an argument vector (no shell) and waits for it. Standard error is passed
// through, or with `withStderr` collected with the output. The child joins the calling
// thread's network namespace.
ProgramResult RunProgram(const std::vector<std::string>& argv, bool withStderr = false);

class NetLab
{
public:
    NetLab();
    ~NetLab();
    NetLab(const NetLab&) = delete;
    NetLab& operator=(const NetLab&) = delete;

    // Empty when the lab is ready; otherwise why it could not be built (not root, no ip ...).
    const std::string& problem() const { return problem_; }

    const std::string& nearName() const { return near_; }
    const std::string& farName() const { return far_; }

    // Moves the calling thread into the near namespace (until the lab is destroyed).
    bool EnterNear();

    // Writes /proc/sys/<key> inside namespace `ns`, e.g. key "net/ipv4/ping_group_range".
    bool WriteSysctl(const std::string& ns, const std::string& key, const std::string& value);

    // Starts the echo responder in the far namespace and waits until it listens. The
    // responder logs every request to `logPath()`.
    bool StartResponder(const std::vector<std::string>& rules);
    void StopResponder();
    std::string logPath() const { return logPath_; }

private:
    bool Ip(const std::vector<std::string>& args);
    void RemoveStaleNamespaces();

    std::string problem_;
    std::string near_;
    std::string far_;
    std::string logPath_;
    int homeNamespace_ = -1;
    bool entered_ = false;
    bool nearMade_ = false;
    bool farMade_ = false;
    pid_t responder_ = -1;
};

}  // namespace ombrix::test
