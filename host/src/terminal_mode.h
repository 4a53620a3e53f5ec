// Taking a terminal's mode for a run and putting back what the run changed. Platform layer:
// tcgetattr and tcsetattr, with every signal held.
#pragma once

#include <termios.h>

#include "mode_change.h"

namespace host {

// One per process, at namespace scope, so that the endings and the signal handlers reach it: it
// holds only plain values and needs no construction at run time.
class TerminalMode {
 public:
  // In the foreground only: reads the terminal's mode, makes the change (`when` as for
  // tcsetattr) and adds what it flipped to what the run puts back. Called again after a stop, or
  // with another change, it keeps what the user had for every bit already flipped. False when the
  // terminal was not changed (background, or the terminal refused).
  bool take(int terminalFd, const ModeChange& change, int when = TCSANOW);

  // In the foreground only: reads the terminal's mode again and puts back, to the user's values,
  // just the flags and characters the run flipped; the rest, a sibling's changes among them, stays
  // as it is found. Then nothing is left to put back. Does nothing when nothing was changed, so no
  // mode is ever written that the run did not change. Idempotent and async-signal-safe: a signal
  // whose handler calls it waits until a take or put back under way is complete.
  void putBack(int terminalFd, int when = TCSANOW);

  // Whether anything is left to put back.
  bool changed() const { return !undo_.empty(); }

 private:
  ModeChange undo_;
};

}  // namespace host
