// The ending of every run. Platform layer: write, the terminal calls and the host's exit only,
// all safe inside a signal handler.
#include "ending.h"

#include <signal.h>
#include <unistd.h>

#include "code_location.h"
#include "display.h"
#include "fatal_signals.h"
#include "pending_break.h"
#include "write_all.h"

namespace srec2zlt {

namespace {

constexpr char breakNotice[] = "^C\r\n";

[[noreturn]] void finish(int exitStatus, const CheckSite* site) {
  // A second interrupt request must not start the ending again half-way through this one, and
  // a continue must not take the terminal mode again once it has been put back.
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGTERM);
  sigaddset(&held, SIGHUP);
  sigaddset(&held, SIGCONT);
  sigprocmask(SIG_BLOCK, &held, nullptr);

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
