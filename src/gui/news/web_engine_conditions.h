#pragma once
// Whether the browser engine (QtWebEngine) can start in this process. It cannot be asked: a
// refusal ends the whole process (as root with the sandbox on, Chromium exits at once; without
// its helper program Qt aborts), so the conditions are checked before the first view exists.

#include <string_view>

namespace ombrix::news {

struct WebEngineConditions
{
    bool widgetApplication = false;  // a QApplication runs
    bool root = false;               // the effective user is root
    bool sandboxOff = false;         // QTWEBENGINE_DISABLE_SANDBOX or --no-sandbox in the flags
    bool sharedContexts = false;     // Qt::AA_ShareOpenGLContexts was set before the application
    bool helperFound = false;        // QtWebEngineProcess is where Qt looks for it
};

// The conditions of this process now.
WebEngineConditions CurrentWebEngineConditions();

// Why the engine would not start under those conditions; empty when it would.
std::string_view WebEngineRefusal(const WebEngineConditions& conditions);

}  // namespace ombrix::news
