// Hands a whole buffer to the system, write after write. Platform layer; async-signal-safe.
#pragma once

#include <cstddef>
#include <string_view>

#include "errno_rows.h"

namespace host {

// Writes until every byte is taken: a write that takes part of the bytes (a pipe, a terminal)
// is followed by one for the rest, and EINTR is retried. Returns 0, the errno of a failed write,
// or nothingWritten. errno is left as it was.
int writeAll(int fd, const void* bytes, std::size_t size);

inline int writeAll(int fd, std::string_view text) {
  return writeAll(fd, text.data(), text.size());
}

}  // namespace host
