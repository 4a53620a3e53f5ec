// The terminal platform layer: /dev/tty, termios, the window size, the signal dispositions,
// job control and putting everything back on exit.
//
// The state below is process-wide on purpose: the signal handlers and the atexit hook must
// reach it, and they may use only what is already in memory. Every change of what the terminal
// holds (our mode, our display settings) is made with the signals blocked, and its flag is set
// before the change and cleared after the restore, so a handler always knows what to put back.
#include "terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "standard_handles.h"
#include "write_all.h"

namespace zlt2bin::terminal {
namespace {

struct State {
  int fd = -1;
  termios saved{};  // the user's mode, read once when the run first takes the terminal
  bool consoleHandle = false;
  bool keysAlwaysInterrupt = false;
  bool ttouIgnored = false;
  bool over = false;    // restored by the main flow: nothing is taken again
  bool drawing = true;  // terminal output goes out (false: the terminal is not ours now)
  bool stale = false;   // the terminal no longer shows the model
  void (*cleanup)() = nullptr;
  volatile sig_atomic_t interruptKeys = 0;
  volatile sig_atomic_t modeTaken = 0;      // the terminal may be in our mode
  volatile sig_atomic_t displayTaken = 0;   // our display settings may be in force
  volatile sig_atomic_t continued = 0;      // continued after a stop, not yet looked at
  volatile sig_atomic_t windowChanged = 0;  // SIGWINCH, not yet looked at
  volatile sig_atomic_t rows = 25;
  volatile sig_atomic_t kind = 0;
  volatile sig_atomic_t cursorRow = 1;
  volatile sig_atomic_t cursorColumn = 1;
};

State state;

// Room for the handlers of a stack overflow.
alignas(16) char signalStack[64 * 1024];

bool endsProcess(int signo) {
  switch (signo) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGUSR1:
    case SIGSEGV:
    case SIGUSR2:
    case SIGALRM:
    case SIGTERM:
    case SIGXCPU:
    case SIGVTALRM:
    case SIGPROF:
    case SIGIO:
    case SIGSYS:
#ifdef SIGSTKFLT
    case SIGSTKFLT:
#endif
#ifdef SIGPWR
    case SIGPWR:
#endif
      return true;
    default:
      return signo >= SIGRTMIN && signo <= SIGRTMAX;
  }
}

bool stopsProcess(int signo) {
  return signo == SIGTSTP || signo == SIGTTIN || signo == SIGTTOU;
}

bool inForeground() {
  return state.fd >= 0 && ::tcgetpgrp(state.fd) == ::getpgrp();
}

termios ourMode() {
  termios raw = state.saved;
  raw.c_iflag &= ~(ICRNL | IXON | BRKINT | INPCK | ISTRIP);
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  // An interrupt must never discard output still queued for the terminal (the restore).
  if (state.interruptKeys) raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Suspending from the keyboard would hand the shell a raw terminal: Ctrl-Z does nothing.
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  return raw;
}

// Holds every signal back for the life of the object.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Async-signal-safe; runs with every signal blocked. A terminal that another process group
// holds now is not ours to change.
void giveBack() {
  if (!state.displayTaken && !state.modeTaken) return;
  if (!inForeground()) return;
  if (state.displayTaken) {
    char sequence[restoreSequenceMax];
    const std::size_t length =
        restoreSequence(sequence, state.rows, state.kind ? TerminalKind::LinuxConsole : TerminalKind::Standard,
                        state.cursorRow, state.cursorColumn);
    (void)host::writeAll(state.fd, sequence, length);
    state.displayTaken = 0;
  }
  if (state.modeTaken) {
    ::tcsetattr(state.fd, TCSADRAIN, &state.saved);
    state.modeTaken = 0;
  }
}

void takeMode(int when) {
  const SignalsBlocked blocked;
  state.modeTaken = 1;
  const termios mode = ourMode();
  ::tcsetattr(state.fd, when, &mode);
}

void sleepBriefly() {
  const timespec wait{0, 100000000L};  // 100 ms
  ::nanosleep(&wait, nullptr);
}

// Stops the process group the way the kernel does for a background job that touches the
// terminal, until it is in the foreground. With SIGTTOU ignored (or an orphaned group, which
// the kernel does not stop) it looks again every 100 ms; a continue cuts the sleep short.
void waitForForeground() {
  for (;;) {
    const pid_t foreground = ::tcgetpgrp(state.fd);
    if (foreground < 0 || foreground == ::getpgrp()) return;
    if (!state.ttouIgnored) ::kill(0, SIGTTOU);
    if (inForeground()) return;
    sleepBriefly();
  }
}

void endBySignal(int signo) {
  (void)::signal(signo, SIG_DFL);
  (void)::raise(signo);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signo);
  ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
}

void onFatalSignal(int signo) {
  const int savedErrno = errno;
  if (state.cleanup != nullptr) state.cleanup();
  giveBack();
  // With the default disposition the re-raised signal ends the process by that signal (a core
  // dump included), as its parent expects.
  endBySignal(signo);
  errno = savedErrno;
}

void onStopSignal(int signo) {
  const int savedErrno = errno;
  giveBack();
  struct sigaction ours {};
  ::sigaction(signo, nullptr, &ours);
  endBySignal(signo);  // stops here until continued
  ::sigaction(signo, &ours, nullptr);
  state.continued = 1;
  errno = savedErrno;
}

void onContinue(int) {
  state.continued = 1;
}

void onWindowChange(int) {
  state.windowChanged = 1;
}

bool readWindowSize(int& columns, int& rows) {
  winsize size{};
  if (state.fd < 0 || ::ioctl(state.fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

void install(int signo, void (*handler)(int), int flags) {
  struct sigaction previous {};
  if (::sigaction(signo, nullptr, &previous) != 0) return;
  // A signal the caller chose to ignore (a background job's SIGINT, nohup's SIGHUP) stays so.
  if (previous.sa_handler == SIG_IGN) {
    if (signo == SIGTTOU) state.ttouIgnored = true;
    return;
  }
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigfillset(&action.sa_mask);
  ::sigaction(signo, &action, nullptr);
}

void installHandlers() {
  stack_t stack{};
  stack.ss_sp = signalStack;
  stack.ss_size = sizeof signalStack;
  ::sigaltstack(&stack, nullptr);
  // A failing write reports its number instead of ending the run.
  (void)::signal(SIGPIPE, SIG_IGN);
  (void)::signal(SIGXFSZ, SIG_IGN);
  for (int signo = 1; signo < NSIG; ++signo) {
    if (endsProcess(signo)) install(signo, onFatalSignal, SA_ONSTACK);
    if (stopsProcess(signo)) install(signo, onStopSignal, SA_RESTART);
  }
  install(SIGCONT, onContinue, SA_RESTART);
  install(SIGWINCH, onWindowChange, SA_RESTART);
  (void)std::atexit(restore);
}

}  // namespace

Facts open() {
  Facts facts;
  state.fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (state.fd < 0) return facts;
  facts.present = true;
  facts.sizeKnown = readWindowSize(facts.columns, facts.rows);
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strncmp(term, "linux", 5) == 0) facts.kind = TerminalKind::LinuxConsole;
  return facts;
}

bool isConsole(int fd) {
  return host::isConsole(fd);
}

void start(bool consoleHandle, bool interruptKeys) {
  installHandlers();
  state.consoleHandle = consoleHandle;
  state.keysAlwaysInterrupt = interruptKeys;
  state.interruptKeys = interruptKeys ? 1 : 0;
  if (state.fd < 0) return;
  if (!consoleHandle) {
    // A pager in the same pipeline may own the terminal's mode; the run never waits for it.
    state.drawing = inForeground();
    return;
  }
  waitForForeground();
  state.continued = 0;  // nothing has been drawn yet that a continue could have spoilt
  if (::tcgetattr(state.fd, &state.saved) != 0) {
    state.consoleHandle = false;
    return;
  }
  // Keys typed before the run started are not answers to its prompt.
  takeMode(TCSAFLUSH);
}

void allowInterruptKeys(bool allowed) {
  state.interruptKeys = allowed || state.keysAlwaysInterrupt ? 1 : 0;
  if (!state.modeTaken || state.over) return;
  if (state.consoleHandle) waitForForeground();
  takeMode(TCSANOW);
}

void setSignalCleanup(void (*cleanup)()) {
  state.cleanup = cleanup;
}

void noteScreenDrawn(int rows, TerminalKind kind) {
  state.rows = rows;
  state.kind = kind == TerminalKind::LinuxConsole ? 1 : 0;
}

void noteCursor(int row, int column) {
  state.cursorRow = row;
  state.cursorColumn = column;
}

bool prepareOutput() {
  if (state.fd < 0 || state.over) return false;
  if (state.continued) {
    state.continued = 0;
    state.stale = true;
    if (state.consoleHandle) {
      waitForForeground();
      // The shell may have set its own mode meanwhile; the user's mode stays the one saved.
      takeMode(TCSANOW);
      state.drawing = true;
    } else {
      state.drawing = inForeground();
    }
  }
  return state.stale && state.drawing;
}

void noteRepainted() {
  state.stale = false;
}

bool continuedPending() {
  return state.continued != 0;
}

bool windowChangePending() {
  return state.windowChanged != 0;
}

bool takeWindowChange(int& columns, int& rows) {
  if (!state.windowChanged) return false;
  state.windowChanged = 0;
  return readWindowSize(columns, rows);
}

void restore() {
  // Waiting stopped needs the stop signals, so it comes before they are held back.
  if (!state.over && state.consoleHandle && state.fd >= 0 && (state.modeTaken || state.displayTaken)) {
    waitForForeground();
  }
  const SignalsBlocked blocked;
  state.over = true;
  giveBack();
}

void writeToTerminal(std::string_view bytes) {
  if (state.fd < 0) return;
  if (!state.drawing) {
    state.stale = true;
    return;
  }
  state.displayTaken = 1;
  (void)host::writeAll(state.fd, bytes.data(), bytes.size());
}

int keyboardFd() {
  return state.fd;
}

void discardWaitingKeys() {
  if (state.fd >= 0) ::tcflush(state.fd, TCIFLUSH);
}

}  // namespace zlt2bin::terminal
