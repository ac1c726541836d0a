// ombrix-cli against a running ombrix-server with the demo accounts.

#include "support/child_process.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// The build has to define both macros. The tests start the two programs as child processes and see
// only their output, exit codes and files.
const std::string kCli = OMBRIX_CLI_EXE;
const std::string kServer = OMBRIX_SERVER_EXE;

// One service for the whole suite; each test gets its own program folder and settings home.
class CliAgainstService : public ::testing::Test
{
protected:
    // Prepares the demo database, starts the service on it and learns its address. A failed
    // assertion here fails the suite before any test runs against a half-started service.
    static void SetUpTestSuite()
    {
        serviceDir_ = new test::TempDir;
        // Has to finish before serve starts, since both work on the same database file.
        const auto init =
            test::RunProgram(kServer, {"init", "--db", serviceDir_->File("service.db"), "--demo"},
                             "", serviceDir_->path().string());
        ASSERT_EQ(init.exit_code, 0) << init.err;
        // The suite checks accounts far more often than one client would: no login throttle.
        server_ = new test::BackgroundProgram(
            kServer, {"serve", "--db", serviceDir_->File("service.db"), "--port", "0",
                      "--address-burst", "0", "--backoff-after", "1000000"});
        // Port 0 lets the system choose a free port, so the address is known only from this line.
        // It has to end in a slash, because newip/ is appended to it directly.
        const std::string line = server_->ReadLine();
        const std::string prefix = "listening on ";
        ASSERT_TRUE(line.starts_with(prefix)) << line;
        base_ = line.substr(prefix.size()) + "newip/";
    }
    static void TearDownTestSuite()
    {
        // The server goes first, as its database lies in the folder that is removed next.
        delete server_;
        delete serviceDir_;
    }

    // Each test begins with the running service and a version that is offered no update. Tests
    // that need another service or version call UseService again.
    void SetUp() override { UseService(base_, "5.5.0.1"); }

    // Writes setting.ini anew, so values stored by an earlier command are lost. The change takes
    // effect with the next Cli call, because each call is a new process.
    void UseService(const std::string& serviceBase, const std::string& version)
    {
        dir.Write("setting.ini", "[Information]\r\nversion=" + version +
                                     "\r\n[Build]\r\nServiceBase=" + serviceBase + "\r\n");
    }

    // Puts the common options in front of the command, so account recall runs as --app-folder, the
    // folder, --json, account, recall. The input goes to standard input, where --password-stdin
    // reads the password line.
    test::ProgramResult Cli(std::vector<std::string> args, const std::string& input = "")
    {
        args.insert(args.begin(), {"--app-folder", dir.path().string(), "--json"});
        return test::RunProgram(kCli, args, input, work.path().string());
    }

    // With exceptions turned off, output that is not JSON gives a discarded value here, and the
    // trouble shows at the first lookup in it. Print the program's error text when a test fails
    // that way.
    static nlohmann::json Json(const test::ProgramResult& r)
    {
        return nlohmann::json::parse(r.out, nullptr, false);
    }

    static test::TempDir* serviceDir_;
    static test::BackgroundProgram* server_;
    static std::string base_;

    // The program folder, which holds setting.ini; the work folder below is both the current
    // directory and the settings home.
    test::TempDir dir;
    test::TempDir work;
    // Must be declared after work, since members are constructed in order of declaration and this
    // one reads its path. It keeps the tests away from the account that the user running them may
    // have stored.
    test::ScopedEnv config{"XDG_CONFIG_HOME", work.path().string()};
    // No desktop keyring: the saved password stays in the account's own file.
    test::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", ""};
    // A client without a bus address may look for the bus socket in the runtime folder, so that
    // has to be the test's own folder too.
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", work.path().string()};
};

// Both pointers stay null until the suite is set up, so the teardown can delete them even when the
// setup stopped early.
test::TempDir* CliAgainstService::serviceDir_ = nullptr;
test::BackgroundProgram* CliAgainstService::server_ = nullptr;
std::string CliAgainstService::base_;

TEST_F(CliAgainstService, AcceptedAccountsAreDecoded)
{
    struct Case
    {
        const char* user;
        const char* password;
        int tier, group, online, expired;
        const char* service;
        const char* balance;
    };
    // The four accounts differ in what the reply must carry: vip is already online, expired has
    // run out, and nosvc has no service, which gives -1 for tier and group.
    const Case cases[] = {
        {"demo", "demo123", 19, 1, 0, 0, "游戏加速包", "88.00元"},
        {"vip", "vip123", 3, 2, 1, 0, "VIP专线", "35.50元"},
        {"expired", "expired123", 3, 1, 0, 1, "VIP专线", "0.00元"},
        {"nosvc", "nosvc123", -1, -1, 0, 0, "未开通任何服务", "0.00元"},
    };
    for (const Case& c : cases) {
        const auto r = Cli({"account", "check", "--user", c.user, "--password-stdin"},
                           std::string(c.password) + "\n");
        SCOPED_TRACE(c.user);
        // An expired account and one without a service still sign in with exit code 0; only the
        // fields tell them apart.
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto j = Json(r);
        EXPECT_EQ(j["ok"], true);
        EXPECT_EQ(j["message"], "欢迎登陆");
        EXPECT_EQ(j["tier"], c.tier);
        EXPECT_EQ(j["group"], c.group);
        EXPECT_EQ(j["online"], c.online);
        EXPECT_EQ(j["expired"], c.expired);
        EXPECT_EQ(j["update"], 0);
        EXPECT_EQ(j["service"], c.service);
        EXPECT_EQ(j["balance"], c.balance);
    }
    const auto demo =
        Json(Cli({"account", "check", "--user", "demo", "--password-stdin"}, "demo123\n"));
    EXPECT_EQ(demo["validity"], "2099-12-31");
}

TEST_F(CliAgainstService, OlderClientIsOfferedTheUpdate)
{
    UseService(base_, "5.4");
    const auto r = Cli({"account", "check", "--user", "demo", "--password-stdin"}, "demo123\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The offer is a field of an accepted reply, not a refusal, so the exit code stays 0.
    EXPECT_EQ(Json(r)["update"], 1);
}

TEST_F(CliAgainstService, RejectedAccountsGiveTheirMessages)
{
    struct Case
    {
        const char* user;
        const char* password;
        const char* message;
    };
    // A wrong password and an unknown user get the same message, so the answer does not tell which
    // names exist. The locked account has a text of its own.
    const Case cases[] = {
        {"demo", "wrong", "用户名或密码错误"},
        {"nobody", "demo123", "用户名或密码错误"},
        {"locked", "locked123", "请重新登录用户名和密码"},
    };
    for (const Case& c : cases) {
        const auto r = Cli({"account", "check", "--user", c.user, "--password-stdin"},
                           std::string(c.password) + "\n");
        SCOPED_TRACE(c.user);
        // 1 is a failed check, as opposed to 2 for wrong usage and 3 for too many attempts.
        EXPECT_EQ(r.exit_code, 1);
        const auto j = Json(r);
        EXPECT_EQ(j["ok"], false);
        EXPECT_EQ(j["message"], c.message);
        EXPECT_EQ(j["error"], c.message);
        EXPECT_NE(r.err.find(c.message), std::string::npos);  // the message box, on stderr
    }
}

TEST_F(CliAgainstService, ServiceDownOrEmptyReplyGivesTheirTexts)
{
    test::LocalHttpServer empty;
    // Answers with status 200 and no body, so the connection works and only the content is
    // missing.
    empty.server().Post(
        "/newip/Checktheuseridentity.asp",
        [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    ASSERT_TRUE(empty.Start());
    UseService(empty.Url("/newip/"), "5.5.0.1");
    auto r = Cli({"account", "check", "--user", "demo", "--password-stdin"}, "demo123\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(Json(r)["error"], "没有返回正确的信息!\n验证信息错误");
    // No reply supplied a message, so this field keeps the greeting and the reason is found in
    // error alone. For a rejected account both fields hold the same text.
    EXPECT_EQ(Json(r)["message"], "欢迎使用珀汐网络加速器");

    // The address is taken while the server runs and used after it has stopped, so it leads to a
    // port where nothing listens any more.
    const std::string down = empty.Url("/newip/");
    empty.Stop();
    UseService(down, "5.5.0.1");
    r = Cli({"account", "check", "--user", "demo", "--password-stdin"}, "demo123\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(Json(r)["error"], "无法连接验证服务器.\n");
    EXPECT_EQ(Json(r)["message"], "欢迎使用珀汐网络加速器");
}

// Without --json the reply's fields reach a terminal: their control characters are spelled out,
// so a reply can neither set the terminal's title nor clear its screen.
TEST_F(CliAgainstService, ControlCharactersOfTheReplyAreSpelledOutOnATerminal)
{
    test::LocalHttpServer hostile;
    hostile.server().Post("/newip/Checktheuseridentity.asp",
                          [](const httplib::Request&, httplib::Response& res) {
                              // Fields are separated by #. The first ends with a sequence that
                              // sets the terminal's title, and the last begins with one that
                              // clears the screen and has a line break in its middle.
                              res.set_content(
                                  "00000002099-12-31\x1b]0;owned\x07#Y88.00#1#19#1#"
                                  "\x1b[2JVIP\n"
                                  "\xb0\xfc\xd4\xc2#",  // 包月 in GBK
                                  "text/plain");
                          });
    ASSERT_TRUE(hostile.Start());
    UseService(hostile.Url("/newip/"), "5.5.0.1");
    // Started directly, because Cli would add --json and the plain output would never be seen.
    const auto r = test::RunProgram(kCli,
                                    {"--app-folder", dir.path().string(), "account", "check",
                                     "--user", "demo", "--password-stdin"},
                                    "demo123\n", work.path().string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("validity: 2099-12-31\\x1b]0;owned\\x07\n"), std::string::npos) << r.out;
    // The line break inside the field is spelled out as well, so a field stays on its own line and
    // cannot pass for another one. The GBK bytes after it arrive as readable UTF-8.
    EXPECT_NE(r.out.find("service: \\x1b[2JVIP\\x0a包月\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("balance: 88.00元\n"), std::string::npos) << r.out;

    // The same reply as JSON keeps its text, escaped the JSON way.
    const auto j =
        Json(Cli({"account", "check", "--user", "demo", "--password-stdin"}, "demo123\n"));
    // Parsing undoes the JSON escapes, so the escape byte and the line break are back in the
    // value.
    EXPECT_EQ(j["service"], "\x1b[2JVIP\n包月");
}

// The service's refusal for now (429) has a cause and an exit code of its own.
TEST_F(CliAgainstService, TooManyAttemptsHasItsCauseAndExitCode)
{
    test::LocalHttpServer throttled;
    throttled.server().Post("/newip/Checktheuseridentity.asp",
                            [](const httplib::Request&, httplib::Response& res) {
                                res.status = 429;
                                res.set_header("Retry-After", "30");
                                res.set_content("too many attempts\n", "text/plain");
                            });
    ASSERT_TRUE(throttled.Start());
    UseService(throttled.Url("/newip/"), "5.5.0.1");
    const auto r = Cli({"account", "check", "--user", "demo", "--password-stdin"}, "demo123\n");
    // A code of its own lets a script tell "try again later" from a wrong password, which gives 1.
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(Json(r)["ok"], false);
    EXPECT_EQ(Json(r)["cause"], "too-many-attempts");
    EXPECT_EQ(Json(r)["error"], "尝试次数过多，请稍后再试");
    // Both fields hold the client's own text; the English body of the reply is not passed on.
    EXPECT_EQ(Json(r)["message"], "尝试次数过多，请稍后再试");
    EXPECT_NE(r.err.find("尝试次数过多，请稍后再试"), std::string::npos) << r.err;
}

TEST_F(CliAgainstService, RememberedAccountIsStoredInItsKeyFile)
{
    auto r = Cli({"account", "remember", "--user", "demo", "--password-stdin"}, "demo123\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Json(r)["password_store"], "value2");
    // The settings home is the work folder, so the account's key lies below it. The check covers
    // the file's exact layout, including the order and indentation of the two values. For value1
    // the closing zero byte is stored too: five bytes, ten hex digits. For value2 the fourteen
    // characters are stored without one, 0e03 becoming 30653033.
    const auto key = work.path() / "ombrix" / "registry" / "account";
    // value1 "demo\0" and value2 "0e03d569427e39", each as hex of its bytes.
    EXPECT_NE(
        test::ReadFileBytes(key / ".values.json")
            .find("\"value1\": \"64656d6f00\",\n  \"value2\": \"3065303364353639343237653339\""),
        std::string::npos);

    auto j = Json(Cli({"account", "recall"}));
    EXPECT_EQ(j["user"], "demo");
    // Eight stars for a password of seven characters: the mask does not give away the length.
    EXPECT_EQ(j["password"], "********");
    EXPECT_EQ(j["remember"], true);
    j = Json(Cli({"account", "recall", "--reveal"}));
    EXPECT_EQ(j["password"], "demo123");

    // A plain-text value of an earlier build is still read.
    std::filesystem::remove(key / ".values.json");
    // The length is given because a string built from the literal alone would end before the zero
    // byte.
    test::WriteFileBytes(key / "value1", std::string("demo\0", 5));
    test::WriteFileBytes(key / "value2", "Old-Secret!");
    EXPECT_EQ(Json(Cli({"account", "recall", "--reveal"}))["password"], "Old-Secret!");

    ASSERT_EQ(Cli({"account", "forget"}).exit_code, 0);
    // Recalling a forgotten account still answers with JSON, with empty fields instead of the old
    // values.
    j = Json(Cli({"account", "recall", "--reveal"}));
    EXPECT_EQ(j["user"], "");
    EXPECT_EQ(j["password"], "");
    EXPECT_EQ(j["remember"], false);
}

TEST_F(CliAgainstService, SettingsAreReadAndWritten)
{
    ASSERT_EQ(Cli({"settings", "set", "Information", "ipver", "abc"}).exit_code, 0);
    // Section and key are written in another case than in the set command, and the same value is
    // found.
    const auto r = Cli({"settings", "get", "information", "IPVER"});
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(Json(r)["value"], "abc");
    // A missing key is reported by exit code 1, so it can be told from a key whose value is empty.
    EXPECT_EQ(Cli({"settings", "get", "Information", "missing"}).exit_code, 1);
    EXPECT_NE(dir.Read("setting.ini").find("ServiceBase="), std::string::npos);  // kept
}

TEST_F(CliAgainstService, CatalogueIsLoadedAndMeasuredOnLoopback)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "measuring the loopback lines needs a raw ICMP socket (root)";
    // The first run downloads; the demo lines are all on 127.0.0.x.
    const auto r = Cli({"catalogue"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto j = Json(r);
    EXPECT_EQ(j["state"], 2);
    // Eight lines share seven addresses, as two of them are on the same one.
    ASSERT_EQ(j["servers"].size(), 8u);
    EXPECT_EQ(j["addresses"].size(), 7u);
    for (const auto& server : j["servers"]) {
        // 250 is the figure of a line without an answer, so a measured one has to lie between 1
        // and 249.
        const int rtt = server["rtt"];
        if (server["address"] == "127.0.0.7")
            EXPECT_EQ(rtt, 250);  // a line that does not answer echo requests
        else
            EXPECT_TRUE(rtt >= 1 && rtt < 250) << server.dump();
    }
    // Progress goes to standard error, which leaves standard output as pure JSON.
    EXPECT_NE(r.err.find("正在进行第一次运行网络检测..."), std::string::npos);
    // The cache is written to the current directory, not to the program folder.
    EXPECT_TRUE(std::filesystem::exists(work.path() / "seti.dat"));

    // Tier 3 may use six of the eight lines; an unknown tier none.
    const auto lines = Json(Cli({"lines", "--tier", "3"}));
    ASSERT_EQ(lines["lines"].size(), 6u);
    EXPECT_EQ(Json(Cli({"lines", "--tier", "77"}))["lines"].size(), 0u);
}

TEST_F(CliAgainstService, LinesWithBurstFiguresAndAMonitorOfOne)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "measuring the loopback lines needs a raw ICMP socket (root)";
    const auto r = Cli({"lines", "--tier", "3", "--burst", "3"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = Json(r)["lines"];
    ASSERT_EQ(lines.size(), 6u);
    // Every demo line is on 127.0.0.x: loopback answers each request.
    for (const auto& line : lines) {
        EXPECT_EQ(line["sent"], 3) << line.dump();
        EXPECT_EQ(line["received"], 3) << line.dump();
        EXPECT_EQ(line["loss"], 0.0) << line.dump();
        // Times vary from run to run, so only their type is checked.
        for (const char* figure : {"min", "mean", "max", "jitter"})
            EXPECT_TRUE(line[figure].is_number()) << figure << " " << line.dump();
        EXPECT_FALSE(line["name"].get<std::string>().empty());
    }
    // Taken from the result above, so the monitor gets a line that exists and has just answered.
    const std::string answering = lines[0]["name"];
    // Without a count, --burst takes the default of ten.
    const auto defaults = Json(Cli({"lines", "--burst", "--tier", "3"}))["lines"];
    ASSERT_EQ(defaults.size(), 6u);
    EXPECT_EQ(defaults[0]["sent"], 10);

    const auto monitor = Cli({"monitor", "--line", answering, "--seconds", "2"});
    ASSERT_EQ(monitor.exit_code, 0) << monitor.err;
    // The monitor prints one JSON object per line, so its output is parsed line by line and not as
    // a whole.
    std::istringstream out(monitor.out);
    int seconds = 0;
    for (std::string text; std::getline(out, text); ++seconds) {
        const auto tick = nlohmann::json::parse(text);
        EXPECT_TRUE(tick["rtt"].is_number()) << text;
        EXPECT_EQ(tick["loss"], 0.0) << text;
        EXPECT_TRUE(tick["time"].is_string()) << text;
    }
    // One line for each second asked for.
    EXPECT_EQ(seconds, 2);
    // An unknown line name is a failure with 1, not a usage error with 2, since the command itself
    // is well formed.
    EXPECT_EQ(Cli({"monitor", "--line", "no such line", "--seconds", "1"}).exit_code, 1);
}

TEST_F(CliAgainstService, UsageErrorsExitWithTwo)
{
    // The cases cover missing commands, missing values and a count of 0, which is below the
    // allowed range. A password given as an argument is refused as well, even with a user beside
    // it.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"account"},
        {"account", "check", "--password-stdin"},
        {"account", "check", "--user", "demo", "--password", "demo123"},
        {"account", "check", "--user"},
        {"nonsense"},
        {"settings", "get", "OnlyOne"},
        {"lines", "--tier", "3", "--burst", "0"},
        {"monitor"},
        {"monitor", "--line", "x", "--seconds", "0"},
    };
    // Every case gets a password on standard input, so a missing one cannot be the reason for the
    // refusal. On a failure only the number of arguments is printed.
    for (const auto& args : cases) EXPECT_EQ(Cli(args, "demo123\n").exit_code, 2) << args.size();
    // An empty password line is refused too, without asking the service.
    EXPECT_EQ(Cli({"account", "check", "--user", "demo", "--password-stdin"}, "\n").exit_code, 2);
}

}  // namespace
}  // namespace ombrix
