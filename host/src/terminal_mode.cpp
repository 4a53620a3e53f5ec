/*
 * Both methods hold signals, check for the foreground and read the mode afresh before writing it,
 * while undo_ carries the flipped settings from take to putBack.
 */
#include "terminal_mode.h"

#include <cerrno>

#include "controlling_terminal.h"
#include "held_signals.h"

namespace host {
namespace {

int setMode(int terminalFd, int when, const termios& mode) {
  int result = 0;
  do {
    result = ::tcsetattr(terminalFd, when, &mode);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

bool TerminalMode::take(int terminalFd, const ModeChange& change, int when) {
  const int savedErrno = errno;
  const HeldSignals held;
  bool taken = false;
  termios now{};
  if (inForeground(terminalFd) && ::tcgetattr(terminalFd, &now) == 0) {
    const ModeChange before = undo_;
    // Known before the change is made: a fault inside the call still finds it to put back.
    undo_ = mergedUndo(undo_, undoOf(now, change));
    taken = setMode(terminalFd, when, withChange(now, change)) == 0;
    // A refused change leaves only what earlier takes recorded to be put back.
    if (!taken) undo_ = before;
  }
  errno = savedErrno;
  return taken;
}

void TerminalMode::putBack(int terminalFd, int when) {
  const int savedErrno = errno;
  const HeldSignals held;
  termios now{};
  if (changed() && inForeground(terminalFd) && ::tcgetattr(terminalFd, &now) == 0) {
    const termios wanted = withChange(now, undo_);
    // A mode that already matches needs no write; when the write fails, undo_ is kept so that a
    // later call can try again.
    if (sameSettings(wanted, now) || setMode(terminalFd, when, wanted) == 0) undo_ = ModeChange{};
  }
  errno = savedErrno;
}

}  // namespace host
