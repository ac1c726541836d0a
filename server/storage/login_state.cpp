// The login throttle's tables (login_failures, login_addresses) of Database.

#include "server/storage/database.h"
#include "server/storage/record_tables.h"

namespace ombrix::server {
namespace {

using record_tables::Failure;
using record_tables::Int;
using record_tables::Text;

std::int64_t Int64(const SqlRow& row, std::size_t column)
{
    const std::string text = Text(row, column);
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The same statements over the failures of accounts and of names that no account has.
struct FailureStatements
{
    std::string_view read;
    std::string_view takeTurn;
    std::string_view count;
};

constexpr FailureStatements kAccountFailures{
    "SELECT failures, last_failure FROM login_failures WHERE user_name = $1",
    "UPDATE login_failures SET last_failure = $2 "
    "WHERE user_name = $1 AND failures = $3 AND last_failure = $4",
    "INSERT INTO login_failures (user_name, failures, last_failure) "
    "VALUES ($1, 1, $2) ON CONFLICT (user_name) DO UPDATE "
    "SET failures = login_failures.failures + 1, last_failure = $2",
};

constexpr FailureStatements kUnknownNameFailures{
    "SELECT failures, last_failure FROM name_failures WHERE user_name = $1",
    "UPDATE name_failures SET last_failure = $2 "
    "WHERE user_name = $1 AND failures = $3 AND last_failure = $4",
    "INSERT INTO name_failures (user_name, failures, last_failure) "
    "VALUES ($1, 1, $2) ON CONFLICT (user_name) DO UPDATE "
    "SET failures = name_failures.failures + 1, last_failure = $2",
};

const FailureStatements& Statements(LoginName name)
{
    return name == LoginName::Account ? kAccountFailures : kUnknownNameFailures;
}

}  // namespace

Result<LoginFailures> Database::GetLoginFailures(std::string_view user, LoginName name)
{
    const SqlResult result = Run(Statements(name).read, {user}, true);
    if (!result.ok()) return Failure("cannot read the failed logins", result);
    LoginFailures failures;
    if (!result.rows.empty()) {
        failures.count = Int(result.rows.front(), 0);
        failures.lastFailureMs = Int64(result.rows.front(), 1);
    }
    return failures;
}

Result<bool> Database::IsKnownAddress(std::string_view user, std::string_view address)
{
    const SqlResult result =
        Run("SELECT 1 FROM login_addresses WHERE user_name = $1 AND address = $2", {user, address},
            true);
    if (!result.ok()) return Failure("cannot read the login addresses", result);
    return !result.rows.empty();
}

Result<bool> Database::TakeLoginTurn(std::string_view user, const LoginFailures& seen,
                                     std::int64_t nowMs, LoginName name)
{
    const SqlResult result =
        Run(Statements(name).takeTurn, {user, nowMs, seen.count, seen.lastFailureMs}, false);
    if (!result.ok()) return Failure("cannot take the login turn", result);
    return result.changes == 1;
}

Done Database::CountLoginFailure(std::string_view user, std::int64_t nowMs, LoginName name)
{
    // A row exists only while its count is above zero.
    const SqlResult result = Run(Statements(name).count, {user, nowMs}, false);
    if (!result.ok()) return Failure("cannot count the failed login", result);
    return {};
}

Result<bool> Database::ReplacePasswordHash(std::string_view user, std::string_view seen,
                                           std::string_view replacement)
{
    const SqlResult result =
        Run("UPDATE accounts SET password_hash = $3 WHERE user_name = $1 AND password_hash = $2",
            {user, seen, replacement}, false);
    if (!result.ok()) return Failure("cannot store the new password hash", result);
    return result.changes == 1;
}

Done Database::RecordLoginSuccess(std::string_view user, std::string_view address,
                                  std::int64_t nowMs)
{
    return Transaction([&](SqlConnection& c) -> Done {
        const SqlResult cleared = c.Run("DELETE FROM login_failures WHERE user_name = $1", {user});
        if (!cleared.ok()) return Failure("cannot clear the failed logins", cleared);
        const SqlResult remembered = c.Run(
            "INSERT INTO login_addresses (user_name, address, last_success) "
            "VALUES ($1, $2, $3) ON CONFLICT (user_name, address) "
            "DO UPDATE SET last_success = excluded.last_success",
            {user, address, nowMs});
        if (!remembered.ok()) return Failure("cannot remember the login address", remembered);
        return {};
    });
}

Done Database::ClearLoginFailures(std::string_view user)
{
    return Transaction([&](SqlConnection& c) -> Done {
        const SqlResult found = c.Run("SELECT 1 FROM accounts WHERE user_name = $1", {user});
        if (!found.ok()) return Failure("cannot read account", found);
        if (found.rows.empty()) {
            return DbError{DbStatus::NotFound, "no account named " + std::string(user)};
        }
        const SqlResult cleared = c.Run("DELETE FROM login_failures WHERE user_name = $1", {user});
        if (!cleared.ok()) return Failure("cannot clear the failed logins", cleared);
        return {};
    });
}

}  // namespace ombrix::server
