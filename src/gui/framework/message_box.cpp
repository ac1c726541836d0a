#include "gui/framework/message_box.h"

#include "gui/framework/box_caption.h"
#include "gui/framework/message_pump.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>

#include <mutex>

namespace ombrix::framework {
namespace {

std::mutex g_mutex;
MessageBoxAnswerer g_answerer;

QMessageBox::Icon ToQtIcon(common::MessageIcon icon)
{
    switch (icon) {
        case common::MessageIcon::Error:
            return QMessageBox::Critical;
        case common::MessageIcon::Warning:
            return QMessageBox::Warning;
        case common::MessageIcon::Information:
            return QMessageBox::Information;
        case common::MessageIcon::Question:
            return QMessageBox::Question;
        case common::MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

common::MessageAnswer ShowMessageBox(QWidget* parent, std::string_view text,
                                     common::MessageIcon icon, common::MessageButtons buttons,
                                     std::string_view caption)
{
    MessageBoxAnswerer answerer;
    {
        std::lock_guard lock(g_mutex);
        answerer = g_answerer;
    }
    if (answerer) return answerer({std::string(text), std::string(caption), icon, buttons, parent});
    // The program is ending: no box opens any more.
    if (QuitRequested()) return common::MessageAnswer::Cancel;

    QMessageBox::StandardButtons shown = QMessageBox::Ok;
    if (buttons == common::MessageButtons::YesNo) shown = QMessageBox::Yes | QMessageBox::No;
    if (buttons == common::MessageButtons::YesNoCancel)
        shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    QMessageBox box(ToQtIcon(icon), QString::fromUtf8(caption), QString::fromUtf8(text), shown,
                    parent);
    // The text is often the service's (names, messages): shown as it is, never as markup, so
    // that a link in it is neither drawn nor followed.
    box.setTextFormat(Qt::PlainText);
    if (BoxesDrawTheirCaption()) DrawOwnCaption(box);
    // A quit request ends the box as it ends the windows' modal runs.
    detail::EnterModalRun(&box);
    const int answer = box.exec();
    detail::LeaveModalRun(&box);
    if (QuitRequested()) return common::MessageAnswer::Cancel;
    switch (answer) {
        case QMessageBox::Yes:
            return common::MessageAnswer::Yes;
        case QMessageBox::No:
            return common::MessageAnswer::No;
        case QMessageBox::Cancel:
            return common::MessageAnswer::Cancel;
        default:
            return common::MessageAnswer::Ok;
    }
}

void ShowFailureFromAnyThread(const common::Failure& failure)
{
    // The box belongs to the window the user is in (the innermost modal run), so that the
    // window system places it over that window and keeps it above.
    const auto show = [&failure] { ShowFailure(QApplication::activeModalWidget(), failure); };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        show();
        return;
    }
    QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
}

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer)
{
    std::lock_guard lock(g_mutex);
    g_answerer = std::move(answerer);
}

}  // namespace ombrix::framework
