#pragma once
// The message pump for long work on the user-interface thread, and the quit request.

class QDialog;

namespace ombrix::framework {

// Processes the events that wait in the user-interface thread's queue (input, paints, posted
// and sent messages) without waiting for more, then returns. Handlers run re-entrantly inside
// it. Once a quit has been requested it takes nothing more and returns at once.
void PumpMessages();

// Requests the end of the program (user-interface thread): from now on the pump takes nothing,
// the running modal windows end with -1 as soon as the request reaches the event queue, and
// modal runs begun later end at once with -1. Start-up then returns with the exit code.
void PostQuitMessage(int exitCode);
bool QuitRequested();
int QuitExitCode();

// Forgets a quit request that has been handled, so that a new run can start (tests).
void ResetQuitRequest();

namespace detail {
// Modal runs in progress, innermost last; a quit ends them all.
void EnterModalRun(QDialog* dialog);
void LeaveModalRun(QDialog* dialog);
}  // namespace detail

}  // namespace ombrix::framework
