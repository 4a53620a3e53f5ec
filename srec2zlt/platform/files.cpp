// Each name is first found without regard to case; NAME.ZLT is emptied only once it is known
// not to be NAME.HEX. Platform layer: open, fstat, fcntl, ftruncate, read, ppoll, write, close.
//
// A break only marks, and the check points act on it, so that a conversion that has its bytes
// runs to its end. But a named pipe's open waits for the program at its other end, and its
// read for that program's bytes, and neither may ever come, nor then a check point: so a break
// cuts those waits short, and the run goes on to its next check point. The opens are made with
// SIGINT's handler without SA_RESTART; one that a break cut fails with EINTR, which the ending
// turns into the break's. A named pipe as NAME.HEX is read without waiting, and waits for its
// bytes in a ppoll that alone lets SIGINT in, so no break is missed between the look at the
// mark and the wait; a break with no bytes to read ends the input there. An open has no such
// form: a break in the instant before it starts to wait is acted on at the title, once the
// other program has come.
#include "files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ending.h"
#include "held_signals.h"
#include "interrupted_calls.h"
#include "write_all.h"

namespace srec2zlt {

using host::retryInterrupted;

namespace {

// An interrupted open is made again, unless a break interrupted it.
int openUnlessBreak(const std::string& path, int flags) {
  const BreakCutsCalls breakCuts;
  for (;;) {
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd >= 0 || errno != EINTR || breakIsPending()) return fd;
  }
}

// Opens the path the look-up found; the result fails at step with the open's errno.
OpenResult openAt(const std::string& path, int flags, FileStep step) {
  OpenResult result;
  result.step = step;
  const int fd = openUnlessBreak(path, flags);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  result.file = FileDescriptor(fd);
  return result;
}

int readWithoutWaiting(const FileDescriptor& file) {
  const int flags = retryInterrupted([&] { return ::fcntl(file.get(), F_GETFL); });
  if (flags < 0 || retryInterrupted([&] { return ::fcntl(file.get(), F_SETFL, flags | O_NONBLOCK); }) != 0)
    return errno;
  return 0;
}

struct PipeWait {
  bool cutByBreak = false;
  int error = 0;
};

// Waits until the pipe has bytes or its end, unless a break is pending or comes meanwhile.
PipeWait waitForBytes(const FileDescriptor& file) {
  const host::HeldSignals heldBreak(host::signalSetOf({SIGINT}));
  PipeWait waited;
  if (breakIsPending()) {
    waited.cutByBreak = true;
  } else {
    pollfd entry{file.get(), POLLIN, 0};
    // An interrupted wait (a break, a continue) is looked at again by the caller's next read.
    if (::ppoll(&entry, 1, nullptr, heldBreak.before()) < 0 && errno != EINTR) waited.error = errno;
  }
  return waited;
}

}  // namespace

OpenResult openForReading(const std::string& name) {
  OpenResult result = host::openFound(name, FileStep::OpenInput, [](const std::string& path) {
    return openAt(path, O_RDONLY | O_NOCTTY | O_CLOEXEC, FileStep::OpenInput);
  });
  if (result.error != 0) return result;
  struct stat status {};
  result.error = host::statusOf(result.file.get(), status);
  if (result.error == 0 && S_ISDIR(status.st_mode)) result.error = EISDIR;
  if (result.error == 0 && S_ISFIFO(status.st_mode)) result.error = readWithoutWaiting(result.file);
  if (result.error != 0) result.file = FileDescriptor();
  return result;
}

OpenResult createForWriting(const std::string& name, const FileDescriptor& input) {
  // No O_TRUNC yet: the file is emptied only once it is known not to be NAME.HEX itself, and
  // not to be another run's output.
  struct stat outputStatus {};
  OpenResult result = host::openOutput(
      name, input, FileStep::CreateOutput, host::StandardOutput::Allowed, outputStatus, [](const std::string& path) {
        return openAt(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, FileStep::CreateOutput);
      });
  if (result.error != 0) return result;
  // An empty file is not truncated: that would change nothing, and ext4 would then write the
  // whole new file back at its close (its guard for files rewritten in place).
  if (S_ISREG(outputStatus.st_mode) && outputStatus.st_size > 0 &&
      retryInterrupted([&] { return ::ftruncate(result.file.get(), 0); }) != 0) {
    result.error = errno;
    result.step = FileStep::EmptyOutput;
  }
  if (result.error != 0) result.file = FileDescriptor();
  return result;
}

ReadResult readBlock(const FileDescriptor& file, std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t got = retryInterrupted([&] { return ::read(file.get(), buffer.data(), buffer.size()); });
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    // Only a named pipe is read without waiting: it is empty, and its writer is still there.
    if (errno != EAGAIN) return {0, errno};
    const PipeWait waited = waitForBytes(file);
    if (waited.cutByBreak) return {0, 0};  // the input ends here
    if (waited.error != 0) return {0, waited.error};
  }
}

int writeBlock(const FileDescriptor& file, std::span<const std::uint8_t> bytes) {
  return host::writeAll(file.get(), bytes.data(), bytes.size());
}

}  // namespace srec2zlt
