#include "controlling_terminal.h"

#include <fcntl.h>
#include <unistd.h>

namespace host {

int openControllingTerminal() {
  return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

bool inForeground(int terminalFd) {
  if (terminalFd < 0) return false;
  const pid_t foreground = ::tcgetpgrp(terminalFd);
  return foreground != -1 && foreground == ::getpgrp();
}

}  // namespace host
