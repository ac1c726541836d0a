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

namespace ombrix::app {

// `variable` reads the environment (nullopt: not set); `platformArgument`: "-platform" was
// given on the command line. The plug-in to ask for, or nothing for Qt's own choice.
std::optional<std::string> ChooseQtPlatform(
    const std::function<std::optional<std::string>(std::string_view)>& variable,
    bool platformArgument);

// Applies the choice for this process (QT_QPA_PLATFORM), before the application object exists.
void ChooseQtPlatformForThisDesktop(int argc, char** argv);

}  // namespace ombrix::app
