// The two files of a run on Linux: the file-descriptor owner, the case-insensitive lookup,
// opening (creating a missing file first) and the positioned reads and writes. The only file of
// the name and file layers that makes system calls.
#pragma once

#include <sys/types.h>

#include <string>

namespace zlt2bin {

// Owns one file descriptor and closes it once.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();  // closes without a word; close() first where the outcome matters

  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // Returns 0, or the errno of a failed close. Either way the descriptor is gone afterwards.
  int close();

 private:
  int fd_ = -1;
};

// The path with each existing component in its spelling on disk: the exact spelling when it
// exists, else the first case-insensitive (ASCII) match in byte order of the names. From the
// first component that does not exist on, the given spelling stays. "." and ".." pass through.
std::string findExisting(const std::string& path);

struct Opened {
  FileDescriptor file;
  int errorNumber = 0;  // 0, or the error number of the failed open or create
};

// Opens the existing file read-only; a missing one is first created empty (mode 0666 less the
// umask) and closed. A directory of that name is refused.
Opened openInput(const std::string& systemPath);

// The same for writing only. An existing file is not shortened.
Opened openOutput(const std::string& systemPath);

// One positioned read of 2 bytes at offset; the bytes it did not get are set to 0x00. Returns
// the count read (0, 1 or 2), or -1 with errno set.
ssize_t readPairAt(int fd, unsigned char (&pair)[2], off_t offset);

// One positioned write of 1 byte at offset. Returns 0, 61 when nothing was written, or the
// error number of the errno.
int writeByteAt(int fd, unsigned char byte, off_t offset);

}  // namespace zlt2bin
