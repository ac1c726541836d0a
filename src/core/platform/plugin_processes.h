#pragma once
// The processes that NetworkManager's L2TP plugin runs for a connection (xl2tpd or kl2tpd, and
// the pppd they start): the plugin keeps each connection's files in a folder of its own,
// /run/nm-l2tp-UUID/ (UUID: the profile's), and their command lines name that folder. A hung-up
// connection's pppd lives on for a few seconds, and when it ends the plugin ends the daemon of
// whatever connection it serves then: a new dial must wait for it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform {

// The profile UUID that a command line (its arguments joined by NUL characters, as
// /proc/PID/cmdline holds them) names through the plugin's folder; empty when none.
std::string L2tpPluginConnectionOf(std::string_view commandLine);

// The profile UUIDs of the plugin's processes that run now, each once, read from the process
// folders below `procRoot`. Processes that end while they are read are skipped, and so are
// those of another network namespace than this process's (another NetworkManager's plugin).
std::vector<std::string> L2tpPluginConnections(const std::filesystem::path& procRoot = "/proc");

}  // namespace ombrix::platform
