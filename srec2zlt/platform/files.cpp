// Each name is first found without regard to case; NAME.ZLT is emptied only once it is known
// not to be NAME.HEX. Platform layer: open, fstat, ftruncate, read, write, close.
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "interrupted_calls.h"
#include "name_lookup.h"
#include "write_all.h"

namespace srec2zlt {

using host::retryInterrupted;

namespace {

// Opens the name the case-insensitive look-up finds; a look-up that could not be made fails the
// open with its errno.
OpenResult openResolved(const std::string& name, int flags, FileStep step) {
  const host::ResolvedPath resolved = host::resolveIgnoringCase(name);
  OpenResult result;
  result.step = step;
  result.directoryMissing = resolved.directoryMissing;
  if (resolved.error != 0) {
    result.error = resolved.error;
    return result;
  }
  const int fd = retryInterrupted([&] { return ::open(resolved.path.c_str(), flags, 0666); });
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  result.file = FileDescriptor(fd);
  return result;
}

int statusOf(const FileDescriptor& file, struct stat& status) {
  return retryInterrupted([&] { return ::fstat(file.get(), &status); }) == 0 ? 0 : errno;
}

}  // namespace

OpenResult openForReading(const std::string& name) {
  OpenResult result = openResolved(name, O_RDONLY | O_NOCTTY | O_CLOEXEC, FileStep::OpenInput);
  if (result.error != 0) return result;
  struct stat status {};
  result.error = statusOf(result.file, status);
  if (result.error == 0 && S_ISDIR(status.st_mode)) result.error = EISDIR;
  if (result.error != 0) result.file = FileDescriptor();
  return result;
}

OpenResult createForWriting(const std::string& name, const FileDescriptor& input) {
  // No O_TRUNC yet: the file is emptied only once it is known not to be NAME.HEX itself, and
  // not to be another run's output.
  OpenResult result = openResolved(name, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, FileStep::CreateOutput);
  if (result.error != 0) return result;
  struct stat outputStatus {};
  struct stat inputStatus {};
  result.error = statusOf(result.file, outputStatus);
  if (result.error == 0) result.error = statusOf(input, inputStatus);
  if (result.error == 0 && outputStatus.st_dev == inputStatus.st_dev && outputStatus.st_ino == inputStatus.st_ino) {
    result.error = EACCES;
  }
  // Another run that writes the same NAME.ZLT (make -j with one target twice) holds it to its
  // end: this one is refused before it empties the file. Devices and pipes are shared by nature
  // and not locked.
  if (result.error == 0 && S_ISREG(outputStatus.st_mode)) result.error = result.file.lockExclusively();
  // An empty file is not truncated: that would change nothing, and ext4 would then write the
  // whole new file back at its close (its guard for files rewritten in place).
  if (result.error == 0 && S_ISREG(outputStatus.st_mode) && outputStatus.st_size > 0 &&
      retryInterrupted([&] { return ::ftruncate(result.file.get(), 0); }) != 0) {
    result.error = errno;
    result.step = FileStep::EmptyOutput;
  }
  if (result.error != 0) result.file = FileDescriptor();
  return result;
}

ReadResult readBlock(const FileDescriptor& file, std::span<std::uint8_t> buffer) {
  const ssize_t got = retryInterrupted([&] { return ::read(file.get(), buffer.data(), buffer.size()); });
  if (got < 0) return {0, errno};
  return {static_cast<std::size_t>(got), 0};
}

int writeBlock(const FileDescriptor& file, std::span<const std::uint8_t> bytes) {
  return host::writeAll(file.get(), bytes.data(), bytes.size());
}

}  // namespace srec2zlt
