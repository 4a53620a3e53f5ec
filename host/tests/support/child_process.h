// Children for the tests. A program is started as a shell starts it: every signal at its
// default action and none blocked (then those the caller ignores, as nohup does, set to be
// ignored), only the descriptors named here, the limits named here; everything the child needs
// is prepared before the fork, and between fork and exec the child only makes system calls.
// Code that changes process-wide state (signal dispositions, the terminal) runs in a forked
// child instead, which reports by its exit status, so the test process keeps its own state.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_descriptor.h"

namespace host::testing {

// One standard handle of the child: left as the child gets it, a file opened onto it (standard
// input read-only; output and error created or truncated, mode 0644), or a descriptor of the
// test (a pipe's end) duplicated onto it.
struct ChildHandle {
  std::optional<std::filesystem::path> file;
  int descriptor = -1;

  static ChildHandle kept() { return {}; }
  static ChildHandle of(std::filesystem::path path) { return {std::move(path), -1}; }
  static ChildHandle onto(int fd) { return {std::nullopt, fd}; }
  static ChildHandle null() { return of("/dev/null"); }
};

struct ChildSetup {
  // argv[0] is a path, or a name looked up in the child's PATH.
  std::vector<std::string> argv;
  // The child's current directory; empty keeps the test's own.
  std::filesystem::path workingDirectory;
  // A session of its own without a controlling terminal, as under CI. A pty runner that has
  // already made the child a session leader with the pty turns it off.
  bool newSession = true;
  ChildHandle standardInput = ChildHandle::null();
  ChildHandle standardOutput = ChildHandle::null();
  ChildHandle standardError = ChildHandle::null();
  // Standard error goes where standard output goes (its file or descriptor).
  bool standardErrorToOutput = false;
  // Resource limits, soft and hard alike: {RLIMIT_NOFILE, 8}.
  std::vector<std::pair<int, rlim_t>> limits;
  // Signals the caller has set to be ignored before the program starts.
  std::vector<int> ignoredSignals;
  // On top of the test's environment: a value sets the variable, nullopt removes it.
  std::map<std::string, std::optional<std::string>> environment;
  // The last step before exec, in the child: async-signal-safe calls only. It may _exit.
  std::function<void()> beforeExec;
};

// The child's side of a start, made before the fork from a ChildSetup.
class PreparedChild {
 public:
  explicit PreparedChild(const ChildSetup& setup);
  // The argument and environment arrays point into the object itself.
  PreparedChild(const PreparedChild&) = delete;
  PreparedChild& operator=(const PreparedChild&) = delete;

  // In the child after fork (or forkpty): sets the child up and execs. When a step fails it
  // writes the step and errno to reportFd (close-on-exec, so it reads empty after a good
  // exec) and exits with 127. releaseFd, when not -1, is read until it closes first.
  [[noreturn]] void execInChild(int reportFd, int releaseFd = -1) const noexcept;

  // The parent's side of reportFd: after the child has closed it, throws std::runtime_error
  // naming the failed step, if there was one.
  void throwIfFailed(FileDescriptor report) const;

 private:
  ChildSetup setup_;
  std::string program_;
  std::vector<std::string> environmentStrings_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
  std::vector<std::string> handlePaths_;
};

// A close-on-exec pipe whose ends lie above the standard handles, so a child's dup2 onto 0, 1
// or 2 never replaces one of them (a test runner may have a standard handle closed).
struct Pipe {
  FileDescriptor readEnd;
  FileDescriptor writeEnd;
};
Pipe makePipe();

// Starts the program; throws std::runtime_error when it cannot be started, naming the step.
pid_t startChild(const ChildSetup& setup);

// How a child ended, and, when runToEnd ran it, what it wrote.
struct ChildEnd {
  int exitStatus = -1;  // -1 when it did not exit by itself
  int signal = 0;       // the signal that ended it, else 0
  bool timedOut = false;
  std::string standardOutput;  // with standardErrorToOutput, standard error's bytes too
  std::string standardError;
};

// How a child ended, from its wait status.
ChildEnd endOf(int status);

// Waits for the child to end, polling; kills and reaps it when the limit passes (timedOut).
ChildEnd waitForChild(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(60));

struct RunOptions {
  // Standard output is a pipe, read while the program runs, instead of a file: a file-size
  // limit then bears on the program's own files alone.
  bool outputThroughPipe = false;
  // The program is killed when it has not ended by then (timedOut).
  std::chrono::milliseconds limit = std::chrono::seconds(60);
};

// The one way a test runs a program to its end: started as setup says, but with its standard
// output and standard error taken (each into a file of a scratch folder, or standard output
// through a pipe), and returned with how it ended.
ChildEnd runToEnd(ChildSetup setup, const RunOptions& options = {});

// Runs the words as a program to its end (standard input and error /dev/null) and returns
// what it wrote to standard output.
std::string commandOutput(const std::vector<std::string>& argv);

// Runs body in a forked child, from the default signal dispositions with none held; its
// return value becomes the child's exit status. With onTerminal the child has a pseudo-terminal
// of its own as its controlling terminal and standard handles, in its foreground process group;
// the body must not write to it (nobody reads the other end).
ChildEnd runInChild(const std::function<int()>& body, bool onTerminal = false);

// From a child on its own terminal: runs body in a grandchild moved to a process group of its
// own, so in the terminal's background, and returns its exit status (100 + the signal when a
// signal stopped or ended it).
int inBackgroundGroup(const std::function<int()>& body);

}  // namespace host::testing
