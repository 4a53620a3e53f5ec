// The console writer and the terminal's input mode. Platform layer: /dev/tty and termios only.
#include "console_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "write_all.h"

namespace srec2zlt {

namespace {

int consoleFd = -1;
termios userMode;  // the mode found before the run changed it
termios runMode;   // the mode while the run holds the terminal
volatile sig_atomic_t userModeKnown = 0;
volatile sig_atomic_t modeChanged = 0;  // set before the change, cleared once the mode is back
volatile sig_atomic_t modeLeftAlone = 0;

bool inForeground() {
  return consoleFd >= 0 && tcgetpgrp(consoleFd) == getpgrp();
}

bool sameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// A terminal call let through by the foreground test must not stop the process should a job
// control shell have moved it to the background in between: SIGTTOU is held off meanwhile.
class TerminalStopHeldOff {
 public:
  TerminalStopHeldOff() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTTOU);
    sigprocmask(SIG_BLOCK, &stop, &before_);
  }
  ~TerminalStopHeldOff() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  TerminalStopHeldOff(const TerminalStopHeldOff&) = delete;
  TerminalStopHeldOff& operator=(const TerminalStopHeldOff&) = delete;

 private:
  sigset_t before_;
};

int setMode(const termios& mode) {
  int result = 0;
  do {
    result = tcsetattr(consoleFd, TCSANOW, &mode);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Standard output into a pipe or a socket: the program at its other end (a pager, say) may run
// in the same foreground job and set the terminal's mode itself, and a change made here would
// undo its mode, or become the mode it puts back when it ends.
bool outputSharedWithAnotherProgram() {
  struct stat status;
  return fstat(STDOUT_FILENO, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

}  // namespace

void openConsole() {
  modeLeftAlone = outputSharedWithAnotherProgram() ? 1 : 0;
  consoleFd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  takeTerminalMode();
}

void takeTerminalMode() {
  if (modeLeftAlone || !inForeground()) return;
  const int savedErrno = errno;
  const TerminalStopHeldOff held;
  termios now;
  if (tcgetattr(consoleFd, &now) == 0) {
    // After a stop the shell has usually put its own mode back, and that is the user's mode
    // now; a mode still equal to the run's own is the one left from before the stop.
    if (!userModeKnown || !sameMode(now, runMode)) {
      modeChanged = 0;
      userMode = now;
      userModeKnown = 1;
      runMode = now;
      runMode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOCTL);
      runMode.c_lflag |= NOFLSH;
    }
    modeChanged = 1;
    if (setMode(runMode) != 0) modeChanged = 0;
  }
  errno = savedErrno;
}

void writeToConsole(const char* text, std::size_t size) {
  if (consoleFd >= 0) (void)host::writeAll(consoleFd, text, size);
}

void discardWaitingKeys() {
  if (!inForeground()) return;
  const TerminalStopHeldOff held;
  tcflush(consoleFd, TCIFLUSH);
}

void restoreTerminalMode() {
  if (!modeChanged || !inForeground()) return;
  const int savedErrno = errno;
  const TerminalStopHeldOff held;
  // Cleared only once the mode is back: a signal that lands before then still finds it set, and
  // its handler puts the mode back itself.
  if (setMode(userMode) == 0) modeChanged = 0;
  errno = savedErrno;
}

}  // namespace srec2zlt
