#pragma once
// Whether the desktop's notification area is a StatusNotifierItem host (a watcher on the
// session bus with a host registered), as on KDE and sway, rather than an XEmbed tray.

namespace ombrix::framework {

bool StatusNotifierHostPresent();

}  // namespace ombrix::framework
