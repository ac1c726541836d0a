#pragma once
// SIGTERM and SIGINT end the desktop client as its close does: the request to quit reaches
// the user-interface thread, the windows end their modal runs and the main window hangs up
// its connection on the way out, so that no profile or route is left behind.

namespace ombrix::app {

// Installs the handlers (again, after they were reset); needs the application object.
void QuitOnStopSignals();

}  // namespace ombrix::app
