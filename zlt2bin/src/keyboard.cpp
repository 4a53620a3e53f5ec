// Reading keys from the terminal or from a redirected standard input.
#include "keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "terminal.h"

namespace zlt2bin {
namespace {

// A lone ESC is the Esc key when nothing follows it within this time.
constexpr int escapeWaitMilliseconds = 100;

}  // namespace

bool TerminalKeys::readByte(int timeoutMilliseconds) {
  const int fd = terminal::keyboardFd();
  if (fd < 0) return false;
  pollfd waiting{fd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&waiting, 1, timeoutMilliseconds);
    if (ready == 0) return false;
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    unsigned char bytes[64];
    const ssize_t got = ::read(fd, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    for (ssize_t i = 0; i < got; ++i) decoder_.feed(bytes[i]);
    return true;
  }
}

std::optional<Key> TerminalKeys::nextKey() {
  while (!decoder_.hasKey()) {
    if (decoder_.awaitingMore()) {
      if (!readByte(escapeWaitMilliseconds)) decoder_.timeout();
    } else if (!readByte(-1)) {
      // The terminal has gone (hang-up): there will be no more keys.
      return std::nullopt;
    }
  }
  return decoder_.takeKey();
}

void TerminalKeys::discardWaiting() {
  terminal::discardWaitingKeys();
  decoder_ = KeyDecoder();
}

std::optional<Key> RedirectedKeys::nextKey() {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 1) return static_cast<Key>(byte);
    if (got < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

}  // namespace zlt2bin
