// The controlling terminal: opened once as the display and the keyboard, put in raw mode for
// the run, and put back on every way out (the endings, atexit and every signal that ends the
// process). This file and keyboard.cpp, over the host's terminal module, are the only places
// that talk to the terminal.
//
// Job control: the terminal is drawn on and its mode changed only while the process is in the
// terminal's foreground process group. When a standard handle is the console the run needs the
// terminal and waits, stopped, until it has it; otherwise it never waits and draws nothing while
// in the background. After every stop and continue the main flow takes the terminal again and
// repaints the screen from its model.
#pragma once

#include <string_view>

#include "redirection.h"
#include "screen.h"

namespace zlt2bin::terminal {

struct Facts {
  bool present = false;  // false without a controlling terminal: display output is dropped
  int columns = 80;
  int rows = 25;
  bool sizeKnown = false;  // read from the terminal, not assumed
  TerminalKind kind = TerminalKind::Standard;
};

// Opens /dev/tty and reads its size (80 x 25 when it cannot be learned).
Facts open();

// Installs the run's signal dispositions (SIGPIPE and SIGXFSZ ignored, a handler for every
// signal that ends or stops the process, except those the caller set to be ignored), then, when
// a standard handle is the console, waits for the foreground and puts the terminal in raw mode,
// keeping the keys typed ahead for the prompt. When standard input is redirected the keyboard is
// never read, and Ctrl-C, Ctrl-Z and Ctrl-S act as for cat from the start. Without a console
// handle the mode is never changed.
void start(const Redirection& redirected);
// The errno that kept the keyboard's mode from being taken (0: taken, or not needed): the
// prompt could not recognise its Enter then.
int keyboardRefusal();

// The keys that were waiting when the mode was taken: typed under the user's mode, where a CR
// may have come in as LF. Told once.
struct TypeAhead {
  int bytes = 0;
  bool enterAsLineFeed = false;
};
TypeAhead takeTypeAhead();

// When the screen is not standard output, the mode is the run's only while keys are read: a
// pager that shares the terminal draws in the user's mode. keysRead() gives it back once a line
// is read, keysWanted() takes it again before the next key.
void keysRead();
void keysWanted();

// The decoding loop reads no key. When the screen is standard output, typed keys stay hidden
// while the interrupt, suspend and flow-control keys act as for cat; otherwise the mode goes
// back to the user's at once.
void startListing();
// The closing prompt reads a key: Ctrl-C is a key again.
void startClosingPrompt();

// Runs first in every fatal-signal ending; must be async-signal-safe.
void setSignalCleanup(void (*cleanup)());

// What putting the display back involves: the row to blank at the end (0: none) and the kind of
// terminal.
void noteScreenDrawn(int bottomRow, TerminalKind kind);
// The model's cursor, where the display puts the visible cursor back at the end; row 0 leaves
// the cursor where the terminal has it.
void noteCursor(int row, int column);

// The window has changed size (SIGWINCH) since the size was last taken.
bool windowChangePending();
// Takes the new size when the window has changed and the size can be read; false otherwise.
bool takeWindowChange(int& columns, int& rows);

// Main flow, before a batch of terminal output: after a continue, learns again whether the
// terminal is the process's (waiting, stopped, when a standard handle is the console) and takes
// its mode again. True when the whole screen must be repainted from the model now.
bool prepareOutput();
void noteRepainted();
// Whether the process has been continued since the last prepareOutput().
bool continuedPending();

// Puts the display and the terminal mode back. Idempotent and async-signal-safe; no signal is
// handled while it runs, so a signal that arrives meanwhile ends the process only afterwards.
void restore();

// Dropped (and the screen marked for a repaint) while the terminal is not the process's.
void writeToTerminal(std::string_view bytes);
// The terminal's one descriptor: the keys are read from it and the screen written to it; -1
// without a terminal.
int descriptor();
void discardWaitingKeys();

}  // namespace zlt2bin::terminal
