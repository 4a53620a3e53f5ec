// Which standard handles are redirected: a file, a pipe, /dev/null or another terminal rather
// than this process's controlling terminal. Learned once at the start of a run; the session
// holds the one copy and every part reads it there.
#pragma once

namespace zlt2bin {

struct Redirection {
  bool output = false;
  bool input = false;
};

}  // namespace zlt2bin
