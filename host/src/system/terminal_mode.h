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
  // In the foreground only: reads the terminal's mode and makes the change (`when` as for
  // tcsetattr) on the user's mode, recording what it flipped. Called again after a stop, or with
  // another change, it keeps what the user had for every bit already flipped, and what the new
  // change no longer names goes back to the user's values. False when the terminal was not
  // changed: in the background, or refused (then refusal() says why).
  bool take(int terminalFd, const ModeChange& change, int when = TCSANOW);
  // The errno of the call that refused the last take; 0 when it was taken or was not ours to take.
  int refusal() const { return refusal_; }

  // Unless another process group holds the terminal now: reads the terminal's mode again and
  // puts back, to the user's values, just the flags and characters the run flipped; the rest, a
  // sibling's changes among them, stays as it is found. A mode that cannot be read is taken to be
  // the one the run last set, and a refused set is tried once more. Then nothing is left to put
  // back. Does nothing when nothing was changed, so no mode is ever written that the run did not
  // change. Idempotent and async-signal-safe: a signal
  // whose handler calls it waits until a take or put back under way is complete.
  void putBack(int terminalFd, int when = TCSANOW);

  // Whether anything is left to put back, and what: the user's values of what the run flipped.
  bool changed() const { return !undo_.empty(); }
  const ModeChange& toPutBack() const { return undo_; }

 private:
  ModeChange undo_;
  termios set_{};  // the mode last set
  int refusal_ = 0;
};

}  // namespace host
