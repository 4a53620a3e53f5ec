#include "terminal_mode.h"

#include <cerrno>

#include "controlling_terminal.h"
#include "held_signals.h"
#include "interrupted_calls.h"

namespace host {
namespace {

int readMode(int terminalFd, termios& mode) {
  return retryInterrupted([terminalFd, &mode] { return ::tcgetattr(terminalFd, &mode); });
}

// A refusal that is not for good (a transient fault of the terminal's driver) is met by one more
// attempt; an interrupted call is made again as often as it is interrupted.
bool setMode(int terminalFd, int when, const termios& mode) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (retryInterrupted([terminalFd, when, &mode] { return ::tcsetattr(terminalFd, when, &mode); }) == 0) return true;
  }
  return false;
}

}  // namespace

bool TerminalMode::take(int terminalFd, const ModeChange& change, int when) {
  const int savedErrno = errno;
  const HeldSignals held;
  bool taken = false;
  refusal_ = 0;
  termios now{};
  const Foreground owner = foregroundOf(terminalFd);
  if (owner == Foreground::Others) {
    // Not ours to change; the caller waits for the foreground or leaves the mode alone.
  } else if (owner == Foreground::Unknown) {
    refusal_ = errno;
  } else if (readMode(terminalFd, now) != 0) {
    refusal_ = errno;
  } else {
    const ModeChange before = undo_;
    const termios beforeSet = set_;
    const TakenMode next = takenAgain(now, undo_, change);
    // Known before the change is made: a fault inside the call still finds it to put back.
    undo_ = next.undo;
    set_ = next.mode;
    taken = setMode(terminalFd, when, next.mode);
    if (!taken) {
      refusal_ = errno;
      undo_ = before;
      set_ = beforeSet;
    }
  }
  errno = savedErrno;
  return taken;
}

void TerminalMode::putBack(int terminalFd, int when) {
  const int savedErrno = errno;
  const HeldSignals held;
  // Only a terminal that another group holds now is left alone: one whose owner cannot be
  // learned is still given back its mode, and a hung-up one just refuses it.
  if (changed() && foregroundOf(terminalFd) != Foreground::Others) {
    termios now{};
    // Unreadable: the mode is taken to be as the run last set it, so what the run flipped still
    // goes back to the user's values.
    if (readMode(terminalFd, now) != 0) now = set_;
    const termios wanted = withChange(now, undo_);
    if (sameSettings(wanted, now) || setMode(terminalFd, when, wanted)) undo_ = ModeChange{};
  }
  errno = savedErrno;
}

}  // namespace host
