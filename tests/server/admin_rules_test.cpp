// Values the administration commands refuse, and account names they fold, through the program.

#include "server/temp_dir.h"
#include "support/child_process.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ombrix::server {
namespace {

// Runs the server program as a child process and judges it by its exit codes and by the JSON its
// list commands print. The fixture gives each test a new demonstration database in a temporary
// directory, so SetUp's init has to succeed before other commands make sense. One test compares
// whole listings from before and after a series of refused commands; the other adds, changes and
// removes accounts under differently written names.
const std::string kServer = OMBRIX_SERVER_EXE;
constexpr int kExitUsageCode = 2;

class AdminRulesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(Run({"init", "--db", db(), "--demo"}).exit_code, 0); }

    ombrix::test::ProgramResult Run(std::vector<std::string> args, const std::string& input = "")
    {
        return ombrix::test::RunProgram(kServer, args, input, dir_.path().string());
    }

    std::string db() const { return dir_.File("rules.db"); }

    // Parses with exceptions turned off: output that is not JSON becomes a discarded value instead
    // of ending the test with an exception.
    nlohmann::json List(const char* what)
    {
        const auto listed = Run({what, "list", "--db", db()});
        return nlohmann::json::parse(listed.out, nullptr, false);
    }

    testing::TempDir dir_;
};

TEST_F(AdminRulesTest, RefusedValuesChangeNothing)
{
    const nlohmann::json accounts = List("account");
    const nlohmann::json lines = List("line");
    struct RefusedCase
    {
        const char* name;
        std::vector<std::string> args;
    };
    const RefusedCase cases[] = {
        {"negative balance on add", {"account", "add", "--user", "new", "--balance", "-1.00"}},
        {"negative balance on set", {"account", "set", "--user", "demo", "--balance", "-0.01"}},
        {"line name without GBK",
         {"line", "add", "--name", "HK\U0001F600", "--address", "1.2.3.4"}},
        {"Thai line name", {"line", "add", "--name", "\u0E01", "--address", "1.2.3.4"}},
        {"line set of a name without GBK",
         {"line", "set", "--name", "HK\U0001F600", "--address", "1.2.3.4"}},
        {"address 1.2.3.999", {"line", "add", "--name", "新线", "--address", "1.2.3.999"}},
        {"address set to 1.2.3.999",
         {"line", "set", "--name", "电信上海一区", "--address", "1.2.3.999"}},
        {"address 1.2.3", {"line", "add", "--name", "新线", "--address", "1.2.3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        // The database option goes in behind the two command words, so {"line", "add", "--name",
        // ...} becomes {"line", "add", "--db", path, "--name", ...}. Each case therefore needs at
        // least two words in front.
        args.insert(args.begin() + 2, {"--db", db()});
        const auto result = Run(args, "secret1\n");
        EXPECT_EQ(result.exit_code, kExitUsageCode) << result.err;
    }
    EXPECT_EQ(List("account"), accounts);
    EXPECT_EQ(List("line"), lines);
}

TEST_F(AdminRulesTest, AccountNamesAreFoldedWhenStoredAndLookedUp)
{
    // "Demo " is the demonstration account "demo" already.
    EXPECT_NE(Run({"account", "add", "--db", db(), "--user", "Demo "}, "secret1\n").exit_code, 0);
    // Leading space, e with a combining accent (U+0301) and a zero-width space: all must fold
    // away, leaving the "café" with U+00E9 that is counted below.
    ASSERT_EQ(
        Run({"account", "add", "--db", db(), "--user", " Cafe\u0301\u200B"}, "secret1\n").exit_code,
        0);
    ASSERT_EQ(
        Run({"account", "set", "--db", db(), "--user", "DEMO", "--balance", "1.00"}).exit_code, 0);
    std::vector<std::string> names;
    std::string demoBalance;
    for (const auto& account : List("account")) {
        names.push_back(account["user"]);
        if (account["user"] == "demo") demoBalance = account["balance"];
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "demo"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "caf\u00E9"), 1);
    EXPECT_EQ(demoBalance, "1.00");
    // The capital É (U+00C9) has to fold to the stored U+00E9, or the removal finds no account.
    EXPECT_EQ(Run({"account", "remove", "--db", db(), "--user", "CAF\u00C9"}).exit_code, 0);
    for (const auto& account : List("account")) EXPECT_NE(account["user"], "caf\u00E9");
}

}  // namespace
}  // namespace ombrix::server
