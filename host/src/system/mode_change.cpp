/*
 * Computes terminal modes as plain values. One table pairs each termios flag word with its
 * ModeChange field, so applying, undoing and comparing walk the same four words, then the control
 * characters.
 */
#include "mode_change.h"

namespace host {
namespace {

// The four flag words, as a termios holds them and as a ModeChange names their changes, in step.
struct FlagWord {
  tcflag_t termios::*mode;
  FlagChange ModeChange::*change;
};
constexpr FlagWord flagWords[] = {
    {&termios::c_iflag, &ModeChange::input},
    {&termios::c_oflag, &ModeChange::output},
    {&termios::c_cflag, &ModeChange::control},
    {&termios::c_lflag, &ModeChange::local},
};

// Clearing comes first, so a bit named in both masks ends up on.
tcflag_t changed(tcflag_t flags, const FlagChange& change) {
  return (flags & ~change.clear) | change.set;
}

// The XOR keeps only bits that really flip: before 0110, clear 0011, set 0001 gives 0101, flipped
// 0011, so the undo clears 0001 and sets 0010.
FlagChange undoFlags(tcflag_t before, const FlagChange& change) {
  const tcflag_t flipped = before ^ changed(before, change);
  return {flipped & ~before, flipped & before};
}

}  // namespace

bool ModeChange::empty() const {
  for (const FlagWord& word : flagWords) {
    const FlagChange& flags = this->*word.change;
    if (flags.clear != 0 || flags.set != 0) return false;
  }
  for (const bool sets : setsCharacter)
    if (sets) return false;
  return true;
}

termios withChange(const termios& mode, const ModeChange& change) {
  termios result = mode;
  for (const FlagWord& word : flagWords) result.*word.mode = changed(mode.*word.mode, change.*word.change);
  for (int i = 0; i < NCCS; ++i)
    if (change.setsCharacter[i]) result.c_cc[i] = change.characters[i];
  return result;
}

ModeChange undoOf(const termios& before, const ModeChange& change) {
  ModeChange undo;
  for (const FlagWord& word : flagWords) undo.*word.change = undoFlags(before.*word.mode, change.*word.change);
  for (int i = 0; i < NCCS; ++i)
    if (change.setsCharacter[i] && change.characters[i] != before.c_cc[i]) undo.setCharacter(i, before.c_cc[i]);
  return undo;
}

TakenMode takenAgain(const termios& now, const ModeChange& held, const ModeChange& change) {
  // Applying the held undo first rebuilds the user's mode; an undo computed from now would record
  // the run's own earlier flips as the user's values.
  const termios user = withChange(now, held);
  return {withChange(user, change), undoOf(user, change)};
}

bool sameSettings(const termios& a, const termios& b) {
  for (const FlagWord& word : flagWords)
    if (a.*word.mode != b.*word.mode) return false;
  for (int i = 0; i < NCCS; ++i)
    if (a.c_cc[i] != b.c_cc[i]) return false;
  return true;
}

}  // namespace host
