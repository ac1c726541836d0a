// The L2TP plugin's processes, told by the run folder their command lines name: which command
// lines name one, and the connections found in a process table laid out as /proc is.

#include "core/platform/plugin_processes.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ombrix::platform {
namespace {

using namespace std::string_literals;

constexpr const char* kUuid = "0b6f4c1e-9a1d-4e57-8d1f-2f3a4b5c6d7e";

TEST(PluginProcesses, CommandLinesNameTheirConnection)
{
    const struct
    {
        std::string commandLine;
        std::string connection;
    } cases[] = {
        // pppd as xl2tpd starts it, and xl2tpd as the plugin starts it
        {"/usr/sbin/pppd\0passive\0nodetach\0:\0file\0/run/nm-l2tp-"s + kUuid + "/ppp-options\0"s,
         kUuid},
        {"/usr/sbin/xl2tpd\0-D\0-c\0/run/nm-l2tp-"s + kUuid + "/xl2tpd.conf\0"s, kUuid},
        {"kl2tpd\0-config\0/run/nm-l2tp-"s + kUuid + "\0"s, kUuid},
        {"/run/nm-l2tp-"s + kUuid, kUuid},
        // no connection: other folders, a UUID cut short or running on
        {"/usr/sbin/pppd\0call\0provider\0"s, ""},
        {"/run/nm-l2tp-0b6f4c1e-9a1d/ppp-options"s, ""},
        {"/run/nm-l2tp-"s + kUuid + "ff/ppp-options", ""},
        {"/run/nm-l2tp-0b6f4c1e_9a1d_4e57_8d1f_2f3a4b5c6d7e/x"s, ""},
        {"/run/nm-pptp-"s + kUuid + "/ppp-options", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        EXPECT_EQ(L2tpPluginConnectionOf(c.commandLine), c.connection);
    }
}

TEST(PluginProcesses, TableGivesEachRunningConnectionOfThisNetworkOnce)
{
    test::TempDir proc;
    const std::filesystem::path root = proc.path();
    const auto process = [&](const std::string& name, const std::string& commandLine) {
        std::filesystem::create_directories(root / name);
        test::WriteFileBytes(root / name / "cmdline", commandLine);
    };
    const std::string other = "d2c1b0a9-8f7e-4d6c-9b5a-493827160504";
    process("101", "/usr/sbin/xl2tpd\0-c\0/run/nm-l2tp-"s + kUuid + "/xl2tpd.conf\0"s);
    process("102", "/usr/sbin/pppd\0file\0/run/nm-l2tp-"s + kUuid + "/ppp-options\0"s);
    process("230", "/usr/sbin/pppd\0file\0/run/nm-l2tp-"s + other + "/ppp-options\0"s);
    process("231", "/usr/bin/sleep\0"s + "100\0"s);
    process("self", "/usr/sbin/pppd\0file\0/run/nm-l2tp-"s + other + "/x\0"s);  // not a process
    process("99", "");                                 // a zombie's command line is empty
    std::filesystem::create_directories(root / "98");  // a process that ended while read

    std::vector<std::string> found = L2tpPluginConnections(root);
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = {kUuid, other};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);

    // The plugin of a NetworkManager in another network namespace does not count; a process
    // whose namespace cannot be read does.
    const auto network = [&](const std::string& name, const std::string& target) {
        std::filesystem::create_directories(root / name / "ns");
        std::filesystem::create_symlink(target, root / name / "ns" / "net");
    };
    network("self", "net:[4026531840]");
    network("101", "net:[4026531840]");
    network("230", "net:[4026532999]");
    EXPECT_EQ(L2tpPluginConnections(root), std::vector<std::string>{kUuid});
    std::filesystem::remove_all(root / "101");
    EXPECT_EQ(L2tpPluginConnections(root), std::vector<std::string>{kUuid});  // 102's is unread
    std::filesystem::remove_all(root / "102");
    EXPECT_TRUE(L2tpPluginConnections(root).empty());
    EXPECT_TRUE(L2tpPluginConnections(root / "missing").empty());
}

}  // namespace
}  // namespace ombrix::platform
