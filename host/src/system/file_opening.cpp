#include "file_opening.h"

#include <unistd.h>

#include <cerrno>

#include "interrupted_calls.h"

namespace host {

int statusOf(int fd, struct stat& status) {
  return retryInterrupted([&] { return ::fstat(fd, &status); }) == 0 ? 0 : errno;
}

bool sameFile(const struct stat& left, const struct stat& right) {
  return left.st_dev == right.st_dev && left.st_ino == right.st_ino;
}

// The listing would otherwise be written into the file that is read or written (zlt2bin >
// PROG.zlt reads its own listing until the disk is full).
bool isStandardOutput(const struct stat& file) {
  struct stat output {};
  return statusOf(STDOUT_FILENO, output) == 0 && S_ISREG(output.st_mode) && sameFile(file, output);
}

int claimOutput(const FileDescriptor& output, const FileDescriptor& input, StandardOutput standardOutput,
                struct stat& status) {
  struct stat inputStatus {};
  int error = statusOf(output.get(), status);
  if (error == 0) error = statusOf(input.get(), inputStatus);
  if (error == 0 && sameFile(status, inputStatus)) error = EACCES;
  if (error == 0 && standardOutput == StandardOutput::Refused && isStandardOutput(status)) error = EACCES;
  // Another run on the same output (make -j with one target twice) would write between this
  // run's bytes, or empty the file under it: the first run holds it to its end.
  if (error == 0 && S_ISREG(status.st_mode)) error = output.lockExclusively();
  return error;
}

}  // namespace host
