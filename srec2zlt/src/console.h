// The display and keyboard: the controlling terminal, /dev/tty, opened once. Platform layer.
// Everything here is async-signal-safe after openConsole, so the ending may use it from a
// signal handler.
#pragma once

#include <cstddef>

namespace srec2zlt {

// Opens /dev/tty; without a controlling terminal all display output is dropped without a word.
// In the terminal's foreground process group it also clears ECHO and ECHOCTL and sets NOFLSH, so
// a typed Ctrl-C shows only the tool's own notice and no screen byte is flushed away.
void openConsole();

// One write of the bytes, as they are: the terminal does CR, LF, BEL, backspace, wrap and scroll.
void writeToConsole(const char* text, std::size_t size);

// Discards the keystrokes waiting in the terminal's input queue.
void discardWaitingKeys();

// Puts back the terminal mode found at start; safe to call any number of times.
void restoreTerminalMode();

}  // namespace srec2zlt
