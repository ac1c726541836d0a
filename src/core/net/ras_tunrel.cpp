/*
 * Opens and closes a tunnel connection through the platform's RAS calls. Connect writes the entry
 * and then dials it; both steps keep their outcome in lastError_ and show a message box on
 * failure. Dial deletes the entry again whatever the outcome, so each dial needs CreateEntry
 * before it. The open connection stays in connection_ until HangUp, the destructor or Release
 * empties it.
 */
#include "core/net/ras_tunrel.h"

#include "core/common/message_box.h"

#include <algorithm>

namespace ombrix::net {

platform::RasEntry MakeTunnelEntry(std::string_view serverAddress, int tunnelMode,
                                   std::vector<platform::RasRoute> routes)
{
    platform::RasEntry entry;
    // A mode other than kTunnelSplit counts as full tunnel.
    entry.options = tunnelMode == kTunnelSplit ? kSplitTunnelOptions : kFullTunnelOptions;
    entry.localPhoneNumber = std::string(serverAddress);
    entry.encryptionType = platform::kRasEtRequireMax;
    entry.routes = std::move(routes);
    return entry;
}

const char* DialErrorMessage(int errorCode)
{
    switch (errorCode) {
        case platform::kRasErrorDialInProgress:
            return kDialInProgressMessage;
        case platform::kRasErrorAuthenticationFailure:
            return kAuthenticationFailedMessage;
        default:
            return kDialFailedMessage;
    }
}

CRasTunrel::~CRasTunrel()
{
    HangUp();
}

bool CRasTunrel::Connect(std::string_view serverAddress, std::string_view userName,
                         std::string_view password, int tunnelMode,
                         std::vector<platform::RasRoute> routes)
{
    if (!CreateEntry(serverAddress, tunnelMode, std::move(routes))) return false;
    if (Dial(userName, password)) return true;
    HangUp();
    return false;
}

bool CRasTunrel::CreateEntry(std::string_view serverAddress, int tunnelMode,
                             std::vector<platform::RasRoute> routes)
{
    entry_ = MakeTunnelEntry(serverAddress, tunnelMode, std::move(routes));
    lastError_ = platform::RasSetEntryProperties(kRasEntryName, entry_);
    if (!lastError_.ok()) {
        common::ShowMessageBox(kCreateEntryFailedMessage, common::MessageIcon::Error);
        return false;
    }
    return true;
}

bool CRasTunrel::Dial(std::string_view userName, std::string_view password)
{
    platform::RasDialParams params;
    params.entryName = kRasEntryName;
    params.userName = std::string(userName);
    params.password = std::string(password);
    params.timeout = dialTimeout_;

    // Ends a connection still held, since RasDial is given connection_ to fill.
    HangUp();
    lastError_ = platform::RasDial(params, connection_);
    std::fill(params.password.begin(), params.password.end(), '\0');
    // Only the dial needs the entry. The result of the deletion is dropped, so lastError_ stays
    // that of the dial.
    platform::RasDeleteEntry(kRasEntryName);
    if (lastError_.ok()) return true;

    // Clears whatever handle the failed dial left in connection_.
    HangUp();
    common::ShowMessageBox(DialErrorMessage(lastError_.code), common::MessageIcon::Error);
    return false;
}

bool CRasTunrel::HangUp()
{
    if (connection_.empty()) return false;
    // A failure of the hang-up is not reported; the handle goes all the same.
    platform::RasHangUp(connection_);
    connection_.clear();
    return true;
}

// The caller takes over the connection; with connection_ now empty, the destructor no longer hangs
// it up.
platform::RasConnection CRasTunrel::Release()
{
    platform::RasConnection held;
    held.swap(connection_);
    return held;
}

}  // namespace ombrix::net
