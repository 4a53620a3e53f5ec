#include "held_signals.h"

namespace host {

HeldSignals::HeldSignals(Stops stops) {
  sigset_t held;
  sigfillset(&held);
  if (stops == Stops::LetThrough) {
    for (const int signalNumber : stopSignals) sigdelset(&held, signalNumber);
    sigdelset(&held, SIGCONT);
  }
  ::sigprocmask(SIG_BLOCK, &held, &before_);
}

HeldSignals::~HeldSignals() {
  ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace host
