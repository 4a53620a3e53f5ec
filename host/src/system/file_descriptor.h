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
  // An interrupted close (EINTR) counts as done: Linux has released the descriptor by then, and
  // every byte written through it had already been handed to the system.
  int close();

  // Takes an exclusive lock on the whole file for as long as this descriptor stays open, of both
  // kinds Linux has: a record lock (of the open file description, so two runs in one process
  // would exclude each other too) and a BSD lock (flock). Returns 0, or EAGAIN when another
  // holder has a lock of either kind on the file, or the errno of another failure. Where the
  // file system has no locks of a kind (ENOLCK, EINVAL, EOPNOTSUPP) that kind is not taken.
  int lockExclusively() const;

 private:
  int fd_ = -1;
};

}  // namespace host
