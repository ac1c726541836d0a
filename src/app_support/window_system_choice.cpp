/*
 * Builds the command line that Qt is given, adding a plug-in choice where the desktop calls for
 * one, and tells from that same line whether Qt will take Wayland. The constructor copies argv,
 * lets ChooseQtPlatform decide from the environment, inserts the option and only then makes the
 * pointer array. The Wayland question should be put to the finished object, so that an inserted
 * choice counts too.
 */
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
        // Without a further colon, find returns npos and min turns it into the size, so the last
        // entry ends at the string's end. An empty entry, as after a trailing colon, matches
        // nothing.
        const std::size_t end = std::min(desktops.find(':', at), desktops.size());
        if (desktops.compare(at, end - at, "gnome") == 0) return true;
        at = end + 1;
    }
    return false;
}

std::optional<std::string> Environment(std::string_view name)
{
    // The copy supplies the terminating null that getenv needs and a string_view need not have. A
    // variable set to nothing comes back as an empty string, not as nullopt.
    const char* value = std::getenv(std::string(name).c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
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
    // A plug-in named by the user, here or in a non-empty QT_QPA_PLATFORM, is left to stand.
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

QtCommandLine::QtCommandLine(int argc, char** argv, const Variable& variable)
{
    bool platformArgument = false;
    for (int i = 0; i < argc; ++i) {
        arguments_.emplace_back(argv[i]);
        if (i > 0 &&
            (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0))
            platformArgument = true;
    }
    const auto chosen =
        ChooseQtPlatform(variable ? variable : Variable(Environment), platformArgument);
    if (chosen) {
        // {"ombrix", "-style", "fusion"} becomes {"ombrix", "-platform", "xcb;wayland", "-style",
        // "fusion"}. With an empty argv there is no program name to skip.
        const auto at = arguments_.begin() + (arguments_.empty() ? 0 : 1);
        arguments_.insert(at, {"-platform", *chosen});
    }
    // Taken only after the insertion, which can move the strings and leave earlier pointers
    // dangling; arguments_ must not change from here on. The count is read before the null is
    // added, so it leaves the null out.
    for (std::string& argument : arguments_) pointers_.push_back(argument.data());
    argc_ = static_cast<int>(pointers_.size());
    pointers_.push_back(nullptr);
}

bool QtPlatformIsWayland(
    const std::function<std::optional<std::string>(std::string_view)>& variable,
    const std::optional<std::string>& platformArgument)
{
    if (platformArgument)
        return NamesWayland(
            std::string_view(*platformArgument).substr(0, platformArgument->find(';')));
    if (const auto chosen = variable("QT_QPA_PLATFORM"); chosen && !chosen->empty())
        return NamesWayland(std::string_view(*chosen).substr(0, chosen->find(';')));
    const auto session = variable("XDG_SESSION_TYPE");
    return variable("WAYLAND_DISPLAY").has_value() || (session && *session == "wayland");
}

bool QtPlatformIsWayland(const QtCommandLine& line, const QtCommandLine::Variable& variable)
{
    // Qt removes its options from the pointer array, not from these strings, so the answer stays
    // the same once the application exists.
    const std::vector<std::string>& arguments = line.Arguments();
    std::optional<std::string> platformArgument;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i] == "-platform" || arguments[i] == "--platform")
            platformArgument = i + 1 < arguments.size() ? arguments[i + 1] : std::string();
    return QtPlatformIsWayland(variable ? variable : QtCommandLine::Variable(Environment),
                               platformArgument);
}

}  // namespace ombrix::app
