// The window-system plug-in the client asks for: XWayland on GNOME's Wayland session where it
// is there, Qt's own choice everywhere else and whenever the user chose.

#include "app_support/window_system_choice.h"

#include <gtest/gtest.h>

#include <map>

namespace ombrix::app {
namespace {

// Runs a table of made-up environments through ChooseQtPlatform and compares each answer with the
// expected platform string. Each row starts from one GNOME Wayland environment and changes only
// what it is about, so a failure points at that variable. The real process environment is not read
// here, as the lookup is passed in.
TEST(WindowSystemChoice, XWaylandOnlyOnGnomesWaylandSession)
{
    using Env = std::map<std::string, std::string, std::less<>>;
    struct Case
    {
        const char* name;
        Env env;
        bool platformArgument;
        // nullopt means no platform is asked for and Qt decides.
        std::optional<std::string> chosen;
    };
    const Env gnome{{"XDG_SESSION_TYPE", "wayland"},
                    {"WAYLAND_DISPLAY", "wayland-0"},
                    {"XDG_CURRENT_DESKTOP", "GNOME"},
                    {"DISPLAY", ":0"}};
    // Takes the map by value, so `gnome` stays intact for the later rows; an existing key is
    // overwritten, a new one added.
    auto with = [&](Env env, const std::string& key, const std::string& value) {
        env[key] = value;
        return env;
    };
    auto without = [&](Env env, const std::string& key) {
        env.erase(key);
        return env;
    };
    // "ubuntu:GNOME" must match while "GNOME-Flashback" must not, so a plain substring search
    // would fail. The X11 row also drops WAYLAND_DISPLAY, since the socket alone counts as
    // Wayland.
    const Case cases[] = {
        {"GNOME on Wayland", gnome, false, "xcb;wayland"},
        {"Ubuntu's GNOME", with(gnome, "XDG_CURRENT_DESKTOP", "ubuntu:GNOME"), false,
         "xcb;wayland"},
        {"only the socket says Wayland", without(gnome, "XDG_SESSION_TYPE"), false, "xcb;wayland"},
        {"no XWayland", without(gnome, "DISPLAY"), false, std::nullopt},
        {"the user chose", with(gnome, "QT_QPA_PLATFORM", "wayland"), false, std::nullopt},
        {"-platform given", gnome, true, std::nullopt},
        {"KDE", with(gnome, "XDG_CURRENT_DESKTOP", "KDE"), false, std::nullopt},
        {"sway", with(gnome, "XDG_CURRENT_DESKTOP", "sway"), false, std::nullopt},
        {"GNOME-Flashback alone", with(gnome, "XDG_CURRENT_DESKTOP", "GNOME-Flashback"), false,
         std::nullopt},
        {"GNOME on X11", with(without(gnome, "WAYLAND_DISPLAY"), "XDG_SESSION_TYPE", "x11"), false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = [&c](std::string_view name) -> std::optional<std::string> {
            // The map's transparent std::less<> lets find take a string_view without building a
            // std::string.
            const auto it = c.env.find(name);
            return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        EXPECT_EQ(ChooseQtPlatform(read, c.platformArgument), c.chosen);
    }
}

}  // namespace
}  // namespace ombrix::app
