#include "app_support/window_system_choice.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace ombrix::app {
namespace {

bool NamesGnome(std::string desktops)
{
    // A colon-separated list ("ubuntu:GNOME", "GNOME-Classic:GNOME").
    std::transform(desktops.begin(), desktops.end(), desktops.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t at = 0;
    while (at <= desktops.size()) {
        const std::size_t end = std::min(desktops.find(':', at), desktops.size());
        if (desktops.compare(at, end - at, "gnome") == 0) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

std::optional<std::string> ChooseQtPlatform(
    const std::function<std::optional<std::string>(std::string_view)>& variable,
    bool platformArgument)
{
    if (platformArgument) return std::nullopt;
    if (const auto chosen = variable("QT_QPA_PLATFORM"); chosen && !chosen->empty())
        return std::nullopt;
    const auto session = variable("XDG_SESSION_TYPE");
    const auto wayland = variable("WAYLAND_DISPLAY");
    const bool onWayland = (session && *session == "wayland") || (wayland && !wayland->empty());
    const auto desktop = variable("XDG_CURRENT_DESKTOP");
    const auto display = variable("DISPLAY");
    // Only where XWayland is there to take the windows.
    if (onWayland && desktop && NamesGnome(*desktop) && display && !display->empty())
        return std::string("xcb;wayland");  // Wayland still, should XWayland refuse us
    return std::nullopt;
}

void ChooseQtPlatformForThisDesktop(int argc, char** argv)
{
    bool platformArgument = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            platformArgument = true;
    const auto chosen = ChooseQtPlatform(
        [](std::string_view name) -> std::optional<std::string> {
            const char* value = std::getenv(std::string(name).c_str());
            return value ? std::optional<std::string>(value) : std::nullopt;
        },
        platformArgument);
    if (chosen) ::setenv("QT_QPA_PLATFORM", chosen->c_str(), 1);
}

}  // namespace ombrix::app
