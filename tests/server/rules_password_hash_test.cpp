#include "server/rules/password_hash.h"

#include "server/storage/database.h"
#include "server/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ombrix::server {
namespace {

std::vector<std::string> SplitOnDollar(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (int i = 0; i < 8; ++i) {
        const std::size_t end = text.find('$', start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

TEST(PasswordHash, NewHashesAreArgon2idOfTodaysCost)
{
    const auto hash = HashPassword("demo123");
    ASSERT_TRUE(hash.has_value());
    const auto parts = SplitOnDollar(*hash);
    ASSERT_EQ(parts.size(), 6u) << *hash;
    EXPECT_EQ(parts[0], "");
    EXPECT_EQ(parts[1], "argon2id");
    EXPECT_EQ(parts[2], "v=19");
    EXPECT_EQ(parts[3], "m=19456,t=2,p=1");
    EXPECT_EQ(parts[4].size(), 22u) << "16 bytes of salt in unpadded base64";
    EXPECT_EQ(parts[5].size(), 43u) << "32 bytes of hash in unpadded base64";
    const PasswordCheck checked = CheckPassword("demo123", *hash);
    EXPECT_TRUE(checked.matches);
    EXPECT_FALSE(checked.outdated);
}

TEST(PasswordHash, SaltsDifferAndOnlyTheRightPasswordVerifies)
{
    const auto first = HashPassword("demo123");
    const auto second = HashPassword("demo123");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(VerifyPassword("demo123", *first));
    EXPECT_TRUE(VerifyPassword("demo123", *second));
    for (const char* wrong : {"", "demo12", "demo1234", "Demo123", "demo123 "}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(VerifyPassword(wrong, *first));
    }
}

// Hashes made elsewhere (Python's hashlib, the argon2 command) of "demo123": the earlier form and
// a cheaper Argon2id verify and are outdated; a wrong password never verifies nor is outdated.
TEST(PasswordHash, EarlierAndCheaperHashesVerifyAndAreOutdated)
{
    const std::string pbkdf2 =
        "pbkdf2-sha256$60000$000102030405060708090a0b0c0d0e0f$"
        "4db79b96a17182acfb5566598767685718fa47bb75d78448853c0979a0840c7f";
    const std::string cheapArgon2 =
        "$argon2id$v=19$m=4096,t=1,p=1$c2FsdHNhbHQxNmJ5dGVzIQ$"
        "PK1xsIlUqG+VOHJZ0TE7smSxEhfuaNxAguS21LiSltI";
    for (const std::string& stored : {pbkdf2, cheapArgon2}) {
        SCOPED_TRACE(stored);
        const PasswordCheck right = CheckPassword("demo123", stored);
        EXPECT_TRUE(right.matches);
        EXPECT_TRUE(right.outdated);
        const PasswordCheck wrong = CheckPassword("demo124", stored);
        EXPECT_FALSE(wrong.matches);
        EXPECT_FALSE(wrong.outdated);
    }
}

TEST(PasswordHash, MalformedStoredValuesNeverVerify)
{
    const std::string pbkdf2[] = {
        "pbkdf2-sha256", "60000", "000102030405060708090a0b0c0d0e0f",
        "4db79b96a17182acfb5566598767685718fa47bb75d78448853c0979a0840c7f"};
    const std::string argon2 = *HashPassword("x");
    const std::string cases[] = {
        "",
        "x",
        "pbkdf2-sha1$" + pbkdf2[1] + "$" + pbkdf2[2] + "$" + pbkdf2[3],
        "pbkdf2-sha256$0$" + pbkdf2[2] + "$" + pbkdf2[3],
        "pbkdf2-sha256$abc$" + pbkdf2[2] + "$" + pbkdf2[3],
        "pbkdf2-sha256$" + pbkdf2[1] + "$zz$" + pbkdf2[3],
        "pbkdf2-sha256$" + pbkdf2[1] + "$" + pbkdf2[2] + "$" + pbkdf2[3].substr(2),
        "pbkdf2-sha256$" + pbkdf2[1] + "$" + pbkdf2[2] + "$" + pbkdf2[3] + "$extra",
        argon2 + "$extra",
        argon2.substr(0, argon2.size() - 4),
        "$argon2i$" + argon2.substr(10),
        "$argon2id$v=16$" + argon2.substr(15),
        "$argon2id$v=19$m=4194304,t=2,p=1$c2FsdHNhbHQxNmJ5dGVzIQ$"
        "PK1xsIlUqG+VOHJZ0TE7smSxEhfuaNxAguS21LiSltI",
        "$argon2id$v=19$m=19456,t=0,p=1$c2FsdHNhbHQxNmJ5dGVzIQ$"
        "PK1xsIlUqG+VOHJZ0TE7smSxEhfuaNxAguS21LiSltI",
        "$argon2id$v=19$t=2,m=19456,p=1$c2FsdHNhbHQxNmJ5dGVzIQ$"
        "PK1xsIlUqG+VOHJZ0TE7smSxEhfuaNxAguS21LiSltI",
    };
    for (const auto& stored : cases) {
        SCOPED_TRACE(stored);
        const PasswordCheck checked = CheckPassword("x", stored);
        EXPECT_FALSE(checked.matches);
        EXPECT_FALSE(checked.outdated);
    }
}

TEST(PasswordHash, DatabaseFilesHoldNoPlainPassword)
{
    testing::TempDir dir;
    const std::string plain = "Pl41nT3xtSecret!";
    std::string stored;
    {
        auto opened = Database::Open(dir.File("accounts.db"), Database::Mode::Create);
        ASSERT_TRUE(opened) << opened.message();
        const auto& db = *opened;
        ASSERT_TRUE(db->CreateSchema().ok());
        Account account;
        account.user = "alice";
        account.passwordHash = HashPassword(plain).value();
        account.validity = "2099-12-31";
        account.balance = "1.00";
        stored = account.passwordHash;
        ASSERT_TRUE(db->Add<Account>(account).ok());
    }
    std::string bytes;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        bytes += testing::ReadFileBytes(entry.path());
    }
    EXPECT_NE(bytes.find(stored), std::string::npos);
    EXPECT_EQ(bytes.find(plain), std::string::npos);
}

}  // namespace
}  // namespace ombrix::server
