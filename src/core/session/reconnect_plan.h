#pragma once
// When a dropped connection is dialled again: the waits before each try and when to give up.

#include <chrono>
#include <optional>

namespace ombrix::session {

inline constexpr int kReconnectMaxTries = 10;
inline constexpr std::chrono::seconds kReconnectMaxTime{300};

// The wait before try `attempt` (1-based): 1, 2, 4, 8, 16, 30, 30, … seconds. Nothing when
// no try is left: after kReconnectMaxTries tries, or when the try would start later than
// kReconnectMaxTime after the drop (`sinceDrop` is the time from the drop to now).
std::optional<std::chrono::seconds> ReconnectWait(int attempt, std::chrono::seconds sinceDrop);

}  // namespace ombrix::session
