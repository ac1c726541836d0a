// ombrix-cli's remembered password with a real gnome-keyring-daemon on a session bus of the
// test's own, and without one: no session bus, a bus without a Secret Service, a locked keyring.

#include "core/common/hex.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <memory>

#include <gtest/gtest.h>

extern char** environ;

namespace ombrix {
namespace {

const std::string kCli = OMBRIX_CLI_EXE;
constexpr const char* kDbusDaemon = "/usr/bin/dbus-daemon";
constexpr const char* kDbusSend = "/usr/bin/dbus-send";
constexpr const char* kGdbus = "/usr/bin/gdbus";
constexpr const char* kKeyringDaemon = "/usr/bin/gnome-keyring-daemon";
constexpr const char* kSecretTool = "/usr/bin/secret-tool";
constexpr const char* kServiceBase = "http://127.0.0.1:9/newip/";
constexpr const char* kKeyringPassword = "known-keyring-password";

bool Executable(const char* path)
{
    return ::access(path, X_OK) == 0;
}

// A session bus that serves this test only and starts nothing by itself (no service folders):
// a Secret Service is there only when the test starts one.
std::string SessionBusConfig(const std::string& socket)
{
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" +
           socket +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow receive_sender=\"*\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

// A program whose standard input is `input`, then closed; stopped by its process id.
class FedProgram
{
public:
    FedProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& input)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        if (pid_ > 0 && ::write(fds[1], input.data(), input.size()) < 0) {
        }
        ::close(fds[1]);
    }
    ~FedProgram()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    FedProgram(const FedProgram&) = delete;
    FedProgram& operator=(const FedProgram&) = delete;
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// Each test: a program folder, a settings home, and a runtime folder without a session bus.
class CliSavedPassword : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::chmod(runtime.path().c_str(), 0700);
        app.Write("setting.ini", std::string("[Build]\r\nServiceBase=") + kServiceBase + "\r\n");
    }

    test::ProgramResult Cli(std::vector<std::string> args, const std::string& input = "")
    {
        args.insert(args.begin(), {"--app-folder", app.path().string(), "--json"});
        return test::RunProgram(kCli, args, input, work.path().string());
    }
    nlohmann::json Recall()
    {
        const auto r = Cli({"account", "recall", "--reveal"});
        return nlohmann::json::parse(r.out, nullptr, false);
    }
    std::string Remember(const std::string& user, const std::string& password)
    {
        const auto r =
            Cli({"account", "remember", "--user", user, "--password-stdin"}, password + "\n");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return nlohmann::json::parse(r.out, nullptr, false).value("password_store", "");
    }
    std::string KeyFile() const
    {
        return test::ReadFileBytes(home.path() / "ombrix" / "registry" / "account" /
                                   ".values.json");
    }

    // Starts a private session bus; empty when it did not start.
    std::string StartBus()
    {
        const std::string config =
            bus.Write("bus.conf", SessionBusConfig(bus.File("bus.socket"))).string();
        daemon_ = std::make_unique<test::BackgroundProgram>(
            kDbusDaemon,
            std::vector<std::string>{"--config-file=" + config, "--nofork", "--print-address=1"});
        const std::string address = daemon_->started() ? daemon_->ReadLine() : "";
        if (!address.empty())
            busEnv_ = std::make_unique<test::ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address);
        return address;
    }

    test::TempDir app;
    test::TempDir work;
    test::TempDir home;
    test::TempDir runtime;
    test::TempDir bus;
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", home.path().string()};
    test::ScopedEnv dataHome{"XDG_DATA_HOME", home.path().string()};
    test::ScopedEnv homeEnv{"HOME", home.path().string()};
    test::ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.path().string()};
    test::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", ""};
    std::unique_ptr<test::BackgroundProgram> daemon_;
    std::unique_ptr<test::ScopedEnv> busEnv_;
};

TEST_F(CliSavedPassword, WithoutASecretServiceThePasswordStaysInValue2)
{
    // No session bus at all, then a bus on which nobody keeps secrets.
    for (const bool withBus : {false, true}) {
        SCOPED_TRACE(withBus ? "bus without a Secret Service" : "no session bus");
        if (withBus && (!Executable(kDbusDaemon) || StartBus().empty()))
            GTEST_SKIP() << "needs dbus-daemon (package dbus)";
        EXPECT_EQ(Remember("demo", "demo123"), "value2");
        EXPECT_NE(KeyFile().find(common::ToHex("0e03d569427e39")), std::string::npos);
        const auto j = Recall();
        EXPECT_EQ(j["user"], "demo");
        EXPECT_EQ(j["password"], "demo123");
        EXPECT_EQ(j["remember"], true);
        ASSERT_EQ(Cli({"account", "forget"}).exit_code, 0);
    }
}

class CliSavedPasswordInKeyring : public CliSavedPassword
{
protected:
    void SetUp() override
    {
        CliSavedPassword::SetUp();
        for (const char* tool : {kDbusDaemon, kDbusSend, kGdbus, kKeyringDaemon, kSecretTool})
            if (!Executable(tool))
                GTEST_SKIP() << "needs " << tool
                             << " (packages dbus, libglib2.0-bin, gnome-keyring, libsecret-tools)";
        ASSERT_FALSE(StartBus().empty()) << "dbus-daemon did not start";
        // The login keyring is created and unlocked with the password read from standard input.
        keyring_ = std::make_unique<FedProgram>(
            kKeyringDaemon,
            std::vector<std::string>{"--foreground", "--unlock", "--components=secrets"},
            kKeyringPassword);
        ASSERT_TRUE(keyring_->started());
        const auto ready = test::RunProgram(
            kGdbus, {"wait", "--session", "--timeout", "30", "org.freedesktop.secrets"}, "",
            work.path().string());
        ASSERT_EQ(ready.exit_code, 0)
            << "gnome-keyring-daemon did not take its bus name " << ready.err;
    }
    void TearDown() override
    {
        keyring_.reset();  // before the bus goes
    }

    // The keyring's own tool: what the Secret Service holds for (user, service), or nothing.
    std::optional<std::string> KeyringLookup(const std::string& user)
    {
        const auto r =
            test::RunProgram(kSecretTool, {"lookup", "user", user, "service", kServiceBase}, "",
                             work.path().string());
        if (r.exit_code != 0) return std::nullopt;
        return r.out;
    }

    std::unique_ptr<FedProgram> keyring_;
};

TEST_F(CliSavedPasswordInKeyring, PasswordGoesToTheKeyringAndValue2StaysEmpty)
{
    EXPECT_EQ(Remember("demo", "demo123"), "secret-service");
    EXPECT_EQ(KeyringLookup("demo"), "demo123");
    const std::string file = KeyFile();
    EXPECT_NE(file.find("\"value2\": \"\""), std::string::npos) << file;
    EXPECT_NE(file.find(common::ToHex("secret-service")), std::string::npos) << file;
    for (const std::string& form : {std::string("demo123"), std::string("0e03d569427e39"),
                                    common::ToHex("demo123"), common::ToHex("0e03d569427e39")})
        EXPECT_EQ(file.find(form), std::string::npos) << form;

    auto j = Recall();
    EXPECT_EQ(j["user"], "demo");
    EXPECT_EQ(j["password"], "demo123");
    EXPECT_EQ(j["remember"], true);

    // Another account replaces the first, in the file and in the keyring.
    EXPECT_EQ(Remember("玩家", "密码pw"), "secret-service");
    j = Recall();
    EXPECT_EQ(j["user"], "玩家");
    EXPECT_EQ(j["password"], "密码pw");
    EXPECT_EQ(KeyringLookup("demo"), std::nullopt);
    EXPECT_EQ(KeyringLookup("玩家"), "密码pw");

    ASSERT_EQ(Cli({"account", "forget"}).exit_code, 0);
    j = Recall();
    EXPECT_EQ(j["user"], "");
    EXPECT_EQ(j["password"], "");
    EXPECT_EQ(j["remember"], false);
    EXPECT_EQ(KeyringLookup("玩家"), std::nullopt);
}

TEST_F(CliSavedPasswordInKeyring, ValuesOfEarlierBuildsAreStillRead)
{
    const auto key = home.path() / "ombrix" / "registry" / "account";
    std::filesystem::create_directories(key);
    test::WriteFileBytes(key / "value1", std::string("demo\0", 5));
    test::WriteFileBytes(key / "value2", "0e03d569427e39");
    const auto j = Recall();
    EXPECT_EQ(j["user"], "demo");
    EXPECT_EQ(j["password"], "demo123");
}

TEST_F(CliSavedPasswordInKeyring, LockedKeyringLeavesThePasswordInValue2)
{
    const auto locked =
        test::RunProgram(kDbusSend,
                         {"--session", "--print-reply", "--dest=org.freedesktop.secrets",
                          "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                          "array:objpath:/org/freedesktop/secrets/collection/login"},
                         "", work.path().string());
    ASSERT_EQ(locked.exit_code, 0) << locked.err;
    EXPECT_EQ(Remember("demo", "demo123"), "value2");
    EXPECT_NE(KeyFile().find(common::ToHex("0e03d569427e39")), std::string::npos);
    EXPECT_EQ(Recall()["password"], "demo123");
}

}  // namespace
}  // namespace ombrix
