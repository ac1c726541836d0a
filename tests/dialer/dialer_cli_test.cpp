// ombrix-cli connect / status / disconnect against ombrix-server and the scripted
// NetworkManager: every outcome with its exact text, in both tunnel modes, the game routes
// handed to NetworkManager by a process without CAP_NET_ADMIN, an unprivileged user's profile
// of its own, and no password anywhere.

#include "dialer_peers.h"

#include "core/catalogue/data_scramble.h"
#include "core/session/user_file.h"
#include "core/text/text_codec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

namespace ombrix {
namespace {

using nlohmann::json;

const std::string kCli = OMBRIX_CLI_EXE;
const std::string kServer = OMBRIX_SERVER_EXE;
constexpr const char* kSetpriv = "/usr/bin/setpriv";
// Written into glist.dat by SetUp() and passed as --game by the tests, so both must stay the same
// text.
constexpr const char* kGame = "测试游戏";

// An account created on the test server. The options go unchanged to "account add", after the
// group and the name.
struct Account
{
    const char* user;
    const char* password;
    std::vector<std::string> options;
};
// The tier decides the tunnel mode the tests expect: 19 gives "split" with the game's routes, 3
// gives "full" without routes. The other two accounts are refused before a dial, one as already
// online, one as expired.
const Account kGamer{"gamer", "gamer-pw-19", {"--tier", "19"}};
const Account kSurfer{"surfer", "surfer-pw-3", {"--tier", "3"}};
const Account kBusy{"busy", "busy-pw-19", {"--tier", "19", "--online", "1"}};
const Account kLapsed{"lapsed", "lapsed-pw-3", {"--tier", "3", "--validity", "2020-01-01"}};

class CliConnect : public ::testing::Test
{
protected:
    // Fills the database with the server's own commands before "serve" opens it. A fatal assertion
    // leaves only this function, and base_ is set last.
    static void SetUpTestSuite()
    {
        service_ = new test::TempDir;
        const std::string db = service_->File("service.db");
        const std::string dir = service_->path().string();
        ASSERT_EQ(test::RunProgram(kServer, {"init", "--db", db}, "", dir).exit_code, 0);
        for (const Account& a : {kGamer, kSurfer, kBusy, kLapsed}) {
            std::vector<std::string> args = {"account", "add",  "--db",    db,
                                             "--user",  a.user, "--group", "1"};
            // The password goes in on standard input, not among the arguments.
            args.insert(args.end(), a.options.begin(), a.options.end());
            const auto r = test::RunProgram(kServer, args, std::string(a.password) + "\n", dir);
            ASSERT_EQ(r.exit_code, 0) << r.err;
        }
        // The name picks the line on the command line, and the address is what the mock sees as
        // the gateway. The tests tie an outcome to each of them: 线路一 connects, 慢线路 asks first, and
        // the other seven fail, each in its own way.
        const std::pair<const char*, const char*> lines[] = {
            {"线路一", "127.0.0.11"},   {"线路二", "127.0.0.12"},   {"线路三", "127.0.0.13"},
            {"线路四", "127.0.0.14"},   {"慢线路", "127.0.0.15"},   {"插件线路", "127.0.0.41"},
            {"禁止线路", "127.0.0.42"}, {"超时线路", "127.0.0.43"}, {"断开线路", "127.0.0.44"}};
        for (const auto& [name, address] : lines) {
            // 300 makes the client ask before it dials, 20 does not. Group 1 and tiers 3 and 19
            // offer each line to all four accounts.
            const std::string rtt = std::string(name) == "慢线路" ? "300" : "20";
            const auto r =
                test::RunProgram(kServer,
                                 {"line", "add", "--db", db, "--name", name, "--address", address,
                                  "--groups", "1", "--tiers", "3,19", "--rtt", rtt},
                                 "", dir);
            ASSERT_EQ(r.exit_code, 0) << r.err;
        }
        // The suite logs in far more often than one client would: no login throttle.
        server_ = new test::BackgroundProgram(
            kServer, {"serve", "--db", db, "--port", "0", "--address-burst", "0", "--backoff-after",
                      "1000000"});
        // Port 0 lets the system choose a free port, so the address is known only from this line.
        // What follows "listening on " becomes the base address with "newip/" added directly, so
        // it has to end in a slash.
        const std::string line = server_->ReadLine();
        ASSERT_TRUE(line.starts_with("listening on ")) << line;
        base_ = line.substr(std::string("listening on ").size()) + "newip/";
    }
    static void TearDownTestSuite()
    {
        // The server goes first, because its database lies in the folder that is removed next.
        delete server_;
        delete service_;
    }

    void SetUp() override
    {
        ASSERT_FALSE(base_.empty());
        peers_ = std::make_unique<test::MockNetworkManagerOnBus>();
        if (!peers_->skipReason().empty()) GTEST_SKIP() << peers_->skipReason();
        ASSERT_TRUE(peers_->problem().empty()) << peers_->problem();
        mock_ = &peers_->nm();

        app_.Write("setting.ini",
                   "[Information]\r\nversion=5.5.0.1\r\n[Build]\r\nServiceBase=" + base_ + "\r\n");
        // The program folder's data files lie in the folder that --app-folder names, not in
        // the folder the commands are started from (a menu's or a script's).
        app_.Write("glist.dat", catalogue::XorWithKey(
                                    platform::Utf8ToAnsi(std::string("CSYX,") + kGame + ",x,12,")));
        app_.Write("rlist.dat", catalogue::ScrambleWithOffset(
                                    "12:61.152.0.0,255.255.0.0;222.73.64.0,255.255.192.0#"));
    }
    void TearDown() override
    {
        // A connection a failed test left up is ended with the test.
        if (mock_ && mock_->problem().empty()) Cli({"disconnect"});
        mock_ = nullptr;
        peers_.reset();
    }

    // Runs the client to its end in the work folder, where it finds glist.dat and rlist.dat and
    // leaves user.dat. Cli({"status"}) becomes "--app-folder <app> --json status"; the global
    // options have to come before the command. When asNobody_ is set, withoutNetAdmin has no
    // influence.
    test::ProgramResult Cli(std::vector<std::string> args, const std::string& input = "",
                            bool withoutNetAdmin = false)
    {
        args.insert(args.begin(), {"--app-folder", app_.path().string(), "--json"});
        std::string program = kCli;
        if (asNobody_) {
            // Put in front of the arguments already gathered: setpriv takes what stands before
            // "--" and starts the client with the rest. Clearing the groups keeps root's
            // supplementary groups from going along.
            args.insert(args.begin(),
                        {"--reuid=65534", "--regid=65534", "--clear-groups", "--", kCli});
            program = kSetpriv;
        } else if (withoutNetAdmin) {
            // For a program started by root, the kernel grants the capabilities in the inheritable
            // and the bounding set, so it has to leave both. For an ordinary user the capability
            // is normally absent anyway.
            args.insert(args.begin(), {"--inh-caps=-net_admin", "--ambient-caps=-net_admin",
                                       "--bounding-set=-net_admin", "--", kCli});
            program = kSetpriv;
        }
        test::ProgramResult r = test::RunProgram(program, args, input, work_.path().string());
        // Collected for ExpectNoPasswordAnywhere(), which searches both output streams of each run
        // made through here.
        outputs_ += r.out + r.err;
        return r;
    }

    // Puts the login in front of the caller's options. The password is sent as one line on
    // standard input, as --password-stdin expects, so that it does not show up in the process
    // list.
    test::ProgramResult Connect(const Account& account, std::vector<std::string> args,
                                bool withoutNetAdmin = false)
    {
        args.insert(args.begin(), {"connect", "--user", account.user, "--password-stdin"});
        return Cli(args, std::string(account.password) + "\n", withoutNetAdmin);
    }

    // Output that is not JSON gives a discarded value here instead of an exception.
    static json Json(const test::ProgramResult& r) { return json::parse(r.out, nullptr, false); }

    // The L2TP plugin the client finds: a .name file and a program announcing `version`.
    void WritePlugin(const std::string& version) { mock_->WritePlugin(version); }

    // What the doctor finds to block a dial on this machine besides NetworkManager and the
    // service, as the failure box's cause line; empty when nothing does.
    std::string LocalBlockingLine()
    {
        const json doctor = Json(Cli({"doctor"}));
        for (const json& f : doctor["findings"])
            if (f["level"] == "blocking" && f["check"] != "networkmanager" &&
                f["check"] != "permission" && f["check"] != "service")
                return "原因：" + f["text"].get<std::string>();
        return {};
    }

    // Every profile the client added has been deleted since or goes with its connection.
    void ExpectNoIdleProfile()
    {
        // Compares by object path: each added profile needs a later trace of its removal, either a
        // "delete" or an "update2" whose flags have the 0x10 bit, which counts as going away
        // together with the connection.
        for (const json& add : mock_->Events("add")) {
            bool gone = false;
            for (const json& del : mock_->Events("delete")) gone |= del["path"] == add["path"];
            for (const json& upd : mock_->Events("update2"))
                gone |= upd["path"] == add["path"] && (upd["flags"].get<int>() & 0x10);
            EXPECT_TRUE(gone) << add.dump();
        }
    }

    // Nothing this run wrote or printed holds a password.
    void ExpectNoPasswordAnywhere()
    {
        // Searches the output of the Cli() runs, the mock's log and the files in this test's three
        // folders. The server's database lies outside them and is not searched.
        std::string everything = outputs_ + mock_->logText();
        for (const auto* dir : {&app_, &work_, &config_})
            for (const auto& item : std::filesystem::recursive_directory_iterator(dir->path()))
                if (item.is_regular_file()) everything += test::ReadFileBytes(item.path());
        // The passwords are made up so that they are not part of a user name or another text of
        // the test; a match is therefore a real leak.
        for (const Account& a : {kGamer, kSurfer, kBusy, kLapsed})
            EXPECT_EQ(everything.find(a.password), std::string::npos) << a.user;
    }

    // Shared by the tests of a suite. CliStay inherits the set-up functions, so its tests start a
    // service of their own and these are filled anew.
    static test::TempDir* service_;
    static test::BackgroundProgram* server_;
    static std::string base_;

    test::TempDir app_;
    test::TempDir work_;
    test::TempDir config_;
    // Declared after config_, because it takes its path from there. It keeps the client away from
    // the settings of whoever runs the tests.
    test::ScopedEnv configEnv_{"XDG_CONFIG_HOME", config_.path().string()};
    std::unique_ptr<test::MockNetworkManagerOnBus> peers_;
    test::MockNetworkManager* mock_ = nullptr;  // peers_'s
    std::string outputs_;
    bool asNobody_ = false;  // Cli() runs the program as the user nobody
};

test::TempDir* CliConnect::service_ = nullptr;
test::BackgroundProgram* CliConnect::server_ = nullptr;
std::string CliConnect::base_;

TEST_F(CliConnect, GameTierConnectsSplitThenStatusAndDisconnect)
{
    const auto r = Connect(kGamer, {"--line", "线路一", "--game", kGame});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = Json(r);
    EXPECT_EQ(j["outcome"], "connected");
    EXPECT_EQ(j["mode"], "split");
    EXPECT_EQ(j["line"], (json{{"name", "线路一"}, {"address", "127.0.0.11"}}));
    EXPECT_EQ(j["routes_via"], ::geteuid() == 0 ? "netlink" : "networkmanager");
    EXPECT_NE(r.err.find("正在连接..."), std::string::npos);
    const json profile = mock_->Events("add").at(0)["settings"];
    EXPECT_EQ(profile["ipv4"]["never-default"], true);
    EXPECT_EQ(profile["vpn"]["data"]["gateway"], "127.0.0.11");

    // The close button's user.dat: the game and the line of this connection.
    const auto userData = session::ReadUserFile(work_.File("user.dat"));
    ASSERT_TRUE(userData);
    EXPECT_EQ(userData->lastLineName, "线路一");
    EXPECT_EQ(userData->lastLineAddress, "127.0.0.11");
    EXPECT_EQ(userData->games.at(0), kGame);

    const json up = Json(Cli({"status"}));
    EXPECT_EQ(up["connected"], true);
    EXPECT_EQ(up["line"], (json{{"name", "线路一"}, {"address", "127.0.0.11"}}));
    EXPECT_EQ(up["tunnel_address"], "172.20.1.5");

    const auto again = Connect(kGamer, {"--line", "线路一"});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(Json(again)["outcome"], "already-connected");

    const auto down = Cli({"disconnect"});
    EXPECT_EQ(Json(down)["was_connected"], true);
    EXPECT_NE(down.err.find("连接断开"), std::string::npos);
    EXPECT_EQ(mock_->Events("deactivate").size(), 1u);
    EXPECT_EQ(Json(Cli({"status"}))["connected"], false);
    // The address renewal is not waited for; the mock has handled it once it answered the
    // status run that came after it.
    EXPECT_EQ(mock_->Events("reapply").size(), 1u);
    ExpectNoIdleProfile();

    // The next run can take the last line of user.dat.
    const auto last = Connect(kGamer, {"--last"});
    ASSERT_EQ(last.exit_code, 0) << last.err;
    EXPECT_EQ(Json(last)["line"]["address"], "127.0.0.11");
    Cli({"disconnect"});
    ExpectNoPasswordAnywhere();
}

// The real daemon ends a hung-up connection seconds after the disconnect has returned: a
// connect at once is not refused as "already connected", and dials only once the old
// connection and its pppd have ended.
TEST_F(CliConnect, ConnectRightAfterDisconnectWaitsForTheOldConnectionToEnd)
{
    ASSERT_EQ(mock_->LingerAfterHangUp(400, 1500), "");
    ASSERT_EQ(Connect(kSurfer, {"--line", "线路一"}).exit_code, 0);
    ASSERT_EQ(Json(Cli({"disconnect"}))["was_connected"], true);
    const auto again = Connect(kSurfer, {"--line", "线路一"});
    ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
    EXPECT_EQ(Json(again)["outcome"], "connected");
    const auto activations = mock_->Events("activate");
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[1]["ending"], json::array()) << activations[1].dump();
    EXPECT_EQ(Json(Cli({"status"}))["connected"], true);
    Cli({"disconnect"});
}

// Takes the capability away even when the tests run as root, so the way through NetworkManager is
// covered in both cases.
TEST_F(CliConnect, ProcessWithoutNetAdminHandsTheGameRoutesToNetworkManager)
{
    if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
    const auto r = Connect(kGamer, {"--line", "线路一", "--game", kGame}, true);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = Json(r);
    EXPECT_EQ(j["routes_via"], "networkmanager");
    // The client's own result gives each route with its mask, as in rlist.dat.
    EXPECT_EQ(j["routes"], json::parse(R"([{"destination":"61.152.0.0","mask":"255.255.0.0"},
                                           {"destination":"222.73.64.0","mask":"255.255.192.0"}])"));
    EXPECT_EQ(mock_->Events("add").at(0)["settings"]["ipv4"]["route-data"],
              json::parse(R"([{"dest":"61.152.0.0","prefix":16},
                              {"dest":"222.73.64.0","prefix":18}])"));
    const json up = Json(Cli({"status"}, "", true));
    // status is a separate run and shows the routes with prefixes, unlike the masks in the connect
    // result.
    EXPECT_EQ(up["routes"], json::parse(R"([{"destination":"61.152.0.0","prefix":16},
                                            {"destination":"222.73.64.0","prefix":18}])"));
    Cli({"disconnect"}, "", true);
    ExpectNoPasswordAnywhere();
}

// The counterpart of split mode: the tunnel may take the default route, and the profile has no
// route-data key at all, not just an empty list.
TEST_F(CliConnect, OtherTiersConnectFullWithoutRoutes)
{
    const auto r = Connect(kSurfer, {"--line", "线路一"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Json(r)["mode"], "full");
    EXPECT_EQ(Json(r)["routes"], json::array());
    const json profile = mock_->Events("add").at(0)["settings"];
    EXPECT_EQ(profile["ipv4"]["never-default"], false);
    EXPECT_FALSE(profile["ipv4"].contains("route-data"));
    Cli({"disconnect"});
}

TEST_F(CliConnect, UnprivilegedUserDialsAProfileOfItsOwn)
{
    if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
    // Both changing the owner of the folders and switching to another user need root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a program as nobody";
    // nobody reaches the bus and works in the test's folders.
    const std::string bus = peers_->bus().address().substr(std::string("unix:path=").size());
    // Cuts the socket's path at the first comma, where further parts of a bus address begin, and
    // opens its folder. The mode is replaced, not added to, and becomes 0701: others may pass
    // through to the socket but not list the folder.
    std::filesystem::permissions(
        std::filesystem::path(bus.substr(0, bus.find(','))).parent_path(),
        std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    // The iterator does not return the folder it starts from, hence the second loop. The client
    // has to own the folders as well as the files, since it creates user.dat there.
    for (const auto* dir : {&app_, &work_, &config_})
        for (const auto& item : std::filesystem::recursive_directory_iterator(dir->path()))
            ASSERT_EQ(::chown(item.path().c_str(), 65534, 65534), 0);
    for (const auto* dir : {&app_, &work_, &config_})
        ASSERT_EQ(::chown(dir->path().c_str(), 65534, 65534), 0);
    // Set only after the folders have changed hands. It stays on, so the disconnect in TearDown()
    // runs as nobody too.
    asNobody_ = true;

    const auto r = Connect(kSurfer, {"--line", "线路一"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Json(r)["outcome"], "connected");
    // The profile is nobody's: NetworkManager asks only for the right to change one's own.
    const json add = mock_->Events("add").at(0);
    EXPECT_EQ(add["settings"]["connection"]["permissions"], json::array({"user:nobody:"}));
    // update2 replaces the settings as a whole, so the permission has to be sent again or the
    // profile would no longer be limited to this user.
    EXPECT_EQ(mock_->Events("update2").at(0)["settings"]["connection"]["permissions"],
              json::array({"user:nobody:"}));
    EXPECT_EQ(Json(Cli({"disconnect"}))["was_connected"], true);
}

// A failed dial prints the dialer's text, the cause NetworkManager reported (word and line) and
// ends with that cause's exit code.
TEST_F(CliConnect, FailedDialsGiveTheirExactTextsCausesAndExitCodesInBothModes)
{
    struct Case
    {
        const char* line;
        const char* message;
        const char* cause;
        const char* text;
        int exitCode;
    };
    const Case cases[] = {
        {"线路二", "账号异常，请联系客服！", "login-refused", "原因：服务器拒绝了用户名或密码。",
         14},
        {"线路三",
         "由于在连这个操作之前，可能已连接了另一个连接，但没有正常有效断开关闭。"
         "现在请您重新启动计算机才能解决此问题",
         "other", "原因：NetworkManager 没有说明原因。", 16},
        {"线路四", "连接错误请选择其他线路连接", "other", "", 16},
        {"插件线路", "连接错误请选择其他线路连接", "plugin-missing",
         "原因：没有安装 NetworkManager 的 L2TP 插件（network-manager-l2tp）。", 11},
        {"禁止线路", "连接错误请选择其他线路连接", "not-allowed",
         "原因：当前用户没有添加或启用 VPN 连接的权限。", 12},
        {"超时线路", "连接错误请选择其他线路连接", "no-answer",
         "原因：服务器没有及时响应，请稍后再试或选择其他线路。", 13},
        {"断开线路", "连接错误请选择其他线路连接", "dropped", "原因：连接在建立过程中断开。", 15},
    };
    // NetworkManager's reason 0 says nothing: the line names what the doctor finds to block a
    // dial here (a kernel without PPP, say), else what is known.
    std::string unexplained = LocalBlockingLine();
    if (unexplained.empty())
        unexplained =
            "原因：连接在验证或协商时被结束，L2TP 插件没有说明原因（用户名或密码错误时也是如此）。";
    for (const Account* account : {&kGamer, &kSurfer}) {
        for (Case c : cases) {
            SCOPED_TRACE(std::string(account->user) + " " + c.line);
            if (!*c.text) c.text = unexplained.c_str();
            const auto r = Connect(*account, {"--line", c.line, "--game", kGame});
            EXPECT_EQ(r.exit_code, c.exitCode);
            const json j = Json(r);
            EXPECT_EQ(j["outcome"], "failed");
            EXPECT_EQ(j["error"], std::string(c.message) + "\n" + c.text);
            EXPECT_EQ(j["cause"], c.cause);
            EXPECT_EQ(j["text"], c.text);
            EXPECT_EQ(j["mode"], account == &kGamer ? "split" : "full");
            EXPECT_NE(r.err.find(c.message), std::string::npos);
            EXPECT_NE(r.err.find(c.text), std::string::npos);
            EXPECT_NE(r.err.find("连接失败."), std::string::npos);
            EXPECT_EQ(Json(Cli({"status"}))["connected"], false);
        }
    }
    ExpectNoIdleProfile();
    EXPECT_FALSE(std::filesystem::exists(work_.File("user.dat")));
    ExpectNoPasswordAnywhere();
}

// Debian 12's plugin writes "noccp" into pppd's options whatever the profile asks, so MPPE is
// never negotiated: the client says so before the dial, hangs up a link that came up without it
// and names it as the cause of a dial the server ended.
TEST_F(CliConnect, PluginThatCannotNegotiateMppeIsToldOfAndItsLinkIsNotKept)
{
    WritePlugin("1.20.8-1+deb12u1");
    const std::string mppe =
        "此系统的 L2TP 组件无法协商 MPPE 加密：network-manager-l2tp 1.20.8-1+deb12u1 总是关闭 pppd "
        "的压缩控制协议（noccp），要求加密的线路无法连接，连上的线路也不会加密。请安装 "
        "network-manager-l2tp 1.20.12 或更高版本。";
    for (const char* line : {"线路一", "线路四"}) {
        SCOPED_TRACE(line);
        const auto r = Connect(kSurfer, {"--line", line});
        EXPECT_EQ(r.exit_code, 17);
        const json j = Json(r);
        EXPECT_EQ(j["outcome"], "failed");
        EXPECT_EQ(j["cause"], "encryption-unavailable");
        EXPECT_EQ(j["text"], "原因：" + mppe);
        EXPECT_EQ(j["error"], "连接错误请选择其他线路连接\n原因：" + mppe);
        const std::size_t told = r.err.find(mppe);
        ASSERT_NE(told, std::string::npos) << r.err;
        EXPECT_LT(told, r.err.find("正在连接...")) << r.err;
        EXPECT_EQ(Json(Cli({"status"}))["connected"], false);
        // The link that came up was hung up.
        if (std::string(line) == "线路一") EXPECT_EQ(mock_->Events("deactivate").size(), 1u);
    }
    EXPECT_EQ(mock_->Events("activate").size(), 2u);
    ExpectNoIdleProfile();
    EXPECT_FALSE(std::filesystem::exists(work_.File("user.dat")));
}

// The doctor names each check in a fixed order with what to do, and ends with 0 only when no
// finding blocks a dial.
TEST_F(CliConnect, DoctorNamesEachFindingAndSucceedsOnlyWhenADialCanWork)
{
    const std::vector<std::string> checks = {
        "networkmanager",     "l2tp-plugin",     "l2tp-daemon", "pppd",   "module-l2tp_ppp",
        "module-ppp_generic", "module-ppp_mppe", "permission",  "service"};
    for (const char* version : {"1.20.12", "1.20.8"}) {
        SCOPED_TRACE(version);
        WritePlugin(version);
        const auto r = Cli({"doctor"});
        const json j = Json(r);
        ASSERT_TRUE(j.is_object()) << r.out << r.err;
        std::vector<std::string> seen;
        bool blocking = false;
        for (const json& f : j["findings"]) {
            seen.push_back(f["check"]);
            blocking |= f["level"] == "blocking";
            EXPECT_EQ(f.contains("fix"), f["level"] != "ok") << f.dump();
            if (f["check"] == "networkmanager") EXPECT_EQ(f["level"], "ok");
            if (f["check"] == "service") EXPECT_EQ(f["level"], "ok") << f.dump();
            if (f["check"] == "l2tp-plugin")
                EXPECT_EQ(f["level"], std::string(version) == "1.20.8" ? "blocking" : "ok");
        }
        EXPECT_EQ(seen, checks);
        EXPECT_EQ(j["ok"], !blocking);
        EXPECT_EQ(r.exit_code, blocking ? 1 : 0);
    }
}

// The same dial twice, first without and then with --yes. Without it the question counts as
// answered with no, and the question itself is returned as the error.
TEST_F(CliConnect, SlowLineIsDialledOnlyWhenConfirmed)
{
    const char* question = "该线路可能会导致您的网速慢，建议选择其他快速线路！你是否坚连接该线路";
    const auto no = Connect(kGamer, {"--line", "慢线路", "--game", kGame});
    EXPECT_EQ(no.exit_code, 1);
    EXPECT_EQ(Json(no)["outcome"], "slow-line-declined");
    EXPECT_EQ(Json(no)["error"], question);
    // Has to stand before the second run: the refusal must come before anything reaches
    // NetworkManager.
    EXPECT_TRUE(mock_->Events().empty());

    const auto yes = Connect(kGamer, {"--line", "慢线路", "--game", kGame, "--yes"});
    ASSERT_EQ(yes.exit_code, 0) << yes.err;
    EXPECT_EQ(Json(yes)["outcome"], "connected");
    EXPECT_EQ(Json(yes)["line"]["address"], "127.0.0.15");
    Cli({"disconnect"});
}

// Three refusals in one test: an account that is online already, one whose validity has run out,
// and a line that the service does not offer.
TEST_F(CliConnect, AccountStatesStopBeforeTheDial)
{
    const auto busy = Connect(kBusy, {"--line", "线路一"});
    EXPECT_EQ(busy.exit_code, 1);
    EXPECT_EQ(Json(busy)["outcome"], "already-online");
    EXPECT_EQ(Json(busy)["error"], "您的账号已经登录了加速服务器，请联系在线客服！");

    const auto lapsed = Connect(kLapsed, {"--line", "线路一"});
    EXPECT_EQ(lapsed.exit_code, 1);
    EXPECT_EQ(Json(lapsed)["outcome"], "expired");
    EXPECT_EQ(Json(lapsed)["error"], "用户已经过期,请点击在线充值！");
    // The expiry has two wordings: the JSON error speaks of recharging online, the text on
    // standard error of buying the service.
    EXPECT_NE(lapsed.err.find("用户已经过期，请购买服务！"), std::string::npos);

    const auto unknown = Connect(kSurfer, {"--line", "没有这条线路"});
    EXPECT_EQ(Json(unknown)["outcome"], "unknown-line");
    // Checked once at the end for all three runs: none of them may have touched the mock.
    EXPECT_TRUE(mock_->Events().empty());
}

// connect --stay keeps the connection in the foreground: one JSON line per event, the same
// line and routes dialled again after a drop, SIGTERM hangs up and ends with 0.
class CliStay : public CliConnect
{
protected:
    // Runs `connect --stay` in the work folder without CAP_NET_ADMIN (the game routes then go
    // with the profile, where the mock shows them); the first line is the connect's result.
    std::unique_ptr<test::BackgroundProgram> Stay(const Account& account,
                                                  std::vector<std::string> args)
    {
        // Builds the command itself instead of using Cli(), which waits for the program to end;
        // this one has to keep running while the test causes drops and signals.
        args.insert(args.begin(),
                    {"--inh-caps=-net_admin", "--ambient-caps=-net_admin",
                     "--bounding-set=-net_admin", "--", kCli, "--app-folder", app_.path().string(),
                     "--json", "connect", "--user", account.user, "--password-stdin", "--stay"});
        const auto old = std::filesystem::current_path();
        // The child inherits the current folder, which is how it comes to work in work_. The
        // folder belongs to the whole test process, so it is put back right after the start.
        std::filesystem::current_path(work_.path());
        auto program = std::make_unique<test::BackgroundProgram>(
            kSetpriv, args, std::string(account.password) + "\n");
        std::filesystem::current_path(old);
        return program;
    }
    // Reads the next event. The tests compare line after line, so an extra or missing event shows
    // up as a mismatch in the following check.
    static json Line(test::BackgroundProgram& program)
    {
        return json::parse(program.ReadLine(), nullptr, false);
    }
};

TEST_F(CliStay, DropDialsTheSameLineAndRoutesAgainAndSigtermHangsUp)
{
    auto stay = Stay(kGamer, {"--line", "线路一", "--game", kGame});
    ASSERT_EQ(Line(*stay)["outcome"], "connected");
    EXPECT_EQ(Line(*stay), (json{{"event", "connected"}, {"line", "线路一"}}));

    // The first try is spoilt: the second one, 2 s later, brings the line up.
    ASSERT_EQ(mock_->FailNextActivations(1, 0), "");
    // The failure is arranged before the drop, since the client may dial again as soon as it
    // notices it. An empty string means that the mock accepted the request.
    ASSERT_EQ(mock_->DropVpn("/", 3), "");
    EXPECT_EQ(Line(*stay), (json{{"event", "dropped"}, {"reason", 3}, {"requested", false}}));
    EXPECT_EQ(Line(*stay), (json{{"event", "reconnecting"}, {"attempt", 1}, {"line", "线路一"}}));
    EXPECT_EQ(Line(*stay), (json{{"event", "reconnecting"}, {"attempt", 2}, {"line", "线路一"}}));
    EXPECT_EQ(Line(*stay), (json{{"event", "reconnected"}, {"line", "线路一"}}));

    const auto activations = mock_->Events("activate");
    // The first connect, the spoilt try and the one that succeeded.
    ASSERT_EQ(activations.size(), 3u);
    for (const json& a : activations) EXPECT_EQ(a["gateway"], "127.0.0.11");
    const auto adds = mock_->Events("add");
    ASSERT_EQ(adds.size(), 3u);
    // Without this the comparison below would also hold if all three profiles lacked the routes.
    EXPECT_FALSE(adds[0]["settings"]["ipv4"]["route-data"].empty());
    for (const json& add : adds) {
        EXPECT_EQ(add["settings"]["ipv4"], adds[0]["settings"]["ipv4"]);
        EXPECT_EQ(add["settings"]["vpn"]["data"], adds[0]["settings"]["vpn"]["data"]);
    }

    // Counted before the signal, so that the check sees just the one hang-up that SIGTERM causes,
    // whatever the drop and the failed try have added.
    const std::size_t deactivations = mock_->Events("deactivate").size();
    EXPECT_EQ(stay->SignalAndWait(SIGTERM), 0);
    EXPECT_EQ(mock_->Events("deactivate").size(), deactivations + 1);
    EXPECT_EQ(Json(Cli({"status"}))["connected"], false);
    ExpectNoIdleProfile();
    ExpectNoPasswordAnywhere();
}

// With reconnecting switched off, a drop ends the command. The setting is written by a run of its
// own and has to be in place before the client starts.
TEST_F(CliStay, AutoReconnectOffEndsAtTheDrop)
{
    ASSERT_EQ(Cli({"settings", "set", "Information", "AutoReconnect", "0"}).exit_code, 0);
    auto stay = Stay(kSurfer, {"--line", "线路一"});
    ASSERT_EQ(Line(*stay)["outcome"], "connected");
    EXPECT_EQ(Line(*stay)["event"], "connected");
    ASSERT_EQ(mock_->DropVpn("/", 3), "");
    EXPECT_EQ(Line(*stay)["event"], "dropped");
    // Zero tries and an empty cause: the client gave up because of the setting, not after a failed
    // dial.
    EXPECT_EQ(Line(*stay), (json{{"event", "gave-up"}, {"cause", ""}, {"tries", 0}}));
    EXPECT_EQ(stay->ReadLine(), "");  // the output ends: the command has ended
    // The program has already ended; this only fetches its exit code. 1 marks a lost connection,
    // against 0 after a hang-up by SIGTERM.
    EXPECT_EQ(stay->SignalAndWait(SIGTERM), 1);
    EXPECT_EQ(mock_->Events("activate").size(), 1u);
}

TEST_F(CliStay, SleepHangsUpBeforeTheLockGoesAndTheWakeDialsAtOnce)
{
    // Created before the client starts, so that it finds this login service when it asks for its
    // sleep lock.
    test::MockLogind logind;
    if (logind.missing()) GTEST_SKIP() << logind.problem();
    ASSERT_TRUE(logind.problem().empty()) << logind.problem();
    auto stay = Stay(kSurfer, {"--line", "线路一"});
    ASSERT_EQ(Line(*stay)["outcome"], "connected");
    EXPECT_EQ(Line(*stay)["event"], "connected");
    // While connected the client holds one lock, which delays the sleep until it has hung up.
    ASSERT_EQ(logind.HeldInhibitors(), 1);

    ASSERT_EQ(logind.EmitPrepareForSleep(true), "");
    // The client is another process and reacts in its own time, so the test waits for the release,
    // for up to 60 seconds.
    ASSERT_TRUE(logind.WaitForRelease(1, std::chrono::seconds(60)));
    // The hang-up came before the lock went.
    const auto deactivations = mock_->Events("deactivate");
    ASSERT_EQ(deactivations.size(), 1u);
    const auto released = logind.Events("inhibitor released");
    ASSERT_FALSE(released.empty());
    // Compares times from the logs of two different mocks, so both have to take them from the same
    // clock and in the same unit.
    EXPECT_LT(deactivations[0]["at"].get<long long>(), released[0]["at"].get<long long>());

    // false announces the wake. The next line must already be the reconnect: the hang-up for the
    // sleep is not reported as a drop.
    ASSERT_EQ(logind.EmitPrepareForSleep(false), "");
    EXPECT_EQ(Line(*stay), (json{{"event", "reconnecting"}, {"attempt", 1}, {"line", "线路一"}}));
    EXPECT_EQ(Line(*stay), (json{{"event", "reconnected"}, {"line", "线路一"}}));
    // The connect and one dial after the wake; the first try has to succeed.
    EXPECT_EQ(mock_->Events("activate").size(), 2u);
    EXPECT_EQ(stay->SignalAndWait(SIGTERM), 0);
}

}  // namespace
}  // namespace ombrix
