#include "core/common/release_statement.h"
#include "core/platform/crypto.h"
#include "server/rules/password_hash.h"
#include "server/rules/signing_key.h"
#include "server/storage/database.h"
#include "server/storage_engine.h"
#include "server/temp_dir.h"
#include "support/child_process.h"

#include <httplib.h>
#include <signal.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::server {
namespace {

using ombrix::test::ProgramResult;
using testing::Engine;

const std::string kServer = OMBRIX_SERVER_EXE;
const std::string kDemoUpdater = OMBRIX_DEMO_UPDATER_EXE;

class AdminExecutableTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        std::string reason;
        db_ = testing::NewDatabaseLocation(GetParam(), dir_, "admin.db", reason);
        if (db_.empty()) GTEST_SKIP() << reason;
    }

    ProgramResult Run(std::vector<std::string> args, const std::string& input = "")
    {
        return ombrix::test::RunProgram(kServer, args, input, dir_.path().string());
    }

    const std::string& db() const { return db_; }

    // update.exe and update.exe.sig as a service over the database serves them (status 200).
    struct ServedUpdater
    {
        std::string file;
        std::string statement;
    };
    std::optional<ServedUpdater> FetchUpdater()
    {
        ombrix::test::BackgroundProgram server(kServer, {"serve", "--db", db(), "--port", "0"});
        if (!server.started()) return std::nullopt;
        const std::string line = server.ReadLine();
        const std::string prefix = "listening on http://127.0.0.1:";
        if (line.rfind(prefix, 0) != 0) return std::nullopt;
        httplib::Client client("127.0.0.1", std::stoi(line.substr(prefix.size())));
        const auto updater = client.Get("/newip/update.exe");
        const auto signature = client.Get("/newip/update.exe.sig");
        EXPECT_EQ(server.SignalAndWait(SIGTERM), 0);
        if (!updater || !signature || updater->status != 200 || signature->status != 200)
            return std::nullopt;
        return ServedUpdater{updater->body, signature->body};
    }

    std::string AllDatabaseBytes() const
    {
        std::string bytes;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            if (entry.path().filename().string().starts_with("admin.db")) {
                bytes += testing::ReadFileBytes(entry.path());
            }
        }
        return bytes;
    }

    testing::TempDir dir_;
    std::string db_;
};

// Password hashes and the signing key live in the database: nobody but its owner reads it.
TEST_P(AdminExecutableTest, NewDatabaseIsReadableByItsOwnerOnly)
{
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "PostgreSQL keeps its files itself";
    ASSERT_EQ(Run({"init", "--db", db(), "--demo"}).exit_code, 0);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        if (!entry.path().filename().string().starts_with("admin.db")) continue;
        const auto perms = std::filesystem::status(entry.path()).permissions();
        EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none)
            << entry.path();
    }
}

TEST_P(AdminExecutableTest, AddsAnAccountWithThePasswordFromStandardInput)
{
    ASSERT_EQ(Run({"init", "--db", db()}).exit_code, 0);
    const std::string password = "St4ndard-Input&Secret";
    const auto added =
        Run({"account", "add", "--db", db(), "--user", "alice", "--tier", "3", "--group", "2",
             "--service", "VIP专线", "--validity", "2030-06-30", "--balance", "12.50"},
            password + "\n");
    ASSERT_EQ(added.exit_code, 0) << added.err;

    {
        const auto opened = Database::Open(db(), Database::Mode::Existing);
        ASSERT_TRUE(opened) << opened.message();
        const auto found = (*opened)->Find<Account>("alice");
        ASSERT_TRUE(found.ok());
        const Account& account = *found;
        EXPECT_TRUE(VerifyPassword(password, account.passwordHash));
        EXPECT_FALSE(VerifyPassword(password + "\n", account.passwordHash));
        EXPECT_EQ(account.tier, 3);
        EXPECT_EQ(account.group, 2);
        EXPECT_EQ(account.service, "VIP专线");
        EXPECT_EQ(account.validity, "2030-06-30");
        EXPECT_EQ(account.balance, "12.50");
    }
    if (GetParam() == Engine::Sqlite) {
        EXPECT_EQ(AllDatabaseBytes().find(password), std::string::npos);
    }

    const auto listed = Run({"account", "list", "--db", db()});
    ASSERT_EQ(listed.exit_code, 0);
    EXPECT_EQ(listed.out.find("pbkdf2"), std::string::npos);
    const auto accounts = nlohmann::json::parse(listed.out, nullptr, false);
    ASSERT_TRUE(accounts.is_array());
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]["user"], "alice");

    EXPECT_EQ(Run({"account", "add", "--db", db(), "--user", "alice"}, "other\n").exit_code, 1);
    EXPECT_EQ(Run({"account", "add", "--db", db(), "--user", "bob"}, "\n").exit_code, 1);
    EXPECT_EQ(Run({"account", "remove", "--db", db(), "--user", "nobody"}).exit_code, 1);
}

TEST_P(AdminExecutableTest, UsageErrorsExitWithTwo)
{
    ASSERT_EQ(Run({"init", "--db", db(), "--demo"}).exit_code, 0);
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"account"},
        {"account", "add", "--db", db()},
        {"account", "add", "--db", db(), "--user", "x", "--password", "secret"},
        {"account", "add", "--db", db(), "--user", "x", "--validity", "2030-02-30"},
        {"account", "add", "--db", db(), "--user", "x", "--tier", "gold"},
        {"account", "set", "--db", db(), "--user", "demo"},
        {"line", "add", "--db", db(), "--name", "电信-上海", "--address", "127.0.0.9"},
        {"line", "add", "--db", db(), "--name", "a:b", "--address", "127.0.0.9"},
        {"line", "add", "--db", db(), "--name", "ok", "--address", "127.0.0.9", "--groups", "1;2"},
        {"serve", "--db", db(), "--port", "70000"},
        {"release", "set", "--db", db()},
        {"release", "updater", "--db", db()},
        {"release", "signer", "--db", db()},
        {"release", "sign"},
        {"account", "list", "--db", db(), "--db", db()},
        {"account", "list", "--db", db(), "stray"},
        {"account", "list", "--db"},
        {"account", "list", "--db", db(), "--", "--db"},
        {"init", "--db", db(), "--demo=1"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& arg : args) joined += arg + " ";
        SCOPED_TRACE(joined);
        const auto result = Run(args, "pw\n");
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_FALSE(result.err.empty());
    }
    EXPECT_EQ(Run({"account", "list", "--db=" + db()}).exit_code, 0);
    const auto dashed = Run({"line", "add", "--db", db(), "--name", "a-b", "--address", "h"});
    EXPECT_NE(dashed.err.find("must not contain \"-\""), std::string::npos);
}

TEST_P(AdminExecutableTest, LinesAndReleaseCommands)
{
    ASSERT_EQ(Run({"init", "--db", db()}).exit_code, 0);
    ASSERT_EQ(Run({"line", "add", "--db", db(), "--name", "线路一", "--address", "127.0.0.2",
                   "--groups", "1,2", "--tiers", "3,19"})
                  .exit_code,
              0);
    ASSERT_EQ(Run({"line", "add", "--db", db(), "--name", "线路二", "--address", "127.0.0.3",
                   "--kind", "2"})
                  .exit_code,
              0);
    EXPECT_EQ(Run({"line", "add", "--db", db(), "--name", "线路一", "--address", "h"}).exit_code,
              1);
    ASSERT_EQ(Run({"line", "set", "--db", db(), "--name", "线路一", "--rtt", "30"}).exit_code, 0);
    const auto lines =
        nlohmann::json::parse(Run({"line", "list", "--db", db()}).out, nullptr, false);
    ASSERT_TRUE(lines.is_array());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["name"], "线路一");
    EXPECT_EQ(lines[0]["rtt"], 30);
    EXPECT_EQ(lines[1]["kind"], 2);
    ASSERT_EQ(Run({"line", "remove", "--db", db(), "--name", "线路二"}).exit_code, 0);
    EXPECT_EQ(Run({"line", "remove", "--db", db(), "--name", "线路二"}).exit_code, 1);

    EXPECT_EQ(Run({"release", "set", "--db", db(), "--version", "5.6", "--file",
                   dir_.File("missing.exe")})
                  .exit_code,
              1);
    testing::WriteFileBytes(dir_.File("update.exe"), "MZ");
    ASSERT_EQ(
        Run({"release", "set", "--db", db(), "--version", "5.6", "--file", dir_.File("update.exe")})
            .exit_code,
        0);
    const auto release =
        nlohmann::json::parse(Run({"release", "show", "--db", db()}).out, nullptr, false);
    EXPECT_EQ(release["version"], "5.6");
    EXPECT_EQ(release["file"], dir_.File("update.exe"));
}

TEST_P(AdminExecutableTest, UpdaterIsStoredSignedAndTheSignerExported)
{
    ASSERT_EQ(Run({"init", "--db", db()}).exit_code, 0);
    const auto first = Run({"release", "signer", "--db", db(), "--out", dir_.File("one.pem")});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    const auto again = Run({"release", "signer", "--db", db(), "--out", dir_.File("two.pem")});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    const std::string key = testing::ReadFileBytes(dir_.File("one.pem"));
    EXPECT_EQ(key.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
    EXPECT_EQ(testing::ReadFileBytes(dir_.File("two.pem")), key);

    // The statement names the release: there has to be one first.
    testing::WriteFileBytes(dir_.File("update.exe"), "MZ updater");
    const auto unnamed =
        Run({"release", "updater", "--db", db(), "--file", dir_.File("update.exe")});
    EXPECT_EQ(unnamed.exit_code, 1);
    EXPECT_NE(unnamed.err.find("release set --version"), std::string::npos) << unnamed.err;
    ASSERT_EQ(Run({"release", "set", "--db", db(), "--version", "5.6"}).exit_code, 0);
    const auto stored =
        Run({"release", "updater", "--db", db(), "--file", dir_.File("update.exe")});
    ASSERT_EQ(stored.exit_code, 0) << stored.err;
    const auto release =
        nlohmann::json::parse(Run({"release", "show", "--db", db()}).out, nullptr, false);
    EXPECT_EQ(release["updater"]["bytes"], 10);
    // SHA-256 of "MZ updater".
    EXPECT_EQ(release["updater"]["sha256"],
              "e76b6670da229ced9d63adac6ed34b7a406dc2f1cd7e80b1a7e476a708a8aebb");
    EXPECT_EQ(release["updater"]["signed_version"], "5.6");

    testing::WriteFileBytes(dir_.File("big.exe"), std::string(204801, 'b'));
    testing::WriteFileBytes(dir_.File("limit.exe"), std::string(204800, 'b'));
    testing::WriteFileBytes(dir_.File("empty.exe"), "");
    struct Case
    {
        std::vector<std::string> args;
        int exit_code;
    };
    const Case cases[] = {
        {{"release", "updater", "--db", db(), "--file", dir_.File("missing.exe")}, 1},
        {{"release", "updater", "--db", db(), "--file", dir_.File("big.exe")}, 1},
        {{"release", "updater", "--db", db(), "--file", dir_.File("empty.exe")}, 1},
        {{"release", "updater", "--db", db(), "--file", dir_.path().string()}, 1},
        {{"release", "updater", "--db", dir_.File("none.db"), "--file", dir_.File("limit.exe")}, 1},
        {{"release", "signer", "--db", db(), "--out", dir_.File("no/such/folder.pem")}, 1},
        {{"release", "updater", "--db", db(), "--file", dir_.File("limit.exe")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        const auto result = Run(c.args);
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_EQ(result.err.empty(), c.exit_code == 0) << result.err;
    }
    EXPECT_EQ(nlohmann::json::parse(Run({"release", "show", "--db", db()}).out, nullptr,
                                    false)["updater"]["bytes"],
              204800);
}

// release set names the release in the stored updater's statement, signed again; a version that
// a client could not compare is refused and changes nothing.
TEST_P(AdminExecutableTest, ReleaseSetSignsTheStoredUpdaterForItsVersion)
{
    ASSERT_EQ(Run({"init", "--db", db(), "--demo"}).exit_code, 0);
    ASSERT_EQ(Run({"release", "signer", "--db", db(), "--out", dir_.File("signer.pem")}).exit_code,
              0);
    const std::string key = testing::ReadFileBytes(dir_.File("signer.pem"));
    const std::string demo = testing::ReadFileBytes(kDemoUpdater);
    struct Case
    {
        std::string version;
        int exitCode;
        std::string signedVersion;  // what the statement names afterwards
    };
    const Case cases[] = {
        {"5.5.0.2", 0, "5.5.0.2"},
        {"6", 0, "6"},
        {"5.6-beta", 2, "6"},
        {"5.6\nsize=1", 2, "6"},
        {std::string(64, '1'), 2, "6"},
        {"", 0, "6"},  // no release: nothing is offered, the statement stays
        {std::string(63, '1'), 0, std::string(63, '1')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const auto set = Run({"release", "set", "--db", db(), "--version", c.version});
        EXPECT_EQ(set.exit_code, c.exitCode) << set.err;

        const auto served = FetchUpdater();
        ASSERT_TRUE(served);
        EXPECT_TRUE(served->file == demo);
        const auto statement = common::ParseStatementFile(served->statement);
        ASSERT_TRUE(statement) << served->statement;
        EXPECT_EQ(statement->statement.version, c.signedVersion);
        EXPECT_EQ(statement->statement.sha256, Sha256Hex(demo));
        EXPECT_TRUE(platform::VerifyEd25519(key, statement->text, statement->signature));
    }
}

TEST_P(AdminExecutableTest, DemoServesItsUpdaterSignedWithTheExportedKey)
{
    const auto init = Run({"init", "--db", db(), "--demo"});
    ASSERT_EQ(init.exit_code, 0) << init.err;
    ASSERT_EQ(Run({"release", "signer", "--db", db(), "--out", dir_.File("signer.pem")}).exit_code,
              0);
    const std::string key = testing::ReadFileBytes(dir_.File("signer.pem"));

    const auto served = FetchUpdater();
    ASSERT_TRUE(served);
    EXPECT_TRUE(served->file == testing::ReadFileBytes(kDemoUpdater));
    const auto statement = common::ParseStatementFile(served->statement);
    ASSERT_TRUE(statement) << served->statement;
    EXPECT_TRUE(platform::VerifyEd25519(key, statement->text, statement->signature));
    EXPECT_EQ(statement->statement.version, "5.5.0.1");
    EXPECT_EQ(statement->statement.size, served->file.size());
    EXPECT_EQ(statement->statement.sha256, Sha256Hex(served->file));

    // The private key never leaves the database.
    const auto shown = Run({"release", "show", "--db", db()});
    for (const std::string& text : {init.out, init.err, shown.out, shown.err, key})
        EXPECT_EQ(text.find("PRIVATE"), std::string::npos);
}

TEST_P(AdminExecutableTest, ServePrintsItsAddressAndStopsOnSigterm)
{
    ASSERT_EQ(Run({"init", "--db", db(), "--demo"}).exit_code, 0);
    ombrix::test::BackgroundProgram server(kServer, {"serve", "--db", db(), "--port", "0"});
    ASSERT_TRUE(server.started());
    const std::string line = server.ReadLine();
    const std::string prefix = "listening on http://127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    ASSERT_EQ(line.back(), '/');
    const int port = std::stoi(line.substr(prefix.size()));

    httplib::Client client("127.0.0.1", port);
    const auto reply =
        client.Post("/newip/Checktheuseridentity.asp", "userId=demo&userPasswd=demo123&ver=5.5.0.1",
                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body.substr(0, 17), "00000002099-12-31");
    EXPECT_EQ(server.SignalAndWait(SIGTERM), 0);
}

TEST_P(AdminExecutableTest, ServeRefusesAMissingOrUninitialisedDatabase)
{
    const auto missing =
        Run({"serve", "--db", testing::MissingDatabaseLocation(GetParam(), dir_), "--port", "0"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_FALSE(missing.err.empty());
    if (GetParam() == Engine::Sqlite) testing::WriteFileBytes(db(), "");  // an empty database
    const auto blank = Run({"serve", "--db", db(), "--port", "0"});
    EXPECT_EQ(blank.exit_code, 1);
    EXPECT_NE(blank.err.find("init"), std::string::npos) << blank.err;
}

INSTANTIATE_TEST_SUITE_P(Engines, AdminExecutableTest, testing::kEngines, testing::EngineName);

// The password of a database URI never reaches the output, whatever fails.
TEST(AdminExecutableUri, PasswordOfTheDatabaseIsNeverShown)
{
    testing::TempDir dir;
    const std::string uri = "postgresql://ombrix:Sup3rSecret@127.0.0.1:1/ombrix";
    const std::vector<std::vector<std::string>> cases = {
        {"init", "--db", uri},
        {"serve", "--db", uri, "--port", "0"},
        {"account", "list", "--db", uri},
        {"line", "set", "--db", uri, "--name", "x", "--rtt", "1"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        const auto result = ombrix::test::RunProgram(kServer, args, "", dir.path().string());
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_NE(result.err.find("postgresql://ombrix:***@127.0.0.1:1/ombrix"), std::string::npos)
            << result.err;
        EXPECT_EQ((result.out + result.err).find("Sup3rSecret"), std::string::npos);
    }
}

}  // namespace
}  // namespace ombrix::server
