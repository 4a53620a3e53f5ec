// Signal handlers: they set the pending-break mark or end the run, and touch nothing else.
#include "signals.h"

#include <signal.h>

#include "console.h"
#include "ending.h"

namespace srec2zlt {

namespace {

volatile sig_atomic_t pendingBreak = 0;

void markBreak(int) {
  pendingBreak = 1;
}

void endByInterruptRequest(int) {
  endRun(exitAfterBreak);
}

// The raised signal is blocked while its own handler runs, so the default action strikes when this
// returns, after the mode is back.
void restoreAndQuit(int signalNumber) {
  restoreTerminalMode();
  (void)signal(signalNumber, SIG_DFL);
  (void)raise(signalNumber);
}

// The mask holds back these four signals while a handler runs, so one handler does not interrupt
// another.
void install(int signalNumber, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  sigaddset(&action.sa_mask, SIGQUIT);
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void installSignalHandlers() {
  // Cleared before the handler is in place, so a break that arrives right after installation is
  // kept.
  pendingBreak = 0;
  // SA_RESTART lets a read or write interrupted by the break key resume instead of failing with
  // EINTR.
  install(SIGINT, markBreak, SA_RESTART);
  install(SIGTERM, endByInterruptRequest, 0);
  install(SIGHUP, endByInterruptRequest, 0);
  install(SIGQUIT, restoreAndQuit, 0);
  install(SIGPIPE, SIG_IGN, 0);
  install(SIGXFSZ, SIG_IGN, 0);
}

bool takePendingBreak() {
  if (!pendingBreak) return false;
  pendingBreak = 0;
  return true;
}

}  // namespace srec2zlt
