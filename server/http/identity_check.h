#pragma once
// The identity check behind Checktheuseridentity.asp: looks the account up, applies the login
// throttle, verifies the password and composes the reply text (UTF-8; the web layer converts it
// to GBK). The throttle's state is counted in the database before the password is hashed.

#include "server/rules/login_backoff.h"
#include "server/storage/database.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ombrix::server {

struct IdentityRequest
{
    std::string user;
    std::string password;
    std::string clientVersion;
};

// Who asks, and when, for the login throttle.
struct CheckThrottle
{
    std::string address;  // ClientAddressKey() of the client
    std::int64_t nowMs = 0;
    BackoffPolicy backoff;
};

struct IdentityAnswer
{
    bool ok = false;           // false: the database could not be read or written; error says why
    bool unavailable = false;  // with !ok: the database did not answer in time
    std::int64_t retryAfter = 0;  // with ok: > 0 when the check was refused for this many seconds
    bool knownAddress = false;    // the address has logged in to the account (now or before)
    std::string reply;
    std::string error;
};

// today is the current UTC date as "YYYY-MM-DD"; accounts valid until an earlier date are
// reported as expired. An account whose failures since its last success impose a wait is not
// checked from an address that never logged in to it until the wait is over.
IdentityAnswer CheckIdentity(Database& db, const IdentityRequest& request, std::string_view today,
                             const CheckThrottle& throttle);

}  // namespace ombrix::server
