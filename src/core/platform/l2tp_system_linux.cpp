/*
 * Gathers facts about L2TP support from files, keeping no results between calls. FindL2tpPlugin
 * goes through the folders VpnPluginFolders gives, picks the .name file for the L2TP service and
 * takes the version from the program's own bytes, falling back on the package database.
 * KernelModuleState asks the running kernel's lists first and the module files on disk last. What
 * cannot be read mostly ends as an empty or "unknown" answer instead of an error.
 */
#include "core/platform/l2tp_system.h"

#include "core/platform/nm_profile_codec.h"
#include "core/platform/program_output.h"
#include "core/platform/regular_file.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <sstream>

namespace ombrix::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNameFileCap = 64 * 1024;
constexpr std::size_t kProgramCap = 16 * 1024 * 1024;
constexpr std::size_t kListCap = 8 * 1024 * 1024;
constexpr std::string_view kVersionAnnouncement = "nm-l2tp-service (version ";
constexpr const char* kDebianPackage = "network-manager-l2tp";

// Dropping the trailing carriage return lets callers compare whole lines, whichever line ending
// the file uses.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Empty when the program did not run or exited with an error, which leaves the version unknown for
// the caller.
std::string DebianPackageVersion()
{
    const ProgramOutput out =
        RunProgram({"dpkg-query", "-W", "-f=${Version}", kDebianPackage}, std::chrono::seconds(5));
    if (!out.ran || out.exitCode != 0) return {};
    std::string version = out.output;
    while (!version.empty() && (version.back() == '\n' || version.back() == ' '))
        version.pop_back();
    return version;
}

// A module's file name in the kernel's lists: "kernel/net/l2tp/l2tp_ppp.ko" (maybe compressed);
// the lists may spell "_" as "-".
bool ListNamesModule(const std::string& list, std::string_view module)
{
    // A modules.dep line such as "kernel/net/l2tp/l2tp-ppp.ko.xz: kernel/net/l2tp/l2tp_core.ko.xz"
    // is cut at the colon first; otherwise the last slash would be found in a dependency. What
    // remains is reduced to "l2tp-ppp", then "l2tp_ppp". Only the list's name is converted, so
    // `module` must be given with underscores.
    for (std::string line : Lines(list)) {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) line.resize(colon);
        const std::size_t slash = line.rfind('/');
        std::string name = line.substr(slash == std::string::npos ? 0 : slash + 1);
        const std::size_t ko = name.find(".ko");
        if (ko == std::string::npos) continue;
        name.resize(ko);
        for (char& c : name)
            if (c == '-') c = '_';
        if (name == module) return true;
    }
    return false;
}

}  // namespace

std::string AnnouncedPluginVersion(std::string_view programBytes)
{
    const std::size_t at = programBytes.find(kVersionAnnouncement);
    if (at == std::string_view::npos) return {};
    const std::string_view rest = programBytes.substr(at + kVersionAnnouncement.size());
    const std::size_t end = rest.find(')');
    // The announcement is searched for in raw program bytes, so what follows may not be a version.
    // Only 1 to 32 characters before the parenthesis are accepted, and the check below turns away
    // text such as "%s".
    if (end == std::string_view::npos || end == 0 || end > 32) return {};
    const std::string_view version = rest.substr(0, end);
    for (char c : version)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
              c == '~'))
            return {};
    return std::string(version);
}

// The first matching .name file ends the search, so earlier folders take precedence. A plugin
// counts as installed even if its program cannot be read or its version stays unknown.
L2tpPluginFacts FindL2tpPlugin(const std::vector<fs::path>& folders)
{
    L2tpPluginFacts facts;
    for (const fs::path& folder : folders) {
        // With the error code, a folder that is missing or cannot be opened yields no entries
        // instead of throwing.
        std::error_code ec;
        for (const auto& item : fs::directory_iterator(folder, ec)) {
            if (item.path().extension() != ".name") continue;
            const FileBytes file = ReadRegularFile(item.path(), kNameFileCap);
            if (!file) continue;
            // Both keys are collected over the whole file before deciding, because program= may
            // stand before service=.
            bool l2tp = false;
            std::string program;
            for (const std::string& line : Lines(file.bytes)) {
                if (line == std::string("service=") + kNmL2tpService) l2tp = true;
                if (line.starts_with("program=")) program = line.substr(8);
            }
            if (!l2tp) continue;
            facts.installed = true;
            facts.program = program;
            if (!program.empty()) {
                const FileBytes bytes = ReadRegularFile(program, kProgramCap, OverCap::TakePrefix);
                if (bytes) facts.version = AnnouncedPluginVersion(bytes.bytes);
            }
            // Also reached when the .name file gives no program or the program could not be read.
            if (facts.version.empty()) facts.version = DebianPackageVersion();
            return facts;
        }
    }
    return facts;
}

std::vector<fs::path> VpnPluginFolders()
{
    const char* given = std::getenv("OMBRIX_VPN_PLUGIN_DIRS");
    // A variable that is set but empty counts as unset.
    if (!given || !*given) return {"/usr/lib/NetworkManager/VPN", "/etc/NetworkManager/VPN"};
    std::vector<fs::path> folders;
    std::string_view rest = given;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        // Empty entries are skipped: "/a::/b" gives /a and /b.
        if (colon != 0) folders.emplace_back(std::string(rest.substr(0, colon)));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return folders;
}

L2tpPluginFacts FindL2tpPlugin()
{
    return FindL2tpPlugin(VpnPluginFolders());
}

// The order of names outweighs the order of folders: the second name is tried only after the first
// was found in none of them. Directories can carry the execute bit too, hence the test for a
// regular file.
std::string FindSystemProgram(const std::vector<std::string>& names)
{
    static const std::array<const char*, 6> kFolders = {
        "/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/sbin", "/usr/local/bin"};
    for (const std::string& name : names)
        for (const char* folder : kFolders) {
            const std::string path = std::string(folder) + "/" + name;
            std::error_code ec;
            if (fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0) return path;
        }
    return {};
}

// The first source that names the module decides, so a module that is in use is reported as Loaded
// even though modules.dep lists it as well.
ModuleState KernelModuleState(std::string_view module, const ModuleFolders& folders)
{
    const FileBytes loaded = ReadRegularFile(folders.procModules, kListCap, OverCap::TakePrefix);
    if (loaded)
        for (const std::string& line : Lines(loaded.bytes))
            if (line.substr(0, line.find(' ')) == module) return ModuleState::Loaded;
    std::error_code ec;
    // Built-in modules can have a folder here too; those are reported as Loaded, not BuiltIn.
    if (fs::exists(folders.sysModule / std::string(module), ec)) return ModuleState::Loaded;

    fs::path kernel = folders.kernelModules;
    if (kernel.empty()) {
        utsname name{};
        if (::uname(&name) != 0) return ModuleState::Unknown;
        kernel = fs::path("/lib/modules") / name.release;
    }
    const FileBytes builtIn =
        ReadRegularFile(kernel / "modules.builtin", kListCap, OverCap::TakePrefix);
    if (builtIn && ListNamesModule(builtIn.bytes, module)) return ModuleState::BuiltIn;
    const FileBytes dep = ReadRegularFile(kernel / "modules.dep", kListCap, OverCap::TakePrefix);
    if (dep && ListNamesModule(dep.bytes, module)) return ModuleState::Loadable;
    // Unknown needs all three lists to be unreadable; with at least one read and no match, the
    // answer is Missing.
    if (!loaded && !builtIn && !dep) return ModuleState::Unknown;
    return ModuleState::Missing;
}

// For the UUID "abc" the file is /run/nm-l2tp-abc/ppp-options. The option must be the entire line,
// so "#noccp" does not count. A missing file gives -1, which keeps "not written" apart from
// "written without the option".
int PluginOptionsRefuseCompression(std::string_view connectionUuid, const fs::path& runFolder)
{
    const FileBytes options = ReadRegularFile(
        runFolder / ("nm-l2tp-" + std::string(connectionUuid)) / "ppp-options", kNameFileCap);
    if (!options) return -1;
    for (const std::string& line : Lines(options.bytes))
        if (line == "noccp") return 1;
    return 0;
}

}  // namespace ombrix::platform
