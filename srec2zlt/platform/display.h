// The display and the keyboard, which are the controlling terminal, /dev/tty,
// opened once. Platform layer. Everything here is async-signal-safe after openDisplay, so the
// ending and the signal handlers may use it.
#pragma once

#include <cstddef>

namespace srec2zlt {

// Opens /dev/tty (without a controlling terminal all display output is dropped without a word)
// and takes the terminal mode for the run.
void openDisplay();

// Only in the terminal's foreground process group, and only when standard output is no pipe or
// socket (whose reader may be a pager that owns the mode): clears ECHO and ECHOCTL and sets
// NOFLSH, so a typed Ctrl-C shows only the tool's own notice and no screen byte is flushed away.
// Called at start and again whenever the run continues after a stop (the shell has usually put
// its own mode back by then).
void takeTerminalMode();

// One write of the bytes, as they are: the terminal does CR, LF, BEL, backspace, wrap and scroll.
void writeToDisplay(const char* text, std::size_t size);

// Discards the keystrokes waiting in the terminal's input queue; only in the foreground, so a
// background run never stops itself on SIGTTOU.
void discardWaitingKeys();

// Puts back, on the terminal's mode read again, only those of ECHO, ECHOCTL and NOFLSH that
// takeTerminalMode flipped, to the values the user had: a parallel run (make -j) may have changed
// them first, and its mode is never the one put back. Only in the foreground. Safe to call any
// number of times, also from a signal handler that interrupts an earlier call.
void restoreTerminalMode();

}  // namespace srec2zlt
