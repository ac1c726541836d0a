/*
 * Decides whether an identity check may run, and runs it on a worker thread. Start spends a token
 * of the address, looks up whether this login succeeded before, reserves a place in the pool and
 * only then suspends the request and submits the job. The job checks the identity, remembers a
 * known login for later priority and passes the reply to done.
 */
#include "server/http/check_dispatch.h"

#include "server/rules/account_name.h"
#include "server/rules/calendar_date.h"

namespace ombrix::server {
namespace {

// The logins remembered for going first; forgotten all at once beyond this (they are only a
// hint: the database decides).
constexpr std::size_t kKnownLoginsKept = 100'000;

std::string LoginKey(const std::string& user, const std::string& address)
{
    return NormaliseAccountName(user) + '\n' + address;
}

}  // namespace

CheckDispatch::CheckDispatch(Database& db, const CheckLimits& limits)
    : db_(db),
      limits_(limits),
      buckets_(limits.addressBurst, limits.addressRefill,
               limits.now ? limits.now : WallClock(SystemWallClockMs)),
      workers_(limits.hashWorkers, limits.hashQueue)
{}

std::optional<HttpReply> CheckDispatch::Start(IdentityRequest request, std::string address,
                                              const std::function<void()>& suspend,
                                              std::function<void(HttpReply)> done)
{
    // The token is spent before the pool is asked, so a check refused as busy still counts against
    // its address.
    if (const std::int64_t wait = buckets_.Take(address); wait > 0) {
        return TooManyChecksReply(wait);
    }
    std::string key = LoginKey(request.user, address);
    const bool first = KnownLogin(key);
    if (!workers_.Reserve(first)) return ChecksBusyReply();
    // The request must be suspended before Submit, because a worker may call done before Submit
    // has even returned.
    suspend();
    workers_.Submit(
        [this, request = std::move(request), address = std::move(address), key = std::move(key),
         done = std::move(done)]() mutable {
            HttpReply reply;
            try {
                // Time and date are read when the job runs, so the time spent in the queue counts.
                const CheckThrottle throttle{std::move(address),
                                             limits_.now ? limits_.now() : SystemWallClockMs(),
                                             limits_.backoff};
                const IdentityAnswer answer = CheckIdentity(db_, request, TodayUtcText(), throttle);
                if (answer.knownAddress) RememberLogin(key);
                reply = IdentityCheckReply(answer);
            } catch (...) {
                // An exception that left the job would end the process, so it becomes a 500 and
                // the request still gets its answer.
                reply = PlainReply(500, "internal error\n");
            }
            done(std::move(reply));
        },
        first);
    return std::nullopt;
}

void CheckDispatch::Stop()
{
    workers_.Stop();
}

bool CheckDispatch::KnownLogin(const std::string& key) const
{
    std::lock_guard lock(knownMutex_);
    return known_.contains(key);
}

void CheckDispatch::RememberLogin(const std::string& key)
{
    std::lock_guard lock(knownMutex_);
    if (known_.size() >= kKnownLoginsKept) known_.clear();
    known_.insert(key);
}

}  // namespace ombrix::server
