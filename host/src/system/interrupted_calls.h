// A system call that a signal interrupted (EINTR) has done nothing yet, so it is made again:
// a signal that arrives during an open, a status query or a cut is never a failure of the run.
// Header only; the calls themselves are the caller's.
#pragma once

#include <cerrno>
#include <type_traits>

namespace host {

// Makes call() until it returns anything but its failure (-1, or a null pointer for the calls
// that return one, such as fdopendir) with errno EINTR, and returns that.
template <typename Call>
auto retryInterrupted(Call call) {
  for (;;) {
    const auto result = call();
    bool failed = false;
    if constexpr (std::is_pointer_v<decltype(result)>) {
      failed = result == nullptr;
    } else {
      failed = result == -1;
    }
    if (!failed || errno != EINTR) return result;
  }
}

}  // namespace host
