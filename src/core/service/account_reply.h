#pragma once
// Decoder of the account check reply. The reply is positional: four unread characters, the
// status, the update and expired flags, then "#"-separated fields (validity, balance, online
// flag, service tier, line group, service name) and, when an update is offered, the version
// offered in the field after the service name. The decoder never reads past the body: bytes
// beyond it read as zero, as they would from the zero-filled receive buffer, and every scan
// stops at the end of the body.

#include <string>
#include <string_view>

namespace ombrix::service {

enum class AccountStatus
{
    Accepted,
    WrongCredentials,
    Rejected
};

struct AccountReply
{
    AccountStatus status = AccountStatus::Rejected;
    int updateFlag = 0;
    int expiredFlag = 0;
    std::string validity;  // UTF-8
    std::string balance;   // UTF-8, with "元" appended
    int alreadyOnline = 0;
    int serviceTier = 0;
    int lineGroup = 0;
    std::string serviceName;  // UTF-8
    // The version of the update the service offers (the field after the service name); empty
    // without an offer, or when the field is longer than a version can be.
    std::string offeredVersion;
};

// The receive capacity of the reply; bytes beyond it are not part of the reply.
inline constexpr std::size_t kAccountReplyCapacity = 4096;

AccountReply DecodeAccountReply(std::string_view body);

}  // namespace ombrix::service
