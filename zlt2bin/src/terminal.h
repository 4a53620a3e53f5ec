// The controlling terminal: opened once as the display and the keyboard, put in raw mode for
// the run, and put back on every way out (the endings, atexit and the fatal signals). This
// file and keyboard.cpp are the only places that talk to the terminal.
#pragma once

#include <string_view>

#include "screen.h"

namespace zlt2bin::terminal {

struct Facts {
  bool present = false;  // false without a controlling terminal: display output is dropped
  int columns = 80;
  int rows = 25;
  TerminalKind kind = TerminalKind::Standard;
};

// Opens /dev/tty and reads its size (80 x 25 when it cannot be learned).
Facts open();

// A handle is the console only when it is this process's controlling terminal.
bool isConsole(int fd);

// Raw mode for the keyboard, when the process is in the terminal's foreground group, and the
// handlers that put everything back. Ctrl-C arrives as the key code 3.
void enterRawMode();
// During the decoding loop Ctrl-C and Ctrl-\ interrupt the run the Unix way.
void allowInterruptKeys(bool allowed);

// The display must be put back at the end: the screen has been drawn on.
void noteScreenDrawn(int rows, TerminalKind kind);
// The model's cursor, where the display puts the visible cursor back at the end.
void noteCursor(int row, int column);

// Runs first in every fatal-signal ending; must be async-signal-safe.
void setSignalCleanup(void (*cleanup)());

// Puts the display, the terminal mode and the signal handlers back. Idempotent and
// async-signal-safe.
void restore();

void writeToTerminal(std::string_view bytes);
int keyboardFd();  // -1 without a terminal
void discardWaitingKeys();

}  // namespace zlt2bin::terminal
