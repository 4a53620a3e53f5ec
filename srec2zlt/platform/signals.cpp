// Signal handlers: they set the pending-break mark, end the run, or take the terminal mode again,
// and touch nothing else. The signals that only put the mode back and end the process are the
// host's.
#include "signals.h"

#include <signal.h>

#include "display.h"
#include "ending.h"
#include "fatal_signals.h"
#include "pending_break.h"

namespace srec2zlt {
namespace {

void markBreak(int) {
  markPendingBreak();
}

void endByInterruptRequest(int) {
  endRun(exitAfterBreak);
}

void takeModeAgain(int) {
  takeTerminalMode();
}

// Only the run's own break handler: an ignored SIGINT stays ignored.
void letTheBreakRestartCalls(bool restart) {
  struct sigaction current {};
  if (sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler != markBreak) return;
  current.sa_flags = restart ? current.sa_flags | SA_RESTART : current.sa_flags & ~SA_RESTART;
  (void)sigaction(SIGINT, &current, nullptr);
}

}  // namespace

void installSignalHandlers() {
  // These keep the meaning the run gives them; the host's restore-and-end takes the others.
  (void)host::handleUnlessIgnored(SIGINT, markBreak, SA_RESTART);
  (void)host::handleUnlessIgnored(SIGTERM, endByInterruptRequest, 0);
  (void)host::handleUnlessIgnored(SIGHUP, endByInterruptRequest, 0);
  (void)host::handleUnlessIgnored(SIGCONT, takeModeAgain, SA_RESTART);
  host::installFatalSignalHandlers(restoreTerminalMode);
}

BreakCutsCalls::BreakCutsCalls() {
  letTheBreakRestartCalls(false);
}

BreakCutsCalls::~BreakCutsCalls() {
  letTheBreakRestartCalls(true);
}

}  // namespace srec2zlt
