#include "gui/windows/web_page.h"

#include "core/common/trace.h"
#include "core/net/http_url.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace ombrix::windows {

void OpenWebPage(std::string_view url)
{
    // Addresses come from the service and its pages: only web pages go to the browser, never a
    // file, a mail program or whatever else a scheme handler of the desktop would start.
    if (!net::IsWebPageAddress(url)) {
        common::Trace("not opened in the browser (not an http or https address): " +
                      std::string(url));
        return;
    }
    // startDetached runs the program itself (no shell) in a process of its own; the URL is one
    // argument, whatever characters it holds.
    QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromUtf8(url)});
}

}  // namespace ombrix::windows
