// For tests that start a program: in the child, between fork and exec, every signal is set to
// its default action and none is blocked, as a shell starts a program, so that the test never
// supplies a disposition the program should set itself. Async-signal-safe.
#pragma once

#include <signal.h>

namespace host::testing {

inline void resetSignalsToDefault() {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int signo = 1; signo < NSIG; ++signo) ::sigaction(signo, &byDefault, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace host::testing
