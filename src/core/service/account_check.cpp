#include "core/service/account_check.h"

#include "core/common/message_box.h"
#include "core/net/http_client.h"
#include "core/service/endpoints.h"
#include "core/service/settings.h"

namespace ombrix::service {
namespace {

constexpr std::size_t kHeaderCapacity = 1024;

}  // namespace

CAccountCheck::CAccountCheck() : message_(kWelcomeMessage) {}

bool CAccountCheck::Check(std::string_view userName, std::string_view password)
{
    net::CHttpClient client;
    const std::string version =
        ReadSettingText(kInformationSection, "version", "", kVersionCapacity);
    client.AddField("userId", std::string(userName));
    client.AddField("userPasswd", std::string(password));
    client.AddField("ver", version);

    if (!client.Open(AccountCheckUrl(), net::kRequestPost)) {
        common::ShowMessageBox(kCannotConnectMessage, common::MessageIcon::Error);
        return false;
    }
    std::string headers;
    std::string body;
    if (!client.Read(headers, kHeaderCapacity, body, kAccountReplyCapacity)) {
        common::ShowMessageBox(kBadReplyMessage, common::MessageIcon::Error);
        return false;
    }
    client.Close();

    AccountReply reply = DecodeAccountReply(body);
    switch (reply.status) {
        case AccountStatus::Accepted:
            message_ = kAcceptedMessage;
            break;
        case AccountStatus::WrongCredentials:
            message_ = kWrongPasswordMessage;
            common::ShowMessageBox(message_, common::MessageIcon::Error);
            return false;
        case AccountStatus::Rejected:
            message_ = kRejectedMessage;
            common::ShowMessageBox(message_, common::MessageIcon::Error);
            return false;
    }
    reply_ = std::move(reply);
    return true;
}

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
