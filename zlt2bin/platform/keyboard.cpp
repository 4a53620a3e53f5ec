// Platform layer: ppoll and read; the job-control signals are let through only inside the wait.
#include "keyboard.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "held_signals.h"
#include "terminal.h"

namespace zlt2bin {
namespace {

// A lone ESC is the Esc key when nothing follows it within this time.
constexpr int escapeWaitMilliseconds = 100;

}  // namespace

// Waits until the keyboard has a byte; false on a timeout, an error or a window change. A
// continue that comes before or during the wait repaints the screen first: the stop, continue
// and window-change signals are held back except inside ppoll, so none can slip in between the
// look and the wait.
bool TerminalKeys::waitReadable(int fd, int timeoutMilliseconds) {
  sigset_t jobControl = host::signalSetOf({SIGCONT, SIGWINCH});
  for (const int signo : host::stopSignals) sigaddset(&jobControl, signo);
  const timespec timeout{timeoutMilliseconds / 1000, (timeoutMilliseconds % 1000) * 1000000L};
  for (;;) {
    if (terminal::continuedPending()) flusher_.flush();
    int ready = -1;
    int error = EINTR;
    {
      const host::HeldSignals held(jobControl);
      if (terminal::windowChangePending()) return false;
      if (!terminal::continuedPending()) {
        pollfd waiting{fd, POLLIN, 0};
        ready = ::ppoll(&waiting, 1, timeoutMilliseconds < 0 ? nullptr : &timeout, held.before());
        error = errno;
      }
    }
    if (ready > 0) return true;
    if (ready == 0 || error != EINTR) return false;
  }
}

// The keys typed before the mode was taken passed the user's line discipline: an Enter among
// them may have come in as LF, which the editor would pass over.
unsigned char TerminalKeys::typedAhead(unsigned char byte) {
  if (typeAhead_.bytes == 0) return byte;
  --typeAhead_.bytes;
  return byte == '\n' && typeAhead_.enterAsLineFeed ? '\r' : byte;
}

bool TerminalKeys::readByte(int timeoutMilliseconds) {
  const int fd = terminal::descriptor();
  if (fd < 0) return false;
  if (!typeAheadTaken_) {
    typeAhead_ = terminal::takeTypeAhead();
    typeAheadTaken_ = true;
  }
  for (;;) {
    if (!waitReadable(fd, timeoutMilliseconds)) return false;
    unsigned char bytes[64];
    const ssize_t got = ::read(fd, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    for (ssize_t i = 0; i < got; ++i) decoder_.feed(typedAhead(bytes[i]));
    return true;
  }
}

std::optional<Key> TerminalKeys::nextKey() {
  terminal::keysWanted();
  while (!decoder_.hasKey()) {
    // A half-read sequence waits: the rest of it comes after the redraw.
    if (terminal::windowChangePending()) return KeyWindowChanged;
    if (decoder_.awaitingMore()) {
      if (!readByte(escapeWaitMilliseconds) && !terminal::windowChangePending()) decoder_.timeout();
    } else if (!readByte(-1) && !terminal::windowChangePending()) {
      // The terminal has gone (hang-up): there will be no more keys.
      return std::nullopt;
    }
  }
  return decoder_.takeKey();
}

void TerminalKeys::lineRead() {
  terminal::keysRead();
}

void TerminalKeys::discardWaiting() {
  terminal::discardWaitingKeys();
  decoder_ = KeyDecoder();
  typeAhead_ = {};
  typeAheadTaken_ = true;
}

std::optional<Key> RedirectedKeys::nextKey() {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 1) return static_cast<Key>(byte);
    if (got == 0) return std::nullopt;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd waiting{STDIN_FILENO, POLLIN, 0};
      if (::poll(&waiting, 1, -1) >= 0 || errno == EINTR) continue;
    }
    readError_ = errno;
    return std::nullopt;
  }
}

}  // namespace zlt2bin
