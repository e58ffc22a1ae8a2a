#include "internal/end_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "internal/gui.h"
#include "vcl/application.h"

namespace vcl::internal {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT};
constexpr int kSignalCount = 2;

// What the handler may touch: set before it is installed, read only after.
int gPipe[2] = {-1, -1};
bool gOwned[kSignalCount] = {};
struct sigaction gEarlier[kSignalCount];
QSocketNotifier* gNotifier = nullptr;

// Sets handler for the signals this library owns; async-signal-safe.
void SetOwnedActions(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (const int signal : kEndSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kSignalCount; ++i) {
    if (gOwned[i]) sigaction(kEndSignals[i], &action, nullptr);
  }
}

// Runs in whichever thread the signal interrupts, so it only wakes the GUI
// thread through the pipe. The default action goes back in place first: a
// second signal ends the program even if the orderly end never comes.
void OnEndSignal(int) {
  const int savedErrno = errno;
  SetOwnedActions(SIG_DFL);
  const char wake = 1;
  [[maybe_unused]] const ssize_t written = write(gPipe[1], &wake, 1);
  errno = savedErrno;
}

void TakeEndSignal() {
  char drained[16];
  while (read(gPipe[0], drained, sizeof drained) > 0) {
  }
  Guarded([] { Application->Terminate(); });
}

}  // namespace

void InstallEndSignals() {
  if (gNotifier != nullptr) return;
  // Without the pipe the signals keep their default action: the program ends at
  // once, which is still an end.
  if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  gNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(gNotifier, &QSocketNotifier::activated, [] { TakeEndSignal(); });
  for (int i = 0; i < kSignalCount; ++i) {
    sigaction(kEndSignals[i], nullptr, &gEarlier[i]);
    gOwned[i] = gEarlier[i].sa_handler != SIG_IGN;
  }
  SetOwnedActions(OnEndSignal);
}

void RearmEndSignals() {
  if (gNotifier != nullptr) SetOwnedActions(OnEndSignal);
}

void RemoveEndSignals() {
  if (gNotifier == nullptr) return;
  for (int i = 0; i < kSignalCount; ++i) {
    if (gOwned[i]) sigaction(kEndSignals[i], &gEarlier[i], nullptr);
    gOwned[i] = false;
  }
  delete gNotifier;
  gNotifier = nullptr;
  close(gPipe[0]);
  close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

}  // namespace vcl::internal
