#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "write_all.h"

namespace zlt2bin {
namespace {

// A file named by the user must not become the controlling terminal, and a named pipe must
// not hold the open while Ctrl-C is still a key: opens do not wait, and the file is then
// switched back to blocking reads and writes.
constexpr int openFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

void waitOnReadsAndWrites(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

OpenResult failed(int errnoValue, FileStep step) {
  return {FileDescriptor(), errnoValue, step};
}

// Creates a missing file empty and closes it. Without O_EXCL, so that a dangling symbolic link
// creates the file it names; another process creating the file meanwhile is fine too.
int createEmpty(const std::string& path) {
  FileDescriptor created(::open(path.c_str(), O_WRONLY | O_CREAT | openFlags, 0666));
  if (!created.isOpen()) return errno;
  return created.close();
}

OpenResult openCreatingMissing(const std::string& path, int access, FileStep openStep, FileStep createStep) {
  FileDescriptor file(::open(path.c_str(), access | openFlags));
  if (!file.isOpen() && errno == ENOENT) {
    if (const int error = createEmpty(path); error != 0) return failed(error, createStep);
    file = FileDescriptor(::open(path.c_str(), access | openFlags));
  }
  if (!file.isOpen()) return failed(errno, openStep);
  waitOnReadsAndWrites(file.get());
  return {std::move(file), 0, openStep};
}

bool sameFile(const struct stat& left, const struct stat& right) {
  return left.st_dev == right.st_dev && left.st_ino == right.st_ino;
}

// What cutOutput() reaches from a signal handler: plain loads and stores that cannot tear.
std::atomic<int> outputToCut{-1};
std::atomic<std::int64_t> outputLength{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free);

}  // namespace

OpenResult openInput(const std::string& systemPath) {
  OpenResult opened = openCreatingMissing(systemPath, O_RDONLY, FileStep::openInput, FileStep::createInput);
  if (opened.error != 0) return opened;
  // Linux opens a directory for reading without complaint; reading it is refused later.
  struct stat status {};
  if (::fstat(opened.file.get(), &status) != 0) return failed(errno, FileStep::openInput);
  if (S_ISDIR(status.st_mode)) return failed(EISDIR, FileStep::openInput);
  return opened;
}

OpenResult openOutput(const std::string& systemPath, const FileDescriptor& input) {
  OpenResult opened = openCreatingMissing(systemPath, O_WRONLY, FileStep::openOutput, FileStep::createOutput);
  if (opened.error != 0) return opened;
  struct stat output {};
  struct stat inputStatus {};
  if (::fstat(opened.file.get(), &output) != 0 || ::fstat(input.get(), &inputStatus) != 0) {
    return failed(errno, FileStep::openOutput);
  }
  if (sameFile(output, inputStatus)) return failed(EACCES, FileStep::openOutput);
  return opened;
}

ssize_t readPairAt(int fd, unsigned char (&pair)[2], off_t offset) {
  ssize_t got;
  do {
    got = ::pread(fd, pair, sizeof pair, offset);
  } while (got < 0 && errno == EINTR);
  for (ssize_t i = got < 0 ? 0 : got; i < 2; ++i) pair[i] = 0x00;
  return got;
}

int writeByteAt(int fd, unsigned char byte, off_t offset) {
  ssize_t put;
  do {
    put = ::pwrite(fd, &byte, 1, offset);
  } while (put < 0 && errno == EINTR);
  if (put == 1) return 0;
  return put == 0 ? host::nothingWritten : errno;
}

void cutAtEveryEnding(int fd) {
  struct stat status {};
  // Devices and pipes have no length to cut.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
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
  // Only a file longer than the bytes written is cut; any other is not touched.
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    outcome = errno;
  } else if (status.st_size > length && ::ftruncate(fd, length) != 0) {
    outcome = errno;
  }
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
