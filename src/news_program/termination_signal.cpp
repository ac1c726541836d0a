/*
 * Carries SIGTERM from the handler to the event loop through a pipe, which is ready before the
 * handler is installed and closes after it is removed.
 */
#include "news_program/termination_signal.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace ombrix::news {
namespace {

// The handler gets no object pointer, so it finds the pipe here.
volatile sig_atomic_t g_writeEnd = -1;

void OnSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a byte that reports the signal.
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent)
{
    int pipe[2];
    // Non-blocking: a full pipe cannot stall the handler, and the drain loop stops once empty.
    if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readEnd_.reset(pipe[0]);
    writeEnd_.reset(pipe[1]);
    g_writeEnd = writeEnd_.get();
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0) {
        g_writeEnd = -1;
        return;
    }
    notifier_ = new QSocketNotifier(readEnd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Three signals before the loop wakes give one received().
        while (::read(readEnd_.get(), bytes, sizeof bytes) > 0) {
        }
        emit received();
    });
}

TerminationSignal::~TerminationSignal()
{
    if (notifier_) ::signal(SIGTERM, SIG_DFL);
    g_writeEnd = -1;
    // Left to ~QObject, the notifier would outlast readEnd_, a member destroyed earlier.
    delete notifier_;
}

}  // namespace ombrix::news
