/*
 * Loops over write, moving the pointer and remaining count by what each call took; size 0 returns
 * 0 without a call.
 */
#include "write_all.h"

#include <unistd.h>

#include <cerrno>

namespace host {

int writeAll(int fd, const void* bytes, std::size_t size) {
  const int savedErrno = errno;
  const char* next = static_cast<const char*>(bytes);
  int outcome = 0;
  while (size > 0) {
    const ssize_t taken = ::write(fd, next, size);
    if (taken < 0 && errno == EINTR) continue;
    if (taken <= 0) {
      // A zero return sets no errno, so it has its own code.
      outcome = taken == 0 ? nothingWritten : errno;
      break;
    }
    next += taken;
    size -= static_cast<std::size_t>(taken);
  }
  errno = savedErrno;
  return outcome;
}

}  // namespace host
