#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "interrupted_calls.h"
#include "name_lookup.h"
#include "write_all.h"

namespace zlt2bin {
namespace {

using host::retryInterrupted;

// A file named by the user must not become the controlling terminal, and a named pipe must
// not hold the open while Ctrl-C is still a key: opens do not wait, and the file is then
// switched back to blocking reads and writes.
constexpr int openFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

void waitOnReadsAndWrites(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

OpenAttempt failed(int errnoValue, FileStep step) {
  return {FileDescriptor(), errnoValue, step};
}

int openPath(const std::string& path, int flags) {
  return retryInterrupted([&] { return ::open(path.c_str(), flags | openFlags, 0666); });
}

int statusOf(int fd, struct stat& status) {
  return retryInterrupted([&] { return ::fstat(fd, &status); }) == 0 ? 0 : errno;
}

// Creates a missing file empty and closes it. Without O_EXCL, so that a dangling symbolic link
// creates the file it names; another process creating the file meanwhile is fine too.
int createEmpty(const std::string& path) {
  FileDescriptor created(openPath(path, O_WRONLY | O_CREAT));
  if (!created.isOpen()) return errno;
  return created.close();
}

// Opens the name that the case-insensitive look-up finds for systemPath, creating it first when
// it is missing. A look-up that could not be made (a directory that cannot be listed) fails the
// open: the file may well exist in another spelling, and must not be created beside it.
OpenAttempt openCreatingMissing(const std::string& systemPath, int access, FileStep openStep, FileStep createStep) {
  const host::ResolvedPath resolved = host::resolveIgnoringCase(systemPath);
  if (resolved.error != 0) return failed(resolved.error, openStep);
  const std::string& path = resolved.path;
  FileDescriptor file(openPath(path, access));
  if (!file.isOpen() && errno == ENOENT) {
    if (const int error = createEmpty(path); error != 0) return failed(error, createStep);
    file = FileDescriptor(openPath(path, access));
  }
  if (!file.isOpen()) return failed(errno, openStep);
  waitOnReadsAndWrites(file.get());
  return {std::move(file), 0, openStep};
}

bool sameFile(const struct stat& left, const struct stat& right) {
  return left.st_dev == right.st_dev && left.st_ino == right.st_ino;
}

// Whether the file is the regular file that standard output writes into: the listing would
// then be written into the file that is being read or written at positions (zlt2bin > PROG.zlt
// reads its own listing until the disk is full).
bool isStandardOutput(const struct stat& file) {
  struct stat output {};
  return statusOf(STDOUT_FILENO, output) == 0 && S_ISREG(output.st_mode) && sameFile(file, output);
}

// What cutOutput() reaches from a signal handler: plain loads and stores that cannot tear.
std::atomic<int> outputToCut{-1};
std::atomic<std::int64_t> outputLength{0};
// While lines go to a regular standard output unheld: NAME.bin's length once they are out (-1:
// no such write), and standard output's offset before the write.
std::atomic<std::int64_t> lengthOnceWritten{-1};
std::atomic<std::int64_t> offsetBeforeWrite{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free);

// The null device on Linux: the memory devices' major 1, minor 3.
bool isNullDevice(const struct stat& status) {
  return S_ISCHR(status.st_mode) && major(status.st_rdev) == 1 && minor(status.st_rdev) == 3;
}

}  // namespace

OutputReader standardOutputReader() {
  struct stat status {};
  if (statusOf(STDOUT_FILENO, status) != 0) return OutputReader::Live;
  if (S_ISREG(status.st_mode)) return OutputReader::RegularFile;
  if (isNullDevice(status)) return OutputReader::NullDevice;
  return OutputReader::Live;
}

OpenAttempt openInput(const std::string& systemPath) {
  OpenAttempt opened = openCreatingMissing(systemPath, O_RDONLY, FileStep::OpenInput, FileStep::CreateInput);
  if (opened.error != 0) return opened;
  // Linux opens a directory for reading without complaint; reading it is refused later.
  struct stat status {};
  if (const int error = statusOf(opened.file.get(), status); error != 0) return failed(error, FileStep::OpenInput);
  if (S_ISDIR(status.st_mode)) return failed(EISDIR, FileStep::OpenInput);
  if (isStandardOutput(status)) return failed(EACCES, FileStep::OpenInput);
  return opened;
}

OpenAttempt openOutput(const std::string& systemPath, const FileDescriptor& input) {
  OpenAttempt opened = openCreatingMissing(systemPath, O_WRONLY, FileStep::OpenOutput, FileStep::CreateOutput);
  if (opened.error != 0) return opened;
  struct stat output {};
  struct stat inputStatus {};
  int error = statusOf(opened.file.get(), output);
  if (error == 0) error = statusOf(input.get(), inputStatus);
  if (error == 0 && (sameFile(output, inputStatus) || isStandardOutput(output))) error = EACCES;
  // Another run on the same NAME.bin would write between this run's bytes and cut the file
  // under it: the first run holds it to its end, before a byte is written or anything cut.
  // Devices (/dev/null, /dev/full) are shared by nature and not locked.
  if (error == 0 && S_ISREG(output.st_mode)) error = opened.file.lockExclusively();
  if (error != 0) return failed(error, FileStep::OpenOutput);
  return opened;
}

void cutAtEveryEnding(int fd) {
  struct stat status {};
  // Devices and pipes have no length to cut. A file whose kind cannot be learnt is cut all the
  // same: a failed cut is reported at the normal end, a stale tail never would be.
  if (statusOf(fd, status) == 0 && !S_ISREG(status.st_mode)) return;
  outputLength.store(0);
  outputToCut.store(fd);
}

void noteOutputLength(off_t length) {
  outputLength.store(length);
  lengthOnceWritten.store(-1);
}

void noteOutputLengthOnceWritten(off_t length) {
  offsetBeforeWrite.store(::lseek(STDOUT_FILENO, 0, SEEK_CUR));
  lengthOnceWritten.store(length);
}

int cutOutput() {
  const int fd = outputToCut.load();
  if (fd < 0) return 0;
  auto length = static_cast<off_t>(outputLength.load());
  // A signal's handler runs once the write it came during has returned: the offset tells
  // whether the lines went out (with O_APPEND too, where the write moves it to the end).
  const std::int64_t onceWritten = lengthOnceWritten.load();
  if (onceWritten >= 0 && ::lseek(STDOUT_FILENO, 0, SEEK_CUR) != offsetBeforeWrite.load()) {
    length = static_cast<off_t>(onceWritten);
  }
  const int savedErrno = errno;
  int outcome = 0;
  // A file no longer than the bytes written is not touched. When its length cannot be learnt
  // it is cut anyway: cutting to the bytes written is right whatever the length was.
  struct stat status {};
  const bool longer = statusOf(fd, status) != 0 || status.st_size > length;
  if (longer && retryInterrupted([&] { return ::ftruncate(fd, length); }) != 0) outcome = errno;
  errno = savedErrno;
  return outcome;
}

void stopCutting() {
  outputToCut.store(-1);
}

void cutAndClose(FileDescriptor& output) {
  (void)cutOutput();
  stopCutting();
  (void)output.close();
}

}  // namespace zlt2bin
