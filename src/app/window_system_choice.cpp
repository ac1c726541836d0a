/*
 * Decides which window-system plug-in Qt should be asked for, and whether Qt will end up on
 * Wayland. The two deciding functions read variables only through the function handed to them; the
 * two "this" functions supply Environment and scan argv for the platform option. The choice
 * travels through QT_QPA_PLATFORM, so it has to be stored before Qt reads that variable and before
 * the Wayland question is asked.
 */
#include "app/window_system_choice.h"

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
    // Entries are compared whole: "ubuntu:gnome" gives 0..6 "ubuntu", then 7..12 "gnome", a match,
    // while "gnome-classic" alone is none. After the last entry, at becomes size + 1 and ends the
    // loop.
    std::size_t at = 0;
    while (at <= desktops.size()) {
        const std::size_t end = std::min(desktops.find(':', at), desktops.size());
        if (desktops.compare(at, end - at, "gnome") == 0) return true;
        at = end + 1;
    }
    return false;
}

std::optional<std::string> Environment(std::string_view name)
{
    const char* value = std::getenv(std::string(name).c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

bool IsPlatformOption(const char* argument)
{
    return std::strcmp(argument, "-platform") == 0 || std::strcmp(argument, "--platform") == 0;
}

bool NamesWayland(std::string_view plugin)
{
    // "wayland", "wayland-egl", with or without its options after ":".
    return plugin.substr(0, 7) == "wayland";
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
        if (IsPlatformOption(argv[i])) platformArgument = true;
    const auto chosen = ChooseQtPlatform(Environment, platformArgument);
    // Overwriting replaces at most an empty value, since a non-empty one already made
    // ChooseQtPlatform return nothing. Programs started later inherit the variable.
    if (chosen) ::setenv("QT_QPA_PLATFORM", chosen->c_str(), 1);
}

bool QtPlatformIsWayland(
    const std::function<std::optional<std::string>(std::string_view)>& variable,
    const std::optional<std::string>& platformArgument)
{
    if (platformArgument) return NamesWayland(*platformArgument);
    // After the choice above was stored, "xcb;wayland" is cut at index 3 to "xcb", so the answer
    // is false.
    if (const auto chosen = variable("QT_QPA_PLATFORM"); chosen && !chosen->empty())
        return NamesWayland(std::string_view(*chosen).substr(0, chosen->find(';')));
    const auto session = variable("XDG_SESSION_TYPE");
    // A WAYLAND_DISPLAY that is set but empty counts here, unlike in ChooseQtPlatform.
    return variable("WAYLAND_DISPLAY").has_value() || (session && *session == "wayland");
}

bool QtPlatformIsWaylandForThisProcess(int argc, char** argv)
{
    std::optional<std::string> platformArgument;
    for (int i = 1; i < argc; ++i)
        if (IsPlatformOption(argv[i])) platformArgument = i + 1 < argc ? argv[i + 1] : "";
    return QtPlatformIsWayland(Environment, platformArgument);
}

}  // namespace ombrix::app
