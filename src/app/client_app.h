#pragma once
// CTunrelApp, the desktop client's start-up: records the program's path and folder, runs the
// login window and, after a login, the main window with the login's nine values. The client
// state lives as long as the process, since catalogue workers may outlive the login window.

#include "core/session/client_state.h"

namespace ombrix::app {

class CTunrelApp
{
public:
    // Runs the two windows in turn; returns the process's exit code.
    int InitInstance();

private:
    session::ClientState state_;
};

}  // namespace ombrix::app
