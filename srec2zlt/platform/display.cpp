// The display and the terminal's input mode. Platform layer: /dev/tty and termios only.
#include "display.h"

#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "controlling_terminal.h"
#include "terminal_mode.h"
#include "write_all.h"

namespace srec2zlt {

namespace {

// The run's change: no echo of typed keys (ECHO), so neither the terminal's own "^C" (ECHOCTL);
// no flush of the output queue on an interrupt (NOFLSH), so the title is never lost.
constexpr host::ModeChange quietKeys = [] {
  host::ModeChange change;
  change.local.clear = ECHO | ECHOCTL;
  change.local.set = NOFLSH;
  return change;
}();

int displayFd = -1;
host::TerminalMode terminalMode;
volatile sig_atomic_t modeLeftAlone = 0;

// Standard output into a pipe or a socket: the program at its other end (a pager, say) may run
// in the same foreground job and set the terminal's mode itself, and a change made here would
// undo its mode, or become the mode it puts back when it ends.
bool outputSharedWithAnotherProgram() {
  struct stat status;
  return fstat(STDOUT_FILENO, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

}  // namespace

void openDisplay() {
  modeLeftAlone = outputSharedWithAnotherProgram() ? 1 : 0;
  displayFd = host::openControllingTerminal();
  takeTerminalMode();
}

void takeTerminalMode() {
  if (!modeLeftAlone) (void)terminalMode.take(displayFd, quietKeys);
}

void writeToDisplay(const char* text, std::size_t size) {
  if (displayFd >= 0) (void)host::writeAll(displayFd, text, size);
}

void discardWaitingKeys() {
  host::discardWaitingKeys(displayFd);
}

void restoreTerminalMode() {
  terminalMode.putBack(displayFd);
}

}  // namespace srec2zlt
