#pragma once
// The remote access layer: a phone-book entry is a NetworkManager connection profile of type
// "vpn" for the L2TP plugin, kept in memory only; dialling activates it and waits for the VPN
// state; hanging up deactivates it. This is the only place that talks to NetworkManager (over
// the system bus); the address renewal after a disconnect lives here for the same reason.

#include "core/common/value_or_error.h"
#include "core/platform/dial_cause.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform {

// Options of an entry (the RASEO_ flags of the remote access interface).
enum RasEntryOption : std::uint32_t
{
    kRasEoRemoteDefaultGateway = 0x10,
    kRasEoModemLights = 0x100,
    kRasEoRequireEncryptedPw = 0x400,
    kRasEoRequireDataEncryption = 0x1000,
    kRasEoPreviewUserPw = 0x1000000,
    kRasEoShowDialingProgress = 0x4000000,
    kRasEoRequireChap = 0x8000000,
    kRasEoRequireMsChap = 0x10000000,
    kRasEoRequireMsChap2 = 0x20000000,
};
// Encryption type (RASET_) of an entry that requires the strongest encryption.
inline constexpr std::uint32_t kRasEtRequireMax = 3;

// Error codes of a dial or an entry operation; 0 is success.
inline constexpr int kRasErrorCannotFindEntry = 623;
inline constexpr int kRasErrorUserCancelled = 631;  // the dial's owner cancelled it
inline constexpr int kRasErrorTimeout = 638;
inline constexpr int kRasErrorAuthenticationFailure = 691;
inline constexpr int kRasErrorServiceUnavailable = 711;
inline constexpr int kRasErrorDialInProgress = 756;
inline constexpr int kRasErrorVpnFailed = 800;

// NetworkManager's VPN connection states (NMVpnConnectionState) that the layer acts on.
inline constexpr int kVpnActivated = 5;
inline constexpr int kVpnFailed = 6;
inline constexpr int kVpnDisconnected = 7;

// A route that leads through the tunnel once it is up (given to NetworkManager with the entry).
struct RasRoute
{
    std::string destination;  // dotted IPv4 text
    int prefixLength = 0;

    bool operator==(const RasRoute&) const = default;
};

// The entry record: what NetworkManager's profile is made from.
struct RasEntry
{
    std::uint32_t options = 0;
    std::string localPhoneNumber;  // the VPN server: host name or dotted address
    std::uint32_t encryptionType = 0;
    std::vector<RasRoute> routes;

    bool operator==(const RasEntry&) const = default;
};

struct RasDialParams
{
    std::string entryName;
    std::string userName;
    std::string password;
    std::chrono::milliseconds timeout{90'000};  // a dial that takes longer has failed
    // A stop asked for ends the dial's waits at once with kRasErrorUserCancelled.
    std::stop_token stop;
};

// The connection handle: NetworkManager's path of the active connection; empty for none.
using RasConnection = std::string;

// Why a remote access call failed.
struct RasError
{
    int code = 0;        // one of the kRasError numbers
    std::string detail;  // NetworkManager's own words, for diagnostics; never shown in a box
    DialCause cause = DialCause::None;  // what the user is told of a failure
    int reason = -1;                    // NetworkManager's reason number, -1 when none came
};

// A value, or why the call failed; RasStatus: done, or why not.
template <class T>
using RasResult = common::ValueOrError<T, RasError>;
using RasStatus = RasResult<void>;

// The entries written through it, by name: dialling needs the record again, since
// NetworkManager replaces a profile's settings as a whole. Its owner (the dialer) uses it from
// one thread at a time.
class RasPhoneBook
{
public:
    struct Stored
    {
        RasEntry entry;
        std::string uuid;     // NetworkManager knows the profile by it when it is replaced
        std::string profile;  // the profile's object path
    };

    const Stored* Find(std::string_view entryName) const;
    void Put(std::string_view entryName, Stored stored);
    void Remove(std::string_view entryName);

private:
    std::map<std::string, Stored, std::less<>> entries_;
};

// Writes the entry: replaces a left-over entry of that name and adds the profile, in memory.
RasStatus RasSetEntryProperties(RasPhoneBook& phoneBook, std::string_view entryName,
                                const RasEntry& entry);

// Dials an entry of the phone book and waits, without spinning, until the VPN is up, has
// failed, the time-out has passed or the dial's stop has been asked for. `connection` receives the
// handle as soon as the activation has started, also when the dial fails afterwards.
RasStatus RasDial(const RasPhoneBook& phoneBook, const RasDialParams& params,
                  RasConnection& connection);

// Deletes the entry from the phone book and its profile. A profile that carries a connection
// which is up is left to NetworkManager, which removes it when that connection ends; the
// connection stays up.
RasStatus RasDeleteEntry(RasPhoneBook& phoneBook, std::string_view entryName);

// Asks NetworkManager to end the connection and returns without waiting for it.
RasStatus RasHangUp(const RasConnection& connection);

// What NetworkManager says about the client's connection, found by the entry name.
struct RasConnectionInfo
{
    RasConnection handle;      // empty: no connection of that name
    int vpnState = 0;          // NetworkManager's VPN state; kVpnActivated: up
    std::string gateway;       // the VPN server the profile names
    std::string localAddress;  // the tunnel's own address
    // The tunnel's far end as NetworkManager reports it for the VPN's IPv4 set-up: its gateway,
    // else the peer of its first address; empty when it reports neither.
    std::string tunnelPeer;
    std::vector<RasRoute> routes;
};
// A handle left empty: no connection of that name.
RasResult<RasConnectionInfo> RasFindConnection(std::string_view entryName);

// NetworkManager's version; nothing when it does not answer on the system bus.
std::optional<std::string> RasNetworkManagerVersion();

// NetworkManager's answers to GetPermissions for the calling process's user, by action
// ("org.freedesktop.NetworkManager.network-control" → "yes", "no" or "auth"); empty when it
// does not answer.
std::map<std::string, std::string> RasPermissions();

// Renews the addresses of the primary connection (re-applies it); nothing waits for it and
// nothing is reported.
void RenewAdapterAddresses();

}  // namespace ombrix::platform
