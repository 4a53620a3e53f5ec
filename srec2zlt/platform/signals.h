// The break key, the system's interrupt request and the other signals. Platform layer: signal
// handlers only.
#pragma once

namespace srec2zlt {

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

}  // namespace srec2zlt
