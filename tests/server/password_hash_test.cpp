/*
 * Checks password hashing from the outside: the layout of the stored text, which passwords verify
 * against it, and what reaches the database files. A stored value has four fields joined by dollar
 * signs: the scheme, the iteration count and two lower-case hex fields. SplitOnDollar takes them
 * apart, both to check each one and to build damaged variants from a good hash.
 */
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
    // The limit of 8 is well above the four fields expected, so a surplus field still shows in the
    // count. Empty fields are kept: "a$$b" gives "a", "" and "b".
    for (int i = 0; i < 8; ++i) {
        const std::size_t end = text.find('$', start);
        // For the last field end is npos; the length is then far too large and substr cuts it at
        // the end of the text.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

bool IsLowerHex(const std::string& text)
{
    // An empty text passes too, so callers check the length as well.
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(PasswordHash, HasTheStoredFormat)
{
    const auto hash = HashPassword("demo123");
    ASSERT_TRUE(hash.has_value());
    const auto parts = SplitOnDollar(*hash);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0], "pbkdf2-sha256");
    EXPECT_EQ(parts[1], std::to_string(kPasswordIterations));
    // 32 hex digits are 16 bytes; the 64 of the last field are 32 bytes, the size of a SHA-256
    // result.
    EXPECT_EQ(parts[2].size(), 32u);
    EXPECT_TRUE(IsLowerHex(parts[2]));
    EXPECT_EQ(parts[3].size(), 64u);
    EXPECT_TRUE(IsLowerHex(parts[3]));
}

TEST(PasswordHash, SaltsDifferAndOnlyTheRightPasswordVerifies)
{
    const auto first = HashPassword("demo123");
    const auto second = HashPassword("demo123");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(VerifyPassword("demo123", *first));
    EXPECT_TRUE(VerifyPassword("demo123", *second));
    // Close variants: empty, one character less or more, other case, and a trailing blank, which
    // must not be trimmed away.
    for (const char* wrong : {"", "demo12", "demo1234", "Demo123", "demo123 "}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(VerifyPassword(wrong, *first));
    }
}

TEST(PasswordHash, MalformedStoredValuesNeverVerify)
{
    const auto good = HashPassword("x");
    ASSERT_TRUE(good.has_value());
    const auto parts = SplitOnDollar(*good);
    // The password tried below is the right one, so a refusal can only come from the damage. The
    // bare "x" is the password itself, which must not match as stored plain text; substr(2) drops
    // one byte of the last field.
    const std::string cases[] = {
        "",
        "x",
        "pbkdf2-sha1$" + parts[1] + "$" + parts[2] + "$" + parts[3],
        "pbkdf2-sha256$0$" + parts[2] + "$" + parts[3],
        "pbkdf2-sha256$abc$" + parts[2] + "$" + parts[3],
        "pbkdf2-sha256$" + parts[1] + "$zz$" + parts[3],
        "pbkdf2-sha256$" + parts[1] + "$" + parts[2] + "$" + parts[3].substr(2),
        *good + "$extra",
    };
    for (const auto& stored : cases) {
        SCOPED_TRACE(stored);
        EXPECT_FALSE(VerifyPassword("x", stored));
    }
}

TEST(PasswordHash, DatabaseFilesHoldNoPlainPassword)
{
    testing::TempDir dir;
    const std::string plain = "Pl41nT3xtSecret!";
    std::string stored;
    {
        // The inner block destroys the database object before the files are read, so that the
        // search does not run beside an open database.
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
    // Finding the hash proves that the search sees the written account; without it, not finding
    // the password would mean nothing.
    EXPECT_NE(bytes.find(stored), std::string::npos);
    EXPECT_EQ(bytes.find(plain), std::string::npos);
}

}  // namespace
}  // namespace ombrix::server
