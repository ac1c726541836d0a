// A child program still running when the application object goes is ended with it, even one
// that ignores SIGTERM and the end of its input: the program ends and leaves no child behind.

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <string>

namespace ombrix::framework {
namespace {

TEST(ChildProcessEnd, ChildThatIgnoresTermIsKilledWhenTheApplicationEnds)
{
    test::TempDir work;
    const test::ProgramResult result =
        test::RunProgram(OMBRIX_CHILD_END_AT_EXIT, {}, "", work.path().string());
    ASSERT_EQ(result.exit_code, 0) << result.err;
    ASSERT_EQ(result.out.rfind("child ", 0), 0u) << result.out;
    const pid_t child = static_cast<pid_t>(std::stol(result.out.substr(6)));
    ASSERT_GT(child, 0);
    // Reaped by the program before it ended: no such process any more.
    EXPECT_EQ(::kill(child, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace ombrix::framework
