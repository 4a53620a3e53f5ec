// The controlling terminal and the foreground test, in children with and without a terminal.
#include "controlling_terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "child_process.h"

namespace host {
namespace {

TEST(ControllingTerminal, OpenedOnlyWhenThereIsOne) {
  const auto opened = [] {
    const int fd = openControllingTerminal();
    if (fd < 0) return 1;
    const bool closeOnExec = (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
    return ::isatty(fd) && closeOnExec ? 0 : 2;
  };
  EXPECT_EQ(testing::runInChild(opened, true).exitStatus, 0);
  const auto withoutTerminal = [&opened] { return ::setsid() < 0 ? 3 : opened(); };
  EXPECT_EQ(testing::runInChild(withoutTerminal).exitStatus, 1);
}

TEST(ControllingTerminal, ForegroundOnlyInTheTerminalsForegroundGroup) {
  EXPECT_EQ(testing::runInChild(
                [] {
                  const int fd = openControllingTerminal();
                  if (!inForeground(fd)) return 1;
                  int otherMaster = -1;
                  int otherSlave = -1;
                  if (::openpty(&otherMaster, &otherSlave, nullptr, nullptr, nullptr) != 0) return 2;
                  if (inForeground(otherSlave) || inForeground(-1)) return 3;  // not this process's terminal
                  return testing::inBackgroundGroup([fd] { return inForeground(fd) ? 5 : 0; });
                },
                true)
                .exitStatus,
            0);
}

// Keys typed before the call are gone; in the background nothing is discarded, and the process
// is not stopped for trying.
TEST(ControllingTerminal, DiscardsWaitingKeysInTheForegroundOnly) {
  EXPECT_EQ(testing::runInChild(
                [] {
                  const int fd = openControllingTerminal();
                  const auto waiting = [fd] {
                    int count = 0;
                    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
                  };
                  // A line typed at the keyboard, pushed into the input queue (only whole lines count there).
                  for (const char key : std::string("abc\n")) {
                    if (::ioctl(fd, TIOCSTI, &key) != 0) return 10;
                  }
                  if (waiting() != 4) return 11;
                  const int background = testing::inBackgroundGroup([&] {
                    discardWaitingKeys(fd);
                    return waiting() == 4 ? 0 : 12;
                  });
                  if (background != 0) return background;
                  discardWaitingKeys(fd);
                  return waiting() == 0 ? 0 : 13;
                },
                true)
                .exitStatus,
            0);
}

}  // namespace
}  // namespace host
