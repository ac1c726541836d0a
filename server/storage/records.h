#pragma once
// The records kept in the service database.

#include <cstdint>
#include <optional>
#include <string>

namespace ombrix::server {

struct Account
{
    std::string user;
    std::string passwordHash;
    std::string validity;     // "YYYY-MM-DD"
    std::string balance;      // decimal text, e.g. "88.00"
    std::optional<int> tier;  // nullopt: the account has no service
    int group = 1;
    std::string service;
    bool online = false;
    bool disabled = false;
};

struct Line
{
    std::string name;
    std::string address;
    int kind = 1;  // 2: the address does not answer ping
    std::string groups = "1";
    std::string tiers = "1";
    int rtt = 0;
};

struct Release
{
    std::string version;  // empty: no release published
    std::string file;     // empty: no download offered (unless an updater is stored)
};

// The updater stored in the database; when there is one, it is the download offered.
struct Updater
{
    std::string content;  // served as update.exe
    // The signed release statement of content (core/common/release_statement.h), served as
    // update.exe.sig; an updater stored by an earlier version holds a bare signature here.
    std::string signature;
};

// The account checks that failed since the account's last successful one.
// Whose failed checks are counted: an account's, or those of a name that no account has (kept
// apart, and never creating an account, so that both are answered alike).
enum class LoginName
{
    Account,
    Unknown
};

struct LoginFailures
{
    int count = 0;
    std::int64_t lastFailureMs = 0;  // milliseconds since 1970-01-01 UTC; 0 when count is 0
};

}  // namespace ombrix::server
