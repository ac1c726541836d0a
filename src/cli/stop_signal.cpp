/*
 * Turns SIGINT and SIGTERM into one flag that callers poll. Nothing clears the flag, so after the
 * first signal each later check reports a stop.
 */
#include "cli/stop_signal.h"

#include <csignal>
#include <thread>

namespace ombrix::cli {
namespace {

// The type and volatile let a handler set it while the interrupted code is reading it.
volatile std::sig_atomic_t stopAsked = 0;

extern "C" void OnStopSignal(int)
{
    stopAsked = 1;
}

}  // namespace

void CatchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested()
{
    return stopAsked != 0;
}

bool StopRequestedBefore(std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono_literals;
    while (stopAsked == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Sleeps in short slices: with 250 ms left, 100, 100 and about 50.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(deadline - now, 100ms));
    }
    return true;
}

}  // namespace ombrix::cli
