#pragma once
// What a dial needs of this system, checked one by one: NetworkManager, its L2TP plugin and
// whether that plugin can negotiate MPPE, the tunnel daemon and pppd, the kernel's PPP and L2TP
// modules, the user's right to activate connections, and the service. Each finding says in
// Chinese what was found and how to fix it. The probes are given, so that every answer can be
// tested; `SystemDoctorProbes` (dial_doctor_system.cpp) asks the system.

#include "core/platform/l2tp_system.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::session {

// The first plugin version that negotiates MPPE: earlier ones write "noccp" into pppd's options
// whatever the profile asks for.
inline constexpr std::string_view kMppePluginVersion = "1.20.12";

// Whether a plugin of that version (upstream's "1.20.8" or Debian's "1.20.8-1+deb12u1") can
// negotiate MPPE; nothing when the version is unknown or unreadable.
std::optional<bool> PluginNegotiatesMppe(std::string_view version);

// What the user reads when the plugin cannot negotiate MPPE, before a dial and in its failure.
std::string MppeUnavailableText(std::string_view version);

enum class FindingLevel
{
    Ok,
    Warning,  // a dial may work, or may ask for something
    Blocking  // a dial cannot work until it is fixed
};

struct Finding
{
    std::string check;  // a stable word: "networkmanager", "l2tp-plugin", "module-l2tp_ppp", …
    FindingLevel level = FindingLevel::Ok;
    std::string text;  // what was found
    std::string fix;   // what to do; empty when nothing is to be done

    bool operator==(const Finding&) const = default;
};

// NetworkManager's answer to GetPermissions for one action.
enum class Permission
{
    Yes,
    Auth,  // after an administrator's authentication
    No,
    Unknown
};

struct DoctorProbes
{
    // NetworkManager's version; nothing when it does not answer on the system bus.
    std::function<std::optional<std::string>()> networkManager;
    std::function<platform::L2tpPluginFacts()> plugin;
    // The path of the first of the programs found; empty when none is.
    std::function<std::string(const std::vector<std::string>&)> program;
    std::function<platform::ModuleState(std::string_view)> kernelModule;
    // NetworkManager's answer for the action ("org.freedesktop.NetworkManager.…").
    std::function<Permission(std::string_view)> permission;
    // PluginOptionsRefuseCompression of the connection with that profile UUID (1, 0 or -1).
    std::function<int(std::string_view)> pluginOptions;
    // Whether the service answers; the text names it (its address).
    std::function<bool()> service;
    std::string serviceName;
};

// Every finding, in the order above. Without NetworkManager the permission is not asked; a
// probe left unset is not checked.
std::vector<Finding> Diagnose(const DoctorProbes& probes);

// The checks that need neither NetworkManager nor the service: what the dial-failure box can
// name when NetworkManager gave no reason.
std::vector<Finding> DiagnoseLocal(const DoctorProbes& probes);

// True when no finding blocks a dial.
bool DialCanWork(const std::vector<Finding>& findings);

// The first blocking finding; null when none blocks.
const Finding* FirstBlocking(const std::vector<Finding>& findings);

// Whether the connection that came up (its profile's UUID) runs without MPPE: the pppd options
// the plugin wrote say so where they can be read, else the plugin's version does. False when
// neither is known.
bool LinkWithoutEncryption(const DoctorProbes& probes, const platform::L2tpPluginFacts& plugin,
                           std::string_view connectionUuid);

// The probes that ask this system.
DoctorProbes SystemDoctorProbes();

}  // namespace ombrix::session
