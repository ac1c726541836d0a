#pragma once
// Waiting in the window tests and showcases: ProcessUntil runs the event loop until a condition
// holds, within a generous bound; Settle runs it for a while, for what must not happen.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace ombrix::test {

// Far beyond what a loaded machine under the sanitizers needs: a wait this long has failed.
inline constexpr std::chrono::milliseconds kGenerousWait = std::chrono::seconds(60);

// Runs the event loop until `done` holds or `bound` has passed; the result says whether `done`
// held. A ticking timer wakes the loop, so `done` is asked again even when no event comes.
inline bool ProcessUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds bound = kGenerousWait)
{
    QTimer tick;
    tick.start(20);
    const QDeadlineTimer deadline(bound);
    while (!done()) {
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop for `span`: long enough for something that must not happen to show
// that it did, or for the last paints to reach the screen.
inline void Settle(std::chrono::milliseconds span = std::chrono::milliseconds(200))
{
    QTimer tick;
    tick.start(20);
    const QDeadlineTimer deadline(span);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace ombrix::test
