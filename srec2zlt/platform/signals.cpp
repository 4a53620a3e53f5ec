// Signal handlers: they set the pending-break mark, end the run, or put the terminal mode back
// and end the process, and touch nothing else.
#include "signals.h"

#include <signal.h>

#include "console_writer.h"
#include "ending.h"

namespace srec2zlt {

namespace {

volatile sig_atomic_t pendingBreak = 0;

// The faults raised by the instruction that runs: a handler must not hold them off, or a fault
// inside it would have nowhere to go.
constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// The other signals whose default action ends the process, apart from INT, TERM and HUP, which
// keep their own meaning, and PIPE and XFSZ, which are ignored. The real-time signals are added
// at run time.
constexpr int otherEndingSignals[] = {SIGQUIT,   SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGSTKFLT,
                                      SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR};

void markBreak(int) {
  pendingBreak = 1;
}

void endByInterruptRequest(int) {
  endRun(exitAfterBreak);
}

void takeModeAgain(int) {
  takeTerminalMode();
}

void restoreAndEndBySignal(int signalNumber) {
  restoreTerminalMode();
  struct sigaction fallBack {};
  fallBack.sa_handler = SIG_DFL;
  sigemptyset(&fallBack.sa_mask);
  sigaction(signalNumber, &fallBack, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  (void)raise(signalNumber);
}

// While one handler runs, no other handler that touches the terminal or ends the run may start.
sigset_t heldOffInHandlers() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGCONT}) sigaddset(&held, signalNumber);
  for (const int signalNumber : otherEndingSignals) sigaddset(&held, signalNumber);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) sigaddset(&held, signalNumber);
  return held;
}

bool ignoredByCaller(int signalNumber) {
  struct sigaction current {};
  return sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void install(int signalNumber, void (*handler)(int), int flags, const sigset_t& held) {
  if (ignoredByCaller(signalNumber)) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  action.sa_mask = held;
  sigaction(signalNumber, &action, nullptr);
}

void ignore(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void installSignalHandlers() {
  pendingBreak = 0;
  const sigset_t held = heldOffInHandlers();
  install(SIGINT, markBreak, SA_RESTART, held);
  install(SIGTERM, endByInterruptRequest, 0, held);
  install(SIGHUP, endByInterruptRequest, 0, held);
  install(SIGCONT, takeModeAgain, SA_RESTART, held);
  for (const int signalNumber : faultSignals) install(signalNumber, restoreAndEndBySignal, 0, held);
  for (const int signalNumber : otherEndingSignals) install(signalNumber, restoreAndEndBySignal, 0, held);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
    install(signalNumber, restoreAndEndBySignal, 0, held);
  ignore(SIGPIPE);
  ignore(SIGXFSZ);
}

bool takePendingBreak() {
  if (!pendingBreak) return false;
  pendingBreak = 0;
  return true;
}

}  // namespace srec2zlt
