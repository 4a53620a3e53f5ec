// The child runner that every program test starts its program with, and the /proc readers the
// tests watch it by: a program must meet the start a shell gives it, whatever the test process
// itself has set.
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "polling.h"
#include "proc_readers.h"
#include "test_files.h"

namespace host::testing {
namespace {

std::uint64_t bit(int signo) {
  return std::uint64_t{1} << (signo - 1);
}

// The signal sets of `cat /proc/self/status` run as the child.
std::uint64_t childSignalSet(const std::string& status, const std::string& field) {
  std::istringstream in(status);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  throw std::runtime_error("no " + field + " in the child's status");
}

TEST(ChildProcess, StartsWithDefaultDispositionsWhateverTheTestSet) {
  // The test process ignores and blocks signals, as a runner started in the background may.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction oldInt {};
  struct sigaction oldPipe {};
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGPIPE, &ignore, &oldPipe);
  sigset_t blocked;
  sigset_t oldMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  sigprocmask(SIG_BLOCK, &blocked, &oldMask);

  ChildSetup setup;
  setup.argv = {"cat", "/proc/self/status"};
  const std::string plain = commandOutput(setup.argv);
  TemporaryDirectory dir;
  setup.standardOutput = ChildHandle::of(dir / "status");
  setup.ignoredSignals = {SIGHUP};
  EXPECT_EQ(waitForChild(startChild(setup)).exitStatus, 0);
  const std::string nohup = readFileOrEmpty(dir / "status");

  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGPIPE, &oldPipe, nullptr);
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);

  EXPECT_EQ(childSignalSet(plain, "SigIgn"), 0u);
  EXPECT_EQ(childSignalSet(plain, "SigBlk"), 0u);
  EXPECT_EQ(childSignalSet(nohup, "SigIgn"), bit(SIGHUP)) << "only what the caller set to be ignored";
  EXPECT_EQ(childSignalSet(nohup, "SigBlk"), 0u);
}

// What a child started from setup with its standard output (and error) to a file wrote there.
std::string outputOf(ChildSetup setup, const TemporaryDirectory& dir) {
  setup.standardOutput = ChildHandle::of(dir / "out");
  setup.standardErrorToOutput = true;
  EXPECT_EQ(waitForChild(startChild(setup)).exitStatus, 0);
  return readFileOrEmpty(dir / "out");
}

TEST(ChildProcess, GivesOnlyTheNamedHandlesLimitsAndSession) {
  TemporaryDirectory dir;
  writeFile(dir / "in", "input\n");
  ChildSetup handles;
  handles.argv = {"/bin/sh", "-c", "cat; ulimit -n; echo err >&2"};
  handles.workingDirectory = dir.path();
  handles.standardInput = ChildHandle::of("in");
  handles.limits = {{RLIMIT_NOFILE, 17}};
  EXPECT_EQ(outputOf(handles, dir), "input\n17\nerr\n");

  // ls holds its own descriptor of the folder it lists: 3, when nothing of the test came along.
  FileDescriptor stray(::open("/dev/null", O_RDONLY));  // not close-on-exec
  ASSERT_GT(stray.get(), 2);
  ChildSetup descriptors;
  descriptors.argv = {"ls", "/proc/self/fd"};
  const std::string listed = outputOf(descriptors, dir);
  (void)stray.close();
  EXPECT_EQ(listed, "0\n1\n2\n3\n") << "no descriptor of the test beyond the standard handles";

  // The session is the sixth field of /proc/PID/stat, after the name in parentheses.
  ChildSetup session;
  session.argv = {"/bin/sh", "-c", "echo $$; cat /proc/self/stat"};
  std::istringstream stat(outputOf(session, dir));
  pid_t shell = 0;
  stat >> shell;
  std::string rest;
  std::getline(stat, rest);
  std::getline(stat, rest);
  std::istringstream fields(rest.substr(rest.rfind(')') + 2));
  std::string state;
  pid_t parent = 0;
  pid_t group = 0;
  pid_t sessionId = 0;
  fields >> state >> parent >> group >> sessionId;
  EXPECT_EQ(sessionId, shell) << "a session of its own";
}

TEST(ChildProcess, AStartThatFailsNamesItsStep) {
  struct Case {
    const char* what;
    std::string program;
    std::filesystem::path directory;
    std::optional<std::filesystem::path> input;
    const char* named;
  };
  const Case cases[] = {
      {"no such program", "no-such-program-anywhere", {}, {}, "not found in PATH"},
      {"no such file", "/nonexistent/program", {}, {}, "exec /nonexistent/program"},
      {"no such directory", "true", "/nonexistent", {}, "chdir to /nonexistent"},
      {"no such input", "true", {}, "/nonexistent/in", "open standard input /nonexistent/in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildSetup setup;
    setup.argv = {c.program};
    setup.workingDirectory = c.directory;
    if (c.input) setup.standardInput = ChildHandle::of(*c.input);
    try {
      const pid_t pid = startChild(setup);
      waitForChild(pid);
      ADD_FAILURE() << "the start did not fail";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
    }
  }
}

// A run to the end: how it ended, standard output and standard error apart (or together), through
// a file or a pipe, and a program that outlives its limit killed.
TEST(ChildProcess, RunToEndGivesHowItEndedAndWhatItWrote) {
  ChildSetup setup;
  setup.argv = {"/bin/sh", "-c", "printf out; printf err >&2; exit 3"};
  for (const bool throughPipe : {false, true}) {
    RunOptions options;
    options.outputThroughPipe = throughPipe;
    const ChildEnd apart = runToEnd(setup, options);
    EXPECT_EQ(apart.exitStatus, 3) << throughPipe;
    EXPECT_EQ(apart.signal, 0) << throughPipe;
    EXPECT_FALSE(apart.timedOut) << throughPipe;
    EXPECT_EQ(apart.standardOutput, "out") << throughPipe;
    EXPECT_EQ(apart.standardError, "err") << throughPipe;
  }
  setup.standardErrorToOutput = true;
  const ChildEnd together = runToEnd(setup);
  EXPECT_EQ(together.standardOutput, "outerr");
  EXPECT_EQ(together.standardError, "");

  ChildSetup killed;
  killed.argv = {"/bin/sh", "-c", "kill -TERM $$"};
  const ChildEnd byItsSignal = runToEnd(killed);
  EXPECT_EQ(byItsSignal.exitStatus, -1);
  EXPECT_EQ(byItsSignal.signal, SIGTERM);

  ChildSetup sleeper;
  sleeper.argv = {"sleep", "30"};
  for (const bool throughPipe : {false, true}) {
    RunOptions options;
    options.outputThroughPipe = throughPipe;
    options.limit = std::chrono::milliseconds(200);
    const ChildEnd late = runToEnd(sleeper, options);
    EXPECT_TRUE(late.timedOut) << throughPipe;
    EXPECT_EQ(late.signal, SIGKILL) << throughPipe;
  }
}

TEST(ProcReaders, StateAndTheCallAChildSleepsIn) {
  Pipe input = makePipe();
  ChildSetup setup;
  setup.argv = {"cat"};
  setup.standardInput = ChildHandle::onto(input.readEnd.get());
  const pid_t pid = startChild(setup);
  (void)input.readEnd.close();
  // cat sleeps reading its standard input: the read of fd 0.
  EXPECT_TRUE(pollUntil([&] { return sleepsIn(pid, {SYS_read}) && blockedIn(pid).firstArgument == 0; }));
  EXPECT_TRUE(waitsForInput(pid));
  EXPECT_EQ(processState(pid), 'S');
  ::kill(pid, SIGSTOP);
  EXPECT_TRUE(pollUntil([&] { return processState(pid) == 'T'; }));
  ::kill(pid, SIGCONT);
  (void)input.writeEnd.close();
  EXPECT_EQ(waitForChild(pid).exitStatus, 0);
  EXPECT_EQ(processState(pid), 'X') << "gone once reaped";
  EXPECT_EQ(blockedIn(pid).call, -1);
}

}  // namespace
}  // namespace host::testing
