// The signals that end a run: the one list against what the kernel does, and the handlers, each
// case in a child of its own that reports through a pipe how often the put back ran.
#include "fatal_signals.h"

#include <errno.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "case_names.h"
#include "child_process.h"
#include "default_signals.h"

namespace host {
namespace {

// Parameterised cases show as their descriptions in failure messages (googletest looks the
// printer up in the case's own namespace, so clang-tidy sees no use of it).
using host::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// The write end of the pipe in the child: each put back writes one 'p' to it.
int reportFd = -1;

void putBack() {
  (void)::write(reportFd, "p", 1);
}

void noCoreDumps() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

struct Outcome {
  testing::ChildEnd end;
  std::string reported;
};

Outcome runReporting(const std::function<int()>& body) {
  testing::Pipe report = testing::makePipe();
  const testing::ChildEnd end = testing::runInChild([&] {
    (void)report.readEnd.close();
    reportFd = report.writeEnd.get();
    noCoreDumps();
    return body();
  });
  (void)report.writeEnd.close();
  std::string reported;
  char buffer[64];
  for (ssize_t got; (got = ::read(report.readEnd.get(), buffer, sizeof buffer)) > 0;)
    reported.append(buffer, static_cast<std::size_t>(got));
  return {end, reported};
}

// Every signal but KILL and STOP, from its default action: it ends the process, or it is
// passed over or stops it. The list must say the same.
TEST(FatalSignals, TheListIsWhatTheKernelDoesByDefault) {
  for (int signalNumber = 1; signalNumber <= SIGRTMAX; ++signalNumber) {
    if (signalNumber == SIGKILL || signalNumber == SIGSTOP) continue;
    SCOPED_TRACE("signal " + std::to_string(signalNumber));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      testing::resetSignalsToDefault();
      noCoreDumps();
      (void)::raise(signalNumber);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    if (WIFSTOPPED(status)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      EXPECT_FALSE(endsProcessByDefault(signalNumber)) << "it stops the process";
      continue;
    }
    EXPECT_EQ(endsProcessByDefault(signalNumber), WIFSIGNALED(status));
  }
}

// Recurses until the stack is gone: the limit is never reached.
volatile int recursionLimit = 1 << 30;

[[gnu::noinline]] int overflow(int depth) {
  volatile char room[1024];
  room[0] = static_cast<char>(depth);
  if (depth >= recursionLimit) return room[0];
  return overflow(depth + 1) + room[0];
}

// A real fault of the running instruction, not a raised signal: a write to a page that may
// only be read (well defined for the compiler and its sanitizers, refused by the processor).
void writeToAReadOnlyPage() {
  void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) ::_exit(30);
  *static_cast<volatile char*>(page) = 1;
}

void faultingPutBack() {
  putBack();
  writeToAReadOnlyPage();
}

volatile sig_atomic_t ownHandlerRan = 0;

void ownHandler(int) {
  ownHandlerRan = 1;
}

struct HandlerCase {
  const char* what;
  std::function<int()> body;  // runs after nothing, or after its own set-up, in the child
  int endingSignal;           // 0: the child exits
  int exitStatus;
  const char* reported;
};

int installedThen(const std::function<int()>& then) {
  installFatalSignalHandlers(putBack);
  return then();
}

const HandlerCase handlerCases[] = {
    {"a TERM sent", [] { return installedThen([] { return ::raise(SIGTERM) == 0 ? 20 : 21; }); }, SIGTERM, -1, "p"},
    {"a QUIT sent", [] { return installedThen([] { return ::kill(::getpid(), SIGQUIT) == 0 ? 20 : 21; }); }, SIGQUIT,
     -1, "p"},
    {"the first real-time signal", [] { return installedThen([] { return ::raise(SIGRTMIN) == 0 ? 20 : 21; }); },
     SIGRTMIN, -1, "p"},
    {"a write to a read-only page",
     [] {
       return installedThen([] {
         writeToAReadOnlyPage();
         return 20;
       });
     },
     SIGSEGV, -1, "p"},
    {"a stack overflow, caught on the alternate stack", [] { return installedThen([] { return overflow(0); }); },
     SIGSEGV, -1, "p"},
    {"a fault inside the put back ends the process at once",
     [] {
       installFatalSignalHandlers(faultingPutBack);
       (void)::raise(SIGTERM);
       return 20;
     },
     SIGSEGV, -1, "p"},
    {"a signal the caller ignored stays ignored",
     [] {
       (void)::signal(SIGUSR1, SIG_IGN);
       return installedThen([] { return ::raise(SIGUSR1) == 0 ? 0 : 21; });
     },
     0, 0, ""},
    {"a meaning of the tool's own, given first, is kept",
     [] {
       if (!handleUnlessIgnored(SIGUSR2, ownHandler, 0)) return 22;
       return installedThen([] { return ::raise(SIGUSR2) == 0 && ownHandlerRan ? 0 : 21; });
     },
     0, 0, ""},
    {"a handler of its own is not put over an ignored signal",
     [] {
       (void)::signal(SIGHUP, SIG_IGN);
       return handleUnlessIgnored(SIGHUP, ownHandler, 0) ? 21 : 0;
     },
     0, 0, ""},
    {"a write to a pipe without a reader fails with EPIPE",
     [] {
       return installedThen([] {
         int ends[2];
         if (::pipe(ends) != 0) return 22;
         ::close(ends[0]);
         return ::write(ends[1], "x", 1) == -1 && errno == EPIPE ? 0 : 21;
       });
     },
     0, 0, ""},
    {"exitProcess puts back and exits with the status", [] { return installedThen([]() -> int { exitProcess(7); }); },
     0, 7, "p"},
    {"std::exit puts back too", [] { return installedThen([]() -> int { std::exit(3); }); }, 0, 3, "p"},
    {"a signal during the ending's put back ends the process by it afterwards",
     []() -> int {
       installFatalSignalHandlers([] {
         static bool raised = false;
         putBack();
         if (!raised) (void)::raise(SIGTERM);  // held while the terminal is put back
         raised = true;
       });
       exitProcess(0);
     },
     SIGTERM, -1, "pp"},
};

class Handlers : public ::testing::TestWithParam<HandlerCase> {};

TEST_P(Handlers, EndAsTheSignalSaysWithTheTerminalPutBack) {
  const HandlerCase& c = GetParam();
  const Outcome outcome = runReporting(c.body);
  EXPECT_EQ(outcome.end.signal, c.endingSignal);
  if (c.endingSignal == 0) {
    EXPECT_EQ(outcome.end.exitStatus, c.exitStatus);
  }
  EXPECT_EQ(outcome.reported, c.reported);
}

INSTANTIATE_TEST_SUITE_P(FatalSignals, Handlers, ::testing::ValuesIn(handlerCases), host::testing::caseName);

volatile sig_atomic_t stops = 0;

void stopAfterPuttingBack(int signalNumber) {
  stops = stops + 1;
  putBack();
  raiseWithDefaultAction(signalNumber);
}

// A stop signal's handler stops the process by the default action and, once continued, is in
// place again for the next stop.
TEST(FatalSignals, AStopHandlerStopsAndIsBackAfterTheContinue) {
  testing::Pipe report = testing::makePipe();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    testing::resetSignalsToDefault();
    // A group of its own, whose parent is in the session: the kernel discards a stop signal
    // sent to an orphaned group, as the test's own group is when it runs without a terminal.
    (void)::setpgid(0, 0);
    (void)report.readEnd.close();
    reportFd = report.writeEnd.get();
    if (!handleUnlessIgnored(SIGTSTP, stopAfterPuttingBack, SA_RESTART)) ::_exit(10);
    (void)::raise(SIGTSTP);
    (void)::raise(SIGTSTP);
    ::_exit(stops == 2 ? 0 : 11);
  }
  (void)report.writeEnd.close();
  for (int round = 0; round < 2; ++round) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "round " << round;
    EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
    ::kill(pid, SIGCONT);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(testing::endOf(status).exitStatus, 0);
  char buffer[8];
  EXPECT_EQ(::read(report.readEnd.get(), buffer, sizeof buffer), 2);
}

}  // namespace
}  // namespace host
