// The ending of every run. Platform layer: write, the terminal calls and the host's exit only,
// all safe inside a signal handler. The signal handlers set the pending-break mark, end the run,
// or take the terminal mode again, and touch nothing else; the signals that only put the mode
// back and end the process are the host's.
#include "ending.h"

#include <signal.h>
#include <unistd.h>

#include <new>

#include "code_location.h"
#include "display.h"
#include "error_numbers.h"
#include "fatal_signals.h"
#include "held_signals.h"
#include "write_all.h"

namespace srec2zlt {

namespace {

constexpr char breakNotice[] = "^C\r\n";

// The pending break: a one-bit mark that the break key's handler sets and the two check points
// read.
volatile sig_atomic_t pendingBreak = 0;

// Reads and clears the mark.
bool takePendingBreak() {
  if (!pendingBreak) return false;
  pendingBreak = 0;
  return true;
}

void markBreak(int) {
  pendingBreak = 1;
}

void endByInterruptRequest(int) {
  endRun(exitAfterBreak);
}

void takeModeAgain(int) {
  takeTerminalMode();
}

// A new-handler that never returns. Throwing std::bad_alloc is no way out when memory is this
// short: the exception itself may find no memory, and the runtime then aborts the process. The
// ending allocates nothing, so it runs to its end here.
[[noreturn]] void memoryRanOut() {
  endWithError(outOfMemoryError, CheckSite::Allocation);
}

[[noreturn]] void finish(int exitStatus, const CheckSite* site) {
  // A second interrupt request must not start the ending again half-way through this one, and
  // a continue must not take the terminal mode again once it has been put back.
  host::holdUntilTheEnd(host::signalSetOf({SIGTERM, SIGHUP, SIGCONT}));

  while (takePendingBreak()) {
    discardWaitingKeys();
    writeToDisplay(breakNotice, sizeof breakNotice - 1);
    exitStatus = exitAfterBreak;
    site = nullptr;
  }
  if (site != nullptr) {
    const FailureReport report = formatFailureReport(exitStatus, host::locationHigh(), *site);
    (void)host::writeAll(STDOUT_FILENO, report.data(), report.size());
  }
  // Puts the terminal mode back (restoreTerminalMode, as the signal handlers do) and exits.
  host::exitProcess(exitStatus);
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
  host::letHandlerRestartCalls(SIGINT, markBreak, false);
}

BreakCutsCalls::~BreakCutsCalls() {
  host::letHandlerRestartCalls(SIGINT, markBreak, true);
}

bool breakIsPending() {
  return pendingBreak != 0;
}

void endRunWhenMemoryRunsOut() {
  std::set_new_handler(memoryRanOut);
}

void checkPendingBreak() {
  if (!takePendingBreak()) return;
  discardWaitingKeys();
  writeToDisplay(breakNotice, sizeof breakNotice - 1);
  endRun(exitAfterBreak);
}

void endRun(int exitStatus) {
  finish(exitStatus, nullptr);
}

void endWithError(int errorNumber, CheckSite site) {
  finish(errorNumber, &site);
}

}  // namespace srec2zlt
