// zlt2bin in the situations a Linux shell puts a program in: a file-size or CPU-time limit, any
// signal that ends a process, a signal during the ending itself, a terminal that lags behind,
// text at the right margin, pipelines, pagers, job control, a listing killed, stopped or broken
// off anywhere, and a window that changes size. Each run is checked afterwards the way a user
// would notice a broken terminal: the mode as before (stty -g), the cursor shown, autowrap on
// and no scroll region left.
//
// The cases that need a real interactive shell (pipelines, `&`, `fg`, a pager, `kill -9` from
// outside, `tmux resize-window`) drive `bash --norc -i` inside tmux on a private socket; the
// others run on the pty + libvterm harness. Both start the program with every signal at its
// default action.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "file_descriptor.h"
#include "polling.h"
#include "proc_readers.h"
#include "terminal_emulator.h"
#include "terminal_runs.h"
#include "test_files.h"
#include "text_search.h"
#include "tmux_shell.h"

namespace zlt2bin::testing {
namespace {

using namespace host::testing;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string ctrlC = "\x03";

// n pairs "4F", each shown as the pair line "4F 79" and written as the byte 0x4F.
void writePairs(const fs::path& path, std::size_t n) {
  std::string text;
  text.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) text += "4F";
  writeFile(path, text);
}

// The signals that crash runs would otherwise leave a core file of every run behind.
void noCoreFiles() {
  const rlimit noCore{0, 0};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
}

// ---- the pty + libvterm harness ----

// The editor waits for a key (its cursor is shown again after the start hid it) while the
// prompt went to standard output.
::testing::AssertionResult editorWaiting(TerminalEmulator& t) {
  if (t.waitFor([&] { return !t.output().empty() && t.cursorVisible(); })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the editor does not wait\n" << t.screenDump();
}

TEST(ShellSituations, EverySignalThatEndsARunPutsTheTerminalBackAndEndsItByThatSignal) {
  noCoreFiles();
  struct Case {
    int signo;
    bool duringDecoding;  // else at the prompt, in raw mode with Ctrl-C a key
  };
  const Case cases[] = {
      {SIGSEGV, false}, {SIGBUS, false},  {SIGFPE, false},  {SIGILL, false},  {SIGTRAP, false},   {SIGSYS, false},
      {SIGXCPU, false}, {SIGUSR1, false}, {SIGUSR2, false}, {SIGALRM, false}, {SIGVTALRM, false}, {SIGPROF, false},
      {SIGTERM, false}, {SIGHUP, false},  {SIGQUIT, false}, {SIGINT, false},  {SIGABRT, false},   {SIGSEGV, true},
      {SIGUSR1, true},  {SIGALRM, true},  {SIGXCPU, true},
  };
  TemporaryDirectory dir;
  writePairs(dir.path() / "NAME.zlt", 1 << 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signo)) + (c.duringDecoding ? " during decoding" : " at the prompt"));
    TerminalEmulator t(80, 25, {toolPath()}, inDirectory(dir.path()));
    ASSERT_TRUE(promptReady(t));
    if (c.duringDecoding) {
      t.type("NAME\r");
      ASSERT_TRUE(t.waitForText("4F 79")) << t.screenDump();
    }
    t.sendSignal(c.signo);
    ASSERT_TRUE(t.waitForExit()) << t.screenDump();
    EXPECT_EQ(t.termSignal(), c.signo) << t.exitDescription();
    expectTerminalPutBack(t);
  }
}

// Another program on the same terminal (a sibling under make -j, `stty` from elsewhere) changes
// settings the raw mode never touches while the run holds the terminal: every ending puts back
// only what the raw mode flipped, so that change stays.
TEST(ShellSituations, ASettingAnotherProgramChangedDuringTheRunStaysAfterIt) {
  noCoreFiles();
  struct Case {
    const char* ending;
    int signo;  // 0: the break at the prompt, then a key at the closing prompt
  };
  const Case cases[] = {{"the break and the closing prompt", 0}, {"SIGTERM at the prompt", SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    TemporaryDirectory dir;
    TerminalEmulator t(80, 25, {toolPath()}, inDirectory(dir.path()));
    ASSERT_TRUE(promptReady(t));
    termios expected = t.initialSettings();
    {
      const host::FileDescriptor terminal(
          ::open(("/proc/" + std::to_string(t.pid()) + "/fd/0").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
      ASSERT_TRUE(terminal.isOpen());
      termios changed{};
      ASSERT_EQ(::tcgetattr(terminal.get(), &changed), 0);
      changed.c_iflag ^= IXANY;
      changed.c_lflag ^= ECHOK;
      ASSERT_EQ(::tcsetattr(terminal.get(), TCSANOW, &changed), 0);
    }
    expected.c_iflag ^= IXANY;
    expected.c_lflag ^= ECHOK;
    if (c.signo == 0) {
      t.type(ctrlC);
      ASSERT_TRUE(t.waitForText(closingPrompt)) << t.screenDump();
      ASSERT_TRUE(waitsForTheClosingKey(t));
      t.type("q");
    } else {
      t.sendSignal(c.signo);
    }
    ASSERT_TRUE(t.waitForExit()) << t.screenDump();
    EXPECT_TRUE(sameSettings(expected, t.currentSettings())) << settingsDifference(expected, t.currentSettings());
  }
}

TEST(ShellSituations, ACpuTimeLimitEndsALongRunBySigxcpuWithTheTerminalPutBack) {
  TemporaryDirectory dir;
  writePairs(dir.path() / "NAME.zlt", 6 << 20);
  // The soft limit sends SIGXCPU; standard output goes nowhere, so the run is all CPU time.
  TerminalEmulator t(80, 25, {"/bin/sh", "-c", "ulimit -S -t 1; exec '" + toolPath() + "' > /dev/null"},
                     inDirectory(dir.path()));
  ASSERT_TRUE(editorWaiting(t));
  t.type("NAME\r");
  ASSERT_TRUE(t.waitForExit(60s)) << t.screenDump();
  EXPECT_EQ(t.termSignal(), SIGXCPU) << t.exitDescription();
  expectTerminalPutBack(t);
}

TEST(ShellSituations, SignalsTheCallerIgnoredStayIgnored) {
  TemporaryDirectory dir;
  TerminalEmulator t(80, 25, {"/bin/sh", "-c", "trap '' USR1 TERM ALRM; exec '" + toolPath() + "'"},
                     inDirectory(dir.path()));
  ASSERT_TRUE(promptReady(t));
  // An ignored signal is dropped as it is sent, so nothing of it can come later: the run still
  // ignores all three, and is there when they have been sent.
  const std::uint64_t ignored = signalSet(t.pid(), "SigIgn");
  for (int signo : {SIGUSR1, SIGTERM, SIGALRM}) {
    EXPECT_NE(ignored & (std::uint64_t{1} << (signo - 1)), 0u) << strsignal(signo) << " is not ignored";
    t.sendSignal(signo);
  }
  ASSERT_FALSE(t.exited()) << t.exitDescription();
  t.type("AB" + ctrlC);
  ASSERT_TRUE(t.waitForText(closingPrompt)) << t.screenDump();
  ASSERT_TRUE(waitsForTheClosingKey(t));
  t.type("q");
  ASSERT_TRUE(t.waitForExit()) << t.screenDump();
  EXPECT_EQ(t.exitStatus(), 0) << t.exitDescription();
  expectTerminalPutBack(t);
}

TEST(ShellSituations, ASignalDuringTheRestoreAtTheEndStillLeavesTheTerminalPutBack) {
  // Standard output is a file, so after the prompt the terminal gets nothing until the end
  // puts it back. The test fills the terminal's output queue meanwhile: the restore's write
  // then waits, and the signal arrives while the restore is under way.
  const std::size_t pairs = 400000;
  for (int signo : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signo));
    TemporaryDirectory dir;
    writePairs(dir.path() / "NAME.zlt", pairs);
    TerminalOptions options = inDirectory(dir.path());
    options.standardOutput = dir.path() / "listing";
    TerminalEmulator t(80, 25, {toolPath()}, options);
    ASSERT_TRUE(editorWaiting(t));
    t.type("NAME\r");
    // The line went to standard output once the editor had finished with the screen.
    ASSERT_TRUE(
        t.waitFor([&] { return readFileOrEmpty(dir.path() / "listing").find("NAME\r\n") != std::string::npos; }));
    t.fillOutputQueue();
    const bool inRestore = pollUntil(
        [&] {
          const Blocked blocked = blockedIn(t.pid());
          return blocked.call == SYS_write && blocked.firstArgument > 2;
        },
        30s);
    ASSERT_TRUE(inRestore) << "the run never wrote to the terminal at its end";
    EXPECT_EQ(readFileOrEmpty(dir.path() / "NAME.bin").size(), pairs) << "the decoding is over";
    t.sendSignal(signo);
    ASSERT_TRUE(t.waitForExit()) << t.screenDump();
    EXPECT_TRUE(t.termSignal() == signo || t.exitStatus() == 0) << t.exitDescription();
    expectTerminalPutBack(t);
  }
}

TEST(ShellSituations, CtrlCOnALaggingTerminalDiscardsNoOutput) {
  // The program writes pair lines faster than the test reads them, so the terminal's queue is
  // full when Ctrl-C is typed. An interrupt that flushed the queue would lose pair lines that
  // the program had already written (and, on a second Ctrl-C, the restore).
  TemporaryDirectory dir;
  writePairs(dir.path() / "NAME.zlt", 1 << 20);
  TerminalEmulator t(80, 25, {toolPath()}, inDirectory(dir.path()));
  ASSERT_TRUE(promptReady(t));
  t.type("NAME\r");
  ASSERT_TRUE(t.waitForText("4F 79")) << t.screenDump();
  // Not reading: the program waits on the full queue, in a write or for room to write.
  ASSERT_TRUE(pollUntil([&] { return sleepsIn(t.pid(), {SYS_write, SYS_poll, SYS_ppoll}); }, 10s));
  t.type(ctrlC);
  ASSERT_TRUE(t.waitForExit(30s)) << t.screenDump();
  EXPECT_EQ(t.termSignal(), SIGINT) << t.exitDescription();
  const std::size_t shown = countOf(t.output(), "4F 79 ");
  const std::size_t written = readFileOrEmpty(dir.path() / "NAME.bin").size();
  EXPECT_LE(written, shown + 1) << "pair lines written to the terminal were discarded";
  expectTerminalPutBack(t);
}

TEST(ShellSituations, PlainTextBehindAFullRowKeepsEveryCharacter) {
  struct Case {
    const char* what;
    int columns;
    std::string typed;
    std::vector<std::string> rows;  // rows 1 onward, trimmed, after the key
  };
  const std::string p(prompt);
  const std::string typed15 = "ABCDEFGHIJKLMNO";
  const Case cases[] = {
      // 58 + 15 + 7 = 80: "*Break*" ends exactly in the last column.
      {"*Break* fills the row", 80, typed15, {p + typed15 + "*Break*", std::string(closingPrompt), ""}},
      // The closing prompt is as wide as the screen.
      {"closing prompt fills the row",
       31,
       "",
       {p.substr(0, 31), p.substr(31) + "*Bre", "ak*", std::string(closingPrompt), ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory dir;
    TerminalEmulator t(c.columns, 25, {toolPath()}, inDirectory(dir.path()));
    ASSERT_TRUE(promptReady(t));
    t.type(c.typed + ctrlC);
    ASSERT_TRUE(t.waitForText(closingPrompt)) << t.screenDump();
    ASSERT_TRUE(waitsForTheClosingKey(t));
    t.type("q");
    ASSERT_TRUE(t.waitForExit()) << t.screenDump();
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(t.trimmedRowText(static_cast<int>(i + 1)), c.rows[i]) << "row " << i + 1 << "\n" << t.screenDump();
    }
    expectTerminalPutBack(t);
  }
}

TEST(ShellSituations, AFileSizeLimitOnRedirectedStandardOutputOnlyLosesItsBytes) {
  // 1000 pairs: NAME.bin stays far below 4 KiB, the listing goes beyond it.
  TemporaryDirectory dir;
  writePairs(dir.path() / "NAME.zlt", 1000);
  TerminalEmulator t(80, 25, {"/bin/sh", "-c", "ulimit -f 8; exec '" + toolPath() + "' > listing"},
                     inDirectory(dir.path()));
  ASSERT_TRUE(editorWaiting(t));
  t.type("NAME\r");
  ASSERT_TRUE(t.waitForExit()) << t.screenDump();
  EXPECT_EQ(t.exitStatus(), 0) << t.exitDescription();
  EXPECT_EQ(readFileOrEmpty(dir.path() / "NAME.bin"), std::string(1000, '\x4F'));
  std::string listing = std::string(prompt) + "NAME\r\n";
  for (int i = 0; i < 1000; ++i) listing += "4F 79 \r\n";
  EXPECT_EQ(readFileOrEmpty(dir.path() / "listing"), listing.substr(0, std::size_t{8} * 512));
  expectTerminalPutBack(t);
}

TEST(ShellSituations, AStandardOutputPipeClosedEarlyOnlyLosesItsBytes) {
  // The pager stand-in quits after 100 bytes; every later write to the pipe fails.
  TemporaryDirectory dir;
  writePairs(dir.path() / "NAME.zlt", 20000);
  TerminalEmulator t(80, 25, {"/bin/sh", "-c", "('" + toolPath() + "'; echo $? > status) | head -c 100 > /dev/null"},
                     inDirectory(dir.path()));
  ASSERT_TRUE(editorWaiting(t));
  t.type("NAME\r");
  ASSERT_TRUE(t.waitForExit()) << t.screenDump();
  EXPECT_EQ(readFileOrEmpty(dir.path() / "status"), "0\n") << "the run did not end normally";
  EXPECT_EQ(readFileOrEmpty(dir.path() / "NAME.bin").size(), 20000u);
  expectTerminalPutBack(t);
}

TEST(ShellSituations, CtrlCAtThePromptWithStandardOutputRedirectedDiscardsTheKeysTypedAfterIt) {
  // More keys than one read takes follow the break; none may be left for the next program.
  TemporaryDirectory dir;
  TerminalEmulator t(
      80, 25, {"/bin/sh", "-c", "'" + toolPath() + "' > out; stty -icanon min 0 time 5; cat > rest; stty icanon"},
      inDirectory(dir.path()));
  ASSERT_TRUE(editorWaiting(t));
  t.type("NA" + ctrlC + std::string(200, 'x'));
  ASSERT_TRUE(t.waitForExit()) << t.screenDump();
  EXPECT_NE(readFileOrEmpty(dir.path() / "out").find("*Break*"), std::string::npos);
  EXPECT_EQ(readFileOrEmpty(dir.path() / "rest"), "") << "keys typed after the break reached the next program";
}

// ---- an interactive shell in tmux ----

pid_t pidFrom(const fs::path& path) {
  pid_t pid = 0;
  pollUntil([&] { return (pid = static_cast<pid_t>(std::atoi(readFileOrEmpty(path).c_str()))) > 0; }, 10s);
  return pid;
}

// After the run, as the user sees the shell: the mode as before, the cursor shown, no scroll
// region, and an echoed line longer than the screen wraps.
void expectShellTerminalPutBack(TmuxShell& shell, const fs::path& directory) {
  ASSERT_EQ(shell.run("stty -g > stty.after"), 0);
  EXPECT_EQ(readFileOrEmpty(directory / "stty.after"), readFileOrEmpty(directory / "stty.before"));
  EXPECT_EQ(shell.format("#{cursor_flag}"), "1") << "the cursor is hidden\n" << shell.screen();
  EXPECT_EQ(shell.format("#{scroll_region_upper} #{scroll_region_lower}"), "0 24") << "a scroll region is left";
  shell.run("clear; printf 'W%.0s' $(seq 90); echo");
  const std::vector<std::string> rows = shell.rows();
  EXPECT_EQ(rows[0], std::string(80, 'W')) << shell.screen();
  EXPECT_EQ(rows[1], std::string(10, 'W')) << "autowrap is off\n" << shell.screen();
}

std::uintmax_t sizeOf(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

// Starts the run from the shell with its pid in `pid` and answers the prompt with the stem.
pid_t startListing(TmuxShell& shell, const fs::path& directory, const std::string& stem) {
  std::error_code ignored;
  fs::remove(directory / "pid", ignored);
  fs::remove(directory / (stem + ".bin"), ignored);
  shell.line("sh -c 'echo $$ > pid; exec " + toolPath() + "'");
  const pid_t pid = pidFrom(directory / "pid");
  if (pid > 0) shell.waitFor([&] { return shell.rows()[0].find("(brez ekstenzije)") != std::string::npos; });
  shell.line(stem);
  return pid;
}

class TmuxSituations : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxWorks()) GTEST_SKIP() << "tmux and bash are needed";
    writeFile(dir.path() / "NAME.zlt", "4F50");
    shell = std::make_unique<TmuxShell>(dir.path());
    shell->run("stty -g > stty.before");
  }
  std::string tool() const { return shellQuoted(toolPath()); }
  bool nameBinComplete() const { return readFileOrEmpty(dir.path() / "NAME.bin") == "\x4F\x50"; }
  static bool nameBinComplete(const fs::path& path, std::size_t pairs) {
    return readFileOrEmpty(path) == std::string(pairs, '\x4F');
  }

  TemporaryDirectory dir;
  std::unique_ptr<TmuxShell> shell;
};

TEST_F(TmuxSituations, StartedInTheBackgroundItWaitsStoppedAndRunsAfterFg) {
  shell->run("clear; echo marker");
  shell->line(tool() + " & echo $! > pid");
  const pid_t pid = pidFrom(dir.path() / "pid");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(shell->waitFor([&] { return processState(pid) == 'T'; })) << "the run is not stopped";
  EXPECT_EQ(shell->rows()[0], "marker") << "the run drew on the shell's screen\n" << shell->screen();
  EXPECT_EQ(shell->screen().find("Vpisi"), std::string::npos) << shell->screen();
  ASSERT_EQ(shell->run("jobs > jobs"), 0);
  EXPECT_NE(readFileOrEmpty(dir.path() / "jobs").find("Stopped"), std::string::npos)
      << readFileOrEmpty(dir.path() / "jobs");

  shell->line("fg");
  ASSERT_TRUE(shell->waitFor([&] { return shell->rows()[0].find("(brez ekstenzije)") != std::string::npos; }))
      << shell->screen();
  // Raw mode: Enter arrives as CR and ends the line.
  shell->line("NAME");
  ASSERT_TRUE(shell->waitFor([&] { return nameBinComplete(); })) << shell->screen();
  expectShellTerminalPutBack(*shell, dir.path());
}

TEST_F(TmuxSituations, StoppedAndContinuedAtThePromptItTakesItsModeAgainAndRepaints) {
  shell->line("sh -c 'echo $$ > pid; exec " + toolPath() + "'");
  const pid_t pid = pidFrom(dir.path() / "pid");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(shell->waitFor([&] { return shell->rows()[0].find("(brez ekstenzije)") != std::string::npos; }));
  shell->type("NA");
  ASSERT_TRUE(shell->waitFor([&] { return shell->rows()[0] == std::string(prompt) + "NA"; })) << shell->screen();
  ASSERT_TRUE(shell->waitFor([&] { return shell->format("#{cursor_x} #{cursor_flag}") == "60 1"; }));
  const std::vector<std::string> before = shell->rows();

  ::kill(pid, SIGTSTP);
  ASSERT_TRUE(shell->waitFor([&] { return shell->screen().find("Stopped") != std::string::npos; })) << shell->screen();
  // The shell got its terminal back: it echoes, and its cursor is shown.
  ASSERT_EQ(shell->run("echo something the shell printed"), 0);
  EXPECT_EQ(shell->format("#{cursor_flag}"), "1");

  shell->line("fg");
  ASSERT_TRUE(shell->waitFor([&] { return shell->rows() == before; })) << "not repainted\n" << shell->screen();
  ASSERT_TRUE(shell->waitFor([&] { return shell->format("#{cursor_x} #{cursor_y} #{cursor_flag}") == "60 0 1"; }))
      << shell->format("#{cursor_x} #{cursor_y} #{cursor_flag}");
  EXPECT_EQ(shell->paneMode().c_lflag & (ICANON | ECHO), 0u) << "the terminal is not in raw mode";
  shell->line("ME");
  ASSERT_TRUE(shell->waitFor([&] { return nameBinComplete(); })) << shell->screen();
  expectShellTerminalPutBack(*shell, dir.path());
}

// The listing at the keyboard is as cat's: Ctrl-Z suspends it with the terminal given back, and
// fg goes on where it stopped, in its mode again, to a NAME.bin that is right to the byte.
TEST_F(TmuxSituations, CtrlZSuspendsTheListingAndFgFinishesIt) {
  const std::size_t pairs = 1 << 19;
  writePairs(dir.path() / "BIG.zlt", pairs);
  shell->line("sh -c 'echo $$ > pid; exec " + toolPath() + "'");
  const pid_t pid = pidFrom(dir.path() / "pid");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(shell->waitFor([&] { return shell->rows()[0].find("(brez ekstenzije)") != std::string::npos; }));
  // At the prompt Ctrl-Z is the editor's: a character typed into the line, no stop.
  shell->key("C-z");
  ASSERT_TRUE(shell->waitFor([&] { return shell->format("#{cursor_x}") == "59"; })) << shell->screen();
  ASSERT_NE(processState(pid), 'T') << "Ctrl-Z at the prompt stopped the run";
  shell->key("BSpace");
  shell->line("BIG");
  ASSERT_TRUE(shell->waitFor([&] { return shell->screen().find("4F 79") != std::string::npos; }));
  shell->key("C-z");
  ASSERT_TRUE(shell->waitFor([&] { return processState(pid) == 'T'; })) << "Ctrl-Z did not stop the run";
  ASSERT_TRUE(shell->waitFor([&] { return shell->screen().find("Stopped") != std::string::npos; })) << shell->screen();
  EXPECT_LT(sizeOf(dir.path() / "BIG.bin"), pairs) << "the listing was over before the stop";
  // The shell has its terminal as it was.
  ASSERT_EQ(shell->run("stty -g > stty.stopped"), 0);
  EXPECT_EQ(readFileOrEmpty(dir.path() / "stty.stopped"), readFileOrEmpty(dir.path() / "stty.before"));
  shell->line("fg");
  ASSERT_TRUE(shell->waitFor([&] { return processState(pid) == 'X' || (shell->paneMode().c_lflag & ECHO) == 0; }))
      << "the terminal is not in the run's mode again";
  ASSERT_TRUE(shell->waitFor([&] { return processState(pid) == 'X'; }, 60s)) << shell->screen();
  EXPECT_EQ(readFileOrEmpty(dir.path() / "BIG.bin"), std::string(pairs, '\x4F'));
  expectShellTerminalPutBack(*shell, dir.path());
}

// Ctrl-S holds the listing, and with it the decoding, until Ctrl-Q; Ctrl-C still ends it.
TEST_F(TmuxSituations, CtrlSHoldsTheListingAndCtrlQLetsItFinish) {
  const std::size_t pairs = 1 << 19;
  writePairs(dir.path() / "BIG.zlt", pairs);
  const pid_t pid = startListing(*shell, dir.path(), "BIG");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(shell->waitFor([&] { return shell->screen().find("4F 79") != std::string::npos; }));
  shell->key("C-s");
  // The batch under way waits for the terminal; after that NAME.bin grows no more.
  ASSERT_TRUE(pollUntil([&] { return sleepsIn(pid, {SYS_write, SYS_poll, SYS_ppoll}); }, 10s));
  const std::uintmax_t held = sizeOf(dir.path() / "BIG.bin");
  // A growth would show within the second; the listing's own pace is thousands of bytes in it.
  EXPECT_FALSE(pollUntil([&] { return sizeOf(dir.path() / "BIG.bin") != held; }, 1s))
      << "the listing went on under Ctrl-S";
  EXPECT_LT(held, pairs);
  shell->key("C-q");
  ASSERT_TRUE(shell->waitFor([&] { return processState(pid) == 'X'; }, 60s)) << shell->screen();
  EXPECT_EQ(readFileOrEmpty(dir.path() / "BIG.bin"), std::string(pairs, '\x4F'));
  expectShellTerminalPutBack(*shell, dir.path());
}

// Keys typed while the shell still runs the command before, or pasted with the command line,
// are the prompt's, escape sequences included: the keyboard buffer of the DOS tool kept them.
TEST_F(TmuxSituations, KeysTypedAheadReachThePrompt) {
  struct Case {
    const char* what;
    std::function<void()> typeAhead;
  };
  const std::string tool = this->tool();
  const Case cases[] = {
      {"typed during a sleep before the run",
       [&] {
         shell->line("sleep 1; " + tool);
         // N A X E, two Left arrows, M over the X: NAME.
         shell->type("NAXE");
         shell->key("Left");
         shell->key("Left");
         shell->type("M");
         shell->key("Enter");
       }},
      {"pasted with the command", [&] { shell->type(tool + "\rNAME\r"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove(dir.path() / "NAME.bin", ignored);
    shell->run("clear");
    c.typeAhead();
    ASSERT_TRUE(shell->waitFor([&] { return nameBinComplete() && shell->atPrompt(); })) << shell->screen();
    EXPECT_EQ(shell->rows()[0], std::string(prompt) + "NAME") << shell->screen();
  }
  expectShellTerminalPutBack(*shell, dir.path());
}

// With only standard input the console, the mode is the run's only while the prompt reads
// keys: a pager behind it pages as it would for cat, and quits to the shell's own mode.
TEST_F(TmuxSituations, InAPipelineIntoAPagerWithTheStemTypedThePagerHasTheTerminal) {
  writePairs(dir.path() / "MANY.zlt", 500);
  shell->run("clear");
  shell->line("sh -c 'echo $$ > pid; exec " + toolPath() + "' | less");
  const pid_t pid = pidFrom(dir.path() / "pid");
  ASSERT_GT(pid, 0);
  // The prompt went into the pipe, where less shows it only with the rest: the editor waits.
  ASSERT_TRUE(pollUntil([&] { return sleepsIn(pid, {SYS_ppoll}); }, 10s));
  shell->line("MANY");
  ASSERT_TRUE(shell->waitFor([&] { return shell->rows()[10] == "4F 79"; })) << shell->screen();
  ASSERT_TRUE(shell->waitFor([&] { return nameBinComplete(dir.path() / "MANY.bin", 500); }));
  // Every line of less's page starts in column 1: no staircase of an output left raw. (The
  // first row is the prompt's line, unless the two programs' first drawing met on it: both
  // share the terminal as the run starts.)
  const std::vector<std::string> rows = shell->rows();
  EXPECT_TRUE(rows[0].empty() || rows[0].rfind(std::string(prompt), 0) == 0) << shell->screen();
  for (std::size_t row = 1; row < 24; ++row) EXPECT_EQ(rows[row], "4F 79") << "row " << row << "\n" << shell->screen();
  shell->type("q");
  ASSERT_TRUE(shell->waitFor([&] { return shell->atPrompt(); })) << shell->screen();
  expectShellTerminalPutBack(*shell, dir.path());
}

// Standard output piped to the same terminal: the typed line is drawn where the editor has it
// (from row 1, column 1, over the prompt that cat printed), the first key as every other.
TEST_F(TmuxSituations, PipedIntoCatTheTypedLineStandsWhereTheEditorHasIt) {
  shell->run("clear");
  shell->line(tool() + " | cat");
  ASSERT_TRUE(shell->waitFor([&] { return shell->rows()[0].find("(brez ekstenzije)") != std::string::npos; }))
      << shell->screen();
  shell->type("NA");
  // The row as capture-pane gives it, without the prompt's closing blank: nothing drawn behind it.
  const std::string overPrompt = "NA" + std::string(prompt.substr(2, prompt.size() - 3));
  ASSERT_TRUE(shell->waitFor([&] { return shell->rows()[0] == overPrompt; })) << shell->screen();
  shell->line("ME");
  ASSERT_TRUE(shell->waitFor([&] { return nameBinComplete() && shell->atPrompt(); })) << shell->screen();
  expectShellTerminalPutBack(*shell, dir.path());
}

TEST_F(TmuxSituations, WithBothHandlesRedirectedInTheBackgroundItDrawsNothingAndFinishes) {
  for (const char* tostop : {"-tostop", "tostop"}) {
    SCOPED_TRACE(tostop);
    std::error_code ignored;
    fs::remove(dir.path() / "NAME.bin", ignored);
    shell->run(std::string("stty ") + tostop + "; clear; echo marker");
    EXPECT_EQ(shell->run("printf 'NAME\\r' | " + tool() + " > NAME.lst & wait $!"), 0);
    EXPECT_TRUE(nameBinComplete());
    EXPECT_EQ(readFileOrEmpty(dir.path() / "NAME.lst"), std::string(prompt) + "NAME\r\n4F 79 \r\n50 80 \r\n");
    EXPECT_EQ(shell->rows()[0], "marker") << "the run drew on the shell's screen\n" << shell->screen();
    shell->run("stty -tostop");
  }
  expectShellTerminalPutBack(*shell, dir.path());
}

TEST_F(TmuxSituations, InAPipelineIntoAPagerTheModeIsLeftToThePager) {
  // The stem comes late, so the pager has set its own mode while the run still waits for it.
  shell->line("(sleep 0.5; printf 'NAME\\r') | " + tool() + " | less");
  ASSERT_TRUE(shell->waitFor([&] { return shell->screen().find("50 80") != std::string::npos; })) << shell->screen();
  ASSERT_TRUE(shell->waitFor([&] { return nameBinComplete(); }));
  shell->type("q");
  ASSERT_TRUE(shell->waitFor([&] { return shell->atPrompt(); })) << shell->screen();
  expectShellTerminalPutBack(*shell, dir.path());
}

TEST_F(TmuxSituations, WithStandardInputRedirectedCtrlCAndCtrlBackslashEndTheRun) {
  struct Case {
    const char* key;
    int signo;
  };
  for (const Case& c : {Case{"C-c", SIGINT}, Case{"C-\\", SIGQUIT}}) {
    SCOPED_TRACE(c.key);
    shell->run("clear");
    shell->line("sleep 20 | " + tool());
    ASSERT_TRUE(shell->waitFor([&] { return shell->screen().find("(brez ekstenzije)") != std::string::npos; }));
    shell->key(c.key);
    ASSERT_TRUE(shell->waitFor([&] { return shell->atPrompt(); }, 5s)) << "the run did not end\n" << shell->screen();
    EXPECT_EQ(shell->run("(exit $?)"), 128 + c.signo);
  }
  expectShellTerminalPutBack(*shell, dir.path());
}

// ---- the listing as the shell sees it: killed or stopped anywhere, cut, piped, resized ----

// Wherever a kill -9 or a SIGSTOP lands in the listing, the terminal is the shell's again: the
// cursor shown, autowrap on, no scroll region, and the shell's next line below the listing.
TEST_F(TmuxSituations, KilledOrStoppedAnywhereInTheListingItLeavesTheShellBelowIt) {
  writePairs(dir.path() / "BIG.zlt", 1 << 20);
  struct Moment {
    std::uintmax_t bytesWritten;
    int signo;
  };
  for (const Moment m : {Moment{1, SIGKILL}, Moment{5000, SIGKILL}, Moment{60000, SIGKILL}, Moment{1, SIGSTOP},
                         Moment{30000, SIGSTOP}}) {
    SCOPED_TRACE(std::string(strsignal(m.signo)) + " after " + std::to_string(m.bytesWritten) + " bytes");
    shell->run("clear");
    const pid_t pid = startListing(*shell, dir.path(), "BIG");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(shell->waitFor([&] { return sizeOf(dir.path() / "BIG.bin") >= m.bytesWritten; })) << shell->screen();
    ::kill(pid, m.signo);
    ASSERT_TRUE(shell->waitFor([&] { return processState(pid) == (m.signo == SIGSTOP ? 'T' : 'X'); }));
    ASSERT_EQ(shell->run("echo AFTER"), 0);
    EXPECT_EQ(shell->format("#{cursor_flag} #{wrap_flag}"), "1 1") << "cursor or autowrap off\n" << shell->screen();
    EXPECT_EQ(shell->format("#{scroll_region_upper} #{scroll_region_lower}"), "0 24") << "a scroll region is left";
    const std::vector<std::string> rows = shell->rows();
    // The listing's last row: its last pair line, or the prompt's row when none was shown yet.
    const auto after = std::find(rows.begin(), rows.end(), "AFTER");
    const auto lastListed = std::find_if(rows.rbegin(), rows.rend(), [](const std::string& row) {
      return row == "4F 79" || row.rfind("Vpisi", 0) == 0;
    });
    ASSERT_NE(after, rows.end()) << shell->screen();
    ASSERT_NE(lastListed, rows.rend()) << "the listing was written over\n" << shell->screen();
    EXPECT_LT(rows.rend() - lastListed, after - rows.begin() + 1) << "the shell wrote over the listing\n"
                                                                  << shell->screen();
    if (m.signo == SIGSTOP) {
      ::kill(pid, SIGKILL);
      ASSERT_TRUE(shell->waitFor([&] { return processState(pid) == 'X'; }));
    }
  }
  expectShellTerminalPutBack(*shell, dir.path());
}

// A Ctrl-C typed anywhere in the listing leaves in NAME.bin exactly the bytes whose pair lines
// reached the terminal: the whole listing scrolls into the pane's history, where it is counted.
TEST_F(TmuxSituations, CtrlCInTheListingLeavesNameBinHoldingExactlyTheLinesShown) {
  writePairs(dir.path() / "BIG.zlt", 1 << 20);
  TmuxShell listing(dir.path(), 200000);
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    listing.run("clear");
    listing.tmux({"clear-history"});
    const pid_t pid = startListing(listing, dir.path(), "BIG");
    ASSERT_GT(pid, 0);
    const std::uintmax_t moment = 1 + static_cast<std::uintmax_t>(run) * 3000;
    ASSERT_TRUE(listing.waitFor([&] { return sizeOf(dir.path() / "BIG.bin") >= moment; })) << listing.screen();
    listing.key("C-c");
    ASSERT_TRUE(listing.waitFor([&] { return processState(pid) == 'X'; })) << listing.screen();
    ASSERT_TRUE(listing.waitFor([&] { return listing.atPrompt(); })) << listing.screen();
    const std::vector<std::string> rows = listing.history();
    const auto shown = static_cast<std::uintmax_t>(std::count(rows.begin(), rows.end(), "4F 79"));
    ASSERT_LT(rows.size(), 200000u) << "the history is full: lines may be lost";
    EXPECT_EQ(sizeOf(dir.path() / "BIG.bin"), shown);
  }
}

// Another program writing to the terminal behind a pipe: the end leaves the cursor where that
// program left it, and nothing of its output is blanked or written over.
TEST_F(TmuxSituations, InAPipelineIntoHeadTheEndLeavesHeadsLinesAlone) {
  writePairs(dir.path() / "MID.zlt", 3000);
  shell->run("clear");
  ASSERT_EQ(shell->run("printf 'MID\\r' | " + tool() + " | head -5; echo AFTER"), 0);
  const std::vector<std::string> rows = shell->rows();
  EXPECT_EQ(rows[0], std::string(prompt) + "MID") << shell->screen();
  for (std::size_t row = 1; row <= 4; ++row) EXPECT_EQ(rows[row], "4F 79") << shell->screen();
  EXPECT_EQ(rows[5], "AFTER") << shell->screen();
  expectShellTerminalPutBack(*shell, dir.path());
}

// At the prompt a new window size draws the prompt and the typed line again in the new width;
// the line editor goes on from where it was.
TEST_F(TmuxSituations, ResizedAtThePromptItDrawsThePromptAndTheLineAgain) {
  shell->run("clear");
  shell->line(tool());
  ASSERT_TRUE(shell->waitFor([&] { return shell->rows()[0].find("(brez ekstenzije)") != std::string::npos; }));
  shell->type("NA");
  ASSERT_TRUE(shell->waitFor([&] { return shell->rows()[0] == std::string(prompt) + "NA"; })) << shell->screen();
  shell->tmux({"resize-window", "-x", "40", "-y", "12"});
  const std::string p(prompt);
  ASSERT_TRUE(shell->waitFor([&] {
    const std::vector<std::string> rows = shell->rows(12);
    return rows[0] == p.substr(0, 39) && rows[1] == p.substr(40) + "NA";  // the pane drops trailing blanks
  })) << shell->screen();
  shell->type("ME");
  ASSERT_TRUE(shell->waitFor([&] { return shell->rows(12)[1] == p.substr(40) + "NAME"; })) << shell->screen();
  EXPECT_EQ(shell->format("#{cursor_y} #{cursor_x}"), "1 22");
  shell->tmux({"resize-window", "-x", "100", "-y", "30"});
  ASSERT_TRUE(shell->waitFor([&] { return shell->rows(30)[0] == p + "NAME"; })) << shell->screen();
  EXPECT_EQ(shell->rows(30)[1], "");
  shell->key("Enter");
  ASSERT_TRUE(shell->waitFor([&] { return nameBinComplete() && shell->atPrompt(); })) << shell->screen();
  shell->tmux({"resize-window", "-x", "80", "-y", "25"});
  expectShellTerminalPutBack(*shell, dir.path());
}

// During the listing the region and row R follow the window's new bottom, smaller or larger.
// The pairs count up from 00 to FF again and again, so that the live end of the listing can be
// told from rows left standing.
TEST_F(TmuxSituations, ResizedDuringTheListingTheRegionFollowsTheNewBottom) {
  std::string pairs;
  for (int i = 0; i < (1 << 20); ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", i % 256);
    pairs += pair;
  }
  writeFile(dir.path() / "BIG.zlt", pairs);
  const std::regex pairLine("[0-9A-F]{2} [0-9]{1,3}");
  shell->run("clear");
  const pid_t pid = startListing(*shell, dir.path(), "BIG");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(shell->waitFor([&] { return std::regex_match(shell->rows()[22], pairLine); })) << shell->screen();
  struct Size {
    int columns;
    int rows;
  };
  for (const Size size : {Size{60, 15}, Size{100, 40}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    shell->tmux({"resize-window", "-x", std::to_string(size.columns), "-y", std::to_string(size.rows)});
    const auto rowCount = static_cast<std::size_t>(size.rows);
    // The lines go on reaching the row above the cursor's row R - 1, and row R stays blank.
    std::string seen;
    ASSERT_TRUE(shell->waitFor([&] {
      const std::vector<std::string> rows = shell->rows(rowCount);
      const std::string& last = rows[rowCount - 3];
      const bool moved = !seen.empty() && last != seen;
      if (std::regex_match(last, pairLine) && seen.empty()) seen = last;
      return moved && std::regex_match(last, pairLine) && rows[rowCount - 1].empty();
    })) << shell->screen();
  }
  shell->key("C-c");
  ASSERT_TRUE(shell->waitFor([&] { return processState(pid) == 'X'; })) << shell->screen();
  shell->tmux({"resize-window", "-x", "80", "-y", "25"});
  expectShellTerminalPutBack(*shell, dir.path());
}

// A narrower window shows every row cut at its width, and widening it again shows them in
// full: the rows, and those left after the run, are those of a run whose window never changed.
// The moments: the closing prompt of a report, the prompt with a rejected line above it, and
// the middle of a listing whose pairs home the cursor (code 11), so that its rows, the prompt's
// among them, stay on the screen while it runs.
TEST_F(TmuxSituations, NarrowedAndWidenedAgainItShowsEveryRowInFull) {
  std::string homing;
  for (int i = 0; i < 5; ++i) homing += "4F";
  for (int i = 0; i < (1 << 22); ++i) homing += "3\x0b";
  writeFile(dir.path() / "HOME.zlt", homing);
  const std::string p(prompt);
  const std::string hit(closingPrompt);
  const std::string report = "Bad file name in module TORB     at address ####:####";
  using Rows = std::vector<std::string>;
  struct Moment {
    const char* what;
    std::string stem;        // typed first
    std::string typedAgain;  // typed at the prompt again after "Redo from start"
    std::function<bool(const Rows&)> reached;
    Rows at40;                          // the first rows at 40 columns
    std::string finishText, finishKey;  // typed at a wait for a key, or during the listing
    bool awaitsKey;
  };
  const Moment moments[] = {
      {"the closing prompt of a report",
       "ABCDEFGHI",
       "",
       [&](const Rows& rows) { return rows[4] == hit; },
       {p.substr(0, 39), "", report.substr(0, 40), "", hit, ""},
       "",
       "q",
       true},
      {"the prompt after a rejected line",
       "A,B",
       "NA",
       [&](const Rows& rows) { return rows[3] == p + "NA"; },
       {p.substr(0, 39), "", "Redo from start", p.substr(0, 39), p.substr(40) + "NA", ""},
       "ME",
       "Enter",
       true},
      {"the middle of a listing",
       "HOME",
       "",
       [&](const Rows& rows) { return rows[1] == "3F 79"; },
       {" 11 " + p.substr(4, 35), "3F 79", "4F 79", "4F 79", "4F 79", "4F 79", "3", ""},
       "",
       "C-c",
       false},
  };
  // The pane's rows, the report's code location (which the loader's randomisation varies) masked,
  // and the shell's prompt line as its "$" alone: after a window change bash may blank the rest
  // of that row, and the rest is the run's, which the other rows show.
  auto paneRows = [&] {
    Rows rows = shell->rows();
    const std::regex location("[0-9A-F]{4}:[0-9A-F]{4}");
    for (std::string& row : rows) {
      row = std::regex_replace(row, location, "####:####");
      if (row.rfind("$ ", 0) == 0) row = "$";
    }
    return rows;
  };
  struct Seen {
    Rows atMoment;
    Rows afterExit;
  };
  // Without `unresized`, the window keeps its size; with it, the run is narrowed and widened at
  // the moment and its rows are waited for.
  auto run = [&](const Moment& m, const Seen* unresized) {
    Seen seen;
    shell->run("clear");
    const pid_t pid = startListing(*shell, dir.path(), m.stem);
    EXPECT_GT(pid, 0);
    if (!m.typedAgain.empty()) {
      EXPECT_TRUE(shell->waitFor([&] { return paneRows()[3].rfind("Vpisi", 0) == 0; })) << shell->screen();
      shell->type(m.typedAgain);
    }
    EXPECT_TRUE(shell->waitFor([&] { return m.reached(paneRows()); })) << shell->screen();
    if (unresized != nullptr) {
      shell->tmux({"resize-window", "-x", "40"});
      EXPECT_TRUE(shell->waitFor([&] {
        const Rows rows = paneRows();
        return std::equal(m.at40.begin(), m.at40.end(), rows.begin());
      })) << "not cut at 40 columns\n"
          << shell->screen();
      shell->tmux({"resize-window", "-x", "80"});
      // Every row shown again, or the comparison below shows what is missing.
      shell->waitFor([&] { return paneRows() == unresized->atMoment; });
    }
    seen.atMoment = paneRows();
    EXPECT_NE(processState(pid), 'X') << "the run ended before the moment was seen";
    // The closing prompt discards the keys typed before its wait.
    if (m.awaitsKey) {
      EXPECT_TRUE(shell->waitFor([&] { return waitsForInput(pid); }));
    }
    if (!m.finishText.empty()) shell->type(m.finishText);
    shell->key(m.finishKey);
    EXPECT_TRUE(shell->waitFor([&] { return processState(pid) == 'X'; })) << shell->screen();
    EXPECT_TRUE(shell->waitFor([&] {
      const Rows rows = paneRows();
      return std::find(rows.begin(), rows.end(), "$") != rows.end();
    })) << shell->screen();
    seen.afterExit = paneRows();
    return seen;
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.what);
    const Seen unresized = run(m, nullptr);
    const Seen resized = run(m, &unresized);
    EXPECT_EQ(resized.atMoment, unresized.atMoment);
    EXPECT_EQ(resized.afterExit, unresized.afterExit);
  }
  expectShellTerminalPutBack(*shell, dir.path());
}

}  // namespace
}  // namespace zlt2bin::testing
