// Runs srec2zlt on a pseudo-terminal of its own: the title and the break notice on the terminal,
// never on standard output; the break key, the interrupt request and the terminal mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "host_faults.h"
#include "program_runs.h"
#include "terminal_runs.h"
#include "text_search.h"

namespace srec2zlt::testing {
namespace {

using host::testing::countOf;

void expectModePutBack(const TerminalRun& run) {
  EXPECT_TRUE(sameSettings(run.modeNow(), run.modeAtStart()));
}

bool handlerInstalled(pid_t pid, int signalNumber) {
  return (signalSet(pid, "SigCgt") >> (signalNumber - 1)) & 1;
}

// Types keys at the terminal and waits until the terminal has taken them in: a key typed after
// Ctrl-C reaches the input queue only after Ctrl-C has raised SIGINT.
class Keyboard {
 public:
  explicit Keyboard(const TerminalRun& run)
      : run_(run), slave_(open(ptsname(run.master()), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    EXPECT_TRUE(slave_.isOpen());
  }
  int waiting() const {
    int count = 0;
    ioctl(slave_.get(), FIONREAD, &count);
    return count;
  }
  void typeCtrlCAndWait() {
    ASSERT_EQ(write(run_.master(), "\x03k\r", 3), 3);
    ASSERT_TRUE(pollUntil([&] { return waiting() > 0; }));
  }
  // A line that waits in the input queue, then Ctrl-C: for a break that ends the run at once.
  void typeALineThenCtrlC() {
    ASSERT_EQ(write(run_.master(), "k\r", 2), 2);
    ASSERT_TRUE(pollUntil([&] { return waiting() > 0; }));
    ASSERT_EQ(write(run_.master(), "\x03", 1), 1);
  }

 private:
  const TerminalRun& run_;
  host::FileDescriptor slave_;
};

TEST(Terminal, TitleOnTheTerminalOnceAndNothingOnStandardOutput) {
  TemporaryDirectory dir;
  writeFile(dir / "PROG.HEX", "S1070000AABBCCDDEA\r\n");
  TerminalRun run(dir.path(), {"PROG"});
  EXPECT_EQ(run.waitForExit().exitStatus, 0);
  EXPECT_EQ(countOf(run.screen(), title), 1u) << run.screen();
  EXPECT_NE(run.screen().find(std::string(title) + "\r"), std::string::npos);
  EXPECT_EQ(countOf(run.screen(), "^C"), 0u);
  EXPECT_EQ(run.standardOutput(), "");
  EXPECT_EQ(readFile(dir / "PROG.ZLT"), "AABBCCDD");
  expectModePutBack(run);
}

TEST(Terminal, NoTitleWhenTheOpenFails) {
  TemporaryDirectory dir;
  TerminalRun run(dir.path(), {"PROG"});
  EXPECT_EQ(run.waitForExit().exitStatus, 2);
  EXPECT_EQ(countOf(run.screen(), title), 0u);
  EXPECT_EQ(run.standardOutput().rfind("Runtime error 002 at ", 0), 0u);
}

TEST(Terminal, DiskFullComesAfterTheTitle) {
  TemporaryDirectory dir;
  writeFile(dir / "PROG.HEX", "S1070000AABBCCDDEA\r\n");
  ASSERT_EQ(symlink("/dev/full", (dir / "PROG.ZLT").c_str()), 0);
  TerminalRun run(dir.path(), {"PROG"});
  EXPECT_EQ(run.waitForExit().exitStatus, 101);
  EXPECT_EQ(countOf(run.screen(), title), 1u) << "both files were open: the title is shown";
  EXPECT_EQ(run.standardOutput().rfind("Runtime error 101 at ", 0), 0u) << run.standardOutput();
  EXPECT_EQ(run.screen().find("Runtime error"), std::string::npos) << "the report goes to standard output only";
  expectModePutBack(run);
}

// Stops the run while whileStopped() makes its input wait in the pipe, and types Ctrl-C before
// it continues: the break comes while the run has bytes to read, as in a conversion that runs.
void breakWhileBytesWait(const TerminalRun& run, Keyboard& keyboard, const std::function<void()>& whileStopped) {
  ASSERT_EQ(kill(run.pid(), SIGSTOP), 0);
  ASSERT_TRUE(pollUntil([&] { return processState(run.pid()) == 'T'; }));
  whileStopped();
  keyboard.typeCtrlCAndWait();  // the terminal raises SIGINT, pending until the run continues
  ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
}

TEST(Terminal, BreakDuringTheConversionLetsItFinish) {
  TemporaryDirectory dir;
  FifoInput hex(dir / "PROG.HEX");
  TerminalRun run(dir.path(), {"PROG"});
  ASSERT_TRUE(hex.waitForReader());
  hex.write(dataRecords(700, 'A'));
  ASSERT_TRUE(run.waitForScreen(title));
  ASSERT_TRUE(run.waitUntilReading());  // else the break would be acted on right after the title
  Keyboard keyboard(run);
  breakWhileBytesWait(run, keyboard, [&] {
    hex.write(dataRecords(700, 'B'));
    hex.close();
  });
  EXPECT_EQ(run.waitForExit().exitStatus, 255);
  EXPECT_EQ(keyboard.waiting(), 0);                            // the waiting keys were discarded
  EXPECT_EQ(countOf(run.screen(), "^C"), 1u) << run.screen();  // the notice, no echo of the key
  EXPECT_GT(run.screen().find("^C\r"), run.screen().find(title));
  EXPECT_EQ(run.standardOutput(), "");
  const std::string zlt = readFileOrEmpty(dir / "PROG.ZLT");
  EXPECT_TRUE(zlt == zeltaHexOf(std::string(700UL * 32UL, 'A') + std::string(700UL * 32UL, 'B')));
  expectModePutBack(run);
}

// The break arrives with the open of NAME.HEX, which does not wait: strace delivers SIGINT as
// the open starts. The records would be converted by a run that went on past the title.
TEST(Terminal, BreakBeforeTheTitleEndsRightAfterIt) {
  if (!host::testing::straceWorks()) GTEST_SKIP() << "needs strace";
  TemporaryDirectory dir;
  writeFile(dir / "PROG.HEX", dataRecords(4, 'A'));
  TerminalRun run(dir.path(), {dir / "PROG"}, {},
                  host::testing::straceInjecting("openat:signal=SIGINT:when=1", dir / "PROG.HEX"));
  EXPECT_EQ(run.waitForExit().exitStatus, 255);
  EXPECT_LT(run.screen().find(title), run.screen().find("^C\r"));
  EXPECT_EQ(run.standardOutput(), "");
  EXPECT_TRUE(fileExists(dir / "PROG.ZLT"));
  EXPECT_EQ(readFile(dir / "PROG.ZLT"), "") << "the records were converted after the break";
}

TEST(Terminal, BreakPendingAtAFailureGivesTheNoticeInsteadOfTheReport) {
  TemporaryDirectory dir;
  FifoInput hex(dir / "PROG.HEX");
  TerminalRun run(dir.path(), {"PROG"});
  ASSERT_TRUE(hex.waitForReader());
  ASSERT_TRUE(run.waitForScreen(title));
  ASSERT_TRUE(run.waitUntilReading());  // else the break would be acted on right after the title
  Keyboard keyboard(run);
  breakWhileBytesWait(run, keyboard, [&] {
    hex.write("S17F0000" + std::string(300, 'A') + "\r\n");
    hex.close();
  });
  EXPECT_EQ(run.waitForExit().exitStatus, 255);
  EXPECT_EQ(run.standardOutput(), "");
  EXPECT_EQ(countOf(run.screen(), "^C"), 1u);
}

// ---------------------------------------------------------------------------------------------
// A break while the run waits for the program at a named pipe's other end: the wait is cut
// short and the run ends as a break does at its next check point.

bool waitsInItsOpen(const TerminalRun& run) {
  return pollUntil([&] { return handlerInstalled(run.pid(), SIGINT) && sleepsIn(run.pid(), {SYS_openat}); });
}

// A NAME.HEX that no program writes: the run ends before it creates NAME.ZLT, which stays as
// it was (missing, or an older file), with the notice and no title.
TEST(Terminal, BreakEndsTheWaitForAWriterThatNeverComes) {
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "an older NAME.ZLT" : "no NAME.ZLT");
    TemporaryDirectory dir;
    ASSERT_EQ(mkfifo((dir / "PROG.HEX").c_str(), 0600), 0);
    if (older) writeFile(dir / "PROG.ZLT", "older");
    TerminalRun run(dir.path(), {"PROG"});
    ASSERT_TRUE(waitsInItsOpen(run));
    Keyboard keyboard(run);
    keyboard.typeALineThenCtrlC();
    EXPECT_EQ(run.waitForExit().exitStatus, 255);
    EXPECT_EQ(keyboard.waiting(), 0);  // the waiting keys were discarded
    EXPECT_EQ(countOf(run.screen(), "^C\r"), 1u) << run.screen();
    EXPECT_EQ(countOf(run.screen(), title), 0u) << run.screen();
    EXPECT_EQ(run.standardOutput(), "");
    EXPECT_EQ(readFile(dir / "PROG.ZLT"), older ? std::optional<std::string>("older") : std::nullopt);
    expectModePutBack(run);
  }
}

// A NAME.ZLT that is a named pipe no program reads: the create waits, and a break ends it the
// same way; NAME.HEX is only read from.
TEST(Terminal, BreakEndsTheWaitForAReaderThatNeverComes) {
  TemporaryDirectory dir;
  writeFile(dir / "PROG.HEX", dataRecords(4, 'A'));
  ASSERT_EQ(mkfifo((dir / "PROG.ZLT").c_str(), 0600), 0);
  TerminalRun run(dir.path(), {"PROG"});
  ASSERT_TRUE(waitsInItsOpen(run));
  Keyboard keyboard(run);
  keyboard.typeALineThenCtrlC();
  EXPECT_EQ(run.waitForExit().exitStatus, 255);
  EXPECT_EQ(countOf(run.screen(), "^C\r"), 1u) << run.screen();
  EXPECT_EQ(countOf(run.screen(), title), 0u) << run.screen();
  EXPECT_EQ(run.standardOutput(), "");
  expectModePutBack(run);
}

// A writer that sends its records one at a time and waits: a break while the run waits for
// the next one ends the input there, with the writer still at the pipe. NAME.ZLT holds what
// came so far, complete and closed, as after a break during a conversion.
TEST(Terminal, BreakWhileASlowWriterWaitsKeepsWhatCameSoFar) {
  TemporaryDirectory dir;
  FifoInput hex(dir / "PROG.HEX");
  TerminalRun run(dir.path(), {"PROG"});
  ASSERT_TRUE(hex.waitForReader());
  const char fills[] = {'A', 'B', 'C'};
  std::string pairs;
  for (const char fill : fills) {
    hex.write(dataRecords(1, fill));
    pairs += std::string(32, fill);
    ASSERT_TRUE(run.waitForScreen(title));
    ASSERT_TRUE(run.waitUntilReading());
  }
  Keyboard keyboard(run);
  keyboard.typeALineThenCtrlC();
  EXPECT_EQ(run.waitForExit().exitStatus, 255) << "the run still waited for the writer";
  EXPECT_EQ(keyboard.waiting(), 0);
  EXPECT_EQ(countOf(run.screen(), "^C\r"), 1u) << run.screen();
  EXPECT_GT(run.screen().find("^C\r"), run.screen().find(title));
  EXPECT_EQ(run.standardOutput(), "");
  EXPECT_EQ(readFile(dir / "PROG.ZLT"), zeltaHexOf(pairs));
  expectModePutBack(run);
  hex.close();
}

TEST(Terminal, InterruptRequestEndsAtOnceAndPutsTheModeBack) {
  for (int signalNumber : {SIGTERM, SIGHUP}) {
    TemporaryDirectory dir;
    FifoInput hex(dir / "PROG.HEX");
    TerminalRun run(dir.path(), {"PROG"});
    ASSERT_TRUE(hex.waitForReader());
    hex.write(dataRecords(10, 'A'));
    ASSERT_TRUE(run.waitForScreen(title));
    ASSERT_FALSE(run.modeNow().c_lflag & ECHO);  // changed while running
    kill(run.pid(), signalNumber);
    EXPECT_EQ(run.waitForExit().exitStatus, 255);
    EXPECT_EQ(run.standardOutput(), "");
    EXPECT_EQ(countOf(run.screen(), "^C"), 0u);
    EXPECT_EQ(readFile(dir / "PROG.ZLT"), "");  // the buffer is not written out
    expectModePutBack(run);
  }
}

}  // namespace
}  // namespace srec2zlt::testing
