#include "core/session/reconnect_plan.h"

namespace ombrix::session {
namespace {

constexpr int kDoublingTries = 5;  // 1, 2, 4, 8, 16 s; the waits after them stay at the cap
constexpr std::chrono::seconds kLongestWait{30};

}  // namespace

std::optional<std::chrono::seconds> ReconnectWait(int attempt, std::chrono::seconds sinceDrop)
{
    if (attempt < 1 || attempt > kReconnectMaxTries) return std::nullopt;
    const std::chrono::seconds wait =
        attempt <= kDoublingTries ? std::chrono::seconds(1 << (attempt - 1)) : kLongestWait;
    if (sinceDrop + wait > kReconnectMaxTime) return std::nullopt;
    return wait;
}

}  // namespace ombrix::session
