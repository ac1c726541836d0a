#include "server/http/identity_check.h"

#include "server/http/account_reply.h"
#include "server/rules/account_name.h"
#include "server/rules/password_hash.h"
#include "server/rules/version_compare.h"

namespace ombrix::server {
namespace {

// Checks of one account that race each other for its failure count read it again this often
// before the check is refused as throttled.
constexpr int kCountAttempts = 3;

IdentityAnswer Failed(const DbError& error)
{
    IdentityAnswer answer;
    answer.unavailable = error.status == DbStatus::Unavailable;
    answer.error = error.message;
    return answer;
}

IdentityAnswer Replied(std::string reply)
{
    IdentityAnswer answer;
    answer.ok = true;
    answer.reply = std::move(reply);
    return answer;
}

IdentityAnswer Throttled(std::int64_t seconds)
{
    IdentityAnswer answer;
    answer.ok = true;
    answer.retryAfter = seconds;
    return answer;
}

// Counts this check as a failure before the password is hashed (a success clears the count
// again), unless the account's failures make this address wait. An address that never logged in
// to the account counts only against the count it read, so that of several checks racing past
// an ended wait only one goes ahead; one that did is never held up. Returns nullopt when the
// check may go ahead, else the answer to give.
std::optional<IdentityAnswer> CountAttempt(Database& db, const std::string& user,
                                           const CheckThrottle& throttle, bool& knownAddress)
{
    std::optional<bool> known;
    const auto isKnown = [&]() -> std::optional<IdentityAnswer> {
        if (known) return std::nullopt;
        const Result<bool> found = db.IsKnownAddress(user, throttle.address);
        if (!found) return Failed(found.error());
        known = *found;
        knownAddress = *found;
        return std::nullopt;
    };
    for (int attempt = 0; attempt < kCountAttempts; ++attempt) {
        const Result<LoginFailures> failures = db.GetLoginFailures(user);
        if (!failures) return Failed(failures.error());
        const std::int64_t wait = BackoffSecondsLeft(throttle.backoff, failures->count,
                                                     failures->lastFailureMs, throttle.nowMs);
        if (wait > 0) {
            if (auto failed = isKnown()) return failed;
            if (!*known) return Throttled(wait);
        }
        const Result<bool> counted = db.CountLoginFailure(
            user, known.value_or(false) ? std::nullopt : std::optional(failures->count),
            throttle.nowMs);
        if (!counted) return Failed(counted.error());
        if (*counted) return std::nullopt;
    }
    // Other checks of the account kept counting in between.
    if (auto failed = isKnown()) return failed;
    if (!*known) return Throttled(1);
    const Result<bool> counted = db.CountLoginFailure(user, std::nullopt, throttle.nowMs);
    if (!counted) return Failed(counted.error());
    return std::nullopt;
}

}  // namespace

IdentityAnswer CheckIdentity(Database& db, const IdentityRequest& request, std::string_view today,
                             const CheckThrottle& throttle)
{
    const Result<Account> found = db.Find<Account>(NormaliseAccountName(request.user));
    if (found.status() == DbStatus::NotFound) {
        SpendDummyVerification(request.password);
        return Replied(RejectedReply());
    }
    if (!found) return Failed(found.error());
    const Account& account = *found;
    bool known = false;
    if (auto refused = CountAttempt(db, account.user, throttle, known)) {
        refused->knownAddress = known;
        return std::move(*refused);
    }
    // The password is checked before the disabled flag so that the state of an account is only
    // told to someone who knows its password.
    if (!VerifyPassword(request.password, account.passwordHash)) {
        IdentityAnswer answer = Replied(RejectedReply());
        answer.knownAddress = known;
        return answer;
    }
    if (const Done recorded = db.RecordLoginSuccess(account.user, throttle.address, throttle.nowMs);
        !recorded) {
        return Failed(recorded.error());
    }
    if (account.disabled) {
        IdentityAnswer answer = Replied(DisabledReply());
        answer.knownAddress = true;
        return answer;
    }
    const Result<Release> release = db.GetRelease();
    if (!release) return Failed(release.error());
    const bool update = ClientNeedsUpdate(request.clientVersion, release->version);
    const bool expired = std::string_view(account.validity) < today;
    IdentityAnswer answer =
        Replied(AcceptedReply(account, update ? release->version : std::string(), expired));
    answer.knownAddress = true;
    return answer;
}

}  // namespace ombrix::server
