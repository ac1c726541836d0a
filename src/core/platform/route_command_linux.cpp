/*
 * Starts the first installed route tool with a fixed environment and its standard streams on
 * /dev/null. StartRouteAdd asks RouteToolPath for the program, builds the arguments, spawns it and
 * passes the process id to a detached thread that collects its exit status. The caller learns only
 * whether the start worked.
 */
#include "core/platform/route_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>
#include <vector>

namespace ombrix::platform {
namespace {

// Fixed places, not PATH: an ordinary user's PATH on Debian lacks /usr/sbin, and a PATH
// entry must not decide which program changes the routing table.
constexpr std::array kToolCandidates = {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"};

// Without a waitpid the finished child would stay a zombie for as long as this process lives. The
// exit status is dropped, and only an interrupted wait is repeated.
void ReapInBackground(pid_t child)
{
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

std::string RouteToolPath()
{
    for (const char* candidate : kToolCandidates)
        if (::access(candidate, X_OK) == 0) return candidate;
    return {};
}

bool StartRouteAdd(const std::string& destination, int prefixLength, const std::string& gateway)
{
    const std::string tool = RouteToolPath();
    if (tool.empty()) return false;
    // A prefix length of 24 gives "DESTINATION/24" as one argument.
    std::string target = destination + "/" + std::to_string(prefixLength);
    // argv needs writable char pointers, so each text gets a local string that lives until
    // posix_spawn has returned.
    std::string gatewayText = gateway;
    std::string toolText = tool;
    std::string route = "route";
    std::string add = "add";
    std::string via = "via";
    std::vector<char*> argv = {toolText.data(), route.data(),       add.data(), target.data(),
                               via.data(),      gatewayText.data(), nullptr};
    std::string pathEntry = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    std::string localeEntry = "LC_ALL=C";
    std::vector<char*> envp = {pathEntry.data(), localeEntry.data(), nullptr};

    // The tool's messages go nowhere, like the hidden window of a route utility.
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return false;
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    // posix_spawn returns the error number itself and does not report through errno. The file
    // actions are freed before the result is looked at, so both outcomes release them.
    const int failed =
        ::posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    ReapInBackground(child);
    return true;
}

}  // namespace ombrix::platform
