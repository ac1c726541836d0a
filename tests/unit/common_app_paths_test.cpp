#include "core/common/app_paths.h"
#include "support/process_settings.h"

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
    for (const auto& [path, folder] : cases) EXPECT_EQ(FolderOfPath(path), folder) << path;
}

TEST(AppPaths, SetAppPathSetsBothValues)
{
    const test::ScopedProcessSettings restored;
    SetAppPath("/opt/ombrix/ombrix");
    EXPECT_EQ(AppPath(), "/opt/ombrix/ombrix");
    EXPECT_EQ(AppFolder(), "/opt/ombrix/");
    SetAppFolder("/tmp/x");
    EXPECT_EQ(AppFolder(), "/tmp/x/");
}

TEST(AppPaths, ExecutablePathIsThisTestProgram)
{
    const std::string path = ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find("unit_common"), std::string::npos);
}

}  // namespace
}  // namespace ombrix::common
