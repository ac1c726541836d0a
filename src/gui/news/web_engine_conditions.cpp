#include "gui/news/web_engine_conditions.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

#include <unistd.h>

namespace ombrix::news {
namespace {

bool SandboxOff()
{
    // Qt reads the switch by its presence alone: any value, even an empty one, turns it off.
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) return true;
    const QString flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    return flags.split(QLatin1Char(' '), Qt::SkipEmptyParts)
        .contains(QStringLiteral("--no-sandbox"));
}

// The places where Qt looks for its helper, in its order.
bool HelperFound()
{
    const QString named = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
    if (!named.isEmpty() && QFileInfo(named).isExecutable()) return true;
    const QString name = QStringLiteral("QtWebEngineProcess");
    if (QFileInfo(QDir(QCoreApplication::applicationDirPath()).filePath(name)).isExecutable())
        return true;
    return QFileInfo(QDir(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath)).filePath(name))
        .isExecutable();
}

}  // namespace

void PrepareWebEngine()
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Only effective before the application exists; Qt warns otherwise.
    if (!QCoreApplication::instance()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

WebEngineConditions CurrentWebEngineConditions()
{
    WebEngineConditions c;
    c.widgetApplication = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    c.root = ::geteuid() == 0;
    c.sandboxOff = SandboxOff();
    c.sharedContexts = QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts);
    c.helperFound = c.widgetApplication && HelperFound();
    return c;
}

std::string_view WebEngineRefusal(const WebEngineConditions& c)
{
    if (!c.widgetApplication) return "no widget application";
    if (c.root && !c.sandboxOff) return "running as root with the sandbox on";
    // Without a context to share, the view crashes as soon as it draws with OpenGL.
    if (!c.sharedContexts) return "OpenGL contexts are not shared";
    if (!c.helperFound) return "QtWebEngineProcess is missing";
    return {};
}

}  // namespace ombrix::news
