#pragma once
// SIGTERM as a Qt signal: the handler only writes a byte into a pipe, and the event loop reports
// it, so the program ends the ordinary way (its windows and the browser engine's processes go
// as on any other end). One object at a time; the default action is back once it is gone.

#include "core/platform/owned_fd.h"

#include <QObject>

class QSocketNotifier;

namespace ombrix::news {

class TerminationSignal : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

    // False when the pipe or the handler could not be set up (SIGTERM then ends the program at
    // once, as by default).
    bool Installed() const { return notifier_ != nullptr; }

signals:
    void received();

private:
    platform::OwnedFd readEnd_;
    platform::OwnedFd writeEnd_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace ombrix::news
