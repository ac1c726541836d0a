/*
 * Turns the answers of the given probes into a list of findings, each with a level, a text and,
 * where something is to be done, a fix. DiagnoseLocal gathers the plugin, program and module
 * findings; Diagnose places them between its NetworkManager and permission checks and ends with
 * the service. FirstBlocking and DialCanWork then read such a list, while LinkWithoutEncryption
 * judges a link that is already up. Nothing is kept here between calls, so each diagnosis asks the
 * probes anew.
 */
#include "core/session/dial_doctor.h"

#include "core/common/version_compare.h"

#include <algorithm>

namespace ombrix::session {
namespace {

using platform::ModuleState;

constexpr const char* kNetworkControl = "org.freedesktop.NetworkManager.network-control";
constexpr const char* kModifyOwn = "org.freedesktop.NetworkManager.settings.modify.own";

// The upstream part of a version ("1.20.8" of Debian's "1.20.8-1+deb12u1"): an epoch ("1:")
// and Debian's revision (after the first "-") are not part of it.
std::string_view UpstreamVersion(std::string_view version)
{
    // The epoch goes first, then the cut at the first "-", "+" or "~": "1:1.20.8-1+deb12u1"
    // becomes "1.20.8-1+deb12u1", then "1.20.8". The result is a view into the caller's text and
    // must not outlive it.
    if (const std::size_t colon = version.find(':'); colon != std::string_view::npos)
        version.remove_prefix(colon + 1);
    // Without a separator find_first_of gives npos, and substr then keeps the whole rest.
    return version.substr(0, version.find_first_of("-+~"));
}

Finding Make(std::string check, FindingLevel level, std::string text, std::string fix = {})
{
    return {std::move(check), level, std::move(text), std::move(fix)};
}

Finding PluginFinding(const platform::L2tpPluginFacts& plugin)
{
    if (!plugin.installed)
        return Make("l2tp-plugin", FindingLevel::Blocking,
                    "没有安装 NetworkManager 的 L2TP 插件（network-manager-l2tp）。",
                    "请安装 L2TP 插件：sudo apt install network-manager-l2tp");
    // Three answers are told apart: no value means the version could not be judged and only warns,
    // false blocks, true is fine. The test for a value must come before `*mppe` is read.
    const std::optional<bool> mppe = PluginNegotiatesMppe(plugin.version);
    if (!mppe)
        return Make(
            "l2tp-plugin", FindingLevel::Warning,
            "已安装 NetworkManager 的 L2TP 插件，但无法确定它的版本，不知道它能否协商 MPPE "
            "加密。",
            "请确认 network-manager-l2tp 的版本不低于 " + std::string(kMppePluginVersion) + "。");
    if (!*mppe)
        return Make("l2tp-plugin", FindingLevel::Blocking, MppeUnavailableText(plugin.version),
                    "请安装 network-manager-l2tp " + std::string(kMppePluginVersion) +
                        " 或更高版本（Debian 12 及其更新、向后移植源中只有 1.20.8）。");
    return Make("l2tp-plugin", FindingLevel::Ok,
                "已安装 NetworkManager 的 L2TP 插件 network-manager-l2tp " + plugin.version +
                    "，可以协商 MPPE 加密。");
}

// The names are alternatives: one program found is enough. `what` is put straight after Chinese
// words, which is why the callers start it with a space.
Finding ProgramFinding(const DoctorProbes& probes, const std::string& check,
                       const std::vector<std::string>& names, const std::string& what,
                       const std::string& package)
{
    const std::string path = probes.program(names);
    if (path.empty())
        return Make(check, FindingLevel::Blocking, "没有找到" + what + "。",
                    "请安装：sudo apt install " + package);
    return Make(check, FindingLevel::Ok, "已找到" + what + "（" + path + "）。");
}

Finding ModuleFinding(const DoctorProbes& probes, const std::string& module,
                      const std::string& role)
{
    const std::string check = "module-" + module;
    switch (probes.kernelModule(module)) {
        case ModuleState::Loaded:
            return Make(check, FindingLevel::Ok, "内核模块 " + module + "（" + role + "）已加载。");
        case ModuleState::BuiltIn:
            return Make(check, FindingLevel::Ok,
                        "内核模块 " + module + "（" + role + "）已编入内核。");
        case ModuleState::Loadable:
            return Make(check, FindingLevel::Ok,
                        "内核模块 " + module + "（" + role + "）可以在连接时加载。");
        case ModuleState::Unknown:
            return Make(
                check, FindingLevel::Warning,
                "无法读取内核的模块列表，不知道内核模块 " + module + "（" + role + "）是否可用。",
                "请确认当前内核带有 " + module + " 模块（modinfo " + module + "）。");
        // Missing leaves the switch for the blocking finding below, so the function returns a
        // finding on every path.
        case ModuleState::Missing:
            break;
    }
    return Make(check, FindingLevel::Blocking,
                "当前内核没有 " + module + " 模块（" + role + "），无法建立 L2TP 连接。",
                "请使用带有 PPP 和 L2TP 模块的内核（例如 Debian 的 linux-image-amd64）并重新启动；"
                "容器和部分虚拟主机的内核没有这些模块。");
}

Finding PermissionFinding(const DoctorProbes& probes)
{
    // The answers for both actions are reduced to the worst, ranked Yes, Auth, Unknown, No. With
    // Auth for the first action and Unknown for the second, the result is Unknown; in the opposite
    // order the later Auth does not replace it.
    Permission worst = Permission::Yes;
    for (const char* action : {kNetworkControl, kModifyOwn}) {
        const Permission p = probes.permission(action);
        if (p == Permission::No || (p == Permission::Unknown && worst != Permission::No) ||
            (p == Permission::Auth && worst == Permission::Yes))
            worst = p;
    }
    switch (worst) {
        case Permission::Yes:
            return Make("permission", FindingLevel::Ok, "当前用户可以添加和启用 VPN 连接。");
        case Permission::Auth:
            return Make(
                "permission", FindingLevel::Warning,
                "当前用户添加或启用 VPN 连接时需要管理员身份验证。",
                "请在本地桌面会话中连接（系统会请求授权），或请管理员用 polkit 规则授予权限。");
        case Permission::Unknown:
            return Make("permission", FindingLevel::Warning,
                        "NetworkManager 没有回答当前用户的权限。",
                        "请确认 NetworkManager 正常运行后再检查。");
        case Permission::No:
            break;
    }
    return Make("permission", FindingLevel::Blocking, "当前用户没有添加或启用 VPN 连接的权限。",
                "请在本地桌面会话中运行，或请管理员用 polkit 规则为此用户授予 NetworkManager "
                "的权限。");
}

}  // namespace

std::optional<bool> PluginNegotiatesMppe(std::string_view version)
{
    // Only the upstream part is compared, so a distribution's revision cannot change the answer. A
    // version equal to kMppePluginVersion counts as able to negotiate.
    const auto order = common::CompareVersions(UpstreamVersion(version), kMppePluginVersion);
    if (!order) return std::nullopt;
    return *order >= 0;
}

std::string MppeUnavailableText(std::string_view version)
{
    // The name before it in the sentence has no trailing space, so a known version brings its own;
    // the bracketed note for an unknown one needs none.
    const std::string named =
        version.empty() ? std::string("（版本未知）") : " " + std::string(version);
    return "此系统的 L2TP 组件无法协商 MPPE 加密：network-manager-l2tp" + named +
           " 总是关闭 pppd 的压缩控制协议（noccp），要求加密的线路无法连接，连上的线路也不会加密。"
           "请安装 network-manager-l2tp " +
           std::string(kMppePluginVersion) + " 或更高版本。";
}

std::vector<Finding> DiagnoseLocal(const DoctorProbes& probes)
{
    std::vector<Finding> findings;
    if (probes.plugin) findings.push_back(PluginFinding(probes.plugin()));
    if (probes.program) {
        // Either daemon satisfies this check, but the fix names the package of the first only.
        findings.push_back(ProgramFinding(probes, "l2tp-daemon", {"xl2tpd", "kl2tpd"},
                                          " L2TP 守护程序 xl2tpd 或 kl2tpd", "xl2tpd"));
        findings.push_back(ProgramFinding(probes, "pppd", {"pppd"}, " PPP 守护程序 pppd", "ppp"));
    }
    if (probes.kernelModule) {
        findings.push_back(ModuleFinding(probes, "l2tp_ppp", "L2TP 上的 PPP"));
        findings.push_back(ModuleFinding(probes, "ppp_generic", "PPP"));
        findings.push_back(ModuleFinding(probes, "ppp_mppe", "MPPE 加密"));
    }
    return findings;
}

std::vector<Finding> Diagnose(const DoctorProbes& probes)
{
    std::vector<Finding> findings;
    // Stays false when the networkManager probe is unset as well as when it gives no version; in
    // both cases the permission probe is not called.
    bool managerAnswers = false;
    if (probes.networkManager) {
        if (const auto version = probes.networkManager()) {
            managerAnswers = true;
            findings.push_back(Make("networkmanager", FindingLevel::Ok,
                                    "NetworkManager 正在运行（版本 " + *version + "）。"));
        } else {
            findings.push_back(Make("networkmanager", FindingLevel::Blocking,
                                    "NetworkManager 没有运行，或无法通过系统总线访问。",
                                    "请安装并启动网络管理服务：sudo apt install network-manager，"
                                    "sudo systemctl start NetworkManager"));
        }
    }
    const std::vector<Finding> local = DiagnoseLocal(probes);
    findings.insert(findings.end(), local.begin(), local.end());
    if (managerAnswers && probes.permission) findings.push_back(PermissionFinding(probes));
    if (probes.service) {
        if (probes.service())
            findings.push_back(Make("service", FindingLevel::Ok,
                                    "可以访问加速服务（" + probes.serviceName + "）。"));
        else
            findings.push_back(
                Make("service", FindingLevel::Blocking,
                     "无法访问加速服务（" + probes.serviceName + "）。",
                     "请检查网络连接，以及 setting.ini 中 Build 段的 ServiceBase。"));
    }
    return findings;
}

bool LinkWithoutEncryption(const DoctorProbes& probes, const platform::L2tpPluginFacts& plugin,
                           std::string_view connectionUuid)
{
    // The options written for this very connection outrank the version. A negative answer means
    // they could not tell, and the version decides; 0 or 1 is final.
    if (probes.pluginOptions && !connectionUuid.empty()) {
        const int refused = probes.pluginOptions(connectionUuid);
        if (refused >= 0) return refused == 1;
    }
    // Comparing the optional with false matters: an empty optional is not equal to false, so an
    // unknown version gives false here, whereas `!` would report it as unencrypted.
    return plugin.installed && PluginNegotiatesMppe(plugin.version) == false;
}

bool DialCanWork(const std::vector<Finding>& findings)
{
    // Warnings do not stop a dial, and an empty list, as from probes that are all unset, gives
    // true.
    return FirstBlocking(findings) == nullptr;
}

const Finding* FirstBlocking(const std::vector<Finding>& findings)
{
    // The first match in list order is taken, so the order in which the findings were added
    // decides which blocking one gets named.
    const auto it = std::find_if(findings.begin(), findings.end(), [](const Finding& f) {
        return f.level == FindingLevel::Blocking;
    });
    // The pointer leads into the caller's vector: it ends with that vector or with a change that
    // moves its elements, so a temporary list must not be passed if the result is kept.
    return it == findings.end() ? nullptr : &*it;
}

}  // namespace ombrix::session
