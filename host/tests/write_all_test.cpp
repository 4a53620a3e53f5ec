// Writing a whole buffer: partial writes are completed, failures come back as errno.
#include "write_all.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "child_process.h"
#include "file_descriptor.h"

namespace host {
namespace {

// A pipe takes at most its capacity per write while the reader drains it: more than that
// arrives whole only if every partial write is followed by another.
TEST(WriteAll, CompletesPartialWrites) {
  testing::Pipe pipe = testing::makePipe();
  FileDescriptor& reader = pipe.readEnd;
  FileDescriptor& writer = pipe.writeEnd;
  ASSERT_GT(::fcntl(writer.get(), F_SETPIPE_SZ, 4096), 0);
  std::string sent(300000, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 % 251);
  std::string received;
  std::thread drain([&] {
    char buffer[1000];
    for (ssize_t got; (got = ::read(reader.get(), buffer, sizeof buffer)) > 0;) {
      received.append(buffer, static_cast<std::size_t>(got));
    }
  });
  const int outcome = writeAll(writer.get(), sent);
  writer.close();
  drain.join();
  EXPECT_EQ(outcome, 0);
  EXPECT_TRUE(received == sent) << received.size() << " bytes arrived";
}

TEST(WriteAll, FailureIsTheErrnoAndErrnoIsKept) {
  FileDescriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.isOpen());
  FileDescriptor readOnly(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(readOnly.isOpen());
  errno = EDOM;
  EXPECT_EQ(writeAll(full.get(), "abc"), ENOSPC);
  EXPECT_EQ(writeAll(readOnly.get(), "abc"), EBADF);
  EXPECT_EQ(errno, EDOM);
  EXPECT_EQ(writeAll(readOnly.get(), ""), 0) << "nothing to write is no failure";
}

}  // namespace
}  // namespace host
