#include "gui/windows/web_page.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace ombrix::windows {

void OpenWebPage(std::string_view url)
{
    // startDetached runs the program itself (no shell) in a process of its own; the URL is one
    // argument, whatever characters it holds.
    QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromUtf8(url)});
}

}  // namespace ombrix::windows
