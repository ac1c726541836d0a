// The doctor's findings from given probes: the plugin's versions and whether they negotiate
// MPPE, modules present, built in, loadable or missing, programs found or not, NetworkManager's
// permission answers, the service; and when a dial can work at all.

#include "core/session/dial_doctor.h"

#include <gtest/gtest.h>

#include <map>

namespace ombrix::session {
namespace {

using platform::ModuleState;

// A system where everything a dial needs is there; each case changes one thing.
struct FakeSystem
{
    std::optional<std::string> manager = "1.42.4";
    // The defaults must make every finding Ok, since the table test expects each finding a case
    // did not change to stay Ok. This version is the lowest one in the version table that
    // negotiates MPPE.
    platform::L2tpPluginFacts plugin{true, "/usr/lib/NetworkManager/nm-l2tp-service", "1.20.12"};
    std::map<std::string, std::string> programs = {{"xl2tpd", "/usr/sbin/xl2tpd"},
                                                   {"pppd", "/usr/sbin/pppd"}};
    // Each module starts in a different state, and all three count as Ok. std::less<> allows a
    // lookup by string_view without building a string first.
    std::map<std::string, ModuleState, std::less<>> modules = {{"l2tp_ppp", ModuleState::Loadable},
                                                               {"ppp_generic", ModuleState::Loaded},
                                                               {"ppp_mppe", ModuleState::BuiltIn}};
    std::map<std::string, Permission, std::less<>> permissions = {
        {"org.freedesktop.NetworkManager.network-control", Permission::Yes},
        {"org.freedesktop.NetworkManager.settings.modify.own", Permission::Yes}};
    bool service = true;

    // The probes hold a pointer to this object and read its fields when they are called. The
    // FakeSystem must outlive them, and a field changed after this call still shows in the
    // answers.
    DoctorProbes Probes() const
    {
        DoctorProbes p;
        p.networkManager = [this] { return manager; };
        p.plugin = [this] { return plugin; };
        // Tries the names in the order given and returns the path of the first one present. An
        // empty string means that none was found.
        p.program = [this](const std::vector<std::string>& names) {
            for (const std::string& name : names)
                if (const auto it = programs.find(name); it != programs.end()) return it->second;
            return std::string();
        };
        p.kernelModule = [this](std::string_view module) {
            const auto it = modules.find(module);
            return it == modules.end() ? ModuleState::Missing : it->second;
        };
        p.permission = [this](std::string_view action) {
            // An action without an entry yields Unknown, not No. Clearing the map therefore plays
            // a NetworkManager that gives no answer, which is a warning and does not block.
            const auto it = permissions.find(action);
            return it == permissions.end() ? Permission::Unknown : it->second;
        };
        p.service = [this] { return service; };
        p.serviceName = "http://127.0.0.1:8080/newip/IsUpdateIp.html";
        return p;
    }
};

// The result points into the vector passed in, so it is valid only as long as that vector lives
// and is not changed. It is nullptr when the check is not among the findings.
const Finding* Find(const std::vector<Finding>& findings, std::string_view check)
{
    for (const Finding& f : findings)
        if (f.check == check) return &f;
    return nullptr;
}

// The parts are compared as numbers: 1.20.8 is below 1.20.12, although as text it would sort above
// it. A packaging suffix such as "-1+deb12u1" and an epoch such as "1:" do not affect the answer.
// "1" is still a version and too old, while "1.x.3" and "unknown" give no answer at all.
TEST(DialDoctor, PluginVersionsThatNegotiateMppe)
{
    const struct
    {
        const char* version;
        std::optional<bool> mppe;
    } cases[] = {
        {"1.20.8", false},  {"1.20.8-1+deb12u1", false}, {"1.20.11", false},
        {"1.8.6-1", false}, {"1.20.12", true},           {"1.20.12-1", true},
        {"1.20.20", true},  {"1:1.22.0-2", true},        {"2.0", true},
        {"1.21", true},     {"", std::nullopt},          {"unknown", std::nullopt},
        {"1", false},       {"1.x.3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(PluginNegotiatesMppe(c.version), c.mppe);
    }
}

TEST(DialDoctor, EachFindingAndWhetherADialCanWork)
{
    struct Case
    {
        const char* name;
        std::function<void(FakeSystem&)> change;
        const char* check;  // the finding the change shows in
        FindingLevel level;
        const char* textPart;  // a part of its text (or of its fix)
    };
    const Case cases[] = {
        {"all there", [](FakeSystem&) {}, "l2tp-plugin", FindingLevel::Ok,
         "1.20.12，可以协商 MPPE"},
        {"no manager", [](FakeSystem& s) { s.manager.reset(); }, "networkmanager",
         FindingLevel::Blocking, "NetworkManager 没有运行"},
        {"no plugin", [](FakeSystem& s) { s.plugin = {}; }, "l2tp-plugin", FindingLevel::Blocking,
         "sudo apt install network-manager-l2tp"},
        {"Debian 12's plugin", [](FakeSystem& s) { s.plugin.version = "1.20.8-1+deb12u1"; },
         "l2tp-plugin", FindingLevel::Blocking,
         "此系统的 L2TP 组件无法协商 MPPE 加密：network-manager-l2tp 1.20.8-1+deb12u1"},
        {"plugin of no known version", [](FakeSystem& s) { s.plugin.version.clear(); },
         "l2tp-plugin", FindingLevel::Warning, "无法确定它的版本"},
        {"kl2tpd instead of xl2tpd",
         [](FakeSystem& s) {
             // Replaces the whole map, so pppd has to be listed again; leaving it out would turn a
             // second finding blocking and fail the check on the others.
             s.programs = {{"kl2tpd", "/usr/bin/kl2tpd"}, {"pppd", "/usr/sbin/pppd"}};
         },
         "l2tp-daemon", FindingLevel::Ok, "/usr/bin/kl2tpd"},
        {"no daemon", [](FakeSystem& s) { s.programs.erase("xl2tpd"); }, "l2tp-daemon",
         FindingLevel::Blocking, "sudo apt install xl2tpd"},
        {"no pppd", [](FakeSystem& s) { s.programs.erase("pppd"); }, "pppd", FindingLevel::Blocking,
         "sudo apt install ppp"},
        {"module loadable", [](FakeSystem&) {}, "module-l2tp_ppp", FindingLevel::Ok,
         "可以在连接时加载"},
        {"module built in", [](FakeSystem&) {}, "module-ppp_mppe", FindingLevel::Ok, "已编入内核"},
        {"module missing", [](FakeSystem& s) { s.modules.erase("l2tp_ppp"); }, "module-l2tp_ppp",
         FindingLevel::Blocking, "当前内核没有 l2tp_ppp 模块"},
        {"MPPE module missing", [](FakeSystem& s) { s.modules.erase("ppp_mppe"); },
         "module-ppp_mppe", FindingLevel::Blocking, "没有 ppp_mppe 模块"},
        {"module lists unreadable",
         [](FakeSystem& s) { s.modules["ppp_generic"] = ModuleState::Unknown; },
         "module-ppp_generic", FindingLevel::Warning, "无法读取内核的模块列表"},
        {"permission after authentication",
         [](FakeSystem& s) {
             s.permissions["org.freedesktop.NetworkManager.network-control"] = Permission::Auth;
         },
         "permission", FindingLevel::Warning, "需要管理员身份验证"},
        {"no permission",
         [](FakeSystem& s) {
             // The other permission stays at Yes: a single No out of the two is enough to block.
             s.permissions["org.freedesktop.NetworkManager.settings.modify.own"] = Permission::No;
         },
         "permission", FindingLevel::Blocking, "没有添加或启用 VPN 连接的权限"},
        {"permission not answered", [](FakeSystem& s) { s.permissions.clear(); }, "permission",
         FindingLevel::Warning, "没有回答"},
        {"no service", [](FakeSystem& s) { s.service = false; }, "service", FindingLevel::Blocking,
         "无法访问加速服务（http://127.0.0.1:8080/newip/IsUpdateIp.html）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        // Applied to a new FakeSystem for each case, so changes do not add up from one row to the
        // next.
        c.change(system);
        const std::vector<Finding> findings = Diagnose(system.Probes());
        // Nine are the manager, the plugin, the daemon, pppd, three modules, the permission and
        // the service. ASSERT stops here because the pointers used below depend on this list.
        ASSERT_EQ(findings.size(), system.manager ? 9u : 8u);  // no permission without it
        const Finding* f = Find(findings, c.check);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->level, c.level);
        EXPECT_NE((f->text + f->fix).find(c.textPart), std::string::npos) << f->text << f->fix;
        // A finding carries advice exactly when it is not Ok, so a warning needs one as much as a
        // blocking finding does.
        EXPECT_EQ(f->fix.empty(), c.level == FindingLevel::Ok) << f->fix;
        // Exactly the changed finding differs from a whole system's, and only a blocking one
        // stops a dial.
        for (const Finding& other : findings)
            if (other.check != c.check) EXPECT_EQ(other.level, FindingLevel::Ok) << other.check;
        EXPECT_EQ(DialCanWork(findings), c.level != FindingLevel::Blocking);
        // Compares addresses, not contents: FirstBlocking must return the very element Find
        // returned. For an Ok or a warning it has to return something else, as nothing in the list
        // blocks.
        EXPECT_EQ(FirstBlocking(findings) == f, c.level == FindingLevel::Blocking);
    }
}

TEST(DialDoctor, WithoutNetworkManagerNoPermissionIsAskedAndLocalChecksStayLocal)
{
    FakeSystem system;
    system.manager.reset();
    bool asked = false;
    DoctorProbes probes = system.Probes();
    // Replaces the fake's probe with one that would grant the permission, so the missing finding
    // can come only from not asking.
    probes.permission = [&asked](std::string_view) {
        asked = true;
        return Permission::Yes;
    };
    const std::vector<Finding> findings = Diagnose(probes);
    EXPECT_FALSE(asked);
    EXPECT_EQ(Find(findings, "permission"), nullptr);
    EXPECT_EQ(findings.size(), 8u);

    // The manager is back and the plugin is now one that cannot negotiate MPPE, which should be
    // the one thing the local checks find wrong.
    system.manager = "1.42.4";
    system.plugin.version = "1.20.8";
    probes = system.Probes();
    // Both probes would give blocking findings if they counted. The local diagnosis has to come
    // out the same in spite of them.
    probes.networkManager = [] { return std::optional<std::string>(); };
    probes.service = [] { return false; };
    const std::vector<Finding> local = DiagnoseLocal(probes);
    // Six are left of the nine: the plugin, the daemon, pppd and the three modules. The manager,
    // the permission and the service drop out.
    ASSERT_EQ(local.size(), 6u);
    EXPECT_EQ(Find(local, "networkmanager"), nullptr);
    EXPECT_EQ(Find(local, "service"), nullptr);
    ASSERT_NE(FirstBlocking(local), nullptr);
    // The text must match MppeUnavailableText word for word, with the plugin's version filled in
    // as the probe gave it.
    EXPECT_EQ(FirstBlocking(local)->text, MppeUnavailableText("1.20.8"));
}

}  // namespace
}  // namespace ombrix::session
