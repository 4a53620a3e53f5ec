#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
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
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free);

}  // namespace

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

PairRead readPairAt(int fd, unsigned char (&pair)[2], off_t offset) {
  // A read may return fewer bytes than remain (a network or FUSE file system, a signal): the
  // rest is asked for again, so that only the end of the file makes the count short.
  PairRead read;
  while (read.got < 2) {
    const ssize_t more = retryInterrupted([&] {
      return ::pread(fd, pair + read.got, sizeof pair - static_cast<std::size_t>(read.got), offset + read.got);
    });
    if (more < 0) read.error = errno;
    if (more <= 0) break;
    read.got += static_cast<int>(more);
  }
  for (int i = read.got; i < 2; ++i) pair[i] = 0x00;
  return read;
}

int writeByteAt(int fd, unsigned char byte, off_t offset) {
  const ssize_t put = retryInterrupted([&] { return ::pwrite(fd, &byte, 1, offset); });
  if (put == 1) return 0;
  return put == 0 ? host::nothingWritten : errno;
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
  outputLength.store(length, std::memory_order_relaxed);
}

int cutOutput() {
  const int fd = outputToCut.load();
  if (fd < 0) return 0;
  const auto length = static_cast<off_t>(outputLength.load());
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
