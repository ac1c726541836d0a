/*
 * Builds the one-line text replies about an account, as fields a client reads by position. After a
 * shared prefix, one digit gives the outcome: 0 accepted, 1 rejected, 2 disabled. Only the
 * accepted reply goes on with account data, in fields separated by #.
 */
#include "server/account_reply.h"

namespace ombrix::server {
namespace {

constexpr const char* kReplyPrefix = "0000";

}  // namespace

// The order of the appends is the format. With an update, not expired, online, tier 3 and group 1,
// the reply is 0000010, the validity, #Y, the balance, then #1#3#1#, the service and a closing #.
std::string AcceptedReply(const Account& account, bool update_available, bool expired)
{
    // An account without a tier has no service: tier and group become -1 and the service name
    // stays empty, but the separators remain, so later fields keep their places.
    const bool has_service = account.tier.has_value();
    std::string reply = kReplyPrefix;
    reply += '0';
    reply += update_available ? '1' : '0';
    reply += expired ? '1' : '0';
    reply += account.validity;
    reply += "#Y";
    reply += account.balance;
    reply += '#';
    reply += account.online ? '1' : '0';
    reply += '#';
    reply += has_service ? std::to_string(*account.tier) : "-1";
    reply += '#';
    reply += has_service ? std::to_string(account.group) : "-1";
    reply += '#';
    if (has_service) reply += account.service;
    reply += '#';
    return reply;
}

std::string RejectedReply()
{
    // The two zeros stand where the accepted reply has its update and expired flags.
    return std::string(kReplyPrefix) + "100";
}

std::string DisabledReply()
{
    return std::string(kReplyPrefix) + "200";
}

}  // namespace ombrix::server
