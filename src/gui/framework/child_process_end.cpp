#include "gui/framework/child_process_end.h"

#include <QCoreApplication>
#include <QTimer>

namespace ombrix::framework {
namespace {

// At the application's end the process must go at once: a child is asked to end (its input
// closed, SIGTERM) and killed when it has not ended within this bound; reaping it after that
// has the same bound.
constexpr int kAtEndWaitMs = 250;

// Owns the ending child. Deleted with the application object at the latest, where a child
// that has not ended yet is stopped with bounded waits.
class ChildEnd : public QObject
{
public:
    ChildEnd(std::unique_ptr<QProcess> process, std::chrono::milliseconds grace)
        : process_(process.release()), grace_(grace)
    {
        process_->setParent(this);
        connect(process_, &QProcess::finished, this, &QObject::deleteLater);
        // The timer is a child: it goes with the object, whichever way that ends.
        auto* timer = new QTimer(this);
        timer->setInterval(grace_);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            if (!terminated_) {
                terminated_ = true;
                process_->terminate();
            } else {
                timer->stop();
                process_->kill();
            }
        });
        timer->start();
        process_->closeWriteChannel();
    }

    ~ChildEnd() override
    {
        if (process_->state() == QProcess::NotRunning) return;
        process_->closeWriteChannel();
        process_->terminate();
        if (process_->waitForFinished(kAtEndWaitMs)) return;
        process_->kill();
        process_->waitForFinished(kAtEndWaitMs);
    }
    ChildEnd(const ChildEnd&) = delete;
    ChildEnd& operator=(const ChildEnd&) = delete;

private:
    QProcess* process_;
    std::chrono::milliseconds grace_;
    bool terminated_ = false;
};

}  // namespace

void EndChildProcess(std::unique_ptr<QProcess> process, std::chrono::milliseconds grace)
{
    if (!process) return;
    // Whoever listened to the process is not told how it ends.
    process->disconnect();
    QCoreApplication* application = QCoreApplication::instance();
    if (process->state() == QProcess::NotRunning) {
        // It may be reporting its end right now: deleted once that is over, or with the
        // application object when no event loop runs any more.
        QProcess* ended = process.release();
        ended->setParent(application);
        ended->deleteLater();
        return;
    }
    auto* end = new ChildEnd(std::move(process), grace);
    if (application)
        end->setParent(application);
    else
        delete end;  // no event loop to wait in: the bounded waits now
}

}  // namespace ombrix::framework
