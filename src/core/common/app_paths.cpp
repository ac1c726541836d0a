/*
 * Keeps the program path and its folder in two unguarded globals and works out the folders derived
 * from the path or from the environment. Setting the path also overwrites the folder, so an
 * override of the folder has to follow it.
 */
#include "core/common/app_paths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace ombrix::common {
namespace {

std::string g_appPath;
std::string g_appFolder;

}  // namespace

std::string FolderOfPath(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return std::string(path.substr(0, slash + 1));
}

std::string ExecutablePath()
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // The call neither terminates the text nor reports a cut, so a completely filled buffer is
    // taken as a cut path and refused.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

void SetAppPath(std::string_view path)
{
    g_appPath = std::string(path);
    g_appFolder = FolderOfPath(path);
}

void SetAppFolder(std::string_view folder)
{
    g_appFolder = std::string(folder);
    if (!g_appFolder.empty() && g_appFolder.back() != '/') g_appFolder.push_back('/');
}

std::string AppPath()
{
    return g_appPath;
}

std::string AppFolder()
{
    return g_appFolder;
}

std::string InstalledFolder()
{
    return FolderOfPath(g_appPath);
}

std::string UserProgramFolder()
{
    // The XDG base directory rules: a relative XDG_DATA_HOME is ignored.
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    // An empty value is treated like an unset one.
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return {};
        base = std::string(home) + "/.local/share";
    }
    // Both /data and /data/ give /data/ombrix/.
    if (base.back() != '/') base.push_back('/');
    return base + "ombrix/";
}

}  // namespace ombrix::common
