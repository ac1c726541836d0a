#pragma once
// Ends a child program without waiting for it on the user-interface thread: its standard input
// is closed (the program's cue to end), SIGTERM follows after `grace` and SIGKILL after another
// `grace`; the QProcess is deleted once the child has been reaped, so no zombie is left. The
// QProcess is kept under the application object meanwhile: a child still running when the
// application object goes is ended there at once (input closed and SIGTERM together, SIGKILL a
// quarter of a second later), so that the client's own end never waits for it.

#include <QProcess>

#include <chrono>
#include <memory>

namespace ombrix::framework {

void EndChildProcess(std::unique_ptr<QProcess> process, std::chrono::milliseconds grace);

}  // namespace ombrix::framework
