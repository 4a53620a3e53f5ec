// Each name is first found without regard to case; NAME.ZLT is emptied only once it is known
// not to be NAME.HEX. Platform layer: open, fstat, ftruncate, read, write, close.
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "name_lookup.h"
#include "write_all.h"

namespace srec2zlt {

OpenResult openForReading(const std::string& name) {
  const host::ResolvedPath resolved = host::resolveIgnoringCase(name);
  OpenResult result;
  result.directoryMissing = resolved.directoryMissing;
  const int fd = ::open(resolved.path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  result.file = FileDescriptor(fd);
  struct stat status;
  if (fstat(fd, &status) != 0) {
    result.error = errno;
  } else if (S_ISDIR(status.st_mode)) {
    result.error = EISDIR;
  }
  if (result.error != 0) result.file = FileDescriptor();
  return result;
}

OpenResult createForWriting(const std::string& name, const FileDescriptor& input) {
  const host::ResolvedPath resolved = host::resolveIgnoringCase(name);
  OpenResult result;
  result.directoryMissing = resolved.directoryMissing;
  // No O_TRUNC yet: the file is emptied only once it is known not to be NAME.HEX itself.
  const int fd = ::open(resolved.path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  result.file = FileDescriptor(fd);
  struct stat outputStatus;
  struct stat inputStatus;
  // An empty file is not truncated: that would change nothing, and ext4 would then write the
  // whole new file back at its close (its guard for files rewritten in place).
  if (fstat(fd, &outputStatus) != 0 || fstat(input.get(), &inputStatus) != 0) {
    result.error = errno;
  } else if (outputStatus.st_dev == inputStatus.st_dev && outputStatus.st_ino == inputStatus.st_ino) {
    result.error = EACCES;
  } else if (S_ISREG(outputStatus.st_mode) && outputStatus.st_size > 0 && ftruncate(fd, 0) != 0) {
    result.error = errno;
  }
  if (result.error != 0) result.file = FileDescriptor();
  return result;
}

ReadResult readBlock(const FileDescriptor& file, std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

int writeBlock(const FileDescriptor& file, std::span<const std::uint8_t> bytes) {
  return host::writeAll(file.get(), bytes.data(), bytes.size());
}

}  // namespace srec2zlt
