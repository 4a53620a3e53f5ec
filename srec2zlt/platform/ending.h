// How a run ends: the break key's mark and its check, the signals, memory that runs out, the
// failure report and the exit. Platform layer; async-signal-safe, so the interrupt request ends
// the run through it from a signal handler.
#pragma once

#include "failure_report.h"

namespace srec2zlt {

inline constexpr int exitAfterBreak = 255;

// SIGINT (the break key, Ctrl-C at the terminal) only marks a pending break. SIGTERM and SIGHUP
// end the run at once with status 255 and no report. Every other signal whose default action
// ends the process puts the terminal mode back and then ends the process by that same signal.
// SIGCONT takes the terminal mode again. A signal that the caller set to be ignored stays
// ignored (nohup, a shell without job control). SIGPIPE and SIGXFSZ are always ignored, so that
// their failures come back as errno values (EPIPE, EFBIG) and are reported.
void installSignalHandlers();

// For as long as it lives, a break also cuts short the system call the run waits in: the call
// fails with EINTR, the break pending, instead of being made again (SIGINT's handler without
// SA_RESTART). Nothing changes when the caller set SIGINT to be ignored.
class BreakCutsCalls {
 public:
  BreakCutsCalls();
  ~BreakCutsCalls();
  BreakCutsCalls(const BreakCutsCalls&) = delete;
  BreakCutsCalls& operator=(const BreakCutsCalls&) = delete;
};

// Whether a break is pending, the mark left as it is: for the waits that a break cuts short
// (files.cpp), which leave the acting on it to the next check point. It is clear at start.
bool breakIsPending();

// From now on an allocation that fails ends the run through endWithError with
// outOfMemoryError instead of throwing. Call it first thing: memory can run out at any step.
void endRunWhenMemoryRunsOut();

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
