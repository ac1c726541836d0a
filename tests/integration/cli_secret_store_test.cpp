// ombrix-cli's remembered password with a real gnome-keyring-daemon on a session bus of the
// test's own, and without one: no session bus, a bus without a Secret Service, a locked keyring.

#include "core/common/hex.h"
#include "support/child_process.h"
#include "support/private_dbus.h"
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <memory>

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// Runs the account commands remember, recall and forget in temporary folders and checks both what
// they print and where the password ends up. The first fixture hides the user's own session bus
// and homes; the second adds a private bus and then a gnome-keyring-daemon on it. Remember returns
// the name of the store the program chose, KeyFile reads the file it wrote, and KeyringLookup asks
// the keyring from outside the program. With an unlocked keyring the password goes there;
// otherwise it is kept in value2 of the file.
const std::string kCli = OMBRIX_CLI_EXE;
constexpr const char* kDbusDaemon = "/usr/bin/dbus-daemon";
constexpr const char* kDbusSend = "/usr/bin/dbus-send";
constexpr const char* kGdbus = "/usr/bin/gdbus";
constexpr const char* kKeyringDaemon = "/usr/bin/gnome-keyring-daemon";
constexpr const char* kSecretTool = "/usr/bin/secret-tool";
// Also the service attribute under which the keyring holds the password, so setting.ini and
// KeyringLookup must use the same string.
constexpr const char* kServiceBase = "http://127.0.0.1:9/newip/";
constexpr const char* kKeyringPassword = "known-keyring-password";

using test::Executable;

// Each test: a program folder, a settings home, and a runtime folder without a session bus.
class CliSavedPassword : public ::testing::Test
{
protected:
    // The XDG base directory rules require a runtime folder that only its owner may use.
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
        // The false turns off parse exceptions: output that is no JSON gives a discarded value
        // instead.
        return nlohmann::json::parse(r.out, nullptr, false);
    }
    std::string Remember(const std::string& user, const std::string& password)
    {
        // The password goes in through standard input, ended by a line feed that must not become
        // part of it.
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

    // Starts a private session bus, which starts nothing by itself: a Secret Service is there
    // only when the test starts one. Empty when it did not start.
    std::string StartBus()
    {
        bus_ = std::make_unique<test::PrivateSessionBus>();
        return bus_->address();
    }

    test::TempDir app;
    test::TempDir work;
    test::TempDir home;
    test::TempDir runtime;
    // Each ScopedEnv must stay below the folder whose path it uses, as members are built in the
    // order of declaration.
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", home.path().string()};
    test::ScopedEnv dataHome{"XDG_DATA_HOME", home.path().string()};
    test::ScopedEnv homeEnv{"HOME", home.path().string()};
    // D-Bus clients may look for a socket named bus in this folder when no address is set, so
    // clearing the address alone might not hide the user's own bus.
    test::ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.path().string()};
    test::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", ""};
    std::unique_ptr<test::PrivateSessionBus> bus_;
};

TEST_F(CliSavedPassword, WithoutASecretServiceThePasswordStaysInValue2)
{
    // No session bus at all, then a bus on which nobody keeps secrets.
    for (const bool withBus : {false, true}) {
        SCOPED_TRACE(withBus ? "bus without a Secret Service" : "no session bus");
        // StartBus runs only in the second round, after the check for dbus-daemon. A skip at this
        // point marks the whole test as skipped although the first round has run.
        if (withBus && (!Executable(kDbusDaemon) || StartBus().empty()))
            GTEST_SKIP() << "needs dbus-daemon (package dbus)";
        EXPECT_EQ(Remember("demo", "demo123"), "value2");
        // The file holds its values in hex, so the text 0e03d569427e39 is itself turned into hex
        // for the search: 0 and e become 30 and 65.
        EXPECT_NE(KeyFile().find(common::ToHex("0e03d569427e39")), std::string::npos);
        const auto j = Recall();
        EXPECT_EQ(j["user"], "demo");
        EXPECT_EQ(j["password"], "demo123");
        EXPECT_EQ(j["remember"], true);
        // Forgets the account, so that the second round's Recall cannot be answered by what the
        // first round left.
        ASSERT_EQ(Cli({"account", "forget"}).exit_code, 0);
    }
}

class CliSavedPasswordInKeyring : public CliSavedPassword
{
protected:
    void SetUp() override
    {
        // GoogleTest calls only the overriding SetUp, so the base one, which writes setting.ini,
        // has to be called by hand.
        CliSavedPassword::SetUp();
        // TearDown runs even after a skip here; keyring_ is then null and its reset does nothing.
        for (const char* tool : {kDbusDaemon, kDbusSend, kGdbus, kKeyringDaemon, kSecretTool})
            if (!Executable(tool))
                GTEST_SKIP() << "needs " << tool
                             << " (packages dbus, libglib2.0-bin, gnome-keyring, libsecret-tools)";
        // The bus must be up before the daemon, which takes its name on it.
        ASSERT_FALSE(StartBus().empty()) << "dbus-daemon did not start";
        // The login keyring is created and unlocked with the password read from standard input.
        keyring_ = std::make_unique<test::BackgroundProgram>(
            kKeyringDaemon,
            std::vector<std::string>{"--foreground", "--unlock", "--components=secrets"},
            kKeyringPassword);
        ASSERT_TRUE(keyring_->started());
        // started() speaks only of the process. gdbus wait returns once org.freedesktop.secrets
        // has an owner, or fails after 30 seconds; without it the first Remember could come too
        // early and fall back to value2.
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
        // secret-tool ends with a failure code when it finds nothing. On success its output is the
        // bare secret, with no line end to cut off.
        if (r.exit_code != 0) return std::nullopt;
        return r.out;
    }

    std::unique_ptr<test::BackgroundProgram> keyring_;
};

TEST_F(CliSavedPasswordInKeyring, PasswordGoesToTheKeyringAndValue2StaysEmpty)
{
    EXPECT_EQ(Remember("demo", "demo123"), "secret-service");
    EXPECT_EQ(KeyringLookup("demo"), "demo123");
    const std::string file = KeyFile();
    // The file keeps only a mark, secret-service in hex, and no password. The loop below looks for
    // the password in plain and scrambled form, and for the hex of both.
    EXPECT_NE(file.find("\"value2\": \"\""), std::string::npos) << file;
    EXPECT_NE(file.find(common::ToHex("secret-service")), std::string::npos) << file;
    for (const std::string& form : {std::string("demo123"), std::string("0e03d569427e39"),
                                    common::ToHex("demo123"), common::ToHex("0e03d569427e39")})
        EXPECT_EQ(file.find(form), std::string::npos) << form;

    // value2 is empty, so this password has to come from the keyring.
    auto j = Recall();
    EXPECT_EQ(j["user"], "demo");
    EXPECT_EQ(j["password"], "demo123");
    EXPECT_EQ(j["remember"], true);

    // Another account replaces the first, in the file and in the keyring.
    EXPECT_EQ(Remember("玩家", "密码pw"), "secret-service");
    j = Recall();
    EXPECT_EQ(j["user"], "玩家");
    EXPECT_EQ(j["password"], "密码pw");
    // The entry of the replaced account must go too, or its password would stay in the keyring
    // after the file had dropped the name.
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
    // The length 5 keeps the zero byte at the end; built from the literal alone, the string would
    // stop after demo. The reader has to drop that byte, since the user must come back as demo.
    test::WriteFileBytes(key / "value1", std::string("demo\0", 5));
    test::WriteFileBytes(key / "value2", "0e03d569427e39");
    // This test has put nothing into the keyring and written no .values.json, so both answers come
    // from the two files above.
    const auto j = Recall();
    EXPECT_EQ(j["user"], "demo");
    EXPECT_EQ(j["password"], "demo123");
}

TEST_F(CliSavedPasswordInKeyring, LockedKeyringLeavesThePasswordInValue2)
{
    // --print-reply makes dbus-send wait for the answer, so the lock call is over before Remember
    // runs, and an error reply shows in the exit code. The login collection is the one that SetUp
    // unlocked.
    const auto locked =
        test::RunProgram(kDbusSend,
                         {"--session", "--print-reply", "--dest=org.freedesktop.secrets",
                          "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                          "array:objpath:/org/freedesktop/secrets/collection/login"},
                         "", work.path().string());
    ASSERT_EQ(locked.exit_code, 0) << locked.err;
    // The daemon still runs and owns its bus name, so finding a Secret Service is not enough: with
    // the collection locked, the password must go to the file.
    EXPECT_EQ(Remember("demo", "demo123"), "value2");
    EXPECT_NE(KeyFile().find(common::ToHex("0e03d569427e39")), std::string::npos);
    EXPECT_EQ(Recall()["password"], "demo123");
}

}  // namespace
}  // namespace ombrix
