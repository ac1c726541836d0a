#include "server/storage/database.h"

#include "server/admin/demo_data.h"
#include "server/storage/postgres_connection.h"
#include "server/storage_engine.h"
#include "server/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::server {
namespace {

using testing::Engine;

class DatabaseTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        std::string error;
        location_ = testing::NewDatabaseLocation(GetParam(), dir_, "test.db", error);
        if (location_.empty()) GTEST_SKIP() << error;
        auto opened = Database::Open(path(), Database::Mode::Create);
        ASSERT_TRUE(opened) << opened.message();
        db_ = std::move(*opened);
        ASSERT_TRUE(db_->CreateSchema().ok());
    }

    const std::string& path() const { return location_; }

    static Line MakeLine(const std::string& name)
    {
        Line line;
        line.name = name;
        line.address = "127.0.0.9";
        return line;
    }

    std::vector<std::string> LineNames()
    {
        const auto lines = db_->List<Line>();
        EXPECT_TRUE(lines.ok());
        std::vector<std::string> names;
        if (!lines) return names;
        for (const auto& line : *lines) names.push_back(line.name);
        return names;
    }

    testing::TempDir dir_;
    std::string location_;
    std::unique_ptr<Database> db_;
};

TEST_P(DatabaseTest, LinesKeepInsertionOrderAndUniqueNames)
{
    for (const char* name : {"b", "a", "c"}) ASSERT_TRUE(db_->Add<Line>(MakeLine(name)).ok());
    EXPECT_EQ(db_->Add<Line>(MakeLine("a")).status(), DbStatus::AlreadyExists);
    ASSERT_TRUE(db_->Remove<Line>("a").ok());
    EXPECT_EQ(db_->Remove<Line>("a").status(), DbStatus::NotFound);
    ASSERT_TRUE(db_->Add<Line>(MakeLine("a")).ok());
    EXPECT_EQ(LineNames(), (std::vector<std::string>{"b", "c", "a"}));

    Line changed = MakeLine("b");
    changed.rtt = 42;
    ASSERT_TRUE(db_->Update<Line>(changed).ok());
    const auto read = db_->Find<Line>("b");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->rtt, 42);
    EXPECT_EQ(LineNames(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(db_->Update<Line>(MakeLine("zz")).status(), DbStatus::NotFound);
}

TEST_P(DatabaseTest, AccountsRoundTripIncludingNoService)
{
    const Account account{.user = "用户",
                          .passwordHash = "pbkdf2-sha256$1$00$00",
                          .validity = "2099-12-31",
                          .balance = "88.00",
                          .tier = std::nullopt,
                          .group = 4,
                          .service = "服务",
                          .online = true};
    ASSERT_TRUE(db_->Add<Account>(account).ok());
    EXPECT_EQ(db_->Add<Account>(account).status(), DbStatus::AlreadyExists);
    auto found = db_->Find<Account>("用户");
    ASSERT_TRUE(found.ok());
    Account read = *found;
    EXPECT_EQ(read.user, account.user);
    EXPECT_FALSE(read.tier.has_value());
    EXPECT_EQ(read.group, 4);
    EXPECT_EQ(read.service, "服务");
    EXPECT_TRUE(read.online);
    EXPECT_FALSE(read.disabled);
    read.tier = 3;
    read.disabled = true;
    ASSERT_TRUE(db_->Update<Account>(read).ok());
    found = db_->Find<Account>("用户");
    ASSERT_TRUE(found.ok());
    read = *found;
    EXPECT_EQ(read.tier, 3);
    EXPECT_TRUE(read.disabled);
    EXPECT_EQ(db_->Find<Account>("nobody").status(), DbStatus::NotFound);
    ASSERT_TRUE(db_->Remove<Account>("用户").ok());
    EXPECT_EQ(db_->Remove<Account>("用户").status(), DbStatus::NotFound);
}

TEST_P(DatabaseTest, ReleaseSettingsStartEmptyAndRoundTrip)
{
    auto release = db_->GetRelease();
    ASSERT_TRUE(release.ok());
    EXPECT_EQ(release->version, "");
    EXPECT_EQ(release->file, "");
    ASSERT_TRUE(db_->SetRelease({"5.5.0.1", "/tmp/update.exe"}).ok());
    ASSERT_TRUE(db_->SetRelease({"5.6", "/tmp/update2.exe"}).ok());
    release = db_->GetRelease();
    ASSERT_TRUE(release.ok());
    EXPECT_EQ(release->version, "5.6");
    EXPECT_EQ(release->file, "/tmp/update2.exe");
}

TEST_P(DatabaseTest, UpdaterAndSigningKeyRoundTrip)
{
    EXPECT_EQ(db_->GetUpdater().status(), DbStatus::NotFound);
    EXPECT_EQ(db_->GetSigningKey().status(), DbStatus::NotFound);

    const std::string content("MZ\0\xff\x01", 5);
    ASSERT_TRUE(db_->SetUpdater({content, std::string(64, '\x80')}).ok());
    ASSERT_TRUE(db_->SetUpdater({content + "2", std::string(64, '\x7f')}).ok());
    const auto updater = db_->GetUpdater();
    ASSERT_TRUE(updater.ok());
    EXPECT_EQ(updater->content, content + "2");
    EXPECT_EQ(updater->signature, std::string(64, '\x7f'));

    // The first key stored stays the key.
    ASSERT_TRUE(db_->AddSigningKeyIfMissing("first").ok());
    ASSERT_TRUE(db_->AddSigningKeyIfMissing("second").ok());
    const auto key = db_->GetSigningKey();
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(*key, "first");
}

TEST_P(DatabaseTest, DemoSeedIsWrittenOnlyIntoAnEmptyDatabase)
{
    const auto seed = DemoSeed();
    ASSERT_TRUE(seed.has_value());
    auto seeded = db_->SeedIfEmpty(seed->accounts, seed->lines, seed->release);
    ASSERT_TRUE(seeded.ok());
    EXPECT_TRUE(*seeded);
    seeded = db_->SeedIfEmpty(seed->accounts, seed->lines, seed->release);
    ASSERT_TRUE(seeded.ok());
    EXPECT_FALSE(*seeded);
    const auto accounts = db_->List<Account>();
    ASSERT_TRUE(accounts.ok());
    EXPECT_EQ(accounts->size(), 5u);
    EXPECT_EQ(LineNames().size(), 8u);
    EXPECT_EQ(LineNames().front(), "电信上海一区");
    const auto release = db_->GetRelease();
    ASSERT_TRUE(release.ok());
    EXPECT_EQ(release->version, "5.5.0.1");
}

TEST_P(DatabaseTest, ReadOnlyConnectionsRefuseChanges)
{
    auto opened = Database::Open(path(), Database::Mode::ReadOnly);
    ASSERT_TRUE(opened) << opened.message();
    const auto& reader = *opened;
    EXPECT_FALSE(reader->Add<Line>(MakeLine("x")).ok());
    EXPECT_FALSE(reader->SetRelease({"1", ""}).ok());
    EXPECT_FALSE(reader->SetUpdater({"1", "2"}).ok());
    EXPECT_FALSE(reader->AddSigningKeyIfMissing("k").ok());
    EXPECT_TRUE(LineNames().empty());
}

TEST_P(DatabaseTest, OpeningAMissingOrUninitialisedDatabaseFails)
{
    const auto missing = Database::Open(testing::MissingDatabaseLocation(GetParam(), dir_),
                                        Database::Mode::Existing);
    EXPECT_FALSE(missing);
    EXPECT_FALSE(missing.message().empty());
    std::string error;
    const std::string blank = testing::NewDatabaseLocation(GetParam(), dir_, "blank.db", error);
    ASSERT_FALSE(blank.empty()) << error;
    ASSERT_TRUE(Database::Open(blank, Database::Mode::Create));
    const auto uninitialised = Database::Open(blank, Database::Mode::ReadOnly);
    EXPECT_FALSE(uninitialised);
    EXPECT_NE(uninitialised.message().find("init"), std::string::npos) << uninitialised.message();
}

TEST_P(DatabaseTest, SchemaIsVersionedAndANewerOneRefused)
{
    ASSERT_TRUE(db_->CreateSchema().ok());  // again: changes nothing
    const auto current = Database::Open(path(), Database::Mode::Existing);
    ASSERT_TRUE(current) << current.message();
    std::string error;
    ASSERT_TRUE(testing::RunRawSql(path(), "UPDATE schema_version SET version = 99", error))
        << error;
    const auto newer = Database::Open(path(), Database::Mode::ReadOnly);
    EXPECT_FALSE(newer);
    EXPECT_NE(newer.message().find("schema version 99"), std::string::npos) << newer.message();
}

// Each change reads and writes the record in one transaction: concurrent changes of different
// fields all survive.
TEST_P(DatabaseTest, ConcurrentChangesOfDifferentFieldsAreAllKept)
{
    Account account{
        .user = "racer", .passwordHash = "h", .validity = "2030-01-01", .balance = "0.00"};
    ASSERT_TRUE(db_->Add<Account>(account).ok());
    constexpr int kWriters = 4;
    constexpr int kChanges = 10;
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            auto own = Database::Open(path(), Database::Mode::Existing);
            for (int i = 1; i <= kChanges && own; ++i) {
                const auto outcome = (*own)->Change<Account>("racer", [&](Account& a) {
                    if (w == 0) a.group = i;
                    if (w == 1) a.tier = i;
                    if (w == 2) a.balance = std::to_string(i) + ".00";
                    if (w == 3) a.service = "S" + std::to_string(i);
                });
                if (!outcome.ok()) ++failed;
            }
            if (!own) ++failed;
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(failed.load(), 0);
    const auto found = db_->Find<Account>("racer");
    ASSERT_TRUE(found.ok());
    account = *found;
    EXPECT_EQ(account.group, kChanges);
    EXPECT_EQ(account.tier, kChanges);
    EXPECT_EQ(account.balance, "10.00");
    EXPECT_EQ(account.service, "S10");
    EXPECT_EQ(db_->Change<Account>("nobody", [](Account&) {}).status(), DbStatus::NotFound);
    EXPECT_EQ(db_->Change<Line>("nothing", [](Line&) {}).status(), DbStatus::NotFound);
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseTest, testing::kEngines, testing::EngineName);

TEST(DatabaseLocation, PasswordsAreRedactedFromMessages)
{
    struct Case
    {
        const char* location;
        const char* shown;
    };
    const Case cases[] = {
        {"service.db", "service.db"},
        {"postgresql://ombrix:s3cret@db.example:5432/ombrix",
         "postgresql://ombrix:***@db.example:5432/ombrix"},
        {"postgres://ombrix@db.example/ombrix", "postgres://ombrix@db.example/ombrix"},
        {"postgresql://u:p%40ss@h/d?sslmode=require&password=x2&application_name=a",
         "postgresql://u:***@h/d?sslmode=require&password=***&application_name=a"},
        {"postgresql:///d?host=/run/pg&password=only", "postgresql:///d?host=/run/pg&password=***"},
    };
    for (const Case& c : cases) EXPECT_EQ(RedactedLocation(c.location), c.shown);
}

TEST(DatabaseLocation, AnUnreachableServerIsReportedWithoutThePassword)
{
    const auto opened =
        Database::Open("postgresql://ombrix:s3cret@127.0.0.1:1/ombrix", Database::Mode::Existing);
    EXPECT_FALSE(opened);
    const std::string& error = opened.message();
    EXPECT_NE(error.find("postgresql://ombrix:***@127.0.0.1:1/ombrix"), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace ombrix::server
