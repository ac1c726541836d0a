/*
 * Exercises the database layer directly, without the command line or the network in between.
 * Before each test the fixture opens a new file in Create mode and creates the schema; the tests
 * then write records, read them back and check statuses such as AlreadyExists and NotFound.
 * Further connections, opened in other modes, show what a read-only one refuses and which files
 * cannot be opened.
 */
#include "server/database.h"

#include "server/demo_data.h"
#include "server/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix::server {
namespace {

class DatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        db_ = Database::Open(path(), Database::Mode::Create, error);
        ASSERT_TRUE(db_) << error;
        // Opening in Create mode does not prepare the tables: the blank.db case at the end, which
        // leaves out this step, cannot be opened for reading.
        ASSERT_TRUE(db_->CreateSchema().ok());
    }

    std::string path() const { return dir_.File("test.db"); }

    static Line MakeLine(const std::string& name)
    {
        Line line;
        line.name = name;
        line.address = "127.0.0.9";
        return line;
    }

    // Returns the names in the order ListLines delivers them, unsorted, because the tests check
    // that order. EXPECT is used since ASSERT cannot return from a function with a result.
    std::vector<std::string> LineNames()
    {
        std::vector<Line> lines;
        EXPECT_TRUE(db_->ListLines(lines).ok());
        std::vector<std::string> names;
        for (const auto& line : lines) names.push_back(line.name);
        return names;
    }

    // Declared before db_ and so destroyed after it: the connection is gone before the directory
    // object is.
    testing::TempDir dir_;
    std::unique_ptr<Database> db_;
};

TEST_F(DatabaseTest, LinesKeepInsertionOrderAndUniqueNames)
{
    // Added out of alphabetical order, so that a listing sorted by name would be noticed.
    for (const char* name : {"b", "a", "c"}) ASSERT_TRUE(db_->AddLine(MakeLine(name)).ok());
    EXPECT_EQ(db_->AddLine(MakeLine("a")).status, DbStatus::AlreadyExists);
    ASSERT_TRUE(db_->RemoveLine("a").ok());
    EXPECT_EQ(db_->RemoveLine("a").status, DbStatus::NotFound);
    // A name added again counts as new and goes to the end: b, a, c becomes b, c after the
    // removal, then b, c, a.
    ASSERT_TRUE(db_->AddLine(MakeLine("a")).ok());
    EXPECT_EQ(LineNames(), (std::vector<std::string>{"b", "c", "a"}));

    Line changed = MakeLine("b");
    changed.rtt = 42;
    ASSERT_TRUE(db_->UpdateLine(changed).ok());
    Line read;
    ASSERT_TRUE(db_->FindLine("b", read).ok());
    EXPECT_EQ(read.rtt, 42);
    // An update keeps the line's place; b stays first.
    EXPECT_EQ(LineNames(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(db_->UpdateLine(MakeLine("zz")).status, DbStatus::NotFound);
}

TEST_F(DatabaseTest, AccountsRoundTripIncludingNoService)
{
    Account account;
    account.user = "用户";
    account.passwordHash = "pbkdf2-sha256$1$00$00";
    account.validity = "2099-12-31";
    account.balance = "88.00";
    // An empty tier is the "no service" state and must come back empty, not as some number.
    account.tier.reset();
    account.group = 4;
    account.service = "服务";
    account.online = true;
    ASSERT_TRUE(db_->AddAccount(account).ok());
    EXPECT_EQ(db_->AddAccount(account).status, DbStatus::AlreadyExists);
    Account read;
    ASSERT_TRUE(db_->FindAccount("用户", read).ok());
    EXPECT_EQ(read.user, account.user);
    EXPECT_FALSE(read.tier.has_value());
    EXPECT_EQ(read.group, 4);
    EXPECT_EQ(read.service, "服务");
    EXPECT_TRUE(read.online);
    EXPECT_FALSE(read.disabled);
    read.tier = 3;
    read.disabled = true;
    ASSERT_TRUE(db_->UpdateAccount(read).ok());
    ASSERT_TRUE(db_->FindAccount("用户", read).ok());
    EXPECT_EQ(read.tier, 3);
    EXPECT_TRUE(read.disabled);
    EXPECT_EQ(db_->FindAccount("nobody", read).status, DbStatus::NotFound);
    ASSERT_TRUE(db_->RemoveAccount("用户").ok());
    EXPECT_EQ(db_->RemoveAccount("用户").status, DbStatus::NotFound);
}

TEST_F(DatabaseTest, ReleaseSettingsStartEmptyAndRoundTrip)
{
    // Filled beforehand, so the empty strings below prove that GetRelease wrote both fields. With
    // nothing set it still succeeds, whereas GetUpdater and GetSigningKey answer NotFound.
    Release release{"x", "y"};
    ASSERT_TRUE(db_->GetRelease(release).ok());
    EXPECT_EQ(release.version, "");
    EXPECT_EQ(release.file, "");
    ASSERT_TRUE(db_->SetRelease({"5.5.0.1", "/tmp/update.exe"}).ok());
    ASSERT_TRUE(db_->SetRelease({"5.6", "/tmp/update2.exe"}).ok());
    ASSERT_TRUE(db_->GetRelease(release).ok());
    EXPECT_EQ(release.version, "5.6");
    EXPECT_EQ(release.file, "/tmp/update2.exe");
}

TEST_F(DatabaseTest, UpdaterAndSigningKeyRoundTrip)
{
    Updater updater{"x", "y"};
    EXPECT_EQ(db_->GetUpdater(updater).status, DbStatus::NotFound);
    std::string key = "k";
    EXPECT_EQ(db_->GetSigningKey(key).status, DbStatus::NotFound);

    // The length is given because the content holds a zero byte; without it the string would end
    // after "MZ". Content and signature must survive as raw bytes, not as text.
    const std::string content("MZ\0\xff\x01", 5);
    ASSERT_TRUE(db_->SetUpdater({content, std::string(64, '\x80')}).ok());
    ASSERT_TRUE(db_->SetUpdater({content + "2", std::string(64, '\x7f')}).ok());
    ASSERT_TRUE(db_->GetUpdater(updater).ok());
    EXPECT_EQ(updater.content, content + "2");
    EXPECT_EQ(updater.signature, std::string(64, '\x7f'));

    // The first key stored stays the key.
    ASSERT_TRUE(db_->AddSigningKeyIfMissing("first").ok());
    ASSERT_TRUE(db_->AddSigningKeyIfMissing("second").ok());
    ASSERT_TRUE(db_->GetSigningKey(key).ok());
    EXPECT_EQ(key, "first");
}

TEST_F(DatabaseTest, DemoSeedIsWrittenOnlyIntoAnEmptyDatabase)
{
    const auto seed = DemoSeed();
    ASSERT_TRUE(seed.has_value());
    bool seeded = false;
    ASSERT_TRUE(db_->SeedIfEmpty(seed->accounts, seed->lines, seed->release, seeded).ok());
    EXPECT_TRUE(seeded);
    // seeded is still true from the first call, so the false checked next must come from this one.
    // The counts of 5 accounts and 8 lines then show that nothing was added twice.
    ASSERT_TRUE(db_->SeedIfEmpty(seed->accounts, seed->lines, seed->release, seeded).ok());
    EXPECT_FALSE(seeded);
    std::vector<Account> accounts;
    ASSERT_TRUE(db_->ListAccounts(accounts).ok());
    EXPECT_EQ(accounts.size(), 5u);
    EXPECT_EQ(LineNames().size(), 8u);
    EXPECT_EQ(LineNames().front(), "电信上海一区");
    Release release;
    ASSERT_TRUE(db_->GetRelease(release).ok());
    EXPECT_EQ(release.version, "5.5.0.1");
}

TEST_F(DatabaseTest, ReadOnlyConnectionsRefuseChanges)
{
    std::string error;
    auto reader = Database::Open(path(), Database::Mode::ReadOnly, error);
    ASSERT_TRUE(reader) << error;
    EXPECT_FALSE(reader->AddLine(MakeLine("x")).ok());
    EXPECT_FALSE(reader->SetRelease({"1", ""}).ok());
    EXPECT_FALSE(reader->SetUpdater({"1", "2"}).ok());
    EXPECT_FALSE(reader->AddSigningKeyIfMissing("k").ok());
    // Read through db_, the writable connection, to see that none of the refused lines reached the
    // file.
    EXPECT_TRUE(LineNames().empty());
}

TEST_F(DatabaseTest, OpeningAMissingOrUninitialisedFileFails)
{
    std::string error;
    EXPECT_FALSE(Database::Open(dir_.File("missing.db"), Database::Mode::Existing, error));
    EXPECT_FALSE(error.empty());
    // The connection is a temporary and closes with this statement, leaving a file without a
    // schema for the next open.
    ASSERT_TRUE(Database::Open(dir_.File("blank.db"), Database::Mode::Create, error));
    error.clear();
    EXPECT_FALSE(Database::Open(dir_.File("blank.db"), Database::Mode::ReadOnly, error));
    // The message has to mention init, so that an operator learns which command is still needed.
    EXPECT_NE(error.find("init"), std::string::npos);
}

}  // namespace
}  // namespace ombrix::server
