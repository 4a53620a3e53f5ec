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

OpenResult failed(int errnoValue, FileStep step) {
  OpenResult result;
  result.error = errnoValue;
  result.step = step;
  return result;
}

int openPath(const std::string& path, int flags) {
  return retryInterrupted([&] { return ::open(path.c_str(), flags | openFlags, 0666); });
}

// Creates a missing file empty and closes it. Without O_EXCL, so that a dangling symbolic link
// creates the file it names; another process creating the file meanwhile is fine too.
int createEmpty(const std::string& path) {
  FileDescriptor created(openPath(path, O_WRONLY | O_CREAT));
  if (!created.isOpen()) return errno;
  return created.close();
}

// Opens the path the case-insensitive look-up found, creating it first when it is missing.
OpenResult openCreatingMissing(const std::string& path, int access, FileStep openStep, FileStep createStep) {
  FileDescriptor file(openPath(path, access));
  if (!file.isOpen() && errno == ENOENT) {
    if (const int error = createEmpty(path); error != 0) return failed(error, createStep);
    file = FileDescriptor(openPath(path, access));
  }
  if (!file.isOpen()) return failed(errno, openStep);
  waitOnReadsAndWrites(file.get());
  OpenResult opened;
  opened.file = std::move(file);
  opened.step = openStep;
  return opened;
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
  if (host::statusOf(STDOUT_FILENO, status) != 0) return OutputReader::Live;
  if (S_ISREG(status.st_mode)) return OutputReader::RegularFile;
  if (isNullDevice(status)) return OutputReader::NullDevice;
  return OutputReader::Live;
}

std::string currentDirectory() {
  std::string directory(256, '\0');
  while (::getcwd(directory.data(), directory.size()) == nullptr) {
    if (errno != ERANGE) return {};
    directory.resize(directory.size() * 2);
  }
  directory.resize(directory.find('\0'));
  return directory;
}

// A look-up that could not be made (a directory that cannot be listed) fails the open: the file
// may well exist in another spelling, and must not be created beside it.
OpenResult openInput(const std::string& systemPath) {
  OpenResult opened = host::openFound(systemPath, FileStep::OpenInput, [](const std::string& path) {
    return openCreatingMissing(path, O_RDONLY, FileStep::OpenInput, FileStep::CreateInput);
  });
  if (opened.error != 0) return opened;
  // Linux opens a directory for reading without complaint; reading it is refused later.
  struct stat status {};
  if (const int error = host::statusOf(opened.file.get(), status); error != 0)
    return failed(error, FileStep::OpenInput);
  if (S_ISDIR(status.st_mode)) return failed(EISDIR, FileStep::OpenInput);
  if (host::isStandardOutput(status)) return failed(EACCES, FileStep::OpenInput);
  return opened;
}

OpenResult openOutput(const std::string& systemPath, const FileDescriptor& input) {
  struct stat status {};
  return host::openOutput(systemPath, input, FileStep::OpenOutput, host::StandardOutput::Refused, status,
                          [](const std::string& path) {
                            return openCreatingMissing(path, O_WRONLY, FileStep::OpenOutput, FileStep::CreateOutput);
                          });
}

void cutAtEveryEnding(int fd) {
  struct stat status {};
  // Devices and pipes have no length to cut. A file whose kind cannot be learnt is cut all the
  // same: a failed cut is reported at the normal end, a stale tail never would be.
  if (host::statusOf(fd, status) == 0 && !S_ISREG(status.st_mode)) return;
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
  const bool longer = host::statusOf(fd, status) != 0 || status.st_size > length;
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
