// What a shell and its user do to a run of srec2zlt: signals sent to it, signals its caller
// set to be ignored, background jobs, parallel runs on one terminal, named pipes as its files. After each, the
// terminal's settings must be what they were before the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "case_names.h"
#include "default_signals.h"
#include "host_faults.h"
#include "program_runs.h"
#include "terminal_runs.h"
#include "text_search.h"
#include "tmux_shell.h"

namespace srec2zlt::testing {
namespace {

// Parameterised cases show as their descriptions in failure messages (googletest looks the
// printer up in the case's own namespace, so clang-tidy sees no use of it).
using host::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

const std::string titleAsCaptured(title.substr(1, title.size() - 2));  // without the end blanks

bool runsWithItsModeTaken(const TerminalRun& run) {
  return (run.modeNow().c_lflag & ECHO) == 0;
}

// ---------------------------------------------------------------------------------------------
// Signals sent to a run on a terminal, while it waits for NAME.HEX.

struct SignalCase {
  const char* what;
  int signalNumber;
  bool ignoredByCaller;  // the caller (nohup, a shell without job control) set it to ignored
  int exitStatus;        // -1: the run ends by the signal itself
  bool breakNotice;
};

const SignalCase signalCases[] = {
    {"interrupt_request_TERM", SIGTERM, false, 255, false},
    {"interrupt_request_HUP", SIGHUP, false, 255, false},
    {"break_INT", SIGINT, false, 255, true},
    {"QUIT", SIGQUIT, false, -1, false},
    {"ABRT", SIGABRT, false, -1, false},
    {"SEGV", SIGSEGV, false, -1, false},
    {"BUS", SIGBUS, false, -1, false},
    {"FPE", SIGFPE, false, -1, false},
    {"ILL", SIGILL, false, -1, false},
    {"TRAP", SIGTRAP, false, -1, false},
    {"SYS", SIGSYS, false, -1, false},
    {"XCPU", SIGXCPU, false, -1, false},
    {"USR1", SIGUSR1, false, -1, false},
    {"USR2", SIGUSR2, false, -1, false},
    {"ALRM", SIGALRM, false, -1, false},
    {"VTALRM", SIGVTALRM, false, -1, false},
    {"PROF", SIGPROF, false, -1, false},
    {"first_real_time_signal", SIGRTMIN, false, -1, false},
    {"its_own_ignored_PIPE", SIGPIPE, false, 0, false},
    {"its_own_ignored_XFSZ", SIGXFSZ, false, 0, false},
    {"HUP_under_nohup", SIGHUP, true, 0, false},
    {"INT_ignored_by_the_caller", SIGINT, true, 0, false},
    {"TERM_ignored_by_the_caller", SIGTERM, true, 0, false},
    {"QUIT_ignored_by_the_caller", SIGQUIT, true, 0, false},
    {"USR1_ignored_by_the_caller", SIGUSR1, true, 0, false},
};

class Signals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Signals, EndAsTheSignalMeansAndPutTheModeBack) {
  const SignalCase& c = GetParam();
  TemporaryDirectory dir;
  FifoInput hex(dir / "PROG.HEX");
  TerminalOptions caller;
  caller.limits = {{RLIMIT_CORE, 0}};
  if (c.ignoredByCaller) caller.ignoredSignals = {c.signalNumber};
  TerminalRun run(dir.path(), {"PROG"}, caller);
  ASSERT_TRUE(hex.waitForReader());  // the handlers are in place by now
  hex.write(dataRecords(10, 'A'));
  ASSERT_TRUE(run.waitForScreen(title));
  ASSERT_TRUE(runsWithItsModeTaken(run));
  // A signal that is ignored is dropped by kill itself; any other is delivered before the run
  // can pass its end, so the input may end at once.
  ASSERT_EQ(kill(run.pid(), c.signalNumber), 0);
  hex.close();

  const ChildEnd end = run.waitForExit();
  ASSERT_FALSE(end.timedOut);
  if (c.exitStatus >= 0) {
    EXPECT_EQ(end.exitStatus, c.exitStatus) << "ended by signal " << end.signal;
  } else {
    EXPECT_EQ(end.exitStatus, -1);
    EXPECT_EQ(end.signal, c.signalNumber);
  }
  EXPECT_EQ(run.screen().find("^C") != std::string::npos, c.breakNotice) << run.screen();
  EXPECT_EQ(run.standardOutput(), "");
  if (c.exitStatus == 0) {
    EXPECT_EQ(readFile(dir / "PROG.ZLT"), zeltaHexOf(std::string(320, 'A')));
  }
  EXPECT_TRUE(sameSettings(run.modeNow(), run.modeAtStart()));
}

INSTANTIATE_TEST_SUITE_P(Situations, Signals, ::testing::ValuesIn(signalCases), host::testing::caseName);

// ---------------------------------------------------------------------------------------------
// A signal that lands while the ending puts the mode back: strace fails that tcsetattr with
// EINTR and delivers SIGQUIT with it, so the mode is put back only if the handler still does it.

// The place of the ending's tcsetattr among all ioctl calls of a complete run, counted from 1.
int placeOfTheLastModeChange(const std::string& trace) {
  int count = 0;
  int last = 0;
  for (const std::string& line : linesOf(trace)) {
    if (line.find("ioctl(") == std::string::npos || line.find("resumed>") != std::string::npos) continue;
    ++count;
    if (line.find("TCSETS") != std::string::npos) last = count;
  }
  return last;
}

TEST(RestoreInterrupted, ASignalDuringTheRestoreStillLeavesTheModeBack) {
  if (!host::testing::straceWorks()) GTEST_SKIP() << "needs strace";
  TemporaryDirectory dir;
  const std::string hexRecords = dataRecords(3, 'A');
  writeFile(dir / "PROG.HEX", hexRecords);
  int place = 0;
  {
    TerminalRun traced(dir.path(), {"PROG"}, {}, {"strace", "-qq", "-e", "trace=ioctl", "-o", dir / "trace"});
    ASSERT_EQ(traced.waitForExit().exitStatus, 0);
    place = placeOfTheLastModeChange(readFileOrEmpty(dir / "trace"));
    ASSERT_GT(place, 1) << readFileOrEmpty(dir / "trace");
  }
  const std::string inject = "inject=ioctl:error=EINTR:signal=SIGQUIT:when=" + std::to_string(place);
  TerminalRun run(dir.path(), {"PROG"}, {}, {"strace", "-qq", "-o", "/dev/null", "-e", inject});
  EXPECT_EQ(run.waitForExit().signal, SIGQUIT) << "the injection did not take place";
  EXPECT_TRUE(sameSettings(run.modeNow(), run.modeAtStart()));
}

// ---------------------------------------------------------------------------------------------
// Named pipes as NAME.ZLT.

bool holdsOpen(pid_t pid, const std::string& path) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path(), ignored) == path) return true;
  }
  return false;
}

// The process other than this one that has the file open, or 0.
pid_t otherProcessHolding(const std::string& path) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (pid != getpid() && holdsOpen(pid, path)) return pid;
  }
  return 0;
}

class ZltReader {
 public:
  explicit ZltReader(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    fd_ = host::FileDescriptor(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd_.isOpen()) throw std::runtime_error("cannot open the named pipe");
  }
  int fd() const { return fd_.get(); }
  void close() { (void)fd_.close(); }
  // Reads up to limit bytes (all of them when limit is 0) until the writer has gone.
  std::string read(std::size_t limit = 0) {
    std::string got;
    pollfd entry{fd_.get(), POLLIN, 0};
    while ((limit == 0 || got.size() < limit) && poll(&entry, 1, 20000) > 0) {
      char buffer[4096];
      const std::size_t wanted = limit == 0 ? sizeof buffer : std::min(sizeof buffer, limit - got.size());
      const ssize_t count = ::read(fd_.get(), buffer, wanted);
      if (count <= 0) break;
      got.append(buffer, static_cast<std::size_t>(count));
    }
    return got;
  }

 private:
  host::FileDescriptor fd_;
};

TEST(NamedPipes, AWriteTakenInPartIsCompletedByTheNextOne) {
  TemporaryDirectory dir;
  const int recordCount = 1400;  // 46 200 bytes of output: five writes
  writeFile(dir / "PROG.HEX", dataRecords(recordCount, 'A'));
  ZltReader zlt(dir / "PROG.ZLT");
  // A pipe of one page: the first block fills it and its write waits for the reader. A signal
  // that comes meanwhile ends that write with the part taken so far.
  ASSERT_GE(fcntl(zlt.fd(), F_SETPIPE_SZ, 4096), 4096);
  TerminalRun run(dir.path(), {"PROG"});
  std::string got;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(pollUntil([&] { return sleepsIn(run.pid(), {SYS_write}); }));
    kill(run.pid(), SIGINT);  // the break: marked only, the run goes on
    got += zlt.read(1000);
  }
  got += zlt.read();
  EXPECT_EQ(run.waitForExit().exitStatus, 255);  // the pending break is acted on at the end
  EXPECT_EQ(run.standardOutput(), "");
  EXPECT_EQ(got.size(), 33u * recordCount);
  EXPECT_TRUE(got == zeltaHexOf(std::string(32UL * recordCount, 'A')));
}

TEST(NamedPipes, AReaderThatGoesAwayIsAWriteFailureWithItsNumber) {
  TemporaryDirectory dir;
  FifoInput hex(dir / "PROG.HEX");
  ZltReader zlt(dir / "PROG.ZLT");
  TerminalRun run(dir.path(), {"PROG"});
  ASSERT_TRUE(hex.waitForReader());
  ASSERT_TRUE(pollUntil([&] { return holdsOpen(run.pid(), dir / "PROG.ZLT"); }));
  zlt.close();
  hex.write(dataRecords(10, 'A'));
  hex.close();
  const ChildEnd end = run.waitForExit();
  EXPECT_EQ(end.exitStatus, EPIPE) << "ended by signal " << end.signal;
  EXPECT_EQ(run.standardOutput().rfind("Runtime error 032 at ", 0), 0u) << run.standardOutput();
  EXPECT_TRUE(sameSettings(run.modeNow(), run.modeAtStart()));
}

// ---------------------------------------------------------------------------------------------
// An interactive bash in tmux, on a server of its own: job control as a user meets it.

class JobControl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxWorks()) GTEST_SKIP() << "needs tmux and bash";
    shell = std::make_unique<TmuxShell>(dir.path());
    ASSERT_TRUE(shell->waitForScreen("$"));
    settingsBefore = shell->answer("stty -g", "before");
    ASSERT_FALSE(settingsBefore.empty());
  }
  void expectSettingsKept() { EXPECT_EQ(shell->answer("stty -g", "after"), settingsBefore); }

  // A line, then Ctrl-C once the line waits in the input queue. A run that waits for its
  // input's writer ends at the break, and discards the keys typed before it.
  void typeALineAndBreak() {
    const host::FileDescriptor pane(open(shell->paneTty().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(pane.isOpen());
    shell->line("k");
    EXPECT_TRUE(pollUntil([&] {
      int waiting = 0;
      return ioctl(pane.get(), FIONREAD, &waiting) == 0 && waiting > 0;
    }));
    shell->key("C-c");
  }

  // The run's own mode: the line discipline's, without echo, and no flush on an interrupt (the
  // shell's line editor at its prompt has the line discipline off).
  bool runHoldsThePane() {
    const tcflag_t flags = shell->paneMode().c_lflag;
    return (flags & ICANON) && !(flags & ECHO) && (flags & NOFLSH);
  }

  // The runs of the program (not the shell, make or xargs that started them) in the directory.
  std::vector<pid_t> runsHere() const {
    std::vector<pid_t> runs;
    std::error_code error;
    const std::filesystem::path wanted = std::filesystem::canonical(program, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code ignored;
      if (std::filesystem::read_symlink(entry.path() / "exe", ignored) != wanted) continue;
      if (std::filesystem::read_symlink(entry.path() / "cwd", ignored) != dir.path()) continue;
      runs.push_back(std::stoi(name));
    }
    return runs;
  }

  // Whether count runs wait in an open (of a named pipe that no program writes yet).
  bool runsWaitInTheirOpen(std::size_t count) const {
    return pollUntil([&] {
      const std::vector<pid_t> runs = runsHere();
      return runs.size() == count &&
             std::all_of(runs.begin(), runs.end(), [](pid_t pid) { return sleepsIn(pid, {SYS_openat}); });
    });
  }

  void waitUntilGone(pid_t pid) {
    ASSERT_TRUE(pollUntil([&] {
      const char state = processState(pid);
      return state == 'Z' || state == 'X';
    }));
  }

  TemporaryDirectory dir;
  std::unique_ptr<TmuxShell> shell;
  std::string settingsBefore;
  const std::string program = toolPath();
};

TEST_F(JobControl, ABreakForABackgroundJobEndsItInsteadOfStoppingIt) {
  FifoInput hex(dir / "PROG.HEX");
  const std::string pidText = shell->answer(program + " PROG & echo $!", "pid");
  const pid_t pid = std::stoi(pidText);
  ASSERT_TRUE(hex.waitForReader());
  hex.write(dataRecords(10, 'A'));
  ASSERT_TRUE(shell->waitForScreen(titleAsCaptured));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  hex.close();
  ASSERT_TRUE(pollUntil([&] {
    const char state = processState(pid);
    return state == 'T' || state == 'Z' || state == 'X';
  }));
  const bool stopped = processState(pid) == 'T';
  EXPECT_FALSE(stopped) << shell->screen();
  if (stopped) kill(pid, SIGKILL);
  EXPECT_EQ(shell->answer("wait " + pidText + "; echo $?", "status"), stopped ? "137" : "255");
  EXPECT_NE(shell->screen().find("^C"), std::string::npos) << shell->screen();
  EXPECT_EQ(readFile(dir / "PROG.ZLT"), zeltaHexOf(std::string(320, 'A')));
  expectSettingsKept();
}

TEST_F(JobControl, ABreakTypedInTheForegroundShowsItsNoticeOnALineOfItsOwn) {
  FifoInput hex(dir / "PROG.HEX");
  shell->line(program + " PROG; echo \"status $?\"");
  ASSERT_TRUE(hex.waitForReader());
  hex.write(dataRecords(10, 'A'));
  ASSERT_TRUE(shell->waitForScreen(titleAsCaptured));
  typeALineAndBreak();
  ASSERT_TRUE(shell->waitForScreen("status 255"));
  hex.close();
  // The break ended the wait for the writer: what came so far is in NAME.ZLT.
  EXPECT_EQ(readFile(dir / "PROG.ZLT"), zeltaHexOf(std::string(320, 'A')));
  // The notice ends with CR LF: the shell's next output starts on the line below it.
  const std::vector<std::string> lines = linesOf(shell->screen());
  bool noticeAlone = false;
  for (const std::string& line : lines) noticeAlone = noticeAlone || line == "^C";
  EXPECT_TRUE(noticeAlone) << shell->screen();
  expectSettingsKept();
  // By now the shell has read whatever was left in the input queue.
  EXPECT_EQ(shell->screen().find("command not found"), std::string::npos) << "the keys were discarded";
}

TEST_F(JobControl, AfterAStopAndFgTheRunTakesItsModeAgain) {
  FifoInput hex(dir / "PROG.HEX");
  shell->line(program + " PROG");
  ASSERT_TRUE(hex.waitForReader());
  // The run's open of NAME.HEX may still be returning.
  pid_t pid = 0;
  ASSERT_TRUE(pollUntil([&] { return (pid = otherProcessHolding(dir / "PROG.HEX")) != 0; }));
  hex.write(dataRecords(10, 'A'));
  ASSERT_TRUE(shell->waitForScreen(titleAsCaptured));
  shell->key("C-z");
  ASSERT_TRUE(shell->waitForScreen("Stopped"));
  shell->line("fg");
  EXPECT_TRUE(pollUntil([&] { return runHoldsThePane(); }));
  typeALineAndBreak();
  // The break ends the run while it waits for more of NAME.HEX. The writer goes only after
  // that: tmux may hand the key on later, and an end of the input that came first would end
  // the run without it.
  waitUntilGone(pid);
  hex.close();
  // The rest of a command list is dropped when its job stops: the status is asked for after.
  EXPECT_EQ(shell->answer("echo $?", "status"), "255");
  expectSettingsKept();
  const std::string screen = shell->screen();
  std::size_t notices = 0;
  for (std::size_t at = screen.find("^C"); at != std::string::npos; at = screen.find("^C", at + 1)) ++notices;
  EXPECT_EQ(notices, 1u) << "the notice only, no echo of the key: " << screen;
  EXPECT_EQ(screen.find("command not found"), std::string::npos) << "the keys were discarded";
}

// Ctrl-C while the run waits for a writer of NAME.HEX that never comes: the run ends, before
// it creates NAME.ZLT, with the notice on a line of its own and status 255.
TEST_F(JobControl, ABreakEndsTheWaitForAWriterThatNeverComes) {
  ASSERT_EQ(mkfifo((dir / "PROG.HEX").c_str(), 0600), 0);
  shell->line(program + " PROG; echo \"status $?\"");
  ASSERT_TRUE(runsWaitInTheirOpen(1)) << shell->screen();
  typeALineAndBreak();
  ASSERT_TRUE(shell->waitForScreen("status 255")) << shell->screen();
  const std::vector<std::string> lines = linesOf(shell->screen());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "^C"), 1) << shell->screen();
  EXPECT_EQ(shell->screen().find(titleAsCaptured), std::string::npos) << shell->screen();
  EXPECT_FALSE(fileExists(dir / "PROG.ZLT"));
  expectSettingsKept();
  EXPECT_EQ(shell->screen().find("command not found"), std::string::npos) << "the keys were discarded";
}

TEST_F(JobControl, APagerOnStandardOutputKeepsItsOwnMode) {
  if (std::system("less --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs less";
  FifoInput hex(dir / "PROG.HEX");
  // The pager starts once the run is under way, as it does behind a long conversion.
  shell->line(program + " PROG | { until [ -e go ]; do sleep 0.01; done; less; }");
  ASSERT_TRUE(hex.waitForReader());  // the run has its terminal set up by now
  writeFile(dir / "go", "");
  // The run's open of NAME.HEX may still be returning.
  pid_t pid = 0;
  ASSERT_TRUE(pollUntil([&] { return (pid = otherProcessHolding(dir / "PROG.HEX")) != 0; }));
  const pid_t job = getpgid(pid);
  ASSERT_TRUE(pollUntil([&] { return (shell->paneMode().c_lflag & ICANON) == 0; })) << "the pager has set its mode";
  hex.write(dataRecords(10, 'A'));
  hex.close();
  waitUntilGone(pid);
  shell->key("q");  // the pager takes it at once only while its own mode is in force
  const bool pagerQuit = pollUntil([&] { return kill(-job, 0) != 0; }, std::chrono::seconds(5));
  EXPECT_TRUE(pagerQuit) << shell->screen();
  if (!pagerQuit) shell->key("Enter");
  expectSettingsKept();
}

// ---------------------------------------------------------------------------------------------
// Parallel runs on one terminal (make -j, xargs -P): each run's NAME.HEX is a named pipe, so the
// runs hold the terminal at the same time and end in an order the test picks. After every round
// the shell must see the settings it had before.

struct ParallelCase {
  const char* what;
  const char* commandLine;  // runs srec2zlt on P1 to P8; {program} stands for the program's path
  std::size_t atOnce;       // how many of the runs hold the terminal together
};

const ParallelCase parallelCases[] = {
    {"make_j8", "make -s -j8 -f runs.mk PROGRAM={program}", 8},
    {"xargs_P4", "printf 'P%s\\n' 1 2 3 4 5 6 7 8 | xargs -P4 -n1 {program}", 4},
};

constexpr int parallelRunCount = 8;

// The named pipe's writing end once a run has opened it for reading, else -1.
host::FileDescriptor writerOnceRead(const std::string& path) {
  return host::FileDescriptor(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
}

class ParallelRuns : public JobControl, public ::testing::WithParamInterface<ParallelCase> {
 protected:
  void SetUp() override {
    if (std::system("make --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs make";
    JobControl::SetUp();
    std::string makefile = "all:";
    for (int run = 1; run <= parallelRunCount; ++run) makefile += " P" + std::to_string(run);
    makefile += "\n.PHONY: all\nP%:\n\t$(PROGRAM) $@\n";
    writeFile(dir / "runs.mk", makefile);
  }

  // Serves the runs' inputs: once `atOnce` of them (or all that are left) have their input open,
  // each gets its records and its end, in a shuffled order.
  bool serveRuns(std::size_t atOnce, std::mt19937& shuffle) {
    std::vector<std::string> waiting;
    for (int run = 1; run <= parallelRunCount; ++run) waiting.push_back(dir / ("P" + std::to_string(run) + ".HEX"));
    const std::string records = dataRecords(2, 'A');
    while (!waiting.empty()) {
      std::vector<std::pair<std::string, host::FileDescriptor>> open;
      const bool gathered = pollUntil([&] {
        for (const std::string& path : waiting) {
          const bool known = std::any_of(open.begin(), open.end(), [&](const auto& o) { return o.first == path; });
          if (host::FileDescriptor fd = known ? host::FileDescriptor() : writerOnceRead(path); fd.isOpen())
            open.emplace_back(path, std::move(fd));
        }
        return open.size() >= std::min(atOnce, waiting.size());
      });
      std::shuffle(open.begin(), open.end(), shuffle);
      for (auto& [path, fd] : open) {
        const bool written = ::write(fd.get(), records.data(), records.size()) == static_cast<ssize_t>(records.size());
        (void)fd.close();
        if (!written) return false;
        waiting.erase(std::find(waiting.begin(), waiting.end(), path));
      }
      if (!gathered) return false;
    }
    return true;
  }
};

TEST_P(ParallelRuns, LeaveTheTerminalAsItWasInEveryRound) {
  const ParallelCase& c = GetParam();
  std::string commandLine = c.commandLine;
  const std::string placeholder = "{program}";
  commandLine.replace(commandLine.find(placeholder), placeholder.size(), program);
  std::mt19937 shuffle(20261226);
  for (int round = 1; round <= 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (int run = 1; run <= parallelRunCount; ++run) {
      const std::string hex = dir / ("P" + std::to_string(run) + ".HEX");
      std::filesystem::remove(hex);
      ASSERT_EQ(mkfifo(hex.c_str(), 0600), 0);
    }
    const std::string ended = "ended" + std::to_string(round);
    shell->line(commandLine + "; touch " + ended);
    ASSERT_TRUE(serveRuns(c.atOnce, shuffle)) << shell->screen();
    ASSERT_TRUE(pollUntil([&] { return fileExists(dir / ended); })) << shell->screen();
    for (int run = 1; run <= parallelRunCount; ++run)
      EXPECT_EQ(readFile(dir / ("P" + std::to_string(run) + ".ZLT")), zeltaHexOf(std::string(64, 'A')));
    const std::string after = shell->answer("stty -g", "after");
    EXPECT_EQ(after, settingsBefore);
    // Each round starts from the user's settings, so that one round's fault does not stand for the next.
    if (after != settingsBefore) shell->answer("stty " + settingsBefore + " && stty -g", "after");
  }
}

// Every run that waits for a writer of its NAME.HEX (none comes) ends at one Ctrl-C, each with
// its notice, and none creates its NAME.ZLT; the terminal is left as it was.
TEST_P(ParallelRuns, OneBreakEndsEveryRunThatWaitsForAWriter) {
  const ParallelCase& c = GetParam();
  std::string commandLine = c.commandLine;
  const std::string placeholder = "{program}";
  commandLine.replace(commandLine.find(placeholder), placeholder.size(), program);
  for (int run = 1; run <= parallelRunCount; ++run)
    ASSERT_EQ(mkfifo((dir / ("P" + std::to_string(run) + ".HEX")).c_str(), 0600), 0);
  shell->line(commandLine);
  ASSERT_TRUE(runsWaitInTheirOpen(c.atOnce)) << shell->screen();
  shell->key("C-c");
  ASSERT_TRUE(pollUntil([&] { return runsHere().empty(); })) << shell->screen();
  // xargs and make die by the same Ctrl-C, so the shell may print its prompt before the last
  // run has written its notice: each notice is counted wherever it landed, and a command run
  // afterwards gives the shell a prompt of its own.
  ASSERT_EQ(shell->run("true"), 0);
  EXPECT_EQ(countOf(shell->screen(), "^C"), c.atOnce) << shell->screen();
  for (int run = 1; run <= parallelRunCount; ++run)
    EXPECT_FALSE(fileExists(dir / ("P" + std::to_string(run) + ".ZLT"))) << run;
  expectSettingsKept();
}

INSTANTIATE_TEST_SUITE_P(Situations, ParallelRuns, ::testing::ValuesIn(parallelCases), host::testing::caseName);

}  // namespace
}  // namespace srec2zlt::testing
