#include "core/net/dialer.h"

#include "core/common/messages.h"
#include "core/net/dial_cause_text.h"

#include <algorithm>

namespace ombrix::net {

platform::RasEntry MakeTunnelEntry(std::string_view serverAddress, int tunnelMode,
                                   std::vector<platform::RasRoute> routes)
{
    platform::RasEntry entry;
    // Any mode other than kTunnelSplit gets the full tunnel.
    entry.options = tunnelMode == kTunnelSplit ? kSplitTunnelOptions : kFullTunnelOptions;
    entry.localPhoneNumber = std::string(serverAddress);
    entry.encryptionType = platform::kRasEtRequireMax;
    entry.routes = std::move(routes);
    return entry;
}

std::string_view DialErrorMessage(int errorCode)
{
    switch (errorCode) {
        case platform::kRasErrorDialInProgress:
            return common::kDialInProgressText;
        case platform::kRasErrorAuthenticationFailure:
            return common::kAuthenticationFailedText;
        default:
            return common::kDialFailedText;
    }
}

// The dialer's own text as the first line, the cause NetworkManager gave as the second.
common::Failure WithCause(common::Failure failure, const platform::RasError& error)
{
    if (const std::string line = DialCauseLine(error.cause, error.reason); !line.empty())
        failure.text += "\n" + line;
    return failure;
}

CRasTunrel::~CRasTunrel()
{
    // Does nothing after Release, which leaves connection_ empty.
    HangUp();
}

common::Status CRasTunrel::Connect(std::string_view serverAddress, std::string_view userName,
                                   std::string_view password, int tunnelMode,
                                   std::vector<platform::RasRoute> routes, std::stop_token stop)
{
    if (common::Status created = CreateEntry(serverAddress, tunnelMode, std::move(routes));
        !created)
        return created;
    common::Status dialled = Dial(userName, password, std::move(stop));
    if (!dialled) HangUp();
    return dialled;
}

common::Status CRasTunrel::CreateEntry(std::string_view serverAddress, int tunnelMode,
                                       std::vector<platform::RasRoute> routes)
{
    entry_ = MakeTunnelEntry(serverAddress, tunnelMode, std::move(routes));
    lastError_ = platform::RasSetEntryProperties(phoneBook_, kRasEntryName, entry_);
    if (!lastError_)
        return WithCause(common::Failure(common::kCreateEntryFailedMessage), lastError_.error());
    return {};
}

common::Status CRasTunrel::Dial(std::string_view userName, std::string_view password,
                                std::stop_token stop)
{
    platform::RasDialParams params;
    params.entryName = kRasEntryName;
    params.userName = std::string(userName);
    params.password = std::string(password);
    params.timeout = dialTimeout_;
    params.stop = std::move(stop);

    HangUp();
    const platform::RasPhoneBook::Stored* stored = phoneBook_.Find(kRasEntryName);
    uuid_ = stored ? stored->uuid : std::string();
    lastError_ = platform::RasDial(phoneBook_, params, connection_);
    std::fill(params.password.begin(), params.password.end(), '\0');
    platform::RasDeleteEntry(phoneBook_, kRasEntryName);
    if (lastError_) return {};

    HangUp();
    return WithCause(common::Failure(common::FailureCode::DialFailed,
                                     std::string(DialErrorMessage(lastError_.error().code)),
                                     common::MessageIcon::Error),
                     lastError_.error());
}

bool CRasTunrel::HangUp()
{
    if (connection_.empty()) return false;
    // A failure of the hang-up is not reported; the handle goes all the same.
    platform::RasHangUp(connection_);
    // Makes a repeated call return false instead of hanging up the same handle twice.
    connection_.clear();
    return true;
}

platform::RasConnection CRasTunrel::Release()
{
    platform::RasConnection held;
    // The swap leaves connection_ empty, so neither HangUp nor the destructor ends the connection;
    // that is now up to the caller.
    held.swap(connection_);
    return held;
}

}  // namespace ombrix::net
