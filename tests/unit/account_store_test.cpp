#include "core/account/account_store.h"

#include "core/platform/registry_store.h"
#include "core/service/build_settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ombrix::account {
namespace {

class AccountStoreTest : public ::testing::Test
{
protected:
    std::string Stored(const char* value)
    {
        std::string out;
        platform::ReadRegistryValue(out, 1024, kAccountKey, value);
        return out;
    }
    test::TempDir dir;
    test::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().string()};
    CAccountStore store;
};

TEST_F(AccountStoreTest, UserNameIsStoredWithItsZeroByte)
{
    ASSERT_TRUE(store.SaveUserName("abc"));
    EXPECT_EQ(Stored("value1"), std::string("abc\0", 4));
    std::string name;
    ASSERT_TRUE(store.LoadUserName(name));
    EXPECT_EQ(name, "abc");

    ASSERT_TRUE(store.SaveUserName("玩家一号"));
    ASSERT_TRUE(store.LoadUserName(name));
    EXPECT_EQ(name, "玩家一号");

    ASSERT_TRUE(store.SaveUserName(""));
    EXPECT_EQ(Stored("value1"), std::string(1, '\0'));
    EXPECT_TRUE(store.LoadUserName(name));  // one byte was read
    EXPECT_EQ(name, "");
}

TEST_F(AccountStoreTest, PasswordIsStoredAsLowercaseHexCipherText)
{
    ASSERT_TRUE(store.SavePassword("demo123"));
    EXPECT_EQ(Stored("value2"), "0e03d569427e39");  // RC4 of the text, never the text
    std::string password;
    ASSERT_TRUE(store.LoadPassword(password));
    EXPECT_EQ(password, "demo123");

    ASSERT_TRUE(store.SavePassword("密码pw"));
    EXPECT_EQ(Stored("value2"), "8fc93ee1d3cd7a3f");
    ASSERT_TRUE(store.LoadPassword(password));
    EXPECT_EQ(password, "密码pw");
}

TEST_F(AccountStoreTest, EmptyPasswordClearsTheValue)
{
    ASSERT_TRUE(store.SavePassword("demo123"));
    ASSERT_TRUE(store.SavePassword(""));
    EXPECT_EQ(Stored("value2"), "");
    std::string password = "junk";
    EXPECT_FALSE(store.LoadPassword(password));
    EXPECT_EQ(password, "");
}

TEST_F(AccountStoreTest, LegacyPlainTextPasswordsAreRead)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Secret!", "Secret!"},  // not hex: taken as it stands
        {"abc", "abc"},          // odd length
        {"ABCD", "ABCD"},        // upper case is not our hex
        {"密码", "密码"},
    };
    for (const auto& [stored, expected] : cases) {
        ASSERT_TRUE(platform::WriteRegistryValue(kAccountKey, "value2", stored));
        std::string password;
        ASSERT_TRUE(store.LoadPassword(password));
        EXPECT_EQ(password, expected);
    }
    // A plain value that happens to be even-length lowercase hex is deciphered into other bytes.
    ASSERT_TRUE(platform::WriteRegistryValue(kAccountKey, "value2", "cafe"));
    std::string password;
    ASSERT_TRUE(store.LoadPassword(password));
    EXPECT_NE(password, "cafe");
}

TEST_F(AccountStoreTest, LongValuesAreCutOrRefused)
{
    ASSERT_TRUE(platform::WriteRegistryValue(kAccountKey, "value2", std::string(200, 'P')));
    std::string password;
    ASSERT_TRUE(store.LoadPassword(password));
    EXPECT_EQ(password, std::string(127, 'P'));

    ASSERT_TRUE(platform::WriteRegistryValue(kAccountKey, "value2", std::string(300, 'P')));
    EXPECT_FALSE(store.LoadPassword(password));  // over the 256 bytes a read allows
    ASSERT_TRUE(platform::WriteRegistryValue(kAccountKey, "value1", std::string(129, 'u')));
    std::string name;
    EXPECT_FALSE(store.LoadUserName(name));
}

TEST_F(AccountStoreTest, PassPhraseIsASetting)
{
    service::BuildSettings settings = service::DefaultBuildSettings();
    settings.cipherPassPhrase = "another";
    service::ApplyBuildSettings(settings);
    ASSERT_TRUE(store.SavePassword("demo123"));
    EXPECT_NE(Stored("value2"), "0e03d569427e39");
    std::string password;
    ASSERT_TRUE(store.LoadPassword(password));
    EXPECT_EQ(password, "demo123");
    service::ApplyBuildSettings(service::DefaultBuildSettings());
}

}  // namespace
}  // namespace ombrix::account
