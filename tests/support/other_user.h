#pragma once
// Files and folders of another user, for tests of what the client refuses to trust: shell
// commands run as the user nobody (65534, no supplementary groups) through setpriv. Only root
// can do this; tests skip otherwise.

#include "support/child_process.h"

#include <unistd.h>

#include <string>

namespace ombrix::test {

inline constexpr unsigned kOtherUserId = 65534;

inline bool CanActAsOtherUser()
{
    return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0;
}

// Runs `command` with /bin/sh as nobody; `workDir` (root's) holds the command's output files.
// True when it exits with 0.
inline bool RunAsOtherUser(const std::string& command, const std::string& workDir)
{
    return RunProgram(
               "/usr/bin/setpriv",
               {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c", command}, "",
               workDir)
               .exit_code == 0;
}

}  // namespace ombrix::test
