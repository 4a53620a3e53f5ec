// How a run ends: the pending-break check, the failure report and the exit. Platform layer;
// async-signal-safe, so the interrupt request ends the run through it from a signal handler.
#pragma once

#include "failure_report.h"

namespace srec2zlt {

inline constexpr int exitAfterBreak = 255;

// If a break is pending: clear it, discard waiting keys (in the foreground only), show "^C" CR LF
// and end with 255.
void checkPendingBreak();

// The ending: acts on a pending break, puts the terminal mode back and exits. The output buffer
// of NAME.ZLT is not written out and no file is closed by hand: the system closes them.
[[noreturn]] void endRun(int exitStatus);

// The ending after a failure: as endRun, with the failure report on standard output in between
// (unless a pending break turns it into a break ending). The error number is the exit status.
[[noreturn]] void endWithError(int errorNumber, CheckSite site);

}  // namespace srec2zlt
