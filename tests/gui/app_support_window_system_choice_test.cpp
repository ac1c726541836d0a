// The window-system plug-in the client asks for: XWayland on GNOME's Wayland session where it
// is there, Qt's own choice everywhere else and whenever the user chose.

#include "app_support/window_system_choice.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace ombrix::app {
namespace {

// Runs ChooseQtPlatform on environments held in maps, so the result depends on the row alone and
// not on the session the tests run in.
TEST(WindowSystemChoice, XWaylandOnlyOnGnomesWaylandSession)
{
    using Env = std::map<std::string, std::string, std::less<>>;
    struct Case
    {
        const char* name;
        Env env;
        // Only whether the command line names a platform, not which one; that alone is enough to
        // leave the choice to the user.
        bool platformArgument;
        // No value means that Qt is left to choose by itself.
        std::optional<std::string> chosen;
    };
    // The one environment that gets XWayland with all its variables set. The rows below change one
    // or two of them, so a failing row points to the variable that was misread.
    const Env gnome{{"XDG_SESSION_TYPE", "wayland"},
                    {"WAYLAND_DISPLAY", "wayland-0"},
                    {"XDG_CURRENT_DESKTOP", "GNOME"},
                    {"DISPLAY", ":0"}};
    // The environment comes in by value, so each row edits its own copy and gnome stays whole for
    // the next.
    auto with = [&](Env env, const std::string& key, const std::string& value) {
        env[key] = value;
        return env;
    };
    auto without = [&](Env env, const std::string& key) {
        env.erase(key);
        return env;
    };
    // The desktop variable is a colon-separated list matched by whole entries: "ubuntu:GNOME"
    // counts as GNOME, "GNOME-Flashback" does not. The Wayland socket is enough without a session
    // type, but without DISPLAY there is no XWayland to ask for.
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
        // An absent variable reads as no value, which is not the same as an empty one. The map's
        // std::less<> lets find take the string_view without building a string.
        const auto read = [&c](std::string_view name) -> std::optional<std::string> {
            const auto it = c.env.find(name);
            return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        EXPECT_EQ(ChooseQtPlatform(read, c.platformArgument), c.chosen);
    }
}

// The choice reaches Qt as "-platform" on its command line; the environment, which the programs
// the client starts inherit, stays as the user's session set it.
TEST(WindowSystemChoice, ChoiceGoesOnQtsCommandLineNeverIntoTheEnvironment)
{
    using Strings = std::vector<std::string>;
    // The whole argument list before and after, so that a lost or reordered argument shows as well
    // as a missing choice.
    struct Case
    {
        const char* name;
        const char* desktop;
        Strings given;
        Strings qtGets;
    };
    // The choice goes in right after the program's name, ahead of the user's arguments. Where
    // nothing is chosen, or -platform is already there, the list comes out as it went in.
    const Case cases[] = {
        {"GNOME on Wayland",
         "GNOME",
         {"ombrix", "-style", "fusion"},
         {"ombrix", "-platform", "xcb;wayland", "-style", "fusion"}},
        {"sway", "sway", {"ombrix"}, {"ombrix"}},
        {"-platform given",
         "GNOME",
         {"ombrix", "-platform", "wayland"},
         {"ombrix", "-platform", "wayland"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This process's own environment, as the desktop client reads it.
        const test::ScopedEnv session("XDG_SESSION_TYPE", "wayland");
        const test::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
        const test::ScopedEnv display("DISPLAY", ":0");
        const test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", c.desktop);
        // Has to be absent from the start: a value here would count as the user's choice, and the
        // check at the end of the turn expects to find none.
        const test::ScopedEnv platform("QT_QPA_PLATFORM", nullptr);
        // argv needs writable characters and the case is const. The strings must not be changed or
        // moved once their data pointers are taken.
        Strings given = c.given;
        std::vector<char*> argv;
        for (std::string& argument : given) argv.push_back(argument.data());
        argv.push_back(nullptr);
        // The count comes from given, not from argv, which is one longer for its closing null.
        QtCommandLine line(static_cast<int>(given.size()), argv.data());
        EXPECT_EQ(line.Arguments(), c.qtGets);
        // Stops the test here on a mismatch, because the loop below uses Argc as the bound for
        // indexing qtGets.
        ASSERT_EQ(line.Argc(), static_cast<int>(c.qtGets.size()));
        for (int i = 0; i < line.Argc(); ++i) EXPECT_EQ(line.Argv()[i], c.qtGets[i]);
        // The rebuilt list has to end in a null pointer just as main's argv does.
        EXPECT_EQ(line.Argv()[line.Argc()], nullptr);
        EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr);
    }
    // The last turn's ScopedEnv objects are gone by now, so this leaves the four variables unset
    // for whatever runs later in this process.
    for (const char* name :
         {"XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "DISPLAY", "XDG_CURRENT_DESKTOP"})
        ::unsetenv(name);
}

// Whether the news pane's browser view may come into the client (and its engine be prepared
// before the application): only where Qt will take its Wayland plug-in.
TEST(WindowSystemChoice, WaylandAsQtDecidesIt)
{
    using Env = std::map<std::string, std::string, std::less<>>;
    struct Case
    {
        const char* name;
        Env env;
        // The value given to -platform, not just whether it was given as in the first test,
        // because here the plug-in's name decides.
        std::optional<std::string> platformArgument;
        bool wayland;
    };
    // The argument outweighs QT_QPA_PLATFORM, which outweighs the session's own variables. In a
    // list the first plug-in decides: "xcb;wayland" is not Wayland although a socket is there,
    // "wayland-egl;xcb" is. With neither given, the socket or the session type is enough, even
    // beside a DISPLAY.
    const Case cases[] = {
        {"sway", {{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":0"}}, std::nullopt, true},
        {"only the session type", {{"XDG_SESSION_TYPE", "wayland"}}, std::nullopt, true},
        {"X11", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, std::nullopt, false},
        {"nothing", {}, std::nullopt, false},
        {"GNOME's XWayland first",
         {{"WAYLAND_DISPLAY", "w"}, {"QT_QPA_PLATFORM", "xcb;wayland"}},
         std::nullopt,
         false},
        {"chosen Wayland", {{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}}, std::nullopt, true},
        {"chosen wayland-egl first", {{"QT_QPA_PLATFORM", "wayland-egl;xcb"}}, std::nullopt, true},
        {"chosen offscreen",
         {{"WAYLAND_DISPLAY", "w"}, {"QT_QPA_PLATFORM", "offscreen"}},
         std::nullopt,
         false},
        {"-platform xcb", {{"WAYLAND_DISPLAY", "w"}, {"QT_QPA_PLATFORM", "wayland"}}, "xcb", false},
        {"-platform wayland", {{"DISPLAY", ":0"}}, "wayland", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = [&c](std::string_view name) -> std::optional<std::string> {
            const auto it = c.env.find(name);
            return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        EXPECT_EQ(QtPlatformIsWayland(read, c.platformArgument), c.wayland);
    }
}

// The client asks with the command line the application object gets: GNOME's Wayland session
// runs through XWayland (the choice's "-platform xcb;wayland"), sway on Wayland.
TEST(WindowSystemChoice, WaylandOfTheApplicationsCommandLine)
{
    using Env = std::map<std::string, std::string, std::less<>>;
    const Env gnome{{"XDG_SESSION_TYPE", "wayland"},
                    {"WAYLAND_DISPLAY", "wayland-0"},
                    {"XDG_CURRENT_DESKTOP", "GNOME"},
                    {"DISPLAY", ":0"}};
    // Differs from gnome in the desktop's name alone, so the first two rows below can only part on
    // that.
    Env sway = gnome;
    sway["XDG_CURRENT_DESKTOP"] = "sway";
    struct Case
    {
        const char* name;
        Env env;
        std::vector<std::string> arguments;
        bool wayland;
    };
    // GNOME without arguments gives false because the command line gains "xcb;wayland", whose
    // first entry is xcb. In the last two rows the user's own argument turns each desktop's usual
    // answer round.
    const Case cases[] = {
        {"GNOME", gnome, {"ombrix"}, false},
        {"sway", sway, {"ombrix"}, true},
        {"sway, -platform xcb", sway, {"ombrix", "-platform", "xcb"}, false},
        {"GNOME, -platform wayland", gnome, {"ombrix", "-platform", "wayland"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = [&c](std::string_view name) -> std::optional<std::string> {
            const auto it = c.env.find(name);
            return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        std::vector<std::string> arguments = c.arguments;
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        // Given read, the command line makes its choice from the row's map, whereas the
        // two-argument form used above goes by the process's own environment.
        const QtCommandLine line(static_cast<int>(arguments.size()), argv.data(), read);
        // The same read goes to both steps, so the choice and the answer are about one and the
        // same session.
        EXPECT_EQ(QtPlatformIsWayland(line, read), c.wayland);
    }
}

}  // namespace
}  // namespace ombrix::app
