// For tests of code that changes process-wide state (signal dispositions, the terminal): the code
// runs in a forked child, which reports by its exit status, so the test process keeps its own
// state. The child starts from the default signal dispositions with none held.
#pragma once

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "default_signals.h"

namespace host::testing {

struct ChildEnd {
  int exitStatus = -1;  // -1 when it did not exit
  int signal = 0;       // the signal that ended it, or 0
};

inline ChildEnd endOf(int status) {
  ChildEnd end;
  if (WIFEXITED(status)) end.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

// Runs body in a child; its return value becomes the child's exit status. With onTerminal the
// child has a pseudo-terminal of its own as its controlling terminal and standard handles, in its
// foreground process group; the body must not write to it (nobody reads the other end).
inline ChildEnd runInChild(const std::function<int()>& body, bool onTerminal = false) {
  int master = -1;
  const pid_t pid = onTerminal ? ::forkpty(&master, nullptr, nullptr, nullptr) : ::fork();
  if (pid == 0) {
    resetSignalsToDefault();
    ::_exit(body());
  }
  int status = 0;
  const bool waited = pid > 0 && ::waitpid(pid, &status, 0) == pid;
  if (master >= 0) ::close(master);
  return waited ? endOf(status) : ChildEnd{};
}

// From a child on its own terminal: runs body in a grandchild moved to a process group of its
// own, so in the terminal's background, and returns its exit status (100 + the signal when a
// signal stopped or ended it).
inline int inBackgroundGroup(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setpgid(0, 0) != 0) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, WUNTRACED) != pid) return 98;
  if (WIFSTOPPED(status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return 100 + WSTOPSIG(status);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}  // namespace host::testing
