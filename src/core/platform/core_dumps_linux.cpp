#include "core/platform/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

namespace ombrix::platform {
namespace {

// The leak checker of AddressSanitizer builds stops the process through ptrace at its end,
// which a process that is not dumpable refuses to another user; those builds only lose their
// core files.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakCheckerTraces = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLeakCheckerTraces = true;
#else
constexpr bool kLeakCheckerTraces = false;
#endif
#else
constexpr bool kLeakCheckerTraces = false;
#endif

}  // namespace

bool DisableCoreDumpsUnlessAsked()
{
    const char* asked = std::getenv(kCoreDumpsVariable);
    if (asked && std::strcmp(asked, "1") == 0) return true;
    const rlimit none{0, 0};
    const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
    const bool hidden = kLeakCheckerTraces || ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return limited && hidden;
}

}  // namespace ombrix::platform
