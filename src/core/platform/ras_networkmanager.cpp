// The remote access layer over NetworkManager's D-Bus interface (sd-bus from libsystemd).
//
// An entry is an in-memory "vpn" profile for the L2TP plugin. Dialling puts the user name and
// the password (as a VPN secret) into that profile, activates it and marks it volatile, so that
// NetworkManager deletes it by itself when the connection ends. The profile never reaches the
// persistent profile folders.

#include "core/platform/ras.h"

#include <pwd.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-id128.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

namespace ombrix::platform {
namespace {

constexpr const char* kNm = "org.freedesktop.NetworkManager";
constexpr const char* kNmPath = "/org/freedesktop/NetworkManager";
constexpr const char* kSettingsPath = "/org/freedesktop/NetworkManager/Settings";
constexpr const char* kSettingsIface = "org.freedesktop.NetworkManager.Settings";
constexpr const char* kProfileIface = "org.freedesktop.NetworkManager.Settings.Connection";
constexpr const char* kActiveIface = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* kVpnIface = "org.freedesktop.NetworkManager.VPN.Connection";
constexpr const char* kIp4ConfigIface = "org.freedesktop.NetworkManager.IP4Config";
constexpr const char* kDeviceIface = "org.freedesktop.NetworkManager.Device";
constexpr const char* kL2tpService = "org.freedesktop.NetworkManager.l2tp";
constexpr const char* kAlreadyActiveError =
    "org.freedesktop.NetworkManager.ConnectionAlreadyActive";

constexpr std::uint32_t kAddInMemory = 0x2;
constexpr std::uint32_t kAddBlockAutoconnect = 0x20;
constexpr std::uint32_t kUpdateInMemory = 0x2;
constexpr std::uint32_t kUpdateVolatile = 0x10;
constexpr std::uint32_t kProfileFlagVolatile = 0x4;

// Active connection states (NMActiveConnectionState) and the VPN's refused-login reason; the
// VPN states are in ras.h.
constexpr std::uint32_t kActiveActivated = 2;
constexpr std::uint32_t kActiveDeactivated = 4;
constexpr std::uint32_t kReasonLoginFailed = 10;

// Where NetworkManager looks for its VPN plugins.
const char* const kPluginFolders[] = {"/usr/lib/NetworkManager/VPN", "/etc/NetworkManager/VPN"};

struct Bus
{
    sd_bus* bus = nullptr;
    Bus() = default;
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
    ~Bus() { sd_bus_flush_close_unref(bus); }
};

struct Message
{
    sd_bus_message* m = nullptr;
    Message() = default;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message() { sd_bus_message_unref(m); }
};

struct Error
{
    sd_bus_error e = SD_BUS_ERROR_NULL;
    Error() = default;
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() { sd_bus_error_free(&e); }
    std::string name() const { return e.name ? e.name : ""; }
    std::string text() const { return e.message ? e.message : name(); }
};

struct Slot
{
    sd_bus_slot* slot = nullptr;
    Slot() = default;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { sd_bus_slot_unref(slot); }
};

RasStatus Failure(int code, std::string detail)
{
    return {code, std::move(detail)};
}

std::string Errno(int r)
{
    return std::error_code(-r, std::generic_category()).message();
}

// A failed call: NetworkManager missing from the bus is told apart from its refusals.
RasStatus CallFailure(const char* what, const Error& error, int r)
{
    const std::string name = error.name();
    if (name == SD_BUS_ERROR_SERVICE_UNKNOWN || name == SD_BUS_ERROR_NAME_HAS_NO_OWNER ||
        name == SD_BUS_ERROR_NO_SERVER || name == SD_BUS_ERROR_DISCONNECTED)
        return Failure(kRasErrorServiceUnavailable,
                       "NetworkManager is not running on the system bus (" + error.text() + ")");
    if (name == kAlreadyActiveError)
        return Failure(kRasErrorDialInProgress, std::string(what) + ": " + error.text());
    return Failure(kRasErrorVpnFailed,
                   std::string(what) + ": " + (name.empty() ? Errno(r) : error.text()));
}

RasStatus OpenBus(Bus& bus)
{
    const int r = sd_bus_open_system(&bus.bus);
    if (r < 0)
        return Failure(kRasErrorServiceUnavailable,
                       "cannot reach the system bus for NetworkManager: " + Errno(r));
    return {};
}

bool L2tpPluginInstalled()
{
    for (const char* folder : kPluginFolders) {
        std::error_code ec;
        for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
            if (item.path().extension() != ".name") continue;
            std::ifstream in(item.path());
            for (std::string line; std::getline(in, line);)
                if (line == std::string("service=") + kL2tpService) return true;
        }
    }
    return false;
}

// The entries this process wrote, by name: the record is needed again to add the dial's
// user name and secret, since NetworkManager replaces a profile's settings as a whole.
struct StoredEntry
{
    RasEntry entry;
    std::string uuid;  // NetworkManager knows the profile by it when it is replaced
    std::string profile;
};

// A random (version 4) UUID in its text form.
std::string NewUuid()
{
    sd_id128_t id;
    if (sd_id128_randomize(&id) < 0) return {};
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  id.bytes[0], id.bytes[1], id.bytes[2], id.bytes[3], id.bytes[4], id.bytes[5],
                  id.bytes[6], id.bytes[7], id.bytes[8], id.bytes[9], id.bytes[10], id.bytes[11],
                  id.bytes[12], id.bytes[13], id.bytes[14], id.bytes[15]);
    return text;
}
std::mutex g_phoneBookMutex;
std::map<std::string, StoredEntry, std::less<>> g_phoneBook;

// ---- Building the profile ------------------------------------------------------------------

using StringPairs = std::vector<std::pair<std::string, std::string>>;

StringPairs PluginData(const RasEntry& entry, std::string_view userName)
{
    const std::uint32_t o = entry.options;
    StringPairs data = {{"gateway", entry.localPhoneNumber}};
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
        if (!msChap2) data.emplace_back("refuse-mschap-v2", "yes");
    }
    return data;
}

int AppendStringDict(sd_bus_message* m, const char* key, const StringPairs& pairs)
{
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(m, "s", key);
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', "a{ss}");
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{ss}");
    for (const auto& [k, v] : pairs)
        if (r >= 0) r = sd_bus_message_append(m, "{ss}", k.c_str(), v.c_str());
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

int AppendRoutes(sd_bus_message* m, const std::vector<RasRoute>& routes)
{
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(m, "s", "route-data");
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', "aa{sv}");
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "a{sv}");
    for (const RasRoute& route : routes) {
        if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
        if (r >= 0) r = sd_bus_message_append(m, "{sv}", "dest", "s", route.destination.c_str());
        if (r >= 0)
            r = sd_bus_message_append(m, "{sv}", "prefix", "u",
                                      static_cast<std::uint32_t>(route.prefixLength));
        if (r >= 0) r = sd_bus_message_close_container(m);
    }
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

int OpenSetting(sd_bus_message* m, const char* name)
{
    int r = sd_bus_message_open_container(m, 'e', "sa{sv}");
    if (r >= 0) r = sd_bus_message_append(m, "s", name);
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
    return r;
}

int CloseSetting(sd_bus_message* m)
{
    int r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// The profile belongs to the user who dials ("user:NAME:", NetworkManager's form): changing
// and activating it then needs only the right to modify one's own settings, which an active
// local session has, instead of the administrator's right to change system-wide settings.
std::string OwnerPermission()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return "user:" + std::string(found->pw_name) + ":";
}

// The profile's settings (a{sa{sv}}). The secret goes in only when `password` is given.
int AppendProfile(sd_bus_message* m, std::string_view entryName, const std::string& uuid,
                  const RasEntry& entry, std::string_view userName, const std::string* password)
{
    const std::string id(entryName);
    int r = sd_bus_message_open_container(m, 'a', "{sa{sv}}");
    if (r >= 0) r = OpenSetting(m, "connection");
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "id", "s", id.c_str());
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "uuid", "s", uuid.c_str());
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "type", "s", "vpn");
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "autoconnect", "b", 0);
    if (const std::string owner = OwnerPermission(); r >= 0 && !owner.empty())
        r = sd_bus_message_append(m, "{sv}", "permissions", "as", 1, owner.c_str());
    if (r >= 0) r = CloseSetting(m);

    if (r >= 0) r = OpenSetting(m, "vpn");
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "service-type", "s", kL2tpService);
    if (r >= 0) r = AppendStringDict(m, "data", PluginData(entry, userName));
    if (r >= 0 && password) r = AppendStringDict(m, "secrets", {{"password", *password}});
    if (r >= 0) r = CloseSetting(m);

    // Only the full tunnel mode makes the tunnel the default route.
    const int neverDefault = (entry.options & kRasEoRemoteDefaultGateway) ? 0 : 1;
    if (r >= 0) r = OpenSetting(m, "ipv4");
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "method", "s", "auto");
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "never-default", "b", neverDefault);
    if (r >= 0 && !entry.routes.empty()) r = AppendRoutes(m, entry.routes);
    if (r >= 0) r = CloseSetting(m);

    // The entry speaks IP (version 4) only.
    if (r >= 0) r = OpenSetting(m, "ipv6");
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "method", "s", "ignore");
    if (r >= 0) r = CloseSetting(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// ---- Reading profiles ----------------------------------------------------------------------

struct ProfileView
{
    std::string id;
    std::string gateway;
    std::vector<RasRoute> routes;
};

int ReadStringDictValue(sd_bus_message* m, const char* wanted, std::string& out)
{
    int r = sd_bus_message_enter_container(m, 'v', "a{ss}");
    if (r >= 0) r = sd_bus_message_enter_container(m, 'a', "{ss}");
    const char* key = nullptr;
    const char* value = nullptr;
    while (r >= 0 && (r = sd_bus_message_read(m, "{ss}", &key, &value)) > 0)
        if (std::string_view(key) == wanted) out = value;
    if (r >= 0) r = sd_bus_message_exit_container(m);
    if (r >= 0) r = sd_bus_message_exit_container(m);
    return r;
}

int ReadRouteData(sd_bus_message* m, std::vector<RasRoute>& routes)
{
    int r = sd_bus_message_enter_container(m, 'v', "aa{sv}");
    if (r >= 0) r = sd_bus_message_enter_container(m, 'a', "a{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'a', "{sv}")) > 0) {
        RasRoute route;
        while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
            const char* key = nullptr;
            const char* contents = nullptr;
            r = sd_bus_message_read(m, "s", &key);
            if (r >= 0) r = sd_bus_message_peek_type(m, nullptr, &contents);
            const std::string_view k = key ? key : "";
            const std::string_view c = contents ? contents : "";
            if (r >= 0 && k == "dest" && c == "s") {
                const char* dest = nullptr;
                r = sd_bus_message_read(m, "v", "s", &dest);
                if (r >= 0) route.destination = dest;
            } else if (r >= 0 && k == "prefix" && c == "u") {
                std::uint32_t prefix = 0;
                r = sd_bus_message_read(m, "v", "u", &prefix);
                route.prefixLength = static_cast<int>(prefix);
            } else if (r >= 0) {
                r = sd_bus_message_skip(m, "v");
            }
            if (r >= 0) r = sd_bus_message_exit_container(m);
        }
        if (r >= 0) r = sd_bus_message_exit_container(m);
        if (r >= 0) routes.push_back(route);
    }
    if (r >= 0) r = sd_bus_message_exit_container(m);
    if (r >= 0) r = sd_bus_message_exit_container(m);
    return r;
}

int ReadProfile(sd_bus_message* m, ProfileView& view)
{
    int r = sd_bus_message_enter_container(m, 'a', "{sa{sv}}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sa{sv}")) > 0) {
        const char* setting = nullptr;
        r = sd_bus_message_read(m, "s", &setting);
        const std::string s = setting ? setting : "";
        if (r >= 0) r = sd_bus_message_enter_container(m, 'a', "{sv}");
        while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
            const char* key = nullptr;
            const char* contents = nullptr;
            r = sd_bus_message_read(m, "s", &key);
            if (r >= 0) r = sd_bus_message_peek_type(m, nullptr, &contents);
            const std::string k = key ? key : "";
            const std::string c = contents ? contents : "";
            if (r >= 0 && s == "connection" && k == "id" && c == "s") {
                const char* id = nullptr;
                r = sd_bus_message_read(m, "v", "s", &id);
                if (r >= 0) view.id = id;
            } else if (r >= 0 && s == "vpn" && k == "data" && c == "a{ss}") {
                r = ReadStringDictValue(m, "gateway", view.gateway);
            } else if (r >= 0 && s == "ipv4" && k == "route-data" && c == "aa{sv}") {
                r = ReadRouteData(m, view.routes);
            } else if (r >= 0) {
                r = sd_bus_message_skip(m, "v");
            }
            if (r >= 0) r = sd_bus_message_exit_container(m);
        }
        if (r >= 0) r = sd_bus_message_exit_container(m);
        if (r >= 0) r = sd_bus_message_exit_container(m);
    }
    if (r >= 0) r = sd_bus_message_exit_container(m);
    return r;
}

std::optional<ProfileView> GetProfile(sd_bus* bus, const std::string& path)
{
    Error error;
    Message reply;
    if (sd_bus_call_method(bus, kNm, path.c_str(), kProfileIface, "GetSettings", &error.e, &reply.m,
                           "") < 0)
        return std::nullopt;
    ProfileView view;
    if (ReadProfile(reply.m, view) < 0) return std::nullopt;
    return view;
}

int ReadPathArray(sd_bus_message* m, std::vector<std::string>& paths)
{
    int r = sd_bus_message_enter_container(m, 'a', "o");
    const char* path = nullptr;
    while (r >= 0 && (r = sd_bus_message_read(m, "o", &path)) > 0) paths.emplace_back(path);
    if (r >= 0) r = sd_bus_message_exit_container(m);
    return r;
}

RasStatus GetPathArrayProperty(sd_bus* bus, const std::string& path, const char* iface,
                               const char* name, std::vector<std::string>& paths)
{
    Error error;
    Message reply;
    const int r =
        sd_bus_get_property(bus, kNm, path.c_str(), iface, name, &error.e, &reply.m, "ao");
    if (r < 0) return CallFailure(name, error, r);
    if (ReadPathArray(reply.m, paths) < 0) return Failure(kRasErrorVpnFailed, "bad reply");
    return {};
}

std::string GetStringProperty(sd_bus* bus, const std::string& path, const char* iface,
                              const char* name)
{
    Error error;
    char* value = nullptr;
    if (sd_bus_get_property_string(bus, kNm, path.c_str(), iface, name, &error.e, &value) < 0)
        return {};
    std::string text = value;
    std::free(value);
    return text;
}

std::string GetPathProperty(sd_bus* bus, const std::string& path, const char* iface,
                            const char* name)
{
    Error error;
    Message reply;
    const char* value = nullptr;
    if (sd_bus_get_property(bus, kNm, path.c_str(), iface, name, &error.e, &reply.m, "o") < 0 ||
        sd_bus_message_read(reply.m, "o", &value) < 0)
        return {};
    return value;
}

std::optional<std::uint32_t> GetUintProperty(sd_bus* bus, const std::string& path,
                                             const char* iface, const char* name)
{
    Error error;
    std::uint32_t value = 0;
    if (sd_bus_get_property_trivial(bus, kNm, path.c_str(), iface, name, &error.e, 'u', &value) < 0)
        return std::nullopt;
    return value;
}

// The profiles of that name which no connection holds (not volatile): what a new entry of the
// same name replaces and what deleting the entry removes.
RasStatus DeleteIdleProfiles(sd_bus* bus, std::string_view entryName)
{
    Error error;
    Message reply;
    const int r = sd_bus_call_method(bus, kNm, kSettingsPath, kSettingsIface, "ListConnections",
                                     &error.e, &reply.m, "");
    if (r < 0) return CallFailure("ListConnections", error, r);
    std::vector<std::string> paths;
    if (ReadPathArray(reply.m, paths) < 0) return Failure(kRasErrorVpnFailed, "bad reply");
    for (const std::string& path : paths) {
        const auto view = GetProfile(bus, path);
        if (!view || view->id != entryName) continue;
        const auto flags = GetUintProperty(bus, path, kProfileIface, "Flags");
        if (flags && (*flags & kProfileFlagVolatile)) continue;
        Error deleteError;
        sd_bus_call_method(bus, kNm, path.c_str(), kProfileIface, "Delete", &deleteError.e, nullptr,
                           "");
    }
    return {};
}

RasStatus UpdateProfile(sd_bus* bus, const StoredEntry* stored, const std::string& path,
                        std::string_view entryName, std::string_view userName,
                        const std::string* password, std::uint32_t flags)
{
    Message call;
    int r =
        sd_bus_message_new_method_call(bus, &call.m, kNm, path.c_str(), kProfileIface, "Update2");
    // No settings: the profile keeps the ones it has.
    if (r >= 0)
        r = stored
                ? AppendProfile(call.m, entryName, stored->uuid, stored->entry, userName, password)
                : sd_bus_message_append(call.m, "a{sa{sv}}", 0);
    if (r >= 0) r = sd_bus_message_append(call.m, "ua{sv}", flags, 0);
    if (r < 0) return Failure(kRasErrorVpnFailed, "cannot build Update2: " + Errno(r));
    Error error;
    Message reply;
    r = sd_bus_call(bus, call.m, 0, &error.e, &reply.m);
    if (r < 0) return CallFailure("Update2", error, r);
    return {};
}

// ---- Waiting for the VPN state -------------------------------------------------------------

struct StateEvent
{
    std::string path;
    bool vpn = false;  // VpnStateChanged, else the active connection's StateChanged
    std::uint32_t state = 0;
    std::uint32_t reason = 0;
};

int OnVpnState(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    std::uint32_t state = 0;
    std::uint32_t reason = 0;
    if (sd_bus_message_read(m, "uu", &state, &reason) >= 0)
        static_cast<std::vector<StateEvent>*>(userdata)->push_back(
            {sd_bus_message_get_path(m), true, state, reason});
    return 0;
}

int OnActiveState(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    std::uint32_t state = 0;
    std::uint32_t reason = 0;
    if (sd_bus_message_read(m, "uu", &state, &reason) >= 0)
        static_cast<std::vector<StateEvent>*>(userdata)->push_back(
            {sd_bus_message_get_path(m), false, state, reason});
    return 0;
}

enum class DialEnd
{
    Pending,
    Up,
    Down
};

// The outcome told by the events so far; a VPN state outranks the active connection's.
DialEnd Evaluate(const std::vector<StateEvent>& events, const std::string& path,
                 std::uint32_t& reason)
{
    DialEnd end = DialEnd::Pending;
    for (const StateEvent& e : events) {
        if (e.path != path) continue;
        if (e.vpn && e.state == kVpnActivated) return DialEnd::Up;
        if (e.vpn && (e.state == kVpnFailed || e.state == kVpnDisconnected)) {
            reason = e.reason;
            return DialEnd::Down;
        }
        if (!e.vpn && e.state == kActiveActivated) end = DialEnd::Up;
        if (!e.vpn && e.state == kActiveDeactivated && end == DialEnd::Pending) {
            reason = e.reason;
            end = DialEnd::Down;
        }
    }
    return end;
}

RasStatus DownStatus(std::uint32_t reason)
{
    if (reason == kReasonLoginFailed)
        return Failure(kRasErrorAuthenticationFailure, "the VPN server refused the login");
    return Failure(kRasErrorVpnFailed, "the VPN connection failed (NetworkManager reason " +
                                           std::to_string(reason) + ")");
}

RasStatus WaitForVpn(sd_bus* bus, std::vector<StateEvent>& events, const std::string& active,
                     std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    bool stateRead = false;
    for (;;) {
        int r = 0;
        while ((r = sd_bus_process(bus, nullptr)) > 0) {
        }
        if (r < 0) return Failure(kRasErrorVpnFailed, "system bus lost: " + Errno(r));
        std::uint32_t reason = 0;
        switch (Evaluate(events, active, reason)) {
            case DialEnd::Up:
                return {};
            case DialEnd::Down:
                return DownStatus(reason);
            case DialEnd::Pending:
                break;
        }
        // Without a deciding signal so far, the state itself tells whether the VPN ended
        // before the watch began.
        if (!stateRead) {
            stateRead = true;
            const auto state = GetUintProperty(bus, active, kVpnIface, "VpnState");
            if (state == kVpnActivated) return {};
            if (state == kVpnFailed || state == kVpnDisconnected) return DownStatus(0);
            continue;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return Failure(kRasErrorTimeout, "the VPN did not come up within " +
                                                 std::to_string(timeout.count() / 1000) + " s");
        r = sd_bus_wait(bus, static_cast<std::uint64_t>(left.count()));
        if (r < 0) return Failure(kRasErrorVpnFailed, "system bus lost: " + Errno(r));
    }
}

}  // namespace

RasStatus RasSetEntryProperties(std::string_view entryName, const RasEntry& entry)
{
    Bus bus;
    if (RasStatus s = OpenBus(bus); !s.ok()) return s;
    if (!L2tpPluginInstalled())
        return Failure(kRasErrorServiceUnavailable,
                       "the L2TP plugin of NetworkManager (network-manager-l2tp) is not installed");
    if (RasStatus s = DeleteIdleProfiles(bus.bus, entryName); !s.ok()) return s;

    const std::string uuid = NewUuid();
    Message call;
    int r = sd_bus_message_new_method_call(bus.bus, &call.m, kNm, kSettingsPath, kSettingsIface,
                                           "AddConnection2");
    if (r >= 0) r = AppendProfile(call.m, entryName, uuid, entry, {}, nullptr);
    if (r >= 0) r = sd_bus_message_append(call.m, "ua{sv}", kAddInMemory | kAddBlockAutoconnect, 0);
    if (r < 0) return Failure(kRasErrorVpnFailed, "cannot build the profile: " + Errno(r));
    Error error;
    Message reply;
    r = sd_bus_call(bus.bus, call.m, 0, &error.e, &reply.m);
    if (r < 0) return CallFailure("AddConnection2", error, r);
    const char* path = nullptr;
    if (sd_bus_message_read(reply.m, "o", &path) < 0)
        return Failure(kRasErrorVpnFailed, "bad reply to AddConnection2");

    std::lock_guard lock(g_phoneBookMutex);
    g_phoneBook[std::string(entryName)] = {entry, uuid, path};
    return {};
}

RasStatus RasDial(const RasDialParams& params, RasConnection& connection)
{
    StoredEntry stored;
    {
        std::lock_guard lock(g_phoneBookMutex);
        const auto it = g_phoneBook.find(params.entryName);
        if (it == g_phoneBook.end())
            return Failure(kRasErrorCannotFindEntry, "no entry " + params.entryName);
        stored = it->second;
    }
    Bus bus;
    if (RasStatus s = OpenBus(bus); !s.ok()) return s;

    // Signals are matched before the activation, so that none is missed.
    std::vector<StateEvent> events;
    Slot vpnSlot;
    Slot activeSlot;
    int r = sd_bus_match_signal(bus.bus, &vpnSlot.slot, kNm, nullptr, kVpnIface, "VpnStateChanged",
                                OnVpnState, &events);
    if (r >= 0)
        r = sd_bus_match_signal(bus.bus, &activeSlot.slot, kNm, nullptr, kActiveIface,
                                "StateChanged", OnActiveState, &events);
    if (r < 0) return Failure(kRasErrorVpnFailed, "cannot watch the VPN state: " + Errno(r));

    if (RasStatus s = UpdateProfile(bus.bus, &stored, stored.profile, params.entryName,
                                    params.userName, &params.password, kUpdateInMemory);
        !s.ok())
        return s;

    Error error;
    Message reply;
    r = sd_bus_call_method(bus.bus, kNm, kNmPath, kNm, "ActivateConnection", &error.e, &reply.m,
                           "ooo", stored.profile.c_str(), "/", "/");
    if (r < 0) return CallFailure("ActivateConnection", error, r);
    const char* active = nullptr;
    if (sd_bus_message_read(reply.m, "o", &active) < 0)
        return Failure(kRasErrorVpnFailed, "bad reply to ActivateConnection");
    connection = active;

    // From now on the profile goes when the connection ends, even if this process dies.
    UpdateProfile(bus.bus, nullptr, stored.profile, params.entryName, {}, nullptr,
                  kUpdateInMemory | kUpdateVolatile);
    return WaitForVpn(bus.bus, events, connection, params.timeout);
}

RasStatus RasDeleteEntry(std::string_view entryName)
{
    {
        std::lock_guard lock(g_phoneBookMutex);
        const auto it = g_phoneBook.find(entryName);
        if (it != g_phoneBook.end()) g_phoneBook.erase(it);
    }
    Bus bus;
    if (RasStatus s = OpenBus(bus); !s.ok()) return s;
    return DeleteIdleProfiles(bus.bus, entryName);
}

RasStatus RasHangUp(const RasConnection& connection)
{
    if (connection.empty()) return Failure(kRasErrorCannotFindEntry, "no connection");
    Bus bus;
    if (RasStatus s = OpenBus(bus); !s.ok()) return s;
    Error error;
    const int r = sd_bus_call_method(bus.bus, kNm, kNmPath, kNm, "DeactivateConnection", &error.e,
                                     nullptr, "o", connection.c_str());
    if (r < 0) return CallFailure("DeactivateConnection", error, r);
    return {};
}

RasStatus RasFindConnection(std::string_view entryName, RasConnectionInfo& info)
{
    info = {};
    Bus bus;
    if (RasStatus s = OpenBus(bus); !s.ok()) return s;
    std::vector<std::string> actives;
    if (RasStatus s = GetPathArrayProperty(bus.bus, kNmPath, kNm, "ActiveConnections", actives);
        !s.ok())
        return s;
    for (const std::string& active : actives) {
        if (GetStringProperty(bus.bus, active, kActiveIface, "Id") != entryName) continue;
        int isVpn = 0;
        Error error;
        if (sd_bus_get_property_trivial(bus.bus, kNm, active.c_str(), kActiveIface, "Vpn", &error.e,
                                        'b', &isVpn) < 0 ||
            !isVpn)
            continue;
        info.handle = active;
        info.vpnState =
            static_cast<int>(GetUintProperty(bus.bus, active, kVpnIface, "VpnState").value_or(0));
        const std::string profile = GetPathProperty(bus.bus, active, kActiveIface, "Connection");
        if (const auto view = GetProfile(bus.bus, profile)) {
            info.gateway = view->gateway;
            info.routes = view->routes;
        }
        const std::string config = GetPathProperty(bus.bus, active, kActiveIface, "Ip4Config");
        if (!config.empty() && config != "/") {
            Error dataError;
            Message data;
            if (sd_bus_get_property(bus.bus, kNm, config.c_str(), kIp4ConfigIface, "AddressData",
                                    &dataError.e, &data.m, "aa{sv}") >= 0 &&
                sd_bus_message_enter_container(data.m, 'a', "a{sv}") > 0 &&
                sd_bus_message_enter_container(data.m, 'a', "{sv}") > 0) {
                while (sd_bus_message_enter_container(data.m, 'e', "sv") > 0) {
                    const char* key = nullptr;
                    const char* contents = nullptr;
                    if (sd_bus_message_read(data.m, "s", &key) < 0 ||
                        sd_bus_message_peek_type(data.m, nullptr, &contents) < 0)
                        break;
                    const char* address = nullptr;
                    if (std::string_view(key) == "address" && std::string_view(contents) == "s" &&
                        sd_bus_message_read(data.m, "v", "s", &address) >= 0)
                        info.localAddress = address;
                    else if (sd_bus_message_skip(data.m, "v") < 0)
                        break;
                    if (sd_bus_message_exit_container(data.m) < 0) break;
                }
            }
        }
        return {};
    }
    return {};
}

void RenewAdapterAddresses()
{
    Bus bus;
    if (!OpenBus(bus).ok()) return;
    const std::string primary = GetPathProperty(bus.bus, kNmPath, kNm, "PrimaryConnection");
    if (primary.empty() || primary == "/") return;
    std::vector<std::string> devices;
    if (!GetPathArrayProperty(bus.bus, primary, kActiveIface, "Devices", devices).ok()) return;
    for (const std::string& device : devices) {
        Message call;
        if (sd_bus_message_new_method_call(bus.bus, &call.m, kNm, device.c_str(), kDeviceIface,
                                           "Reapply") < 0)
            continue;
        // Reapply with no settings: the device's own connection, as it stands, applied again.
        if (sd_bus_message_append(call.m, "a{sa{sv}}tu", 0, std::uint64_t{0}, 0u) < 0) continue;
        sd_bus_message_set_expect_reply(call.m, 0);
        sd_bus_send(bus.bus, call.m, nullptr);
    }
}

}  // namespace ombrix::platform
