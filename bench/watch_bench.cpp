// The line monitor alone, as the connected client runs it: one echo request a second to one
// address over the watch's kept socket, until SIGINT or SIGTERM. The driver (watch_bench.sh)
// measures the process's CPU time and wake-ups from outside while it runs; at the end the
// program prints how many samples it took and how many of them were lost.
//
//   ombrix_watch_bench ADDRESS

#include "core/session/line_monitor.h"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ombrix_watch_bench ADDRESS\n");
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before the monitor's thread starts, so that only sigwait below takes them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    ombrix::session::LineMonitor monitor;
    monitor.Start(argv[1]);
    int signal = 0;
    sigwait(&stop, &signal);
    monitor.Stop();

    std::size_t lost = 0;
    const ombrix::net::RoundTripSeries series = monitor.Series();
    for (const auto& sample : series.Samples())
        if (!sample.milliseconds) ++lost;
    std::printf("samples %zu lost %zu\n", series.Samples().size(), lost);
    return 0;
}
