#include "server/http/account_reply.h"

namespace ombrix::server {
namespace {

constexpr const char* kReplyPrefix = "0000";

}  // namespace

std::string AcceptedReply(const Account& account, std::string_view offeredVersion, bool expired)
{
    const bool updateAvailable = !offeredVersion.empty();
    const bool hasService = account.tier.has_value();
    std::string reply = kReplyPrefix;
    reply += '0';
    reply += updateAvailable ? '1' : '0';
    reply += expired ? '1' : '0';
    reply += account.validity;
    reply += "#Y";
    reply += account.balance;
    reply += '#';
    reply += account.online ? '1' : '0';
    reply += '#';
    reply += hasService ? std::to_string(*account.tier) : "-1";
    reply += '#';
    reply += hasService ? std::to_string(account.group) : "-1";
    reply += '#';
    if (hasService) reply += account.service;
    reply += '#';
    if (updateAvailable) {
        reply += offeredVersion;
        reply += '#';
    }
    return reply;
}

std::string RejectedReply()
{
    return std::string(kReplyPrefix) + "100";
}

std::string DisabledReply()
{
    return std::string(kReplyPrefix) + "200";
}

}  // namespace ombrix::server
