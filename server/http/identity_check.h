#pragma once
// The identity check behind Checktheuseridentity.asp: looks the account up, verifies the
// password and composes the reply text (UTF-8; the web layer converts it to GBK). Read-only.

#include "server/storage/database.h"

#include <string>
#include <string_view>

namespace ombrix::server {

struct IdentityRequest
{
    std::string user;
    std::string password;
    std::string clientVersion;
};

struct IdentityAnswer
{
    bool ok = false;  // false: the database could not be read; error says why
    std::string reply;
    std::string error;
};

// today is the current UTC date as "YYYY-MM-DD"; accounts valid until an earlier date are
// reported as expired.
IdentityAnswer CheckIdentity(Database& db, const IdentityRequest& request, std::string_view today);

}  // namespace ombrix::server
