#pragma once
// Whether the browser engine (QtWebEngine) can start in this process. It cannot be asked: a
// refusal ends the whole process (as root with the sandbox on, Chromium exits at once; without
// its helper program Qt aborts), so the conditions are checked before the first view exists.
// Nothing here loads the engine: the client links it to decide whether to load the view's
// module at all.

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

// Call once, before the QApplication is constructed and before any thread starts (it may set an
// environment variable), in a process that may show a browser view: the view draws through an
// OpenGL context shared with Qt's (made with the application, so only where a view may come),
// and a process of root runs the engine without Chromium's sandbox, which refuses root. Every
// other user keeps the sandbox.
void PrepareWebEngine();

// The conditions of this process now.
WebEngineConditions CurrentWebEngineConditions();

// Why the engine would not start under those conditions; empty when it would.
std::string_view WebEngineRefusal(const WebEngineConditions& conditions);

}  // namespace ombrix::news
