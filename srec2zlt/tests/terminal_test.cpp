// Runs srec2zlt on a pseudo-terminal of its own: the title and the break notice on the terminal,
// never on standard output; the break key, the interrupt request and the terminal mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "test_support.h"
#include "text_search.h"

namespace srec2zlt::testing {
namespace {

using host::testing::countOf;

const std::string title = " Pretvorba iz S recordov v ZELTA HEX format ";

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
  explicit Keyboard(const TerminalRun& run) : run_(run) {
    slave_ = open(ptsname(run.master()), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
  }
  ~Keyboard() { close(slave_); }
  int waiting() const {
    int count = 0;
    ioctl(slave_, FIONREAD, &count);
    return count;
  }
  void typeCtrlCAndWait() {
    ASSERT_EQ(write(run_.master(), "\x03k\r", 3), 3);
    ASSERT_TRUE(pollUntil([&] { return waiting() > 0; }));
  }

 private:
  const TerminalRun& run_;
  int slave_ = -1;
};

TEST(Terminal, TitleOnTheTerminalOnceAndNothingOnStandardOutput) {
  TemporaryDirectory dir;
  writeFile(dir / "PROG.HEX", "S1070000AABBCCDDEA\r\n");
  TerminalRun run(dir.path(), {"PROG"});
  EXPECT_EQ(run.waitForExit(), 0);
  EXPECT_EQ(countOf(run.screen(), title), 1u) << run.screen();
  EXPECT_NE(run.screen().find(title + "\r"), std::string::npos);
  EXPECT_EQ(countOf(run.screen(), "^C"), 0u);
  EXPECT_EQ(run.standardOutput(), "");
  EXPECT_EQ(readFile(dir / "PROG.ZLT"), "AABBCCDD");
  expectModePutBack(run);
}

TEST(Terminal, NoTitleWhenTheOpenFails) {
  TemporaryDirectory dir;
  TerminalRun run(dir.path(), {"PROG"});
  EXPECT_EQ(run.waitForExit(), 2);
  EXPECT_EQ(countOf(run.screen(), title), 0u);
  EXPECT_EQ(run.standardOutput().rfind("Runtime error 002 at ", 0), 0u);
}

TEST(Terminal, DiskFullComesAfterTheTitle) {
  TemporaryDirectory dir;
  writeFile(dir / "PROG.HEX", "S1070000AABBCCDDEA\r\n");
  ASSERT_EQ(symlink("/dev/full", (dir / "PROG.ZLT").c_str()), 0);
  TerminalRun run(dir.path(), {"PROG"});
  EXPECT_EQ(run.waitForExit(), 101);
  EXPECT_EQ(countOf(run.screen(), title), 1u) << "both files were open: the title is shown";
  EXPECT_EQ(run.standardOutput().rfind("Runtime error 101 at ", 0), 0u) << run.standardOutput();
  EXPECT_EQ(run.screen().find("Runtime error"), std::string::npos) << "the report goes to standard output only";
  expectModePutBack(run);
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
  keyboard.typeCtrlCAndWait();
  hex.write(dataRecords(700, 'B'));
  hex.close();
  EXPECT_EQ(run.waitForExit(), 255);
  EXPECT_EQ(keyboard.waiting(), 0);                            // the waiting keys were discarded
  EXPECT_EQ(countOf(run.screen(), "^C"), 1u) << run.screen();  // the notice, no echo of the key
  EXPECT_GT(run.screen().find("^C\r"), run.screen().find(title));
  EXPECT_EQ(run.standardOutput(), "");
  const std::string zlt = readFileOrEmpty(dir / "PROG.ZLT");
  EXPECT_TRUE(zlt == zeltaHexOf(std::string(700UL * 32UL, 'A') + std::string(700UL * 32UL, 'B')));
  expectModePutBack(run);
}

TEST(Terminal, BreakBeforeTheTitleEndsRightAfterIt) {
  TemporaryDirectory dir;
  FifoInput hex(dir / "PROG.HEX");
  TerminalRun run(dir.path(), {"PROG"});
  ASSERT_TRUE(pollUntil([&] { return handlerInstalled(run.pid(), SIGINT); }));
  kill(run.pid(), SIGINT);
  ASSERT_TRUE(hex.waitForReader());
  // Records wait in the pipe: a run that goes on past the title converts them. They go in
  // through a descriptor that holds the read end too, so the write cannot fail on a run that
  // has already ended, as it should, right after the title.
  const int both = open((dir / "PROG.HEX").c_str(), O_RDWR);
  ASSERT_GE(both, 0);
  const std::string records = dataRecords(4, 'A');
  EXPECT_EQ(write(both, records.data(), records.size()), static_cast<ssize_t>(records.size()));
  close(both);
  hex.close();
  EXPECT_EQ(run.waitForExit(), 255);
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
  keyboard.typeCtrlCAndWait();
  hex.write("S17F0000" + std::string(300, 'A') + "\r\n");
  hex.close();
  EXPECT_EQ(run.waitForExit(), 255);
  EXPECT_EQ(run.standardOutput(), "");
  EXPECT_EQ(countOf(run.screen(), "^C"), 1u);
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
    EXPECT_EQ(run.waitForExit(), 255);
    EXPECT_EQ(run.standardOutput(), "");
    EXPECT_EQ(countOf(run.screen(), "^C"), 0u);
    EXPECT_EQ(readFile(dir / "PROG.ZLT"), "");  // the buffer is not written out
    expectModePutBack(run);
  }
}

}  // namespace
}  // namespace srec2zlt::testing
