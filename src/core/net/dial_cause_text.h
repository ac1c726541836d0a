#pragma once
// How a failed dial's cause reaches the user: the second line of the failure box (Chinese),
// the stable word that `ombrix-cli connect` prints as `cause`, and its exit code.

#include "core/platform/dial_cause.h"

#include <string>
#include <string_view>

namespace ombrix::net {

// The line of a connection that ended with reason 0: nothing NetworkManager or its L2TP plugin
// reports tells a refused password from other ends of the set-up.
inline constexpr std::string_view kUnexplainedEndLine =
    "原因：连接在验证或协商时被结束，L2TP 插件没有说明原因（用户名或密码错误时也是如此）。";

// "networkmanager-missing", "plugin-missing", "not-allowed", "no-answer", "login-refused",
// "dropped", "encryption-unavailable", "other"; empty for None.
std::string_view DialCauseWord(platform::DialCause cause);

// The sentence the user reads under the dial's own failure text; `reason` is NetworkManager's
// reason number, named in the sentence of an Other cause (-1: none reported).
std::string DialCauseLine(platform::DialCause cause, int reason);

// The exit code of `ombrix-cli connect` for the cause (common/exit_codes.h).
int DialCauseExitCode(platform::DialCause cause);

}  // namespace ombrix::net
