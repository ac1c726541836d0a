#include "core/platform/nm_profile_codec.h"

#include <algorithm>
#include <string>

namespace ombrix::platform {
namespace {

// The L2TP plugin's data: the server, the user, and the methods and encryption the entry's
// options require.
NmStringPairs PluginData(const RasEntry& entry, std::string_view userName)
{
    const std::uint32_t o = entry.options;
    NmStringPairs data = {{"gateway", entry.localPhoneNumber}};
    if (!userName.empty()) data.emplace_back("user", std::string(userName));
    // The password is a secret that the profile holds itself (not asked from an agent).
    data.emplace_back("password-flags", "0");
    data.emplace_back("require-mppe", (o & kRasEoRequireDataEncryption) ? "yes" : "no");
    if ((o & kRasEoRequireDataEncryption) && entry.encryptionType == kRasEtRequireMax)
        data.emplace_back("require-mppe-128", "yes");
    // Where the entry names the methods it requires, every other method is refused.
    const bool chap = o & kRasEoRequireChap;
    const bool msChap = o & kRasEoRequireMsChap;
    const bool msChap2 = o & kRasEoRequireMsChap2;
    const bool restricted = chap || msChap || msChap2;
    if (restricted || (o & kRasEoRequireEncryptedPw)) data.emplace_back("refuse-pap", "yes");
    if (restricted) {
        data.emplace_back("refuse-eap", "yes");
        if (!chap) data.emplace_back("refuse-chap", "yes");
        if (!msChap) data.emplace_back("refuse-mschap", "yes");
        // The plugin's key has no dash before "v2" (pppd's option has one); NetworkManager
        // refuses a profile with a key the plugin does not know.
        if (!msChap2) data.emplace_back("refuse-mschapv2", "yes");
    }
    // Dead-peer detection: without these keys the plugin turns pppd's echo requests off and a
    // server that vanishes is noticed only when the kernel gives up, after a minute and a half.
    // An echo request every kLcpEchoInterval seconds, and the link is down after
    // kLcpEchoFailure unanswered ones: a vanished server is seen within 5 × 4 + 5 = 25 s,
    // while 20 s of lost echoes are needed before a live but lossy line is given up.
    data.emplace_back("lcp-echo-interval", std::to_string(kLcpEchoInterval));
    data.emplace_back("lcp-echo-failure", std::to_string(kLcpEchoFailure));
    return data;
}

std::vector<NmAttributes> RouteData(const std::vector<RasRoute>& routes)
{
    std::vector<NmAttributes> data;
    for (const RasRoute& route : routes)
        data.push_back({{"dest", route.destination},
                        {"prefix", static_cast<std::uint32_t>(route.prefixLength)}});
    return data;
}

RasRoute ReadRoute(const NmAttributes& attributes)
{
    // Each type is tested before std::get, which would throw on a mismatch. Unknown keys are
    // skipped, and a missing attribute leaves the field at its default.
    RasRoute route;
    for (const auto& [key, value] : attributes) {
        if (key == "dest" && std::holds_alternative<std::string>(value))
            route.destination = std::get<std::string>(value);
        else if (key == "prefix" && std::holds_alternative<std::uint32_t>(value))
            route.prefixLength = static_cast<int>(std::get<std::uint32_t>(value));
    }
    return route;
}

}  // namespace

NmSettings EncodeProfile(const RasEntry& entry, const NmProfileParts& parts)
{
    // The strings are built explicitly: a string_view does not convert by itself, and a bare
    // literal could select the variant's bool under older language rules.
    NmSetting connection = {{"id", std::string(parts.id)},
                            {"uuid", std::string(parts.uuid)},
                            {"type", std::string("vpn")},
                            {"autoconnect", false}};
    if (!parts.owner.empty())
        connection.emplace_back("permissions", std::vector<std::string>{std::string(parts.owner)});

    NmSetting vpn = {{"service-type", std::string(kNmL2tpService)},
                     {"data", PluginData(entry, parts.userName)}};
    if (parts.password) {
        // Built in place and only moved after, so that WipeSecrets reaches the one copy.
        NmStringPairs secrets;
        // An initializer list would copy the string and free its temporary unwiped. Moving the
        // vector hands over its storage, so the characters stay where they are. The caller's own
        // password is left untouched.
        secrets.emplace_back("password", *parts.password);
        vpn.emplace_back("secrets", std::move(secrets));
    }

    // Only the full tunnel mode makes the tunnel the default route.
    NmSetting ipv4 = {{"method", std::string("auto")},
                      {"never-default", !(entry.options & kRasEoRemoteDefaultGateway)}};
    if (!entry.routes.empty()) ipv4.emplace_back("route-data", RouteData(entry.routes));

    // The entry speaks IP (version 4) only.
    NmSetting ipv6 = {{"method", std::string("ignore")}};

    NmSettings settings;
    // Room for all four sections up front, so adding them never relocates the earlier ones.
    settings.reserve(4);
    settings.emplace_back("connection", std::move(connection));
    settings.emplace_back("vpn", std::move(vpn));
    settings.emplace_back("ipv4", std::move(ipv4));
    settings.emplace_back("ipv6", std::move(ipv6));
    return settings;
}

void WipeSecrets(NmSettings& settings)
{
    // Looks for the key in every section, not just "vpn". The strings keep their length and are
    // filled with zeros, so the dictionary's shape is unchanged.
    for (auto& [name, setting] : settings)
        for (auto& [key, value] : setting)
            if (key == "secrets" && std::holds_alternative<NmStringPairs>(value))
                for (auto& [secretKey, secret] : std::get<NmStringPairs>(value))
                    std::fill(secret.begin(), secret.end(), '\0');
}

NmProfileView DecodeProfile(const NmSettings& settings)
{
    // There is no failure result: a dictionary with nothing usable gives an empty name and gateway
    // and no routes.
    NmProfileView view;
    for (const auto& [name, setting] : settings) {
        for (const auto& [key, value] : setting) {
            if (name == "connection" && key == "id" && std::holds_alternative<std::string>(value)) {
                view.id = std::get<std::string>(value);
            } else if (name == "vpn" && key == "data" &&
                       std::holds_alternative<NmStringPairs>(value)) {
                for (const auto& [dataKey, dataValue] : std::get<NmStringPairs>(value))
                    if (dataKey == "gateway") view.gateway = dataValue;
            } else if (name == "ipv4" && key == "route-data" &&
                       std::holds_alternative<std::vector<NmAttributes>>(value)) {
                // A route that lacks attributes is still added, so callers may meet one with
                // default fields.
                for (const NmAttributes& route : std::get<std::vector<NmAttributes>>(value))
                    view.routes.push_back(ReadRoute(route));
            }
        }
    }
    return view;
}

}  // namespace ombrix::platform
