/*
 * Holds the quit flag, its exit code and the stack of running modal dialogs. A quit sets the flag,
 * which stops the pump at once, then posts an event to a receiver owned by the application; its
 * delivery ends the dialogs with -1, innermost first.
 */
#include "gui/framework/message_pump.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <vector>

namespace ombrix::framework {
namespace {

std::atomic<bool> g_quitRequested{false};
std::atomic<int> g_exitCode{0};
std::vector<QPointer<QDialog>> g_modalRuns;  // user-interface thread only

QEvent::Type QuitEventType()
{
    // Each registration yields a new number, so it is done once and kept; otherwise the receiver
    // would not recognise the posted event.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Receives the queued quit request and ends the modal runs.
class QuitReceiver final : public QObject
{
public:
    using QObject::QObject;

    bool event(QEvent* e) override
    {
        if (e->type() != QuitEventType()) return QObject::event(e);
        if (!g_quitRequested.load()) return true;  // reset since it was posted
        // Walked as a copy, since ending a dialog may change the list. The QPointers turn null for
        // a dialog destroyed on the way.
        const auto runs = g_modalRuns;
        for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
            if (*it) (*it)->done(-1);
        }
        return true;
    }
};

QObject* Receiver()
{
    // The receiver dies with its application, which clears this pointer, so a later application
    // gets a new one.
    static QPointer<QuitReceiver> receiver;
    if (!receiver && QCoreApplication::instance())
        receiver = new QuitReceiver(QCoreApplication::instance());
    return receiver;
}

}  // namespace

void PumpMessages()
{
    if (g_quitRequested.load() || !QCoreApplication::instance()) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PostQuitMessage(int exitCode)
{
    // Stored before the flag, so whoever sees the quit also reads its code.
    g_exitCode.store(exitCode);
    g_quitRequested.store(true);
    if (QObject* receiver = Receiver())
        QCoreApplication::postEvent(receiver, new QEvent(QuitEventType()));
}

bool QuitRequested()
{
    return g_quitRequested.load();
}

int QuitExitCode()
{
    return g_exitCode.load();
}

void ResetQuitRequest()
{
    g_quitRequested.store(false);
    g_exitCode.store(0);
}

namespace detail {

void EnterModalRun(QDialog* dialog)
{
    g_modalRuns.emplace_back(dialog);
}

void LeaveModalRun(QDialog* dialog)
{
    auto it = std::find(g_modalRuns.begin(), g_modalRuns.end(), dialog);
    if (it != g_modalRuns.end()) g_modalRuns.erase(it);
}

}  // namespace detail

}  // namespace ombrix::framework
