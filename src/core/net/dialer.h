#pragma once
// CRasTunrel makes the VPN connection: for each connection it writes a temporary phone-book
// entry for an L2TP connection to one server, dials it synchronously with the account's user
// name and password and deletes the entry again; the connection stays up until it is hung up,
// at the latest when the dialer is destroyed.

#include "core/common/result.h"
#include "core/platform/ras.h"

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::net {

inline constexpr const char* kRasEntryName = "珀汐互联网加速器";

// Tunnel modes: in the full mode all traffic goes through the tunnel; in the split mode only
// the routes that the client adds itself.
inline constexpr int kTunnelFull = 0;
inline constexpr int kTunnelSplit = 1;

inline constexpr std::uint32_t kSplitTunnelOptions =
    platform::kRasEoModemLights | platform::kRasEoRequireEncryptedPw |
    platform::kRasEoRequireDataEncryption | platform::kRasEoPreviewUserPw |
    platform::kRasEoShowDialingProgress | platform::kRasEoRequireChap |
    platform::kRasEoRequireMsChap | platform::kRasEoRequireMsChap2;
inline constexpr std::uint32_t kFullTunnelOptions =
    kSplitTunnelOptions | platform::kRasEoRemoteDefaultGateway;
static_assert(kFullTunnelOptions == 0x3D001510 && kSplitTunnelOptions == 0x3D001500);

// The entry record for a connection to `serverAddress` in the tunnel mode, with the routes
// that are to lead through the tunnel.
platform::RasEntry MakeTunnelEntry(std::string_view serverAddress, int tunnelMode,
                                   std::vector<platform::RasRoute> routes = {});

// The message box text for a failed dial's error code.
std::string_view DialErrorMessage(int errorCode);

class CRasTunrel
{
public:
    CRasTunrel() = default;
    ~CRasTunrel();
    CRasTunrel(const CRasTunrel&) = delete;
    CRasTunrel& operator=(const CRasTunrel&) = delete;

    // Success when the connection is up; a failure carries the message box to show. `routes`
    // lead through the tunnel once it is up. A stop asked for on `stop` (from any thread) ends
    // the dial's wait at once: the connection is hung up and its profile goes, and the failure
    // has the code platform::kRasErrorUserCancelled.
    common::Status Connect(std::string_view serverAddress, std::string_view userName,
                           std::string_view password, int tunnelMode,
                           std::vector<platform::RasRoute> routes = {}, std::stop_token stop = {});
    common::Status CreateEntry(std::string_view serverAddress, int tunnelMode,
                               std::vector<platform::RasRoute> routes = {});
    common::Status Dial(std::string_view userName, std::string_view password,
                        std::stop_token stop = {});
    // True when there was a connection to hang up; does not wait for it to close.
    bool HangUp();
    bool IsConnected() const { return !connection_.empty(); }
    // NetworkManager's handle of the connection that is up; empty when none is.
    const platform::RasConnection& Connection() const { return connection_; }

    // The profile UUID of the last dial's connection (the plugin's files are kept by it).
    const std::string& ConnectionUuid() const { return uuid_; }
    // The record the last CreateEntry wrote.
    const platform::RasEntry& Entry() const { return entry_; }
    // The system's words for the last failure (never shown in a message box) and its code.
    const std::string& LastErrorText() const { return LastError().detail; }
    int LastErrorCode() const { return LastError().code; }
    // Why the last attempt failed, as the user is told (None after a success).
    platform::DialCause LastCause() const { return LastError().cause; }
    int LastReason() const { return LastError().reason; }

    void SetDialTimeout(std::chrono::milliseconds timeout) { dialTimeout_ = timeout; }

    // Gives up the connection without ending it, so that it outlives the dialer (a command-line
    // run ends its process with the connection up). Returns the handle that was held.
    platform::RasConnection Release();

private:
    // The last call's error; code 0, no cause and no reason after a success.
    const platform::RasError& LastError() const
    {
        return lastError_ ? kNoError : lastError_.error();
    }
    static inline const platform::RasError kNoError{};

    platform::RasPhoneBook phoneBook_;
    platform::RasConnection connection_;
    platform::RasEntry entry_;
    std::string uuid_;
    platform::RasStatus lastError_;
    std::chrono::milliseconds dialTimeout_{90'000};
};

}  // namespace ombrix::net
