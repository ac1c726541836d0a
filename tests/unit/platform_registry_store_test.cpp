#include "core/platform/registry_store.h"

#include "support/temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace ombrix::platform {
namespace {

class RegistryStore : public ::testing::Test
{
protected:
    test::TempDir dir;
    test::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().string()};
};

TEST_F(RegistryStore, ValuesComeBackExactly)
{
    ASSERT_TRUE(WriteRegistryValue("account", "value1", "hello"));
    std::string out;
    EXPECT_EQ(ReadRegistryValue(out, 128, "account", "value1"), 5u);
    EXPECT_EQ(out, "hello");

    const std::string binary("a\0b\xFF", 4);
    ASSERT_TRUE(WriteRegistryValue("account", "value2", binary));
    EXPECT_EQ(ReadRegistryValue(out, 128, "account", "value2"), 4u);
    EXPECT_EQ(out, binary);

    ASSERT_TRUE(WriteRegistryValue("account", "value2", ""));
    EXPECT_EQ(ReadRegistryValue(out, 128, "account", "value2"), 0u);
    EXPECT_TRUE(out.empty());
}

TEST_F(RegistryStore, FailuresReadAsZero)
{
    std::string out = "junk";
    EXPECT_EQ(ReadRegistryValue(out, 128, "account", "missing"), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(ReadRegistryValue(out, 128, "nokey", "value1"), 0u);

    ASSERT_TRUE(WriteRegistryValue("account", "big", std::string(129, 'x')));
    EXPECT_EQ(ReadRegistryValue(out, 128, "account", "big"), 0u);  // does not fit
    EXPECT_EQ(ReadRegistryValue(out, 129, "account", "big"), 129u);
    EXPECT_EQ(ReadRegistryValue(out, 0, "account", "big"), 0u);
}

TEST_F(RegistryStore, NamesCannotLeaveTheKeyTree)
{
    const std::pair<const char*, const char*> bad[] = {
        {"..", "x"},       {"account\\..", "x"}, {"a/b", "x"},    {"", "x"},
        {"account", ".."}, {"account", "a/b"},   {"account", ""}, {"account\\", "x"},
    };
    for (const auto& [key, name] : bad) {
        EXPECT_FALSE(WriteRegistryValue(key, name, "data")) << key << " " << name;
        std::string out;
        EXPECT_EQ(ReadRegistryValue(out, 16, key, name), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ombrix" / "x"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
}

TEST_F(RegistryStore, NestedKeysAreFoldersAndEverythingIsPrivate)
{
    ASSERT_TRUE(WriteRegistryValue("outer\\inner", "v", "1"));
    const auto root = dir.path() / "ombrix" / "registry";
    struct stat st
    {
    };
    ASSERT_EQ(::stat((root / "outer" / "inner").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((root / "outer" / "inner" / "v").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(RegistryRoot(), root);
}

}  // namespace
}  // namespace ombrix::platform
