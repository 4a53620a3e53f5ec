// Owns one file descriptor and closes it once. Platform layer.
#pragma once

namespace host {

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

}  // namespace host
