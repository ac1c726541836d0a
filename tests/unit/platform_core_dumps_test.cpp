#include "core/platform/core_dumps.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace ombrix::platform {
namespace {

// Runs the step in a child process (it changes the process for good) and reports what the
// child then had: bit 0 its core file limit was 0, bit 1 it was not dumpable.
int CoreDumpStateAfterTheStep(const char* variable)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (variable)
            ::setenv(kCoreDumpsVariable, variable, 1);
        else
            ::unsetenv(kCoreDumpsVariable);
        const rlimit some{1 << 20, RLIM_INFINITY};
        ::setrlimit(RLIMIT_CORE, &some);
        if (!DisableCoreDumpsUnlessAsked()) ::_exit(100);
        rlimit now{};
        ::getrlimit(RLIMIT_CORE, &now);
        const int state = (now.rlim_cur == 0 && now.rlim_max == 0 ? 1 : 0) |
                          (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 2 : 0);
        ::_exit(state);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMBRIX_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define OMBRIX_TEST_ASAN 1
#endif

TEST(CoreDumps, OffUnlessAskedForWhileDebugging)
{
#ifdef OMBRIX_TEST_ASAN
    const int off = 1;  // the leak checker keeps the process dumpable
#else
    const int off = 3;
#endif
    EXPECT_EQ(CoreDumpStateAfterTheStep(nullptr), off);
    EXPECT_EQ(CoreDumpStateAfterTheStep("0"), off);
    EXPECT_EQ(CoreDumpStateAfterTheStep("1"), 0);
}

}  // namespace
}  // namespace ombrix::platform
