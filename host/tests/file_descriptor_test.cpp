// The descriptor owner: it closes what it owns exactly once and reports a failed close.
#include "file_descriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <utility>

namespace host {
namespace {

bool isOpenDescriptor(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(FileDescriptor, ClosesWhatItOwnsExactlyOnce) {
  const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  {
    FileDescriptor a(first);
    FileDescriptor b(std::move(a));
    // A moved-from owner holds nothing.
    EXPECT_EQ(a.get(), -1);  // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    EXPECT_EQ(b.get(), first);
    FileDescriptor c(second);
    c = std::move(b);  // the descriptor c held is closed
    EXPECT_FALSE(isOpenDescriptor(second));
    EXPECT_TRUE(isOpenDescriptor(first));
    EXPECT_EQ(c.get(), first);
  }
  EXPECT_FALSE(isOpenDescriptor(first));

  const int third = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(third, 0);
  FileDescriptor d(third);
  EXPECT_EQ(d.close(), 0);
  EXPECT_FALSE(isOpenDescriptor(third));
  EXPECT_EQ(d.close(), 0);
  EXPECT_FALSE(d.isOpen());
}

TEST(FileDescriptor, CloseReportsTheFailure) {
  int unused = 1000;
  while (isOpenDescriptor(unused)) ++unused;
  FileDescriptor stale(unused);
  EXPECT_EQ(stale.close(), EBADF);
  EXPECT_EQ(stale.close(), 0);
}

// The lock belongs to the open file description: a second open of the same file, even in this
// process, is refused until the first is closed. Devices are not locked by the callers.
TEST(FileDescriptor, ExclusiveLockHoldsUntilTheClose) {
  char name[] = "/tmp/host-lock-XXXXXX";
  const int created = ::mkstemp(name);
  ASSERT_GE(created, 0);
  FileDescriptor first(created);
  FileDescriptor second(::open(name, O_WRONLY | O_CLOEXEC));
  ::unlink(name);
  ASSERT_TRUE(second.isOpen());
  EXPECT_EQ(first.lockExclusively(), 0);
  EXPECT_EQ(first.lockExclusively(), 0) << "taken again by its holder";
  EXPECT_EQ(second.lockExclusively(), EAGAIN);
  EXPECT_EQ(first.close(), 0);
  EXPECT_EQ(second.lockExclusively(), 0);
}

// A holder of either kind of lock refuses the lock, and once it lets go the lock is taken: a
// BSD lock (flock) and a record lock of the process (lockf) on another open of the file.
TEST(FileDescriptor, ExclusiveLockIsRefusedByEitherKindOfHolder) {
  struct Holder {
    const char* what;
    std::function<int(int fd)> take;
    std::function<int(int fd)> release;
  };
  const Holder holders[] = {
      {"flock", [](int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }, [](int fd) { return ::flock(fd, LOCK_UN); }},
      {"lockf", [](int fd) { return ::lockf(fd, F_TLOCK, 0); }, [](int fd) { return ::lockf(fd, F_ULOCK, 0); }},
  };
  for (const Holder& holder : holders) {
    char name[] = "/tmp/host-lock-XXXXXX";
    const int created = ::mkstemp(name);
    ASSERT_GE(created, 0);
    const FileDescriptor held(created);
    const FileDescriptor locking(::open(name, O_WRONLY | O_CLOEXEC));
    ::unlink(name);
    ASSERT_TRUE(locking.isOpen());
    ASSERT_EQ(holder.take(held.get()), 0) << holder.what;
    EXPECT_EQ(locking.lockExclusively(), EAGAIN) << holder.what;
    ASSERT_EQ(holder.release(held.get()), 0) << holder.what;
    EXPECT_EQ(locking.lockExclusively(), 0) << holder.what;
    EXPECT_NE(holder.take(held.get()), 0) << holder.what << ": the lock is of this kind too";
  }
}

}  // namespace
}  // namespace host
