// The system's L2TP parts read from files laid out as the system has them: the plugin's .name
// file and the version its program announces, the kernel's module lists, and the pppd options
// the plugin wrote for a connection.

#include "core/platform/l2tp_system.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ombrix::platform {
namespace {

using namespace std::string_literals;

TEST(L2tpSystem, ThePluginIsFoundByItsNameFileAndAnnouncesItsVersion)
{
    test::TempDir dir;
    const auto folder = dir.path() / "VPN";
    std::filesystem::create_directories(folder);
    const std::string program = dir.File("nm-l2tp-service");
    test::WriteFileBytes(program,
                         "\x7f"
                         "ELF\0\0junk\0nm-l2tp[%ld] %-7s nm-l2tp-service (version "
                         "1.20.8) starting...\0more"s);
    test::WriteFileBytes(folder / "other.name",
                         "[VPN Connection]\nservice=org.freedesktop.NetworkManager.pptp\n");
    EXPECT_FALSE(FindL2tpPlugin({folder}).installed);
    test::WriteFileBytes(folder / "nm-l2tp-service.name",
                         "[VPN Connection]\r\nname=l2tp\r\nservice=org.freedesktop.NetworkManager."
                         "l2tp\r\nprogram=" +
                             program + "\r\n");
    const L2tpPluginFacts found = FindL2tpPlugin({dir.path() / "missing", folder});
    EXPECT_TRUE(found.installed);
    EXPECT_EQ(found.program, program);
    EXPECT_EQ(found.version, "1.20.8");

    const struct
    {
        std::string bytes;
        std::string version;
    } cases[] = {
        {"nm-l2tp-service (version 1.20.12) starting", "1.20.12"},
        {"nm-l2tp-service (version 1.20.12-dev+git~1) starting", "1.20.12-dev+git~1"},
        {"nm-l2tp-service (version %s) starting", ""},
        {"nm-l2tp-service (version 1.20.8", ""},
        {"nm-pptp-service (version 1.2.12)", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(AnnouncedPluginVersion(c.bytes), c.version);
    }
}

TEST(L2tpSystem, KernelModulesLoadedBuiltInLoadableOrMissing)
{
    test::TempDir dir;
    ModuleFolders folders;
    folders.procModules = dir.path() / "modules";
    folders.sysModule = dir.path() / "sys";
    folders.kernelModules = dir.path() / "lib";
    std::filesystem::create_directories(folders.sysModule / "ppp_async");
    std::filesystem::create_directories(folders.kernelModules);
    test::WriteFileBytes(
        folders.procModules,
        "ppp_generic 53248 1 l2tp_ppp, Live 0x0\nslhc 20480 1 ppp_generic, Live 0\n");
    test::WriteFileBytes(folders.kernelModules / "modules.builtin",
                         "kernel/drivers/net/ppp/ppp-mppe.ko\n");
    test::WriteFileBytes(folders.kernelModules / "modules.dep",
                         "kernel/net/l2tp/l2tp_ppp.ko.xz: kernel/net/l2tp/l2tp_core.ko.xz\n"
                         "kernel/net/l2tp/l2tp_core.ko.xz:\n");
    const struct
    {
        const char* module;
        ModuleState state;
    } cases[] = {
        {"ppp_generic", ModuleState::Loaded}, {"ppp_async", ModuleState::Loaded},
        {"ppp_mppe", ModuleState::BuiltIn},   {"l2tp_ppp", ModuleState::Loadable},
        {"l2tp_core", ModuleState::Loadable}, {"pppoe", ModuleState::Missing},
        {"ppp", ModuleState::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        EXPECT_EQ(KernelModuleState(c.module, folders), c.state);
    }
    // A kernel whose lists cannot be read at all.
    ModuleFolders none;
    none.procModules = none.sysModule = none.kernelModules = dir.path() / "missing";
    EXPECT_EQ(KernelModuleState("l2tp_ppp", none), ModuleState::Unknown);
}

TEST(L2tpSystem, PluginOptionsTellWhetherCompressionControlIsOff)
{
    test::TempDir dir;
    const std::string uuid = "0b6f4c1e-9a1d-4e57-8d1f-2f3a4b5c6d7e";
    const auto folder = dir.path() / ("nm-l2tp-" + uuid);
    std::filesystem::create_directories(folder);
    EXPECT_EQ(PluginOptionsRefuseCompression(uuid, dir.path()), -1);
    test::WriteFileBytes(folder / "ppp-options", "+ipv6\nnoauth\nrequire-mppe-128\nnoccp\n");
    EXPECT_EQ(PluginOptionsRefuseCompression(uuid, dir.path()), 1);
    test::WriteFileBytes(folder / "ppp-options", "noauth\nrequire-mppe-128\n# noccp\n");
    EXPECT_EQ(PluginOptionsRefuseCompression(uuid, dir.path()), 0);
}

}  // namespace
}  // namespace ombrix::platform
