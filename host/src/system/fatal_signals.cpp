#include "fatal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace host {
namespace {

// Set once at start, before any handler is installed; read by the handlers and the ending.
void (*installedPutBack)() = nullptr;

// The signals a tool has given a meaning of its own through handleUnlessIgnored.
bool givenOwnMeaning[NSIG] = {};

// Room for a handler when the main flow has overflowed its own stack.
alignas(16) char alternateStack[64 * 1024];

void runPutBack() {
  if (installedPutBack != nullptr) installedPutBack();
}

void putBackAndEnd(int signalNumber) {
  const int savedErrno = errno;
  runPutBack();
  raiseWithDefaultAction(signalNumber);
  errno = savedErrno;
}

void ignore(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(signalNumber, &action, nullptr);
}

}  // namespace

bool endsProcessByDefault(int signalNumber) {
  switch (signalNumber) {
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
    case SIGPIPE:
    case SIGALRM:
    case SIGTERM:
    case SIGXCPU:
    case SIGXFSZ:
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
      return signalNumber >= SIGRTMIN && signalNumber <= SIGRTMAX;
  }
}

void installFatalSignalHandlers(void (*putBack)()) {
  installedPutBack = putBack;
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ::sigaltstack(&stack, nullptr);
  ignore(SIGPIPE);
  ignore(SIGXFSZ);
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    // PIPE and XFSZ are ignored by now, so they are passed over with the caller's ignored ones.
    if (endsProcessByDefault(signalNumber) && !givenOwnMeaning[signalNumber])
      (void)handleUnlessIgnored(signalNumber, putBackAndEnd, SA_ONSTACK);
  }
  (void)std::atexit(runPutBack);
}

bool handleUnlessIgnored(int signalNumber, void (*handler)(int), int flags) {
  struct sigaction previous {};
  if (::sigaction(signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return false;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigfillset(&action.sa_mask);
  if (::sigaction(signalNumber, &action, nullptr) != 0) return false;
  if (handler != putBackAndEnd) givenOwnMeaning[signalNumber] = true;
  return true;
}

void letHandlerRestartCalls(int signalNumber, void (*handler)(int), bool restart) {
  struct sigaction current {};
  if (::sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != handler) return;
  current.sa_flags = restart ? current.sa_flags | SA_RESTART : current.sa_flags & ~SA_RESTART;
  (void)::sigaction(signalNumber, &current, nullptr);
}

void raiseWithDefaultAction(int signalNumber) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  struct sigaction handled {};
  ::sigaction(signalNumber, &byDefault, &handled);
  // Held while its handler runs, the signal stays pending until it is let through here, and then
  // takes its default action.
  (void)::raise(signalNumber);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signalNumber);
  sigset_t maskBefore;
  ::sigprocmask(SIG_UNBLOCK, &just, &maskBefore);
  ::sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
  ::sigaction(signalNumber, &handled, nullptr);
}

void exitProcess(int status) {
  sigset_t all;
  sigfillset(&all);
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &all, &before);
  runPutBack();
  // A signal that came while the terminal was put back ends the process now, by that signal.
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::_exit(status);
}

}  // namespace host
