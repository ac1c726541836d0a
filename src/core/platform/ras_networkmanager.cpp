// The remote access layer over NetworkManager's D-Bus interface (sd-bus through sd_bus_call.h).
//
// An entry is an in-memory "vpn" profile for the L2TP plugin. Dialling puts the user name and
// the password (as a VPN secret) into that profile, activates it and marks it volatile, so that
// NetworkManager deletes it by itself when the connection ends. The profile never reaches the
// persistent profile folders.

#include "core/platform/l2tp_system.h"
#include "core/platform/nm_bus_names.h"
#include "core/platform/nm_profile_codec.h"
#include "core/platform/nm_settings_message.h"
#include "core/platform/plugin_processes.h"
#include "core/platform/ras.h"
#include "core/platform/sd_bus_call.h"
#include "core/platform/stop_wake.h"

#include <pwd.h>
#include <systemd/sd-id128.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <stop_token>

namespace ombrix::platform {
namespace {

using sdbus::Bus;
using sdbus::BusError;

using namespace nm;  // the bus names and state numbers
constexpr const char* kNm = nm::kService;
constexpr const char* kNmPath = nm::kPath;
constexpr const char* kAlreadyActiveError =
    "org.freedesktop.NetworkManager.ConnectionAlreadyActive";

constexpr std::uint32_t kAddInMemory = 0x2;
constexpr std::uint32_t kAddBlockAutoconnect = 0x20;
constexpr std::uint32_t kUpdateInMemory = 0x2;
constexpr std::uint32_t kUpdateVolatile = 0x10;
constexpr std::uint32_t kProfileFlagVolatile = 0x4;

// ---- What failures mean --------------------------------------------------------------------

common::Unexpected<RasError> Failure(int code, std::string detail,
                                     DialCause cause = DialCause::Other, int reason = -1)
{
    return common::Unexpected(RasError{code, std::move(detail), cause, reason});
}

// A failed call: NetworkManager missing from the bus is told apart from its refusals.
common::Unexpected<RasError> CallFailure(const char* what, const BusError& error)
{
    if (error.PeerMissing())
        return Failure(kRasErrorServiceUnavailable,
                       "NetworkManager is not running on the system bus (" + error.text + ")",
                       DialCause::NetworkManagerMissing);
    const DialCause cause = ClassifyDialFailure(RefusedCall(error.name, error.text));
    if (error.name == kAlreadyActiveError)
        return Failure(kRasErrorDialInProgress, std::string(what) + ": " + error.text, cause);
    return Failure(kRasErrorVpnFailed, std::string(what) + ": " + error.text, cause);
}

// Why a connection went down (NMVpnConnectionStateReason; an active connection's reasons share
// these numbers) and what a dial reports for it. Any other reason is a plain failure.
struct DownReason
{
    std::uint32_t reason;
    int code;
    const char* detail;
};
constexpr std::uint32_t kReasonLoginFailed = 10;
constexpr DownReason kDownReasons[] = {
    {kReasonLoginFailed, kRasErrorAuthenticationFailure, "the VPN server refused the login"},
};

common::Unexpected<RasError> DownStatus(std::uint32_t reason)
{
    const int number = static_cast<int>(reason);
    const DialCause cause = ClassifyDialFailure(EndedConnection(number));
    for (const DownReason& known : kDownReasons)
        if (known.reason == reason) return Failure(known.code, known.detail, cause, number);
    return Failure(
        kRasErrorVpnFailed,
        "the VPN connection failed (NetworkManager reason " + std::to_string(reason) + ")", cause,
        number);
}

// ---- The dial's stop -----------------------------------------------------------------------

RasStatus Cancelled()
{
    return Failure(kRasErrorUserCancelled, "the dial was cancelled");
}

// ---- The system and the profiles -----------------------------------------------------------

RasStatus OpenBus(Bus& bus)
{
    auto opened = Bus::OpenSystem();
    if (!opened)
        return Failure(kRasErrorServiceUnavailable,
                       "cannot reach the system bus for NetworkManager: " + opened.error().text,
                       DialCause::NetworkManagerMissing);
    bus = std::move(opened.value());
    return {};
}

bool L2tpPluginInstalled()
{
    return FindL2tpPlugin().installed;
}

// A random (version 4) UUID in its text form.
std::string NewUuid()
{
    sd_id128_t id;
    if (sd_id128_randomize(&id) < 0) return {};
    std::string text(SD_ID128_UUID_STRING_MAX, '\0');
    sd_id128_to_uuid_string(id, text.data());
    text.resize(SD_ID128_UUID_STRING_MAX - 1);
    return text;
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

std::optional<NmProfileView> GetProfile(Bus& bus, const std::string& path)
{
    auto reply = bus.Method(kNm, path, kProfileIface, "GetSettings").Call();
    if (!reply) return std::nullopt;
    const auto settings = ReadSettings(reply.value());
    if (!settings) return std::nullopt;
    return DecodeProfile(*settings);
}

// The profiles of that name which no connection holds (not volatile): what a new entry of the
// same name replaces and what deleting the entry removes.
RasStatus DeleteIdleProfiles(Bus& bus, std::string_view entryName)
{
    auto reply = bus.Method(kNm, kSettingsPath, kSettingsIface, "ListConnections").Call();
    if (!reply) return CallFailure("ListConnections", reply.error());
    const auto paths = reply.value().Read<sdbus::ObjectPaths>();
    if (!paths) return Failure(kRasErrorVpnFailed, "bad reply");
    for (const std::string& path : *paths) {
        const auto view = GetProfile(bus, path);
        if (!view || view->id != entryName) continue;
        const auto flags = bus.Property<sdbus::Uint32>(kNm, path, kProfileIface, "Flags");
        if (flags && (*flags & kProfileFlagVolatile)) continue;
        bus.Method(kNm, path, kProfileIface, "Delete").Call();
    }
    return {};
}

// Replaces the profile's settings; empty settings keep the ones it has.
RasStatus UpdateProfile(Bus& bus, const std::string& path, const NmSettings& settings,
                        std::uint32_t flags)
{
    auto reply = bus.Method(kNm, path, kProfileIface, "Update2")
                     .Apply(SettingsArgument{settings})
                     .Uint32(flags)
                     .EmptyDictionary()
                     .Call();
    if (!reply) return CallFailure("Update2", reply.error());
    return {};
}

// ---- Watching the state of active connections ----------------------------------------------

struct StateEvent
{
    std::string path;
    bool vpn = false;  // VpnStateChanged, else the active connection's StateChanged
    std::uint32_t state = 0;
    std::uint32_t reason = 0;
};

enum class DialEnd
{
    Pending,
    Up,
    Down
};

// The state changes of every active connection, as NetworkManager signals them from the moment
// the watch starts; started before an activation, it misses none of that connection's.
class StateWatch
{
public:
    StateWatch() = default;
    StateWatch(const StateWatch&) = delete;
    StateWatch& operator=(const StateWatch&) = delete;

    RasStatus Start(Bus& bus)
    {
        auto vpn = bus.Match({.sender = kNm, .interface = kVpnIface, .member = "VpnStateChanged"},
                             [this](sdbus::Message& m) { Record(m, true); });
        if (!vpn) return Failure(kRasErrorVpnFailed, Unwatchable(vpn.error()));
        auto active =
            bus.Match({.sender = kNm, .interface = kActiveIface, .member = "StateChanged"},
                      [this](sdbus::Message& m) { Record(m, false); });
        if (!active) return Failure(kRasErrorVpnFailed, Unwatchable(active.error()));
        vpnMatch_ = std::move(vpn.value());
        activeMatch_ = std::move(active.value());
        return {};
    }

    // The outcome for that connection told by the changes so far; a VPN state outranks the
    // active connection's. `reason` receives why it went down.
    DialEnd Outcome(const std::string& path, std::uint32_t& reason) const
    {
        DialEnd end = DialEnd::Pending;
        for (const StateEvent& e : events_) {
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

private:
    static std::string Unwatchable(const BusError& error)
    {
        return "cannot watch the VPN state: " + error.text;
    }

    void Record(sdbus::Message& signal, bool vpn)
    {
        const auto state = signal.Read<sdbus::Uint32>();
        const auto reason = state ? signal.Read<sdbus::Uint32>() : std::nullopt;
        if (reason) events_.push_back({signal.Path(), vpn, *state, *reason});
    }

    std::vector<StateEvent> events_;
    sdbus::SignalMatch vpnMatch_;
    sdbus::SignalMatch activeMatch_;
};

RasStatus WaitForVpn(Bus& bus, const StateWatch& watch, const StopWake& stop,
                     const std::string& active, std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    bool stateRead = false;
    for (;;) {
        if (auto processed = bus.ProcessPending(); !processed)
            return Failure(kRasErrorVpnFailed, "system bus lost: " + processed.error().text);
        if (stop.Asked()) return Cancelled();
        std::uint32_t reason = 0;
        switch (watch.Outcome(active, reason)) {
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
            const auto state =
                bus.Property<sdbus::Uint32>(kNm, active, kVpnIface, "VpnState").value_or(0);
            if (state == kVpnActivated) return {};
            if (state == kVpnFailed || state == kVpnDisconnected) return DownStatus(0);
            continue;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return Failure(
                kRasErrorTimeout,
                "the VPN did not come up within " + std::to_string(timeout.count() / 1000) + " s",
                DialCause::NoAnswer);
        if (auto waited = stop.Wait(bus, left); !waited)
            return Failure(kRasErrorVpnFailed, "system bus lost: " + waited.error().text);
    }
}

// ---- Waiting for a hung-up connection to end ------------------------------------------------

// Active connection state (NMActiveConnectionState) of a connection being taken down.
constexpr std::uint32_t kActiveDeactivating = 3;
// A hung-up connection's pppd goes on for about 3 s, up to about 9 s when the server is gone.
constexpr std::chrono::milliseconds kEndingWait{12'000};
constexpr std::chrono::milliseconds kEndingPoll{200};

// True while a connection of that name is still going down in NetworkManager, or a process of
// the L2TP plugin still runs for a connection that NetworkManager no longer holds up: when that
// process ends, the plugin would end the daemon of the connection dialled next.
bool OldConnectionEnding(Bus& bus, std::string_view entryName)
{
    auto actives = bus.Property<sdbus::ObjectPaths>(kNm, kNmPath, kNm, "ActiveConnections");
    if (!actives) return false;
    std::set<std::string> live;
    for (const std::string& active : actives.value()) {
        const std::string uuid =
            bus.Property<sdbus::String>(kNm, active, kActiveIface, "Uuid").value_or("");
        const bool ours =
            bus.Property<sdbus::String>(kNm, active, kActiveIface, "Id").value_or("") ==
                entryName &&
            bus.Property<sdbus::Bool>(kNm, active, kActiveIface, "Vpn").value_or(false);
        if (ours) {
            const auto state =
                bus.Property<sdbus::Uint32>(kNm, active, kActiveIface, "State").value_or(0);
            const auto vpn =
                bus.Property<sdbus::Uint32>(kNm, active, kVpnIface, "VpnState").value_or(0);
            if (state >= kActiveDeactivating || vpn == kVpnFailed || vpn == kVpnDisconnected)
                return true;
        }
        live.insert(uuid);
    }
    for (const std::string& uuid : L2tpPluginConnections())
        if (!live.contains(uuid)) return true;
    return false;
}

// Waits, at most kEndingWait, until no hung-up connection is still ending; the dial goes on
// after that time in any case. Signals that arrive meanwhile are handed to their matches.
RasStatus WaitForOldConnections(Bus& bus, const StopWake& stop, std::string_view entryName)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + kEndingWait;
    for (;;) {
        if (auto processed = bus.ProcessPending(); !processed)
            return Failure(kRasErrorVpnFailed, "system bus lost: " + processed.error().text);
        if (stop.Asked()) return Cancelled();
        if (!OldConnectionEnding(bus, entryName)) return {};
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0) return {};
        if (auto waited = stop.Wait(bus, std::min<std::chrono::microseconds>(left, kEndingPoll));
            !waited)
            return Failure(kRasErrorVpnFailed, "system bus lost: " + waited.error().text);
    }
}

// A text attribute (`address`, `peer`) of the first address of an IPv4 set-up.
std::string FirstAddressAttribute(Bus& bus, const std::string& config, std::string_view name)
{
    auto data = bus.Property(kNm, config, kIp4ConfigIface, "AddressData", "aa{sv}");
    if (!data) return {};
    const auto addresses = ReadAttributeList(data.value());
    if (!addresses || addresses->empty()) return {};
    std::string text;
    for (const auto& [key, value] : addresses->front())
        if (key == name && std::holds_alternative<std::string>(value))
            text = std::get<std::string>(value);
    return text;
}

// A point-to-point link has no gateway: NetworkManager then reports "0.0.0.0" (the "any"
// address), or nothing, and the far end is the peer of the tunnel's address.
std::string TunnelPeer(Bus& bus, const std::string& config)
{
    std::string gateway =
        bus.Property<sdbus::String>(kNm, config, kIp4ConfigIface, "Gateway").value_or("");
    if (!gateway.empty() && gateway != "0.0.0.0") return gateway;
    return FirstAddressAttribute(bus, config, "peer");
}

}  // namespace

const RasPhoneBook::Stored* RasPhoneBook::Find(std::string_view entryName) const
{
    const auto it = entries_.find(entryName);
    return it == entries_.end() ? nullptr : &it->second;
}

void RasPhoneBook::Put(std::string_view entryName, Stored stored)
{
    entries_.insert_or_assign(std::string(entryName), std::move(stored));
}

void RasPhoneBook::Remove(std::string_view entryName)
{
    if (const auto it = entries_.find(entryName); it != entries_.end()) entries_.erase(it);
}

RasStatus RasSetEntryProperties(RasPhoneBook& phoneBook, std::string_view entryName,
                                const RasEntry& entry)
{
    Bus bus;
    if (RasStatus s = OpenBus(bus); !s) return s;
    if (!L2tpPluginInstalled())
        return Failure(kRasErrorServiceUnavailable,
                       "the L2TP plugin of NetworkManager (network-manager-l2tp) is not installed",
                       DialCause::PluginMissing);
    if (RasStatus s = DeleteIdleProfiles(bus, entryName); !s) return s;

    const std::string uuid = NewUuid();
    const std::string owner = OwnerPermission();
    auto reply =
        bus.Method(kNm, kSettingsPath, kSettingsIface, "AddConnection2")
            .Apply(SettingsArgument{EncodeProfile(entry, {entryName, uuid, owner, {}, nullptr})})
            .Uint32(kAddInMemory | kAddBlockAutoconnect)
            .EmptyDictionary()
            .Call();
    if (!reply) return CallFailure("AddConnection2", reply.error());
    auto path = reply.value().Read<sdbus::ObjectPath>();
    if (!path) return Failure(kRasErrorVpnFailed, "bad reply to AddConnection2");

    phoneBook.Put(entryName, {entry, uuid, std::move(*path)});
    return {};
}

RasStatus RasDial(const RasPhoneBook& phoneBook, const RasDialParams& params,
                  RasConnection& connection)
{
    const RasPhoneBook::Stored* stored = phoneBook.Find(params.entryName);
    if (!stored) return Failure(kRasErrorCannotFindEntry, "no entry " + params.entryName);
    Bus bus;
    if (RasStatus s = OpenBus(bus); !s) return s;

    // Signals are matched before the activation, so that none is missed.
    StateWatch watch;
    if (RasStatus s = watch.Start(bus); !s) return s;

    const std::string owner = OwnerPermission();
    NmSettings settings = EncodeProfile(
        stored->entry, {params.entryName, stored->uuid, owner, params.userName, &params.password});
    RasStatus updated = UpdateProfile(bus, stored->profile, settings, kUpdateInMemory);
    WipeSecrets(settings);
    if (!updated) return updated;

    // A connection hung up just before (by this dialer or by another process) must have ended
    // first, its pppd included.
    const StopWake stop(params.stop);
    if (RasStatus s = WaitForOldConnections(bus, stop, params.entryName); !s) return s;
    if (stop.Asked()) return Cancelled();

    auto reply = bus.Method(kNm, kNmPath, kNm, "ActivateConnection")
                     .ObjectPath(stored->profile)
                     .ObjectPath("/")
                     .ObjectPath("/")
                     .Call();
    if (!reply) return CallFailure("ActivateConnection", reply.error());
    auto active = reply.value().Read<sdbus::ObjectPath>();
    if (!active) return Failure(kRasErrorVpnFailed, "bad reply to ActivateConnection");
    connection = std::move(*active);

    // From now on the profile goes when the connection ends, even if this process dies.
    UpdateProfile(bus, stored->profile, {}, kUpdateInMemory | kUpdateVolatile);
    return WaitForVpn(bus, watch, stop, connection, params.timeout);
}

RasStatus RasDeleteEntry(RasPhoneBook& phoneBook, std::string_view entryName)
{
    phoneBook.Remove(entryName);
    Bus bus;
    if (RasStatus s = OpenBus(bus); !s) return s;
    return DeleteIdleProfiles(bus, entryName);
}

RasStatus RasHangUp(const RasConnection& connection)
{
    if (connection.empty()) return Failure(kRasErrorCannotFindEntry, "no connection");
    Bus bus;
    if (RasStatus s = OpenBus(bus); !s) return s;
    auto reply =
        bus.Method(kNm, kNmPath, kNm, "DeactivateConnection").ObjectPath(connection).Call();
    if (!reply) return CallFailure("DeactivateConnection", reply.error());
    return {};
}

RasResult<RasConnectionInfo> RasFindConnection(std::string_view entryName)
{
    RasConnectionInfo info;
    Bus bus;
    if (RasStatus s = OpenBus(bus); !s) return common::Unexpected(std::move(s).error());
    auto actives = bus.Property<sdbus::ObjectPaths>(kNm, kNmPath, kNm, "ActiveConnections");
    if (!actives) return CallFailure("ActiveConnections", actives.error());
    for (const std::string& active : actives.value()) {
        if (bus.Property<sdbus::String>(kNm, active, kActiveIface, "Id").value_or("") !=
                entryName ||
            !bus.Property<sdbus::Bool>(kNm, active, kActiveIface, "Vpn").value_or(false))
            continue;
        info.handle = active;
        info.vpnState = static_cast<int>(
            bus.Property<sdbus::Uint32>(kNm, active, kVpnIface, "VpnState").value_or(0));
        const std::string profile =
            bus.Property<sdbus::ObjectPath>(kNm, active, kActiveIface, "Connection").value_or("");
        if (const auto view = GetProfile(bus, profile)) {
            info.gateway = view->gateway;
            info.routes = view->routes;
        }
        const std::string config =
            bus.Property<sdbus::ObjectPath>(kNm, active, kActiveIface, "Ip4Config").value_or("");
        if (!config.empty() && config != "/") {
            info.localAddress = FirstAddressAttribute(bus, config, "address");
            info.tunnelPeer = TunnelPeer(bus, config);
        }
        return info;
    }
    return info;
}

std::optional<std::string> RasNetworkManagerVersion()
{
    Bus bus;
    if (!OpenBus(bus)) return std::nullopt;
    auto answer = bus.Property<sdbus::String>(kNm, kNmPath, kNm, "Version");
    if (!answer) return std::nullopt;
    return std::move(answer).value();
}

std::map<std::string, std::string> RasPermissions()
{
    std::map<std::string, std::string> answers;
    Bus bus;
    if (!OpenBus(bus)) return answers;
    auto reply = bus.Method(kNm, kNmPath, kNm, "GetPermissions").Call();
    if (!reply) return answers;
    sdbus::Message& message = reply.value();
    if (!message.Enter('a', "{ss}")) return answers;
    while (!message.AtEnd() && message.Enter('e', "ss")) {
        const auto action = message.Read<sdbus::String>();
        const auto answer = message.Read<sdbus::String>();
        message.Exit();
        if (action && answer) answers[*action] = *answer;
    }
    message.Exit();
    return answers;
}

void RenewAdapterAddresses()
{
    Bus bus;
    if (!OpenBus(bus)) return;
    const std::string primary =
        bus.Property<sdbus::ObjectPath>(kNm, kNmPath, kNm, "PrimaryConnection").value_or("");
    if (primary.empty() || primary == "/") return;
    auto devices = bus.Property<sdbus::ObjectPaths>(kNm, primary, kActiveIface, "Devices");
    if (!devices) return;
    // Reapply with no settings: the device's own connection, as it stands, applied again.
    for (const std::string& device : devices.value())
        bus.Method(kNm, device, kDeviceIface, "Reapply")
            .Apply(SettingsArgument{{}})
            .Uint64(0)
            .Uint32(0)
            .Send();
}

}  // namespace ombrix::platform
