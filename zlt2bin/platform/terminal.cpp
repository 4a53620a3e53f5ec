// The terminal platform layer: zlt2bin's raw mode, the window size, the screen's restore, job
// control and putting everything back on exit. Opening /dev/tty, the foreground test, taking and
// putting back the mode and the signals that end the run are the host's.
//
// The state below is process-wide on purpose: the signal handlers and the atexit hook must
// reach it, and they may use only what is already in memory. Every change of what the terminal
// holds (our mode, our display settings) is made with the signals held, and its flag is set
// before the change and cleared after the restore, so a handler always knows what to put back.
#include "terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "controlling_terminal.h"
#include "fatal_signals.h"
#include "held_signals.h"
#include "terminal_mode.h"
#include "write_all.h"

namespace zlt2bin::terminal {
namespace {

// What the run wants of the terminal's mode now. Keys: the prompts read keys, and Ctrl-C,
// Ctrl-Z, Ctrl-S and Ctrl-Q are keys too. Listing: no key is read, but the screen is drawn and
// typed keys must not disturb it; the keyboard's signals and flow control work as for cat.
// Released: nothing of the run's (standard output is not the terminal and no key is read).
enum Phase : sig_atomic_t { Keys, Listing, Released };

struct State {
  int fd = -1;
  bool consoleHandle = false;
  bool screenIsOutput = false;  // standard output is this terminal
  bool keysAlwaysInterrupt = false;
  bool ttouIgnored = false;
  int refusal = 0;  // the errno that refused the keyboard's mode at the start
  TypeAhead typeAhead;
  bool over = false;    // restored by the main flow: nothing is taken again
  bool drawing = true;  // terminal output goes out (false: the terminal is not ours now)
  bool stale = false;   // the terminal no longer shows the model
  void (*cleanup)() = nullptr;
  volatile sig_atomic_t phase = Released;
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

// What the raw mode flipped of the user's mode: the one thing every ending puts back.
host::TerminalMode terminalMode;

bool inForeground() {
  return host::inForeground(state.fd);
}

// The raw mode, as the change it makes to the user's mode. Whatever it does not name (the speed,
// the other control characters, a sibling's settings) stays as the terminal has it, and what an
// earlier phase flipped and this one does not name goes back to the user's values.
host::ModeChange rawChange(Phase phase) {
  host::ModeChange raw;
  // Input: no CR to NL (Enter arrives as CR), no SIGINT on a break condition, no parity check,
  // no stripping of the eighth bit (UTF-8).
  raw.input.clear = ICRNL | BRKINT | INPCK | ISTRIP;
  // Output: no processing; the screen places every character itself, LF included.
  raw.output.clear = OPOST;
  // Control: 8-bit characters.
  raw.control.set = CS8;
  // Local: no echo, byte by byte instead of lines, no Ctrl-V.
  raw.local.clear = ECHO | ICANON | IEXTEN;
  // Control characters: a read returns as soon as one byte is there, with no timer.
  raw.setCharacter(VMIN, 1);
  raw.setCharacter(VTIME, 0);
  if (phase == Keys) {
    // At a prompt Ctrl-C, Ctrl-\, Ctrl-S, Ctrl-Q and Ctrl-Z are keys.
    raw.input.clear |= IXON;
    raw.local.clear |= ISIG;
    raw.setCharacter(VSUSP, _POSIX_VDISABLE);
  } else {
    // While the screen is drawn, the user's own interrupt, suspend and flow-control keys act
    // (IXON and VSUSP stay as the user has them). An interrupt never discards output still
    // queued for the terminal, the restore among it.
    raw.local.set = ISIG | NOFLSH;
  }
  return raw;
}

// Async-signal-safe; runs with every signal blocked. A terminal that another process group
// holds now is not ours to change; one whose owner cannot be learned is given back all the same.
void giveBack() {
  if (!state.displayTaken && !state.modeTaken) return;
  if (host::foregroundOf(state.fd) == host::Foreground::Others) return;
  if (state.displayTaken) {
    char sequence[restoreSequenceMax];
    const std::size_t length =
        restoreSequence(sequence, state.rows, state.kind ? TerminalKind::LinuxConsole : TerminalKind::Standard,
                        state.cursorRow, state.cursorColumn);
    (void)host::writeAll(state.fd, sequence, length);
    state.displayTaken = 0;
  }
  if (state.modeTaken) {
    // Only what the raw mode flipped goes back, on the mode as it is now: another program on
    // the terminal may have changed the rest.
    terminalMode.putBack(state.fd, TCSADRAIN);
    state.modeTaken = 0;
  }
}

bool takeMode() {
  const host::HeldSignals held;
  state.modeTaken = 1;
  return terminalMode.take(state.fd, rawChange(static_cast<Phase>(state.phase)));
}

// Puts the mode back at once, while the run goes on: nothing of the run's is left in it.
void releaseMode() {
  const host::HeldSignals held;
  terminalMode.putBack(state.fd);
  if (!terminalMode.changed()) state.modeTaken = 0;
}

// Keys waiting when the mode is taken were typed under the user's mode: a CR typed there came
// in as LF when that mode turned CR into NL.
TypeAhead waitingKeys() {
  TypeAhead waiting;
  int bytes = 0;
  if (::ioctl(state.fd, FIONREAD, &bytes) == 0 && bytes > 0) waiting.bytes = bytes;
  waiting.enterAsLineFeed = (terminalMode.toPutBack().input.set & ICRNL) != 0;
  return waiting;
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

// Before a signal ends the process (the host then re-raises it), and at exit.
void putBackBeforeTheEnd() {
  if (state.cleanup != nullptr) state.cleanup();
  giveBack();
}

void onStopSignal(int signo) {
  const int savedErrno = errno;
  giveBack();
  host::raiseWithDefaultAction(signo);  // stops here until continued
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

// A signal the caller chose to ignore (a background job's SIGINT, nohup's SIGHUP) stays so.
void installHandlers() {
  for (const int signo : host::stopSignals) {
    const bool handled = host::handleUnlessIgnored(signo, onStopSignal, SA_RESTART);
    if (signo == SIGTTOU) state.ttouIgnored = !handled;
  }
  (void)host::handleUnlessIgnored(SIGCONT, onContinue, SA_RESTART);
  (void)host::handleUnlessIgnored(SIGWINCH, onWindowChange, SA_RESTART);
  host::installFatalSignalHandlers(putBackBeforeTheEnd);
}

}  // namespace

Facts open() {
  Facts facts;
  state.fd = host::openControllingTerminal();
  if (state.fd < 0) return facts;
  facts.present = true;
  facts.sizeKnown = readWindowSize(facts.columns, facts.rows);
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strncmp(term, "linux", 5) == 0) facts.kind = TerminalKind::LinuxConsole;
  return facts;
}

void start(const Redirection& redirected) {
  installHandlers();
  state.consoleHandle = !redirected.output || !redirected.input;
  state.screenIsOutput = !redirected.output;
  state.keysAlwaysInterrupt = redirected.input;
  if (state.fd < 0) return;
  if (!state.consoleHandle) {
    // A pager in the same pipeline may own the terminal's mode; the run never waits for it.
    state.drawing = inForeground();
    return;
  }
  state.phase = redirected.input ? Listing : Keys;
  // Keys typed before the run started are the prompt's, as a keyboard buffer kept them: the
  // mode is taken without discarding them. A background group waits, stopped, for the terminal.
  for (;;) {
    waitForForeground();
    if (takeMode()) break;
    if (terminalMode.refusal() != 0) {
      state.modeTaken = 0;
      state.phase = Released;
      // Without its mode the keyboard cannot give the prompt its Enter: the prompt reports it.
      if (redirected.input) {
        state.consoleHandle = false;
      } else {
        state.refusal = terminalMode.refusal();
      }
      break;
    }
  }
  state.continued = 0;  // nothing has been drawn yet that a continue could have spoilt
  if (state.modeTaken && !redirected.input) state.typeAhead = waitingKeys();
}

int keyboardRefusal() {
  return state.refusal;
}

TypeAhead takeTypeAhead() {
  const TypeAhead waiting = state.typeAhead;
  state.typeAhead = {};
  return waiting;
}

void keysRead() {
  if (!state.consoleHandle || state.over || state.screenIsOutput || state.phase != Keys) return;
  state.phase = Released;
  releaseMode();
}

void keysWanted() {
  if (!state.consoleHandle || state.over || state.phase != Released || state.refusal != 0) return;
  state.phase = Keys;
  waitForForeground();
  (void)takeMode();
}

void startListing() {
  if (!state.consoleHandle || state.over) return;
  if (!state.screenIsOutput) {
    // No key is read until the end and nothing of the listing goes to the terminal: the mode
    // stays the user's, so a pager that shares the terminal finds it as it left it.
    keysRead();
    return;
  }
  state.phase = Listing;
  waitForForeground();
  (void)takeMode();
}

void startClosingPrompt() {
  if (!state.consoleHandle || state.over) return;
  state.phase = Keys;
  waitForForeground();
  (void)takeMode();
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
      // The shell has usually put its own mode back meanwhile; what the run flipped before the
      // stop and has not put back yet stays what it puts back.
      if (state.phase != Released) (void)takeMode();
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
  const host::HeldSignals held;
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

int descriptor() {
  return state.fd;
}

void discardWaitingKeys() {
  host::discardWaitingKeys(state.fd);
}

}  // namespace zlt2bin::terminal
