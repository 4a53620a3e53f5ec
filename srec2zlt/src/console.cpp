// The console writer and the terminal's input mode. Platform layer: /dev/tty and termios only.
#include "console.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace srec2zlt {

namespace {
int consoleFd = -1;
termios modeAtStart;
volatile sig_atomic_t modeChanged = 0;
}  // namespace

void openConsole() {
  consoleFd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (consoleFd < 0) return;
  if (tcgetpgrp(consoleFd) != getpgrp()) return;  // a background job leaves the mode alone
  if (tcgetattr(consoleFd, &modeAtStart) != 0) return;
  termios running = modeAtStart;
  running.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOCTL);
  running.c_lflag |= NOFLSH;
  modeChanged = 1;
  if (tcsetattr(consoleFd, TCSANOW, &running) != 0) modeChanged = 0;
}

void writeToConsole(const char* text, std::size_t size) {
  if (consoleFd < 0) return;
  while (size > 0) {
    const ssize_t written = ::write(consoleFd, text, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

void discardWaitingKeys() {
  if (consoleFd >= 0) tcflush(consoleFd, TCIFLUSH);
}

void restoreTerminalMode() {
  if (!modeChanged) return;
  modeChanged = 0;
  // Put back even when moved to the background meanwhile, instead of being stopped by SIGTTOU.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTTOU, &ignore, nullptr);
  tcsetattr(consoleFd, TCSANOW, &modeAtStart);
}

}  // namespace srec2zlt
