// SIGTERM and SIGINT (the session ending, Ctrl+C) end the program the way a
// user's cancel does: the application is told to terminate from its own event
// loop, so every modal loop ends with mrCancel and the work under way stops and
// removes what it made.
#pragma once

namespace vcl::internal {

// Installs the handlers and the notifier that watches for them in the GUI
// thread; once the Qt application exists. A signal the process was started with
// ignored (a background job's SIGINT) stays ignored.
void InstallEndSignals();
// Installs the handlers again after one was taken: the first signal leaves the
// default action in place, so that a second one ends the program at once even
// when the orderly end hangs.
void RearmEndSignals();
// Gives the signals back their earlier actions and closes the notifier's pipe;
// before the Qt application goes.
void RemoveEndSignals();

}  // namespace vcl::internal
