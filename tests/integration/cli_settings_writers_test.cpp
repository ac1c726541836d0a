// Many ombrix-cli processes writing setting.ini at once: every key survives.

#include "core/platform/profile.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace ombrix {
namespace {

const std::string kCli = OMBRIX_CLI_EXE;

TEST(CliSettingsWriters, ConcurrentSetsOfDifferentKeysAreAllKept)
{
    // version is set by none of the writers, so the last check catches a writer that rebuilds the
    // file from its own key alone.
    test::TempDir app;
    const auto file = app.Write("setting.ini", "[Information]\r\nversion=5.5.0.1\r\n");
    constexpr int kWriters = 40;
    // Each process works in a folder of its own, so the folder named by --app-folder is what they
    // share.
    std::vector<std::unique_ptr<test::TempDir>> work;
    for (int i = 0; i < kWriters; ++i) work.push_back(std::make_unique<test::TempDir>());
    // A thread that never stores its result leaves -1, which fails the check against 0.
    std::vector<int> exitCodes(kWriters, -1);
    {
        // Leaving this block joins the threads, so all processes have ended before the checks.
        // Each thread writes just its own element of exitCodes, so no lock is needed.
        std::vector<std::jthread> writers;
        for (int i = 0; i < kWriters; ++i)
            writers.emplace_back([&, i] {
                exitCodes[i] = test::RunProgram(kCli,
                                                {"--app-folder", app.path().string(), "settings",
                                                 "set", "Information", "key" + std::to_string(i),
                                                 "value" + std::to_string(i)},
                                                "", work[i]->path().string())
                                   .exit_code;
            });
    }
    int kept = 0;
    for (int i = 0; i < kWriters; ++i) {
        EXPECT_EQ(exitCodes[i], 0) << i;
        if (platform::ReadProfileString(file, "Information", "key" + std::to_string(i)) ==
            "value" + std::to_string(i))
            ++kept;
    }
    EXPECT_EQ(kept, kWriters);
    EXPECT_EQ(platform::ReadProfileString(file, "Information", "version"), "5.5.0.1");
}

}  // namespace
}  // namespace ombrix
