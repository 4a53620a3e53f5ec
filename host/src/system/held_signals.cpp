/*
 * Blocks signals through the process mask; each guard saves the mask it found and its destructor
 * puts that back, so nested guards must end in reverse order.
 */
#include "held_signals.h"

namespace host {

sigset_t signalSetOf(std::initializer_list<int> signalNumbers) {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signalNumber : signalNumbers) sigaddset(&signals, signalNumber);
  return signals;
}

HeldSignals::HeldSignals(Stops stops) {
  sigset_t held;
  sigfillset(&held);
  if (stops == Stops::LetThrough) {
    for (const int signalNumber : stopSignals) sigdelset(&held, signalNumber);
    sigdelset(&held, SIGCONT);
  }
  ::sigprocmask(SIG_BLOCK, &held, &before_);
}

HeldSignals::HeldSignals(const sigset_t& signals) {
  ::sigprocmask(SIG_BLOCK, &signals, &before_);
}

// Setting the saved mask, not unblocking, keeps signals blocked that were already blocked before.
HeldSignals::~HeldSignals() {
  ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}

void holdUntilTheEnd(const sigset_t& signals) {
  ::sigprocmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace host
