// The held-signals guard: a signal raised inside it is handled once it ends, and the mask the
// guard found is the mask it leaves.
#include "held_signals.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "child_process.h"

namespace host {
namespace {

volatile sig_atomic_t handled = 0;

void count(int) {
  handled = handled + 1;
}

TEST(HeldSignals, ASignalInsideWaitsForTheEndAndTheMaskIsKept) {
  const auto outcome = testing::runInChild([] {
    (void)::signal(SIGUSR1, count);
    (void)::signal(SIGTERM, count);
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    ::sigprocmask(SIG_BLOCK, &usr2, nullptr);  // held by the caller before the guard
    {
      const HeldSignals held;
      (void)::raise(SIGUSR1);
      (void)::raise(SIGTERM);
      if (handled != 0) return 1;
    }
    if (handled != 2) return 2;
    sigset_t now;
    ::sigprocmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, SIGUSR2) == 1 && sigismember(&now, SIGUSR1) == 0 ? 0 : 3;
  });
  EXPECT_EQ(outcome.exitStatus, 0);
}

}  // namespace
}  // namespace host
