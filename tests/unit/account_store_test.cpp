#include "core/account/account_store.h"

#include "core/platform/registry_store.h"
#include "core/service/build_settings.h"
#include "support/forked_children.h"
#include "support/hex_bytes.h"
#include "support/process_settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ombrix::account {
namespace {

// Without a session bus: the password goes to "value2", as on desktops without a Secret
// Service (the keyring's own tests are in tests/integration/cli_secret_store_test.cpp).
class AccountStoreTest : public ::testing::Test
{
protected:
    std::string Stored(const char* value)
    {
        std::string out;
        platform::ReadRegistryValue(out, 1024, kAccountKey, value);
        return out;
    }
    std::filesystem::path KeyFolder() const
    {
        return dir.path() / "ombrix" / "registry" / "account";
    }

    test::TempDir dir;
    test::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().string()};
    test::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", ""};
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().string()};
    CAccountStore store;
};

TEST_F(AccountStoreTest, PairComesBackAsSaved)
{
    struct Case
    {
        const char* userName;
        const char* password;
        std::string value1;
        const char* value2;  // RC4 of the password as lowercase hex, never the password
        PasswordPlace place;
    };
    const Case cases[] = {
        {"abc", "demo123", std::string("abc\0", 4), "0e03d569427e39", PasswordPlace::Value2},
        {"玩家一号", "密码pw", std::string("玩家一号") + '\0', "8fc93ee1d3cd7a3f",
         PasswordPlace::Value2},
        {"", "", std::string(1, '\0'), "", PasswordPlace::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userName);
        PasswordPlace place = PasswordPlace::SecretService;
        ASSERT_TRUE(store.Save(c.userName, c.password, &place));
        EXPECT_EQ(place, c.place);
        EXPECT_EQ(Stored("value1"), c.value1);
        EXPECT_EQ(Stored("value2"), c.value2);
        EXPECT_EQ(Stored("password_store"), "");
        const SavedAccount saved = store.Load();
        EXPECT_TRUE(saved.userNameRead);  // at least the zero byte was read
        EXPECT_EQ(saved.userName, c.userName);
        EXPECT_EQ(saved.password, c.password);
        EXPECT_EQ(saved.passwordRead, c.password[0] != '\0');
    }
}

TEST_F(AccountStoreTest, EmptyPasswordClearsTheValue)
{
    ASSERT_TRUE(store.Save("demo", "demo123"));
    ASSERT_TRUE(store.Save("demo", ""));
    EXPECT_EQ(Stored("value2"), "");
    const SavedAccount saved = store.Load();
    EXPECT_EQ(saved.userName, "demo");
    EXPECT_FALSE(saved.passwordRead);
    EXPECT_EQ(saved.password, "");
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
        const SavedAccount saved = store.Load();
        EXPECT_TRUE(saved.passwordRead);
        EXPECT_EQ(saved.password, expected);
    }
    // A plain value that happens to be even-length lowercase hex is deciphered into other bytes.
    ASSERT_TRUE(platform::WriteRegistryValue(kAccountKey, "value2", "cafe"));
    EXPECT_NE(store.Load().password, "cafe");
}

// value1 and value2 as earlier builds left them, one file each under
// $XDG_CONFIG_HOME/ombrix/registry/account, written out by hand. value2 is RC4 under the first
// five bytes of MD5("korbelitmaz") and eleven zero bytes, as lowercase hexadecimal text. The
// next save puts both into the key's single file and removes the old ones.
TEST_F(AccountStoreTest, ValueFilesOfEarlierBuildsAreReadAndReplaced)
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
    const auto key = KeyFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userName);
        std::filesystem::remove_all(dir.path() / "ombrix");
        std::filesystem::create_directories(key);
        test::WriteFileBytes(key / "value1", test::HexBytes(c.value1Hex));
        test::WriteFileBytes(key / "value2", c.value2);
        SavedAccount saved = store.Load();
        EXPECT_TRUE(saved.userNameRead);
        EXPECT_EQ(saved.userName, c.userName);
        EXPECT_EQ(saved.passwordRead, c.password[0] != '\0');
        EXPECT_EQ(saved.password, c.password);

        ASSERT_TRUE(store.Save(c.userName, c.password));
        EXPECT_FALSE(std::filesystem::exists(key / "value1"));
        EXPECT_FALSE(std::filesystem::exists(key / "value2"));
        EXPECT_EQ(Stored("value1"), test::HexBytes(c.value1Hex));
        EXPECT_EQ(Stored("value2"), c.value2);
        saved = store.Load();
        EXPECT_EQ(saved.userName, c.userName);
        EXPECT_EQ(saved.password, c.password);
    }
}

// The key's single file, written out by hand: every value as lowercase hex of its bytes.
TEST_F(AccountStoreTest, KeyFileWrittenOutByHand)
{
    ASSERT_TRUE(store.Save("abc", "demo123"));
    const std::string expected =
        "{\n \"format\": 1,\n \"values\": {\n  \"value1\": \"61626300\",\n"
        "  \"value2\": \"3065303364353639343237653339\"\n }\n}\n";
    EXPECT_EQ(test::ReadFileBytes(KeyFolder() / ".values.json"), expected);

    std::filesystem::remove_all(dir.path() / "ombrix");
    std::filesystem::create_directories(KeyFolder());
    test::WriteFileBytes(KeyFolder() / ".values.json", expected);
    const SavedAccount saved = store.Load();
    EXPECT_EQ(saved.userName, "abc");
    EXPECT_EQ(saved.password, "demo123");
}

TEST_F(AccountStoreTest, CapacitiesOfTheValues)
{
    // value1: 128 bytes are read, 129 are refused.
    for (const auto& [size, read] : {std::pair{127u, true}, {128u, true}, {129u, false}}) {
        ASSERT_TRUE(platform::WriteRegistryValue(kAccountKey, "value1", std::string(size, 'u')));
        const SavedAccount saved = store.Load();
        EXPECT_EQ(saved.userNameRead, read) << size;
        EXPECT_EQ(saved.userName, read ? std::string(size, 'u') : "") << size;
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
        const SavedAccount saved = store.Load();
        EXPECT_EQ(saved.passwordRead, c.read) << c.size;
        EXPECT_EQ(saved.password, std::string(c.kept, 'P')) << c.size;
    }
    // A saved password of 127 bytes comes back whole: 254 digits.
    const std::string longest(127, 'q');
    ASSERT_TRUE(store.Save("u", longest));
    EXPECT_EQ(Stored("value2").size(), 254u);
    EXPECT_EQ(store.Load().password, longest);
}

TEST_F(AccountStoreTest, PassPhraseIsASetting)
{
    const test::ScopedProcessSettings restored;
    service::BuildSettings settings = service::DefaultBuildSettings();
    settings.cipherPassPhrase = "another";
    service::ApplyBuildSettings(settings);
    ASSERT_TRUE(store.Save("demo", "demo123"));
    EXPECT_NE(Stored("value2"), "0e03d569427e39");
    EXPECT_EQ(store.Load().password, "demo123");
}

// A process killed while it saves leaves the pair it saved last or the one it was saving: never
// one account's name with another's password.
TEST_F(AccountStoreTest, KilledSaveLeavesTheOldPairOrTheNew)
{
    constexpr int kRounds = 150;
    constexpr int kStepsPerRound = 1000;
    int mixed = 0;
    std::string example;
    for (int round = 0; round < kRounds; ++round) {
        const int reported = test::KillWhileLooping(
            [this](int n) { store.Save("user" + std::to_string(n), "pass" + std::to_string(n)); },
            round * kStepsPerRound, kStepsPerRound, 1 + round % 3, (round * 37) % 200);
        ASSERT_GE(reported, 1) << "the saving child was not heard from";
        const SavedAccount saved = store.Load();
        const bool pair = saved.userName.starts_with("user") &&
                          saved.password == "pass" + saved.userName.substr(4);
        if (!pair) {
            ++mixed;
            example = saved.userName + " / " + saved.password;
        }
    }
    EXPECT_EQ(mixed, 0) << "e.g. " << example;
}

}  // namespace
}  // namespace ombrix::account
