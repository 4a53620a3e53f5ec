// A system call that a signal interrupted (EINTR) has done nothing yet, so it is made again:
// a signal that arrives during an open, a status query or a cut is never a failure of the run.
// Header only; the calls themselves are the caller's.
#pragma once

#include <cerrno>

namespace host {

// Makes call() until it returns anything but -1 with errno EINTR, and returns that.
template <typename Call>
auto retryInterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace host
