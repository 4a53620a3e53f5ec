// The descriptor owner: it closes what it owns exactly once and reports a failed close.
#include "file_descriptor.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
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

}  // namespace
}  // namespace host
