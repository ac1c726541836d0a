#pragma once
// What the system has for an L2TP dial besides NetworkManager itself: the L2TP plugin (found by
// its .name file, as NetworkManager finds it) and its version, the tunnel daemons and pppd, and
// the kernel's PPP and L2TP modules. Every probe reads files only (and asks dpkg-query when the
// plugin's program does not name its version); nothing here changes the system.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform {

struct L2tpPluginFacts
{
    bool installed = false;
    std::string program;  // the plugin's service program its .name file names
    std::string version;  // e.g. "1.20.8" or Debian's "1.20.8-1+deb12u1"; empty: unknown
};

// Folders NetworkManager reads VPN plugins' .name files from: /usr/lib/NetworkManager/VPN and
// /etc/NetworkManager/VPN, or the colon-separated list of OMBRIX_VPN_PLUGIN_DIRS where that is
// set (tests that stand in for NetworkManager stand in for its plugin too).
std::vector<std::filesystem::path> VpnPluginFolders();

// The plugin whose .name file names the L2TP service, in those folders. Its version is the one
// its program announces ("nm-l2tp-service (version X)"), else the Debian package's.
L2tpPluginFacts FindL2tpPlugin(const std::vector<std::filesystem::path>& folders);
L2tpPluginFacts FindL2tpPlugin();

// The version a plugin program's bytes announce; empty when they announce none.
std::string AnnouncedPluginVersion(std::string_view programBytes);

// The first of the names found as an executable file in the system's program folders
// (/usr/sbin, /usr/bin, /sbin, /bin, /usr/local/sbin, /usr/local/bin); empty when none is.
std::string FindSystemProgram(const std::vector<std::string>& names);

enum class ModuleState
{
    Loaded,    // in /proc/modules (or /sys/module)
    BuiltIn,   // part of the kernel (modules.builtin)
    Loadable,  // a module file of the running kernel (modules.dep)
    Missing,   // none of these
    Unknown    // the kernel's module lists cannot be read
};

// Where a kernel's module lists lie (tests give folders of their own).
struct ModuleFolders
{
    std::filesystem::path procModules = "/proc/modules";
    std::filesystem::path sysModule = "/sys/module";
    std::filesystem::path kernelModules;  // empty: /lib/modules/RELEASE of the running kernel
};

ModuleState KernelModuleState(std::string_view module, const ModuleFolders& folders = {});

// Whether the pppd options the plugin wrote for a connection (its profile's UUID) turn
// compression control off ("noccp"), which rules MPPE out: 1 yes, 0 no, -1 unreadable.
int PluginOptionsRefuseCompression(std::string_view connectionUuid,
                                   const std::filesystem::path& runFolder = "/run");

}  // namespace ombrix::platform
