// The two files of a run on Linux: the file-descriptor owner, the case-insensitive lookup,
// opening (creating a missing file first) and the positioned reads and writes.
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "error_mapping.h"

namespace zlt2bin {

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  close();
}

int FileDescriptor::close() {
  if (fd_ < 0) return 0;
  // Linux releases the descriptor even when close fails, EINTR included, so it is never retried.
  const int result = ::close(std::exchange(fd_, -1));
  return result == 0 ? 0 : errno;
}

namespace {

// A file named by the user must not become the controlling terminal, and a named pipe must
// not hold the open while Ctrl-C is still a key: opens do not wait, and the file is then
// switched back to blocking reads and writes.
constexpr int openFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

void waitOnReadsAndWrites(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// ASCII letters only, whatever the locale: the names are byte strings.
unsigned char foldCase(unsigned char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
}

bool sameIgnoringCase(const char* name, const std::string& wanted) {
  std::size_t i = 0;
  for (; name[i] != '\0' && i < wanted.size(); ++i) {
    if (foldCase(static_cast<unsigned char>(name[i])) != foldCase(static_cast<unsigned char>(wanted[i]))) {
      return false;
    }
  }
  return name[i] == '\0' && i == wanted.size();
}

bool entryExists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The smallest name in byte order among those in directory that match component but for case.
std::optional<std::string> matchIgnoringCase(const std::string& directory, const std::string& component) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!sameIgnoringCase(entry->d_name, component)) continue;
    if (!best || std::strcmp(entry->d_name, best->c_str()) < 0) best = entry->d_name;
  }
  return best;
}

Opened failed(int errnoValue, FileStep step) {
  return {FileDescriptor(), errorNumberFor(errnoValue, step)};
}

// Creates a missing file empty and closes it. Another process creating it meanwhile is fine.
int createEmpty(const std::string& path) {
  FileDescriptor created(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | openFlags, 0666));
  if (!created.isOpen()) return errno == EEXIST ? 0 : errno;
  return created.close();
}

Opened openCreatingMissing(const std::string& path, int access, FileStep openStep, FileStep createStep) {
  FileDescriptor file(::open(path.c_str(), access | openFlags));
  if (!file.isOpen() && errno == ENOENT) {
    if (const int error = createEmpty(path); error != 0) return failed(error, createStep);
    file = FileDescriptor(::open(path.c_str(), access | openFlags));
  }
  if (!file.isOpen()) return failed(errno, openStep);
  waitOnReadsAndWrites(file.get());
  return {std::move(file), 0};
}

}  // namespace

std::string findExisting(const std::string& path) {
  std::string found = !path.empty() && path.front() == '/' ? "/" : "";
  bool lookingUp = true;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    const std::string directory = found.empty() ? "." : found;
    if (!found.empty() && found.back() != '/') found += '/';
    if (lookingUp && component != "." && component != ".." && !entryExists(found + component)) {
      const std::optional<std::string> match = matchIgnoringCase(directory, component);
      if (match) {
        found += *match;
        continue;
      }
      // Nothing below a missing component can exist.
      lookingUp = false;
    }
    found += component;
  }
  return found.empty() ? path : found;
}

Opened openInput(const std::string& systemPath) {
  Opened opened = openCreatingMissing(systemPath, O_RDONLY, FileStep::OpenInput, FileStep::CreateInput);
  if (opened.errorNumber != 0) return opened;
  // Linux opens a directory for reading without complaint; reading it is refused later.
  struct stat status {};
  if (::fstat(opened.file.get(), &status) != 0) return failed(errno, FileStep::OpenInput);
  if (S_ISDIR(status.st_mode)) return failed(EISDIR, FileStep::OpenInput);
  return opened;
}

Opened openOutput(const std::string& systemPath) {
  return openCreatingMissing(systemPath, O_WRONLY, FileStep::OpenOutput, FileStep::CreateOutput);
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
  // Nothing written without an error: the device is full.
  if (put == 0) return errorDiskFull;
  return errorNumberFor(errno, FileStep::Write);
}

}  // namespace zlt2bin
