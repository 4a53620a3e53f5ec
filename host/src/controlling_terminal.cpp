/*
 * Opens the terminal, and discards its pending input only after a foreground test.
 */
#include "controlling_terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "held_signals.h"

namespace host {

int openControllingTerminal() {
  return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

bool inForeground(int terminalFd) {
  if (terminalFd < 0) return false;
  const pid_t foreground = ::tcgetpgrp(terminalFd);
  return foreground != -1 && foreground == ::getpgrp();
}

void discardWaitingKeys(int terminalFd) {
  // Constructed before the test, so the hold spans both it and the flush.
  const HeldSignals held;
  if (inForeground(terminalFd)) (void)::tcflush(terminalFd, TCIFLUSH);
}

}  // namespace host
