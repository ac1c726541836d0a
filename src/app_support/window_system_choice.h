#pragma once
// Which of Qt's window-system plug-ins the desktop client asks for before Qt picks its own. On
// GNOME's Wayland session Qt 6's Wayland plug-in gets no server-side frames and cannot mark a
// dialog modal for the compositor, so mutter opens every box and dialog at the screen's corner
// instead of over its owner; there the client runs through XWayland, where the window manager
// places, stacks and cuts its windows. Everywhere else (sway, KDE, X11) Qt's own choice stands.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::app {

// `variable` reads the environment (nullopt: not set); `platformArgument`: "-platform" was
// given on the command line. The plug-in to ask for, or nothing for Qt's own choice.
std::optional<std::string> ChooseQtPlatform(
    const std::function<std::optional<std::string>(std::string_view)>& variable,
    bool platformArgument);

// The command line the application object gets: the program's own, with "-platform CHOICE"
// after the program's name when ChooseQtPlatform chooses. The choice goes to Qt alone, never
// into the environment: the programs the client starts (the browser through xdg-open, the
// news pane, the updater) inherit the user's environment as it was.
class QtCommandLine
{
public:
    using Variable = std::function<std::optional<std::string>(std::string_view)>;

    // `variable` reads the environment; by default this process's.
    QtCommandLine(int argc, char** argv, const Variable& variable = {});
    QtCommandLine(const QtCommandLine&) = delete;
    QtCommandLine& operator=(const QtCommandLine&) = delete;

    // For the application object, which keeps both and may take its own options out.
    int& Argc() { return argc_; }
    char** Argv() { return pointers_.data(); }
    const std::vector<std::string>& Arguments() const { return arguments_; }

private:
    std::vector<std::string> arguments_;
    std::vector<char*> pointers_;  // into arguments_, ending with a null as argv does
    int argc_ = 0;
};

// Whether Qt will take its Wayland plug-in, decided as Qt 6 decides before it loads one: the
// plug-in of "-platform NAME" (`platformArgument`), else the first of QT_QPA_PLATFORM's list,
// else Wayland on a Wayland session (WAYLAND_DISPLAY or XDG_SESSION_TYPE=wayland). Only there
// may the news pane's browser view come into the client's own process.
bool QtPlatformIsWayland(
    const std::function<std::optional<std::string>(std::string_view)>& variable,
    const std::optional<std::string>& platformArgument);

// The same for the application object's command line (its "-platform", ChooseQtPlatform's
// included); `variable` reads the environment, by default this process's.
bool QtPlatformIsWayland(const QtCommandLine& line, const QtCommandLine::Variable& variable = {});

}  // namespace ombrix::app
