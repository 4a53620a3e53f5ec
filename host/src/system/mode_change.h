// A change to a terminal's mode as the flags it clears and sets and the control characters it
// sets, and the change that undoes it. Pure: values in, values out, no system calls (termios is
// only the record the terminal's mode comes in).
//
// A run never restores a snapshot of the whole mode: another program on the same terminal (a
// sibling under make -j, a pager) may have changed it after the snapshot was taken, or before it,
// and putting a snapshot back would undo that program's change or restore that program's mode.
// Instead a run remembers which flags and characters its change flipped, and what the user had
// there, and at the end puts back just those on the mode as it is then.
#pragma once

#include <termios.h>

namespace host {

// Bits of one flag word: `clear` are turned off, then `set` are turned on. A multi-bit field
// (CSIZE) is given as all of its bits: clear CSIZE and set CS8.
struct FlagChange {
  tcflag_t clear = 0;
  tcflag_t set = 0;
};

struct ModeChange {
  FlagChange input;               // c_iflag
  FlagChange output;              // c_oflag
  FlagChange control;             // c_cflag
  FlagChange local;               // c_lflag
  bool setsCharacter[NCCS] = {};  // c_cc[i] is set to characters[i]
  cc_t characters[NCCS] = {};

  constexpr void setCharacter(int index, cc_t value) {
    setsCharacter[index] = true;
    characters[index] = value;
  }
  bool empty() const;
};

// The mode with the change made; everything the change does not name stays as it is.
termios withChange(const termios& mode, const ModeChange& change);

// The change that puts back, to their values in `before`, exactly the flag bits and control
// characters that `change` alters in `before`. Bits that `change` names but finds already as it
// wants them are not its to put back, and are left out.
ModeChange undoOf(const termios& before, const ModeChange& change);

// A run that holds `held` (what it has to put back) makes `change` on the terminal's mode `now`:
// the mode it sets and what it then has to put back. The bits and characters it flipped before
// and `change` no longer names go back to the user's values; where `held` names a bit, its value
// is the user's (recorded from the mode before the run changed it), whatever `now` shows.
struct TakenMode {
  termios mode;
  ModeChange undo;
};
TakenMode takenAgain(const termios& now, const ModeChange& held, const ModeChange& change);

// The same settings as `stty -g` shows them: the four flag words and the control characters.
bool sameSettings(const termios& a, const termios& b);

}  // namespace host
