#include "core/platform/registry_store.h"

#include "core/platform/atomic_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>

namespace ombrix::platform {
namespace {

bool IsPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Key paths use "\" between their parts, as under the registry root.
std::optional<std::filesystem::path> KeyFolder(std::string_view keyPath)
{
    const std::filesystem::path root = RegistryRoot();
    if (root.empty() || keyPath.empty()) return std::nullopt;
    std::filesystem::path folder = root;
    std::size_t start = 0;
    while (start <= keyPath.size()) {
        const std::size_t end = std::min(keyPath.find('\\', start), keyPath.size());
        const std::string_view part = keyPath.substr(start, end - start);
        if (!IsPlainName(part)) return std::nullopt;
        folder /= std::string(part);
        start = end + 1;
    }
    return folder;
}

bool MakePrivateFolders(const std::filesystem::path& folder)
{
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !MakePrivateFolders(folder.parent_path()))
        return false;
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    return errno == EEXIST && std::filesystem::is_directory(folder, ec);
}

}  // namespace

std::filesystem::path RegistryRoot()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return {};
        base = std::filesystem::path(home) / ".config";
    }
    return base / "ombrix" / "registry";
}

std::size_t ReadRegistryValue(std::string& out, std::size_t capacity, std::string_view keyPath,
                              std::string_view valueName)
{
    out.clear();
    if (capacity == 0 || !IsPlainName(valueName)) return 0;
    const auto folder = KeyFolder(keyPath);
    if (!folder) return 0;
    // One byte more than the capacity tells a value that does not fit.
    auto data = ReadWholeFile(*folder / std::string(valueName), capacity + 1);
    if (!data || data->size() > capacity) return 0;
    out = std::move(*data);
    return out.size();
}

bool WriteRegistryValue(std::string_view keyPath, std::string_view valueName, std::string_view data)
{
    if (!IsPlainName(valueName)) return false;
    const auto folder = KeyFolder(keyPath);
    if (!folder || !MakePrivateFolders(*folder)) return false;
    return ReplaceFileAtomically(*folder / std::string(valueName), data, 0600);
}

}  // namespace ombrix::platform
