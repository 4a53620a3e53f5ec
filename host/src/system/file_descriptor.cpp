#include "file_descriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "interrupted_calls.h"

namespace host {
namespace {

// A lock that the file system does not keep is no refusal: the run goes on unlocked.
bool noLocksHere(int error) {
  return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP;
}

// The kind that fcntl and lockf(3) take, and that another run of these tools holds.
int takeRecordLock(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;  // from the start, l_len 0: to any end the file grows to
  if (retryInterrupted([&] { return ::fcntl(fd, F_OFD_SETLK, &whole); }) == 0) return 0;
  // F_OFD_SETLK names a lock that another holds EAGAIN or EACCES, as F_SETLK does.
  if (errno == EAGAIN || errno == EACCES) return EAGAIN;
  return noLocksHere(errno) ? 0 : errno;
}

// The kind that flock(2) and flock(1) take. A local file system keeps it apart from record
// locks, so neither kind sees the other; where flock is made of a record lock (NFS), it is one
// on the same open file description, which does not refuse its own holder.
int takeBsdLock(int fd) {
  if (retryInterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) return 0;
  if (errno == EWOULDBLOCK) return EAGAIN;
  return noLocksHere(errno) ? 0 : errno;
}

}  // namespace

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
  if (const int error = takeRecordLock(fd_); error != 0) return error;
  return takeBsdLock(fd_);
}

}  // namespace host
