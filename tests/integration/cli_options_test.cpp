// ombrix-cli takes for each command only that command's options and the program's own: any
// other option is a usage error (exit 2, the reason on standard error, nothing on standard
// output), while the options a command does take still parse.

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix {
namespace {

// Starts ombrix-cli once for each row of a table of command lines and checks the exit code and the
// messages. The fixture writes a setting.ini into one temporary folder, passes that folder with
// --app-folder before the row's own words, and runs the program in a second folder that also
// serves as the settings home. One table holds options the command does not take, one holds
// options it does take, and one holds malformed lines.
const std::string kCli = OMBRIX_CLI_EXE;

class CliOptions : public ::testing::Test
{
protected:
    // The service is a closed port, so nothing here reaches a network.
    void SetUp() override
    {
        app.Write("setting.ini",
                  "[Information]\r\nversion=5.5.0.1\r\n[Build]\r\n"
                  "ServiceBase=http://127.0.0.1:1/newip/\r\n");
    }

    test::ProgramResult Cli(std::vector<std::string> args)
    {
        // The option goes before the row's words, so even an empty row starts the program with
        // arguments but without a command.
        args.insert(args.begin(), {"--app-folder", app.path().string()});
        return test::RunProgram(kCli, args, "", work.path().string());
    }

    test::TempDir app;
    test::TempDir work;
    // Must stay below work, whose path its initialiser uses, as members are built in the order of
    // declaration. It keeps the user's real settings out of the tests.
    test::ScopedEnv config{"XDG_CONFIG_HOME", work.path().string()};
};

TEST_F(CliOptions, AnOptionOfAnotherCommandIsAUsageError)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string option;  // named in the message
    };
    // The message must name the option in the second field even when another comes first: lines
    // --tier 3 --search x has to name --search. Options stand before as well as after the plain
    // arguments, as in the two ping rows.
    const Case cases[] = {
        {{"ping", "--reveal", "127.0.0.1"}, "--reveal"},
        {{"ping", "127.0.0.1", "--user", "someone"}, "--user"},
        {{"account", "check", "--reveal", "--user", "someone"}, "--reveal"},
        {{"account", "remember", "--user", "someone", "--yes"}, "--yes"},
        {{"account", "forget", "--password-stdin"}, "--password-stdin"},
        {{"account", "recall", "--user", "someone"}, "--user"},
        {{"settings", "get", "Information", "version", "--tier", "3"}, "--tier"},
        {{"tunnel-snapshot", "--snapshot", "172.16.0.1"}, "--snapshot"},
        {{"tunnel-address", "--search", "x"}, "--search"},
        {{"route", "add", "10.9.0.0", "255.255.0.0", "10.9.0.1", "--apply"}, "--apply"},
        {{"catalogue", "--tier", "3"}, "--tier"},
        {{"lines", "--tier", "3", "--search", "x"}, "--search"},
        {{"games", "--game", "x"}, "--game"},
        {{"routes", "--game", "x", "--tier", "3"}, "--tier"},
        {{"data", "decode", "seti", "seti.dat", "--yes"}, "--yes"},
        {{"connect", "--user", "someone", "--last", "--reveal"}, "--reveal"},
        {{"disconnect", "--yes"}, "--yes"},
        {{"status", "--last"}, "--last"},
        {{"status", "--stay"}, "--stay"},
        {{"monitor", "--line", "x", "--stay"}, "--stay"},
        {{"disconnect", "--stay"}, "--stay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.option);
        const auto r = Cli(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("unknown option " + c.option), std::string::npos) << r.err;
    }
}

TEST_F(CliOptions, TheOptionsACommandTakesStillParse)
{
    const std::vector<std::string> cases[] = {
        {"--json", "--trace", "ping", "127.0.0.1"},
        {"account", "recall", "--reveal"},
        {"--json", "account", "forget"},
        {"settings", "get", "Information", "version", "--json"},
        {"tunnel-snapshot", "--json"},
        {"doctor", "--json"},
        {"tunnel-address", "--snapshot", "172.16.0.1,172.16.0.2"},
        {"games", "--search", "x"},
        {"routes", "--game", "x"},
        {"data", "decode", "seti", "missing.dat"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const auto r = Cli(args);
        EXPECT_NE(r.exit_code, 2) << r.err;
        EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
    }
}

// The rules of the programs' shared parser, as ombrix-cli applies them.
TEST_F(CliOptions, RepeatsStrayWordsAndMissingValuesAreUsageErrors)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string reason;  // named on standard error
    };
    const Case cases[] = {
        {{"ping", "--burst", "3", "--burst", "4", "127.0.0.1"}, "option --burst given twice"},
        {{"--json", "status", "--json"}, "option --json given twice"},
        {{"status", "now"}, "status: unexpected word now"},
        {{"settings", "get", "Information", "version", "extra"}, "unexpected word extra"},
        {{"settings", "get", "Information", "version", "--", "--json"}, "unexpected word --json"},
        {{"games", "--search"}, "option --search needs a value"},
        {{"doctor", "--json=yes"}, "option --json takes no value"},
        {{"routes", "--game", "x", "--apply", "--remove"}, "--apply and --remove exclude"},
        {{"connect", "--user", "someone"}, "one of --line or --last is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const auto r = Cli(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

TEST_F(CliOptions, NameEqualsValueAndDoubleDashAreRead)
{
    const std::vector<std::string> cases[] = {
        {"tunnel-address", "--snapshot=172.16.0.1,172.16.0.2"},
        {"games", "--search=x"},
        {"settings", "get", "--", "Information", "version"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const auto r = Cli(args);
        EXPECT_NE(r.exit_code, 2) << r.err;
        EXPECT_EQ(r.err.find("usage: ombrix-cli"), std::string::npos) << r.err;
    }
    const auto version = Cli({"settings", "get", "--", "Information", "version"});
    EXPECT_NE(version.out.find("5.5.0.1"), std::string::npos) << version.out;
}

TEST_F(CliOptions, MalformedLinesAndUnknownCommandsStayUsageErrors)
{
    // The rows are an unknown option, an option without its value, an unknown command and no
    // command at all. The last row is empty, so the loop must not read args[0].
    const std::vector<std::string> cases[] = {
        {"ping", "--nonsense", "127.0.0.1"},
        {"tunnel-address", "--snapshot"},
        {"no-such-command"},
        {},
    };
    for (const auto& args : cases) {
        const auto r = Cli(args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find("usage: ombrix-cli"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace ombrix
