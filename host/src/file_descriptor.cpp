#include "file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "interrupted_calls.h"

namespace host {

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
  if (result == 0 || errno == EINTR) return 0;
  return errno;
}

int FileDescriptor::lockExclusively() const {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;  // from the start, l_len 0: to any end the file grows to
  if (retryInterrupted([&] { return ::fcntl(fd_, F_OFD_SETLK, &whole); }) == 0) return 0;
  // F_OFD_SETLK names a lock that another holds EAGAIN or EACCES, as F_SETLK does.
  if (errno == EAGAIN || errno == EACCES) return EAGAIN;
  if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) return 0;
  return errno;
}

}  // namespace host
