// The controlling terminal, /dev/tty, as the display and the keyboard, and whether this process
// may use it now. Platform layer.
#pragma once

namespace host {

// Opens /dev/tty for reading and writing (close-on-exec); -1 when the process has no controlling
// terminal, as under cron or CI. The handle stays open for the life of the process, since the
// ending and the signal handlers write through it: it is a plain number, not an owner that would
// close it.
int openControllingTerminal();

// Whose the terminal is now: the process's foreground group's, another group's, or unknown when
// the query fails (an interrupted call is made again first). Only in the foreground may a process
// change the terminal's mode or queues: from the background such a call either stops the process
// (SIGTTOU) or, with SIGTTOU held, changes a mode that the foreground job owns. Another group's
// for -1 and for a terminal that is not the controlling one. Async-signal-safe.
enum class Foreground { Ours, Others, Unknown };
Foreground foregroundOf(int terminalFd);
inline bool inForeground(int terminalFd) {
  return foregroundOf(terminalFd) == Foreground::Ours;
}

// Discards the keys typed but not yet read, in the foreground only (from the background the call
// would stop the process), with every signal held. Async-signal-safe.
void discardWaitingKeys(int terminalFd);

}  // namespace host
