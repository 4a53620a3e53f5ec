// NAME.HEX and NAME.ZLT on the system: a file-descriptor owner and the few file operations the
// run makes, each reporting errno. Platform layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace srec2zlt {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // Closes and reports the outcome: 0 or errno.
  int close();

 private:
  int fd_ = -1;
};

struct OpenResult {
  FileDescriptor file;
  int error = 0;                  // errno when the file could not be opened
  bool directoryMissing = false;  // the lookup found a directory of the path missing
};

// Opens NAME.HEX read-only. A directory is refused (EISDIR) as the old system refused it.
OpenResult openForReading(const std::string& name);

// Creates NAME.ZLT, or empties the existing one in place (found without regard to case). The
// file that input is open on is refused (EACCES) instead of being emptied under it.
OpenResult createForWriting(const std::string& name, const FileDescriptor& input);

struct ReadResult {
  std::size_t count = 0;  // 0 at the end of the file
  int error = 0;
};

ReadResult readBlock(const FileDescriptor& file, std::span<std::uint8_t> buffer);

// Hands the bytes to the system: 0, errno, or shortWrite when a write took nothing.
int writeAll(const FileDescriptor& file, std::span<const std::uint8_t> bytes);

}  // namespace srec2zlt
