/*
 * Computes terminal settings on plain termios values, without touching a terminal. A change is
 * applied to a mode, its undo is derived from the mode as it was before, and undos of successive
 * changes are merged into one that leads back to the first mode.
 */
#include "mode_change.h"

#include <initializer_list>

namespace host {
namespace {

// Clears before it sets, so a bit named in both ends up set.
tcflag_t changed(tcflag_t flags, const FlagChange& change) {
  return (flags & ~change.clear) | change.set;
}

// Only bits that really flip are undone: before 0110 with clear 0010 and set 0101 gives 0101, so
// the undo clears 0001 and sets 0010.
FlagChange undoFlags(tcflag_t before, const FlagChange& change) {
  const tcflag_t flipped = before ^ changed(before, change);
  return {flipped & ~before, flipped & before};
}

// A bit that held already covers keeps its older value, because later undos saw a mode that was
// already changed.
FlagChange mergedFlags(const FlagChange& held, const FlagChange& more) {
  const tcflag_t covered = held.clear | held.set;
  return {held.clear | (more.clear & ~covered), held.set | (more.set & ~covered)};
}

}  // namespace

bool ModeChange::empty() const {
  for (const FlagChange* flags : {&input, &output, &control, &local})
    if (flags->clear != 0 || flags->set != 0) return false;
  for (const bool sets : setsCharacter)
    if (sets) return false;
  return true;
}

termios withChange(const termios& mode, const ModeChange& change) {
  termios result = mode;
  result.c_iflag = changed(mode.c_iflag, change.input);
  result.c_oflag = changed(mode.c_oflag, change.output);
  result.c_cflag = changed(mode.c_cflag, change.control);
  result.c_lflag = changed(mode.c_lflag, change.local);
  for (int i = 0; i < NCCS; ++i)
    if (change.setsCharacter[i]) result.c_cc[i] = change.characters[i];
  return result;
}

ModeChange undoOf(const termios& before, const ModeChange& change) {
  ModeChange undo;
  undo.input = undoFlags(before.c_iflag, change.input);
  undo.output = undoFlags(before.c_oflag, change.output);
  undo.control = undoFlags(before.c_cflag, change.control);
  undo.local = undoFlags(before.c_lflag, change.local);
  // A character that already had the new value needs no undo, so an ineffective change can leave
  // the undo empty.
  for (int i = 0; i < NCCS; ++i)
    if (change.setsCharacter[i] && change.characters[i] != before.c_cc[i]) undo.setCharacter(i, before.c_cc[i]);
  return undo;
}

// The order of arguments matters: held must be the earlier undo.
ModeChange mergedUndo(const ModeChange& held, const ModeChange& more) {
  ModeChange merged = held;
  merged.input = mergedFlags(held.input, more.input);
  merged.output = mergedFlags(held.output, more.output);
  merged.control = mergedFlags(held.control, more.control);
  merged.local = mergedFlags(held.local, more.local);
  for (int i = 0; i < NCCS; ++i)
    if (!held.setsCharacter[i] && more.setsCharacter[i]) merged.setCharacter(i, more.characters[i]);
  return merged;
}

bool sameSettings(const termios& a, const termios& b) {
  if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag)
    return false;
  for (int i = 0; i < NCCS; ++i)
    if (a.c_cc[i] != b.c_cc[i]) return false;
  return true;
}

}  // namespace host
