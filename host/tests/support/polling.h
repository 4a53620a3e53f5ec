// The one way a test waits: until a condition holds or a deadline passes, never for a time.
#pragma once

#include <chrono>
#include <functional>

namespace host::testing {

// Checks condition until it holds (true) or the limit passes (false). The first checks come
// 1 ms apart and the gap grows to 20 ms, so a quick condition is seen at once and a slow one
// (a tmux capture, say) is not asked for in a busy loop.
bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace host::testing
