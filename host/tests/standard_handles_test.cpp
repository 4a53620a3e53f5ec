// Standard handles closed at start, and the console test. Each case runs in a child of its own,
// which reports by its exit status, so the test process keeps its own handles and terminal.
#include "standard_handles.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "child_process.h"

namespace host {
namespace {

int inChild(const std::function<int()>& check) {
  return testing::runInChild(check).exitStatus;
}

bool isDevNull(int fd, int accessMode) {
  struct stat handle {};
  struct stat devNull {};
  if (::fstat(fd, &handle) != 0 || ::stat("/dev/null", &devNull) != 0) return false;
  return S_ISCHR(handle.st_mode) && handle.st_rdev == devNull.st_rdev &&
         (::fcntl(fd, F_GETFL) & O_ACCMODE) == accessMode;
}

TEST(OpenClosedStandardHandles, OpensEachClosedOneOnDevNullAndLeavesTheOthers) {
  struct Case {
    const char* closed;  // the handles closed before the call, as digits
  };
  for (const Case& c : {Case{""}, Case{"0"}, Case{"1"}, Case{"2"}, Case{"01"}, Case{"012"}}) {
    SCOPED_TRACE(std::string("closed: ") + c.closed);
    const std::string closed = c.closed;
    const int outcome = inChild([&closed] {
      // Every handle starts as one end of a pipe, so the ones left open can be told apart.
      int ends[2];
      if (::pipe(ends) != 0) return 10;
      for (int fd = 0; fd <= 2; ++fd) ::dup2(fd == 0 ? ends[0] : ends[1], fd);
      ::close(ends[0]);
      ::close(ends[1]);
      for (char digit : closed) ::close(digit - '0');
      openClosedStandardHandles();
      const int accessModes[] = {O_RDONLY, O_WRONLY, O_WRONLY};
      for (int fd = 0; fd <= 2; ++fd) {
        const bool wasClosed = closed.find(static_cast<char>('0' + fd)) != std::string::npos;
        struct stat status {};
        if (::fstat(fd, &status) != 0) return 20 + fd;
        if (wasClosed != isDevNull(fd, accessModes[fd])) return 30 + fd;
        if (!wasClosed && !S_ISFIFO(status.st_mode)) return 40 + fd;
      }
      const int next = ::open("/dev/null", O_RDONLY);
      return next > 2 ? 0 : 50;
    });
    EXPECT_EQ(outcome, 0);
  }
}

// The controlling terminal is the console; another terminal, /dev/null and a pipe are not.
TEST(IsConsole, OnlyTheControllingTerminal) {
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int otherMaster = -1;
    int otherSlave = -1;
    if (::openpty(&otherMaster, &otherSlave, nullptr, nullptr, nullptr) != 0) ::_exit(10);
    int ends[2];
    if (::pipe(ends) != 0) ::_exit(11);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (!isConsole(0) || !isConsole(1)) ::_exit(20);
    if (isConsole(otherSlave) || isConsole(otherMaster)) ::_exit(21);
    if (isConsole(devNull) || isConsole(ends[0]) || isConsole(ends[1])) ::_exit(22);
    ::_exit(0);
  }
  const FileDescriptor terminal(master);
  int status = 0;
  ::waitpid(pid, &status, 0);  // the child writes nothing, so it cannot block on its terminal
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace host
