#pragma once
// A phone-book entry as NetworkManager's connection settings (the a{sa{sv}} dictionary of its
// D-Bus interface) in plain C++ data, and what the dialer reads back from such a dictionary.
// No bus here: both directions are pure functions, tested and fuzzed without NetworkManager.

#include "core/platform/ras.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ombrix::platform {

// The D-Bus types the settings use, each as its C++ form; pairs keep the order they are written
// in. A value of any other type is left out when a dictionary is read from the bus.
using NmStringPairs = std::vector<std::pair<std::string, std::string>>;  // a{ss}
using NmScalar = std::variant<bool, std::uint32_t, std::string>;         // b, u, s
using NmAttributes = std::vector<std::pair<std::string, NmScalar>>;      // a{sv} of scalars
using NmValue = std::variant<bool,                                       // b
                             std::uint32_t,                              // u
                             std::string,                                // s
                             std::vector<std::string>,                   // as
                             NmStringPairs,                              // a{ss}
                             std::vector<NmAttributes>>;                 // aa{sv}
using NmSetting = std::vector<std::pair<std::string, NmValue>>;          // a{sv}
using NmSettings = std::vector<std::pair<std::string, NmSetting>>;       // a{sa{sv}}

// The name of the L2TP plugin's service, as the profile and the plugin's .name file say it.
inline constexpr const char* kNmL2tpService = "org.freedesktop.NetworkManager.l2tp";

// pppd's echo requests on the link: one every kLcpEchoInterval seconds, the peer counted gone
// after kLcpEchoFailure unanswered in a row.
inline constexpr int kLcpEchoInterval = 5;
inline constexpr int kLcpEchoFailure = 4;

// What a profile is made from besides the entry record.
struct NmProfileParts
{
    std::string_view id;        // the entry's name
    std::string_view uuid;      // NetworkManager knows the profile by it when it is replaced
    std::string_view owner;     // "user:NAME:", NetworkManager's form; empty: no permissions
    std::string_view userName;  // empty: none in the profile
    const std::string* password = nullptr;  // null: no secret in the profile
};

// The profile's settings: the connection, the L2TP plugin's data (and the secret when given),
// IPv4 with the entry's routes, IPv6 off.
NmSettings EncodeProfile(const RasEntry& entry, const NmProfileParts& parts);

// Overwrites the secrets that a dictionary holds, before it is dropped.
void WipeSecrets(NmSettings& settings);

// What the dialer needs of a profile it finds.
struct NmProfileView
{
    std::string id;
    std::string gateway;  // the plugin's "gateway": the VPN server
    std::vector<RasRoute> routes;

    bool operator==(const NmProfileView&) const = default;
};

// Reads any dictionary: a value of another type than expected counts as absent, of a repeated
// key the last counts (repeated route lists add up), and a route takes the attributes it has.
NmProfileView DecodeProfile(const NmSettings& settings);

}  // namespace ombrix::platform
