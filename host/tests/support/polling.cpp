/*
 * Polls on the caller's thread, with the deadline read only after a failed check, so even a zero
 * limit checks once.
 */
#include "polling.h"

#include <algorithm>
#include <thread>

namespace host::testing {

bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::chrono::milliseconds gap(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(gap);
    // Gaps run 1, 2, 4, 8, 16, then stay at 20 ms.
    gap = std::min(gap * 2, std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace host::testing
