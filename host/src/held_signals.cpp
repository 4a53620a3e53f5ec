/*
 * Blocks signals on construction and restores the saved mask on destruction, so nested guards must
 * end in reverse order.
 */
#include "held_signals.h"

#include <initializer_list>

namespace host {

HeldSignals::HeldSignals(Stops stops) {
  sigset_t held;
  sigfillset(&held);
  if (stops == Stops::LetThrough) {
    for (const int signalNumber : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT}) sigdelset(&held, signalNumber);
  }
  ::sigprocmask(SIG_BLOCK, &held, &before_);
}

HeldSignals::~HeldSignals() {
  ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace host
