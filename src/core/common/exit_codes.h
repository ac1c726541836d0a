#pragma once
// The exit codes of ombrix-cli, all in one table: the first four for any command, the rest for
// the causes of a failed dial of `connect` (each printed with its word as `cause`, see
// net/dial_cause_text.h).

namespace ombrix::common {

enum ExitCode : int
{
    kExitOk = 0,
    kExitFailed = 1,  // also a failure before the dial
    kExitUsage = 2,
    // An account check that the service refused for now (too many attempts); its JSON names
    // the cause "too-many-attempts".
    kExitTooManyAttempts = 3,

    kExitNetworkManagerMissing = 10,
    kExitPluginMissing = 11,
    kExitNotAllowed = 12,
    kExitNoAnswer = 13,
    kExitLoginRefused = 14,
    kExitDroppedDuringSetup = 15,
    kExitOtherDialFailure = 16,
    kExitEncryptionUnavailable = 17,
};

}  // namespace ombrix::common
