// The terminal platform layer: /dev/tty, termios, the window size, restoring on exit.
//
// The state below is process-wide on purpose: the signal handlers and the atexit hook must
// reach it, and they may use only what is already in memory.
#include "terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "standard_handles.h"

namespace zlt2bin::terminal {
namespace {

constexpr int fatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGABRT};

struct State {
  int fd = -1;
  termios saved{};
  termios raw{};
  volatile sig_atomic_t modeChanged = 0;
  volatile sig_atomic_t screenDrawn = 0;
  volatile sig_atomic_t handlersInstalled = 0;
  volatile sig_atomic_t restored = 0;
  volatile sig_atomic_t rows = 25;
  volatile sig_atomic_t kind = 0;
  volatile sig_atomic_t cursorRow = 1;
  volatile sig_atomic_t cursorColumn = 1;
  struct sigaction previous[sizeof fatalSignals / sizeof fatalSignals[0]]{};
};

State state;
void (*signalCleanup)() = nullptr;

void writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

void onFatalSignal(int signo) {
  const int savedErrno = errno;
  if (signalCleanup != nullptr) signalCleanup();
  restore();
  errno = savedErrno;
  // restore() gave the previous disposition back; with the default one the re-raised signal
  // ends the process by that signal, as its parent expects.
  (void)::signal(signo, SIG_DFL);
  (void)::raise(signo);
}

void installHandlers() {
  if (state.handlersInstalled) return;
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  sigfillset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(fatalSignals); ++i) {
    ::sigaction(fatalSignals[i], &action, &state.previous[i]);
    // A signal the caller chose to ignore (a background job's SIGINT, nohup's SIGHUP) stays so.
    if (state.previous[i].sa_handler == SIG_IGN) ::sigaction(fatalSignals[i], &state.previous[i], nullptr);
  }
  (void)::signal(SIGPIPE, SIG_IGN);
  (void)std::atexit(restore);
  state.handlersInstalled = 1;
}

}  // namespace

Facts open() {
  Facts facts;
  state.fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (state.fd < 0) return facts;
  facts.present = true;
  winsize size{};
  if (::ioctl(state.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    facts.columns = size.ws_col;
    facts.rows = size.ws_row;
  }
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strncmp(term, "linux", 5) == 0) facts.kind = TerminalKind::LinuxConsole;
  return facts;
}

bool isConsole(int fd) {
  return host::isConsole(fd);
}

void setSignalCleanup(void (*cleanup)()) {
  signalCleanup = cleanup;
}

void enterRawMode() {
  installHandlers();
  if (state.fd < 0 || ::tcgetpgrp(state.fd) != ::getpgrp()) return;
  if (::tcgetattr(state.fd, &state.saved) != 0) return;
  termios raw = state.saved;
  raw.c_iflag &= ~(ICRNL | IXON | BRKINT | INPCK | ISTRIP);
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Suspending would leave the terminal raw with a hidden cursor: Ctrl-Z does nothing.
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  state.raw = raw;
  if (::tcsetattr(state.fd, TCSAFLUSH, &raw) == 0) state.modeChanged = 1;
}

void allowInterruptKeys(bool allowed) {
  if (!state.modeChanged) return;
  termios mode = state.raw;
  if (allowed) mode.c_lflag |= ISIG;
  ::tcsetattr(state.fd, TCSANOW, &mode);
}

void noteScreenDrawn(int rows, TerminalKind kind) {
  state.rows = rows;
  state.kind = kind == TerminalKind::LinuxConsole ? 1 : 0;
  state.screenDrawn = 1;
}

void noteCursor(int row, int column) {
  state.cursorRow = row;
  state.cursorColumn = column;
}

void restore() {
  if (state.restored) return;
  state.restored = 1;
  if (state.screenDrawn && state.fd >= 0) {
    char sequence[restoreSequenceMax];
    const int columns = state.cursorColumn;
    const std::size_t length =
        restoreSequence(sequence, state.rows, state.kind ? TerminalKind::LinuxConsole : TerminalKind::Standard,
                        state.cursorRow, columns);
    writeAll(state.fd, sequence, length);
  }
  if (state.modeChanged) ::tcsetattr(state.fd, TCSADRAIN, &state.saved);
  if (state.handlersInstalled) {
    for (std::size_t i = 0; i < std::size(fatalSignals); ++i) {
      ::sigaction(fatalSignals[i], &state.previous[i], nullptr);
    }
  }
}

void writeToTerminal(std::string_view bytes) {
  if (state.fd >= 0) writeAll(state.fd, bytes.data(), bytes.size());
}

int keyboardFd() {
  return state.fd;
}

void discardWaitingKeys() {
  if (state.fd >= 0) ::tcflush(state.fd, TCIFLUSH);
}

}  // namespace zlt2bin::terminal
