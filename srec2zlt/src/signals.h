// The break key and the system's interrupt request. Platform layer: signal handlers only.
#pragma once

namespace srec2zlt {

// SIGINT (the break key, Ctrl-C at the terminal) only marks a pending break. SIGTERM and SIGHUP
// end the run at once with status 255 and no report. SIGQUIT puts the terminal mode back and
// then ends the process by its default action. SIGPIPE and SIGXFSZ are ignored, so that their
// failures come back as errno values (EPIPE, EFBIG) and are reported.
void installSignalHandlers();

// Reads and clears the pending break.
bool takePendingBreak();

}  // namespace srec2zlt
