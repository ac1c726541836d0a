/*
 * Checks how the program finds its folders: from the path of its executable, from a folder set by
 * hand, and from the user's environment. The path and folder are state of the whole process, so
 * the tests that set them hold a scoped settings object, and the environment test holds scoped
 * variables.
 */
#include "core/common/app_paths.h"
#include "support/process_settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ombrix::common {
namespace {

TEST(AppPaths, FolderIsThePathUpToItsLastSlash)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/ombrix/ombrix", "/opt/ombrix/"},
        {"/ombrix", "/"},
        {"ombrix", ""},
        {"/opt/a b/珀汐/ombrix", "/opt/a b/珀汐/"},
        {"/opt/odd\\name/ombrix", "/opt/odd\\name/"},  // a backslash is part of a Linux name
    };
    // The slash stays in the folder, so a file name can be appended directly; a path without a
    // slash gives an empty folder.
    for (const auto& [path, folder] : cases) EXPECT_EQ(FolderOfPath(path), folder) << path;
}

TEST(AppPaths, SetAppPathSetsBothValues)
{
    const test::ScopedProcessSettings restored;
    SetAppPath("/opt/ombrix/ombrix");
    EXPECT_EQ(AppPath(), "/opt/ombrix/ombrix");
    EXPECT_EQ(AppFolder(), "/opt/ombrix/");
    // The missing slash at the end is added.
    SetAppFolder("/tmp/x");
    EXPECT_EQ(AppFolder(), "/tmp/x/");
}

// Helper programs start from the installed folder, never from a per-user folder standing in.
TEST(AppPaths, InstalledFolderStaysTheExecutablesFolder)
{
    const test::ScopedProcessSettings restored;
    SetAppPath("/usr/lib/ombrix/ombrix");
    EXPECT_EQ(InstalledFolder(), "/usr/lib/ombrix/");
    // This must follow SetAppPath, which sets AppFolder too and would replace this value.
    SetAppFolder("/home/user/.local/share/ombrix/");
    EXPECT_EQ(AppFolder(), "/home/user/.local/share/ombrix/");
    EXPECT_EQ(InstalledFolder(), "/usr/lib/ombrix/");
}

TEST(AppPaths, ExecutablePathIsThisTestProgram)
{
    const std::string path = ExecutablePath();
    ASSERT_FALSE(path.empty());
    // The test program's path must contain this text, so renaming the program can break the check.
    EXPECT_NE(path.find("unit_common"), std::string::npos);
}

TEST(UserProgramFolderPlace, FollowsXdgDataHomeThenHome)
{
    // A null pointer stands for an unset variable. Unset, empty and relative data folders fall
    // back to HOME, and without an absolute HOME the result is empty.
    const struct
    {
        const char* xdgDataHome;
        const char* home;
        const char* folder;
    } cases[] = {
        {"/data/me", "/home/me", "/data/me/ombrix/"},
        {"/data/me/", "/home/me", "/data/me/ombrix/"},
        {"relative/data", "/home/me", "/home/me/.local/share/ombrix/"},
        {"", "/home/me", "/home/me/.local/share/ombrix/"},
        {nullptr, "/home/me", "/home/me/.local/share/ombrix/"},
        {nullptr, nullptr, ""},
        {nullptr, "not/absolute", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.xdgDataHome ? c.xdgDataHome : "(unset)") + " " +
                     (c.home ? c.home : "(unset)"));
        test::ScopedEnv data("XDG_DATA_HOME", c.xdgDataHome);
        test::ScopedEnv home("HOME", c.home);
        EXPECT_EQ(UserProgramFolder(), c.folder);
    }
}

}  // namespace
}  // namespace ombrix::common
