#include "server/http/check_dispatch.h"

#include "server/rules/calendar_date.h"

namespace ombrix::server {

CheckDispatch::CheckDispatch(Database& db, const CheckLimits& limits)
    : db_(db),
      limits_(limits),
      buckets_(limits.addressBurst, limits.addressRefill,
               limits.now ? limits.now : WallClock(SystemWallClockMs)),
      workers_(limits.hashWorkers, limits.hashQueue)
{}

std::optional<HttpReply> CheckDispatch::Admit(const std::string& address)
{
    if (const std::int64_t wait = buckets_.Take(address); wait > 0) {
        return TooManyChecksReply(wait);
    }
    if (!workers_.Reserve()) return ChecksBusyReply();
    return std::nullopt;
}

void CheckDispatch::Start(IdentityRequest request, std::string address,
                          std::function<void(HttpReply)> done)
{
    workers_.Submit([this, request = std::move(request), address = std::move(address),
                     done = std::move(done)]() mutable {
        HttpReply reply;
        try {
            const CheckThrottle throttle{std::move(address),
                                         limits_.now ? limits_.now() : SystemWallClockMs(),
                                         limits_.backoff};
            reply = IdentityCheckReply(CheckIdentity(db_, request, TodayUtcText(), throttle));
        } catch (...) {
            reply = PlainReply(500, "internal error\n");
        }
        done(std::move(reply));
    });
}

void CheckDispatch::Stop()
{
    workers_.Stop();
}

}  // namespace ombrix::server
