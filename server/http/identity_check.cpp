#include "server/http/identity_check.h"

#include "server/http/account_reply.h"
#include "server/rules/account_name.h"
#include "server/rules/password_hash.h"
#include "server/rules/version_compare.h"

namespace ombrix::server {
namespace {

// Checks that race for an account's turn past its free failures read its state again this
// often; each lost race means another check took the turn or counted a failure meanwhile.
constexpr int kTurnAttempts = 3;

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

// Decides, before the password is hashed, whether this check may go ahead; nullopt when it may,
// else the answer to give. Only failures already counted hold a check: while the account's
// failures cost no wait, every check goes ahead however many race. Past the free failures, a
// check from an address that never logged in to the account first takes the account's turn by
// moving its last failure to now, compared against the state it read: that starts the wait
// again for every other such check, so of several checks racing past an ended wait only one goes
// ahead. An address that logged in to the account before is never held up.
std::optional<IdentityAnswer> TakeTurn(Database& db, const std::string& user, LoginName name,
                                       const CheckThrottle& throttle, bool& knownAddress)
{
    std::optional<bool> known;
    for (int attempt = 0; attempt < kTurnAttempts; ++attempt) {
        const Result<LoginFailures> failures = db.GetLoginFailures(user, name);
        if (!failures) return Failed(failures.error());
        if (failures->count < throttle.backoff.freeFailures) return std::nullopt;
        if (!known) {
            const Result<bool> found = db.IsKnownAddress(user, throttle.address);
            if (!found) return Failed(found.error());
            known = *found;
            knownAddress = *found;
        }
        if (*known) return std::nullopt;
        const std::int64_t wait = BackoffSecondsLeft(throttle.backoff, failures->count,
                                                     failures->lastFailureMs, throttle.nowMs);
        if (wait > 0) return Throttled(wait);
        const Result<bool> taken = db.TakeLoginTurn(user, *failures, throttle.nowMs, name);
        if (!taken) return Failed(taken.error());
        if (*taken) return std::nullopt;
    }
    // The account's failures kept changing under this check: it waits like the others.
    return Throttled(1);
}

// A hash of an earlier form is replaced by today's once the password is known to be right. The
// check goes on whatever happens here: the old hash still verifies next time.
void UpgradePasswordHash(Database& db, const Account& account, std::string_view password)
{
    const std::optional<std::string> hash = HashPassword(password);
    if (!hash) return;
    (void)db.ReplacePasswordHash(account.user, account.passwordHash, *hash);
}

// A name that no account has is checked the way a wrong password of an account is: its failures
// are counted (apart from the accounts) and make it wait alike, and a password is hashed.
IdentityAnswer CheckUnknownName(Database& db, const std::string& name, std::string_view password,
                                const CheckThrottle& throttle)
{
    bool known = false;
    if (auto refused = TakeTurn(db, name, LoginName::Unknown, throttle, known)) {
        return std::move(*refused);
    }
    SpendDummyVerification(password);
    if (const Done counted = db.CountLoginFailure(name, throttle.nowMs, LoginName::Unknown);
        !counted) {
        return Failed(counted.error());
    }
    return Replied(RejectedReply());
}

}  // namespace

IdentityAnswer CheckIdentity(Database& db, const IdentityRequest& request, std::string_view today,
                             const CheckThrottle& throttle)
{
    const std::string name = NormaliseAccountName(request.user);
    const Result<Account> found = db.Find<Account>(name);
    if (found.status() == DbStatus::NotFound) {
        return CheckUnknownName(db, name, request.password, throttle);
    }
    if (!found) return Failed(found.error());
    const Account& account = *found;
    bool known = false;
    if (auto refused = TakeTurn(db, account.user, LoginName::Account, throttle, known)) {
        refused->knownAddress = known;
        return std::move(*refused);
    }
    // The password is checked before the disabled flag so that the state of an account is only
    // told to someone who knows its password.
    const PasswordCheck password = CheckPassword(request.password, account.passwordHash);
    if (!password.matches) {
        if (const Done counted = db.CountLoginFailure(account.user, throttle.nowMs); !counted) {
            return Failed(counted.error());
        }
        IdentityAnswer answer = Replied(RejectedReply());
        answer.knownAddress = known;
        return answer;
    }
    if (const Done recorded = db.RecordLoginSuccess(account.user, throttle.address, throttle.nowMs);
        !recorded) {
        return Failed(recorded.error());
    }
    if (password.outdated) UpgradePasswordHash(db, account, request.password);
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
