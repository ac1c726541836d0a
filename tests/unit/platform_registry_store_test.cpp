/*
 * Checks a store of binary values that keeps one folder per key below XDG_CONFIG_HOME, with the
 * key's values in a single JSON file. The fixture points that variable at a temporary folder, so
 * each test starts with an empty store. WriteRegistryValue and ReadRegistryValue handle one value
 * at a time; a RegistryKey is opened for reading or writing, and what is Set on it reaches the
 * store only with Commit.
 */
#include "core/platform/registry_store.h"

#include "support/forked_children.h"
#include "support/temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace ombrix::platform {
namespace {

class RegistryStore : public ::testing::Test
{
protected:
    // Must be declared before config, whose initializer uses its path. Members are destroyed in
    // reverse order, so config goes first.
    test::TempDir dir;
    test::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().string()};
};

TEST_F(RegistryStore, ValuesComeBackExactly)
{
    ASSERT_TRUE(WriteRegistryValue("account", "value1", "hello"));
    std::string out;
    EXPECT_EQ(ReadRegistryValue(out, 128, "account", "value1"), 5u);
    EXPECT_EQ(out, "hello");

    // The length 4 is given because construction from the bare literal would stop at the zero byte
    // and test only "a".
    const std::string binary("a\0b\xFF", 4);
    ASSERT_TRUE(WriteRegistryValue("account", "value2", binary));
    EXPECT_EQ(ReadRegistryValue(out, 128, "account", "value2"), 4u);
    EXPECT_EQ(out, binary);

    // An empty value replaces the old one. Its size, 0, is also what a failed read returns, so the
    // result alone does not tell the two apart.
    ASSERT_TRUE(WriteRegistryValue("account", "value2", ""));
    EXPECT_EQ(ReadRegistryValue(out, 128, "account", "value2"), 0u);
    EXPECT_TRUE(out.empty());
}

TEST_F(RegistryStore, FailuresReadAsZero)
{
    // Filled beforehand to show that a failed read clears the output and does not leave old
    // content behind.
    std::string out = "junk";
    EXPECT_EQ(ReadRegistryValue(out, 128, "account", "missing"), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(ReadRegistryValue(out, 128, "nokey", "value1"), 0u);

    // A value over the limit is not cut: 129 bytes against a limit of 128 read as 0, and against
    // 129 they read whole.
    ASSERT_TRUE(WriteRegistryValue("account", "big", std::string(129, 'x')));
    EXPECT_EQ(ReadRegistryValue(out, 128, "account", "big"), 0u);  // does not fit
    EXPECT_EQ(ReadRegistryValue(out, 129, "account", "big"), 129u);
    EXPECT_EQ(ReadRegistryValue(out, 0, "account", "big"), 0u);
}

TEST_F(RegistryStore, NamesCannotLeaveTheKeyTree)
{
    // Backslashes separate the parts of a key, and each part must be usable as a folder name. So
    // "..", a slash and an empty part are refused, the last also when it comes from a trailing
    // backslash. Value names are checked alike.
    const std::pair<const char*, const char*> bad[] = {
        {"..", "x"},       {"account\\..", "x"}, {"a/b", "x"},    {"", "x"},
        {"account", ".."}, {"account", "a/b"},   {"account", ""}, {"account\\", "x"},
    };
    for (const auto& [key, name] : bad) {
        EXPECT_FALSE(WriteRegistryValue(key, name, "data")) << key << " " << name;
        std::string out;
        EXPECT_EQ(ReadRegistryValue(out, 16, key, name), 0u);
    }
    // From the root ombrix/registry, one step up leads to ombrix and two lead to the temporary
    // folder itself; nothing may have appeared in either.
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
    // The lock file is held to the same mode as the values.
    for (const char* file : {".values.json", ".values.json.lock"}) {
        ASSERT_EQ(::stat((root / "outer" / "inner" / file).c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(RegistryRoot(), root);
}

TEST_F(RegistryStore, ValuesOfAKeyChangeTogether)
{
    ASSERT_TRUE(WriteRegistryValue("account", "kept", "k"));
    {
        // The block ends the writing key's life before the key is opened again below.
        auto key = RegistryKey::Open("account", RegistryKey::Access::Write);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->Value("kept"), "k");
        ASSERT_TRUE(key->Set("a", "1"));
        ASSERT_TRUE(key->Set("b", "2"));
        // Nothing is stored before the commit.
        std::string out;
        // This read returns while the writing key is still open, so readers do not wait for it,
        // and they see the state before the change.
        EXPECT_EQ(ReadRegistryValue(out, 16, "account", "a"), 0u);
        ASSERT_TRUE(key->Commit());
    }
    const auto key = RegistryKey::Open("account", RegistryKey::Access::Read);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->Value("a"), "1");
    EXPECT_EQ(key->Value("b"), "2");
    EXPECT_EQ(key->Value("kept"), "k");
    EXPECT_EQ(key->Value("missing"), std::nullopt);
    // Read access refuses Set at once and does not put the failure off until Commit.
    auto readOnly = RegistryKey::Open("account", RegistryKey::Access::Read);
    EXPECT_FALSE(readOnly->Set("a", "x"));
    EXPECT_FALSE(readOnly->Commit());

    // Opening a missing key for reading succeeds with no values and must not create its folder.
    const auto missing = RegistryKey::Open("nokey", RegistryKey::Access::Read);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->Value("a"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ombrix" / "registry" / "nokey"));
}

// All values of a key share one file, so writers of different values still compete for it. If two
// began from the same content, one value would be lost.
TEST_F(RegistryStore, ConcurrentWritersOfDifferentValuesAllSurvive)
{
    constexpr int kWriters = 20;
    const int succeeded = test::RunTogether(kWriters, [](int i) {
        return WriteRegistryValue("account", "v" + std::to_string(i), std::to_string(i));
    });
    EXPECT_EQ(succeeded, kWriters);
    const auto key = RegistryKey::Open("account", RegistryKey::Access::Read);
    ASSERT_TRUE(key.has_value());
    for (int i = 0; i < kWriters; ++i)
        EXPECT_EQ(key->Value("v" + std::to_string(i)), std::to_string(i)) << i;
}

TEST_F(RegistryStore, CorruptKeyFileReadsAsAnEmptyKey)
{
    const auto folder = dir.path() / "ombrix" / "registry" / "account";
    std::filesystem::create_directories(folder);
    // In turn: no text at all, an object cut short, a list in place of an object, a different
    // format number, and a value of one digit under the accepted format.
    for (const char* text : {"", "{", "[]", "{\"format\":2,\"values\":{\"a\":\"31\"}}",
                             "{\"format\":1,\"values\":{\"a\":\"3\"}}"}) {
        test::WriteFileBytes(folder / ".values.json", text);
        std::string out;
        EXPECT_EQ(ReadRegistryValue(out, 16, "account", "a"), 0u) << text;
    }
    // A damaged file must not block the key for good: the next write succeeds and its value can be
    // read.
    ASSERT_TRUE(WriteRegistryValue("account", "a", "1"));
    std::string out;
    EXPECT_EQ(ReadRegistryValue(out, 16, "account", "a"), 1u);
}

}  // namespace
}  // namespace ombrix::platform
