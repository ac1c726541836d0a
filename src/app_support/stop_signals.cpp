#include "app_support/stop_signals.h"

#include "gui/framework/message_pump.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <csignal>

namespace ombrix::app {
namespace {

// The handler only writes a byte; the notifier reads it on the user-interface thread.
int g_signalPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int)
{
    const int saved = errno;  // the interrupted code may be about to read it
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void QuitOnStopSignals()
{
    // The pipe and its reader are made once; the handlers are put (back) in place each time.
    if (g_signalPipe[0] < 0) {
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read,
                                             QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char bytes[16];
            while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
            }
            framework::PostQuitMessage(0);
        });
    }
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace ombrix::app
