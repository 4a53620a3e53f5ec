/*
 * Holds one flag through which a signal handler tells the interrupted code of a break.
 */
#include "pending_break.h"

#include <signal.h>

namespace srec2zlt {
namespace {

volatile sig_atomic_t pendingBreak = 0;

}  // namespace

void markPendingBreak() {
  pendingBreak = 1;
}

bool breakIsPending() {
  return pendingBreak != 0;
}

bool takePendingBreak() {
  if (!pendingBreak) return false;
  // Marks set before this clear merge into one break.
  pendingBreak = 0;
  return true;
}

}  // namespace srec2zlt
