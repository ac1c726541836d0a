#include "core/account/account_store.h"

#include "core/platform/registry_store.h"
#include "core/service/build_settings.h"
#include "support/hex_bytes.h"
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

// The value files as they lie under $XDG_CONFIG_HOME/ombrix/registry/account, written out by
// hand. value2 is RC4 under the first five bytes of MD5("korbelitmaz") and eleven zero bytes,
// as lowercase hexadecimal text.
TEST_F(AccountStoreTest, ValueFilesAreTheBytesWrittenOutByHand)
{
    struct Case
    {
        const char* userName;
        const char* password;
        const char* value1Hex;
        const char* value2;
    };
    const Case cases[] = {
        {"abc", "demo123", "616263 00", "0e03d569427e39"},
        {"玩家", "p&w=d 玩家", "e78ea9 e5aeb6 00", "1a40cf3b176cedc606d1955d"},
        {"", "", "00", ""},
    };
    const auto key = dir.path() / "ombrix" / "registry" / "account";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userName);
        ASSERT_TRUE(store.SaveUserName(c.userName));
        ASSERT_TRUE(store.SavePassword(c.password));
        EXPECT_EQ(test::ReadFileBytes(key / "value1"), test::HexBytes(c.value1Hex));
        EXPECT_EQ(test::ReadFileBytes(key / "value2"), c.value2);

        std::filesystem::remove_all(dir.path() / "ombrix");
        std::filesystem::create_directories(key);
        test::WriteFileBytes(key / "value1", test::HexBytes(c.value1Hex));
        test::WriteFileBytes(key / "value2", c.value2);
        std::string userName;
        std::string password;
        EXPECT_TRUE(store.LoadUserName(userName));
        EXPECT_EQ(userName, c.userName);
        EXPECT_EQ(store.LoadPassword(password), c.password[0] != '\0');
        EXPECT_EQ(password, c.password);
    }
}

TEST_F(AccountStoreTest, CapacitiesOfTheValues)
{
    // value1: 128 bytes are read, 129 are refused.
    for (const auto& [size, read] : {std::pair{127u, true}, {128u, true}, {129u, false}}) {
        ASSERT_TRUE(platform::WriteRegistryValue(kAccountKey, "value1", std::string(size, 'u')));
        std::string name;
        EXPECT_EQ(store.LoadUserName(name), read) << size;
        EXPECT_EQ(name, read ? std::string(size, 'u') : "") << size;
    }
    // value2: 256 bytes are read, 257 refused; the password keeps 127 bytes.
    struct Case
    {
        std::size_t size;
        bool read;
        std::size_t kept;
    };
    const Case cases[] = {
        {126, true, 126}, {127, true, 127}, {128, true, 127}, {256, true, 127}, {257, false, 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(platform::WriteRegistryValue(kAccountKey, "value2", std::string(c.size, 'P')));
        std::string password;
        EXPECT_EQ(store.LoadPassword(password), c.read) << c.size;
        EXPECT_EQ(password, std::string(c.kept, 'P')) << c.size;
    }
    // A saved password of 127 bytes comes back whole: 254 digits.
    const std::string longest(127, 'q');
    ASSERT_TRUE(store.SavePassword(longest));
    EXPECT_EQ(Stored("value2").size(), 254u);
    std::string password;
    ASSERT_TRUE(store.LoadPassword(password));
    EXPECT_EQ(password, longest);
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
