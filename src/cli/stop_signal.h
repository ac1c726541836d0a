#pragma once
// SIGINT and SIGTERM as a request to stop: a command that runs until told so installs the
// handler and sleeps through StopRequestedWithin, which wakes within a tenth of a second of
// the signal.

#include <chrono>

namespace ombrix::cli {

void CatchStopSignals();

// True once a stop signal has come; does not wait.
bool StopRequested();

// Sleeps until `deadline` or a stop signal; true when a stop was asked for.
bool StopRequestedBefore(std::chrono::steady_clock::time_point deadline);

}  // namespace ombrix::cli
