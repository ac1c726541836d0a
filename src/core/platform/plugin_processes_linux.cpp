#include "core/platform/plugin_processes.h"

#include "core/platform/regular_file.h"

#include <algorithm>
#include <cctype>

namespace ombrix::platform {
namespace {

constexpr std::string_view kRunFolder = "/run/nm-l2tp-";
constexpr std::size_t kUuidLength = 36;
// A command line of the plugin's daemons is a few hundred bytes.
constexpr std::size_t kCommandLineCap = 64 * 1024;

bool IsUuid(std::string_view text)
{
    if (text.size() != kUuidLength) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (dash ? c != '-' : !std::isxdigit(c)) return false;
    }
    return true;
}

bool AllDigits(const std::string& name)
{
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The network namespace a process folder names ("net:[4026531840]"); empty when unreadable.
std::string NetworkNamespace(const std::filesystem::path& process)
{
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(process / "ns" / "net", ec);
    return ec ? std::string() : target.string();
}

}  // namespace

std::string L2tpPluginConnectionOf(std::string_view commandLine)
{
    for (std::size_t at = commandLine.find(kRunFolder); at != std::string_view::npos;
         at = commandLine.find(kRunFolder, at + 1)) {
        const std::string_view rest = commandLine.substr(at + kRunFolder.size());
        const std::string_view id = rest.substr(0, kUuidLength);
        if (rest.size() < kUuidLength || !IsUuid(id)) continue;
        if (rest.size() == kUuidLength || rest[kUuidLength] == '/' || rest[kUuidLength] == '\0')
            return std::string(id);
    }
    return {};
}

std::vector<std::string> L2tpPluginConnections(const std::filesystem::path& procRoot)
{
    std::vector<std::string> found;
    std::error_code ec;
    const std::string ownNetwork = NetworkNamespace(procRoot / "self");
    for (const auto& item : std::filesystem::directory_iterator(procRoot, ec)) {
        if (!AllDigits(item.path().filename().string())) continue;
        // A plugin in another network namespace serves another NetworkManager. Another user's
        // namespace cannot be read without privileges: such a process counts.
        const std::string network = NetworkNamespace(item.path());
        if (!ownNetwork.empty() && !network.empty() && network != ownNetwork) continue;
        // /proc's files report a size of 0: the prefix is read as far as the file goes.
        const FileBytes bytes =
            ReadRegularFile(item.path() / "cmdline", kCommandLineCap, OverCap::TakePrefix);
        if (bytes.error != FileReadError::None) continue;
        std::string id = L2tpPluginConnectionOf(bytes.bytes);
        if (!id.empty() && std::find(found.begin(), found.end(), id) == found.end())
            found.push_back(std::move(id));
    }
    return found;
}

}  // namespace ombrix::platform
