/*
 * Posts the credentials and client version as a form, then turns the answer into a Status plus
 * stored results. Check works in stages, each able to end it early: connect, HTTP status, bounded
 * read, decode, account status. Only an accepted reply reaches reply_, which ToLoginResult then
 * copies out, so call that after a successful Check.
 */
#include "core/service/account_check.h"

#include "core/net/http_client.h"
#include "core/service/endpoints.h"
#include "core/service/settings.h"

namespace ombrix::service {
namespace {

constexpr std::size_t kHeaderCapacity = 1024;
constexpr long kHttpTooManyRequests = 429;

}  // namespace

CAccountCheck::CAccountCheck() : message_(common::kWelcomeText) {}

common::Status CAccountCheck::Check(std::string_view userName, std::string_view password)
{
    net::CHttpClient client;
    const std::string version =
        ReadSettingText(kInformationSection, "version", "", kVersionCapacity);
    client.AddField("userId", std::string(userName));
    client.AddField("userPasswd", std::string(password));
    client.AddField("ver", version);

    // The fields must be added before this call, which sends them.
    if (!client.Open(AccountCheckUrl(), net::kRequestPost)) return common::kCannotConnectMessage;
    // The service's refusal for now shows its own words, in the box and on the status line.
    if (client.StatusCode() == kHttpTooManyRequests) {
        message_ = common::kTooManyAttemptsMessage.text;
        return common::kTooManyAttemptsMessage;
    }
    // The 429 test comes before the read, so a refusal page is never decoded as a positional
    // account reply.
    std::string headers;
    std::string body;
    if (!client.Read(headers, kHeaderCapacity, body, kAccountReplyCapacity))
        return common::kBadReplyMessage;
    client.Close();

    AccountReply reply = DecodeAccountReply(body);
    switch (reply.status) {
        case AccountStatus::Accepted:
            message_ = common::kAcceptedText;
            break;
        case AccountStatus::WrongCredentials:
            message_ = common::kWrongPasswordMessage.text;
            return common::kWrongPasswordMessage;
        case AccountStatus::Rejected:
            message_ = common::kRejectedMessage.text;
            return common::kRejectedMessage;
    }
    // Reached only from Accepted, as the other cases return; a failed check leaves the previous
    // reply_ in place.
    reply_ = std::move(reply);
    return {};
}

// The update flag is not carried over, and updateByPackage keeps its default false; callers find
// the flag through Reply().
service::LoginResult CAccountCheck::ToLoginResult(std::string_view userName,
                                                  std::string_view password) const
{
    service::LoginResult r;
    r.userName = std::string(userName);
    r.password = std::string(password);
    r.validity = reply_.validity;
    r.balance = reply_.balance;
    r.serviceName = reply_.serviceName;
    r.serviceTier = reply_.serviceTier;
    r.lineGroup = reply_.lineGroup;
    r.alreadyOnline = reply_.alreadyOnline;
    r.expired = reply_.expiredFlag;
    return r;
}

}  // namespace ombrix::service
