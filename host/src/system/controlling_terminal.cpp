/*
 * Opens the terminal and guards queue changes by checking which process group holds the
 * foreground.
 */
#include "controlling_terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "held_signals.h"
#include "interrupted_calls.h"

namespace host {

int openControllingTerminal() {
  return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

Foreground foregroundOf(int terminalFd) {
  if (terminalFd < 0) return Foreground::Others;
  const pid_t foreground = retryInterrupted([terminalFd] { return ::tcgetpgrp(terminalFd); });
  if (foreground != -1) return foreground == ::getpgrp() ? Foreground::Ours : Foreground::Others;
  // No controlling terminal of ours: the terminal is somebody else's.
  return errno == ENOTTY ? Foreground::Others : Foreground::Unknown;
}

void discardWaitingKeys(int terminalFd) {
  // Held before the check, so a stop typed at the keyboard cannot put the process in the
  // background between check and flush.
  const HeldSignals held;
  if (inForeground(terminalFd)) (void)::tcflush(terminalFd, TCIFLUSH);
}

}  // namespace host
