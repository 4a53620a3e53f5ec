// The screen tests stand on this harness: each case runs a shell command in the emulator and
// checks that what the terminal shows, and how the process ended, reads back right.
#include "terminal_emulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "file_descriptor.h"
#include "test_files.h"

namespace host::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> shell(const std::string& script) {
  return {"/bin/sh", "-c", script};
}

TEST(TerminalEmulator, PlacesTextAndCursorWhereTheSequencesSay) {
  // printf's own escapes: \033 ESC, \342\230\272 is the smiley, \342\224\200 and friends box drawing.
  TerminalEmulator t(80, 25,
                     shell("printf '\\033[2J\\033[3;5Hhello"
                           "\\033[10;1H\\342\\224\\214\\342\\224\\200\\342\\224\\220 \\342\\230\\272"
                           "\\033[25;80HZ\\033[7;12H'; exec sleep 60"));
  ASSERT_TRUE(t.waitFor([&] { return t.cursorRow() == 7 && t.cursorColumn() == 12; })) << t.screenDump();
  EXPECT_EQ(t.rowText(3), std::string(4, ' ') + "hello" + std::string(71, ' '));
  EXPECT_EQ(t.trimmedRowText(3), "    hello");
  EXPECT_EQ(t.cellText(3, 5), "h");
  EXPECT_EQ(t.cellText(3, 4), " ");
  EXPECT_EQ(t.trimmedRowText(10), "┌─┐ ☺");
  EXPECT_EQ(t.cellText(10, 5), "☺");
  EXPECT_EQ(t.cellText(25, 80), "Z");
  EXPECT_EQ(t.trimmedRowText(1), "");
  EXPECT_EQ(t.findRow("hello"), 3);
  EXPECT_TRUE(t.screenContains("☺"));
  EXPECT_FALSE(t.screenContains("absent"));
  EXPECT_EQ(t.bellCount(), 0);
  EXPECT_THROW(t.cellText(26, 1), std::out_of_range);
  EXPECT_THROW(t.rowText(0), std::out_of_range);
}

TEST(TerminalEmulator, ReadsBackTheCursorStateAndBells) {
  struct Case {
    const char* what;
    const char* output;  // printf format
    int row, column;
    CursorShape shape;
    bool visible;
    int bells;
    int consoleStyle;
  };
  const Case cases[] = {
      {"untouched", "", 1, 1, CursorShape::Block, true, 0, 0},
      {"underline", "\\033[3 q", 1, 1, CursorShape::Underline, true, 0, 0},
      {"steady underline", "\\033[4 q", 1, 1, CursorShape::Underline, true, 0, 0},
      {"block after underline", "\\033[3 q\\033[1 q", 1, 1, CursorShape::Block, true, 0, 0},
      {"reset after underline", "\\033[3 q\\033[0 q", 1, 1, CursorShape::Block, true, 0, 0},
      {"bar", "\\033[5 q", 1, 1, CursorShape::Bar, true, 0, 0},
      {"hidden", "\\033[?25l", 1, 1, CursorShape::Block, false, 0, 0},
      {"hidden then shown", "\\033[?25l\\033[?25h", 1, 1, CursorShape::Block, true, 0, 0},
      {"three bells", "\\a\\a\\a", 1, 1, CursorShape::Block, true, 3, 0},
      {"console underline", "\\033[?2c", 1, 1, CursorShape::Block, true, 0, 2},
      {"console reset", "\\033[?4c\\033[?0c", 1, 1, CursorShape::Block, true, 0, 0},
      {"placed", "\\033[5;9H", 5, 9, CursorShape::Block, true, 0, 0},
      // The last column written with autowrap on: the wrap is pending, the cursor stays in column 80.
      {"row filled", "\\033[2;71H0123456789", 2, 80, CursorShape::Block, true, 0, 0},
      // With autowrap off further text keeps overwriting the last column.
      {"no autowrap", "\\033[?7l\\033[2;79Habcd", 2, 80, CursorShape::Block, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalEmulator t(80, 25, shell(std::string("printf '") + c.output + "'"));
    ASSERT_TRUE(t.waitForExit()) << t.screenDump();
    EXPECT_EQ(t.cursorRow(), c.row);
    EXPECT_EQ(t.cursorColumn(), c.column);
    EXPECT_EQ(t.cursorShape(), c.shape);
    EXPECT_EQ(t.cursorVisible(), c.visible);
    EXPECT_EQ(t.bellCount(), c.bells);
    EXPECT_EQ(t.consoleCursorStyle(), c.consoleStyle);
    EXPECT_FALSE(t.alternateScreen());
  }
}

TEST(TerminalEmulator, ScrollRegionLeavesTheRowsBelowIt) {
  // A 10-row screen: region 1..4, five lines written into it, then the region reset.
  TerminalEmulator t(20, 10, shell("printf '\\033[10;1HLAST\\033[1;4r\\033[1;1Ha\\r\\nb\\r\\nc\\r\\nd\\r\\ne\\033[r'"));
  ASSERT_TRUE(t.waitForExit()) << t.screenDump();
  const char* expected[] = {"b", "c", "d", "e", "", "", "", "", "", "LAST"};
  for (int row = 1; row <= 10; ++row) EXPECT_EQ(t.trimmedRowText(row), expected[row - 1]) << "row " << row;
  EXPECT_EQ(t.rowText(1).size(), 20u);
}

TEST(TerminalEmulator, WindowSizeIsSetBeforeTheProgramRuns) {
  TerminalEmulator t(40, 43, {"stty", "size"});
  ASSERT_TRUE(t.waitForExit()) << t.screenDump();
  EXPECT_EQ(t.trimmedRowText(1), "43 40");
  EXPECT_EQ((t.windowSize()), (std::pair<int, int>{40, 43}));
}

TEST(TerminalEmulator, ReadsOutputLargerThanThePtyHoldsToTheLastByte) {
  // Far more than the pty holds: the child only gets to exit if the output is read meanwhile, and
  // the last lines are there only if the master is drained after the exit.
  TerminalEmulator t(80, 25, shell("i=0; while [ $i -lt 3000 ]; do i=$((i+1)); echo \"line $i\"; done; printf end"));
  ASSERT_TRUE(t.waitForExit(30s)) << t.screenDump();
  EXPECT_EQ(t.trimmedRowText(24), "line 3000");
  EXPECT_EQ(t.trimmedRowText(25), "end");
  EXPECT_NE(t.output().find("line 1\r\n"), std::string::npos);
}

// Another holder of the slave (as a test's keyboard is) keeps the pty from hanging up after the
// child's end: the drain still reads all the child wrote, and no byte of its own stays behind.
TEST(TerminalEmulator, DrainsAfterTheExitWhileTheSlaveIsHeldOpen) {
  TerminalEmulator t(80, 25, shell("i=0; while [ $i -lt 3000 ]; do i=$((i+1)); echo \"line $i\"; done; printf end"));
  const host::FileDescriptor holder(::open(ptsname(t.master()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(holder.isOpen());
  ASSERT_TRUE(t.waitForExit(30s)) << t.screenDump();
  EXPECT_EQ(t.trimmedRowText(24), "line 3000");
  EXPECT_EQ(t.trimmedRowText(25), "end");
  EXPECT_EQ(t.output().substr(t.output().size() - 3), "end");
}

TEST(TerminalEmulator, TypedBytesReachTheProgram) {
  TerminalEmulator t(80, 25, shell("read line; printf '\\033[5;1Hgot[%s]' \"$line\""));
  t.type("abc\r");  // the pty's default ICRNL turns CR into the line end
  ASSERT_TRUE(t.waitForText(5, "got[abc]")) << t.screenDump();
  EXPECT_EQ(t.trimmedRowText(1), "abc");  // the pty's echo
  ASSERT_TRUE(t.waitForExit());
}

TEST(TerminalEmulator, AnswersTheCursorPositionQuery) {
  // ESC[6n is answered with ESC[row;colR, as a real terminal does.
  TerminalEmulator t(80, 25,
                     shell("stty raw -echo; printf '\\033[5;7H\\033[6n'; "
                           "r=$(dd bs=1 count=6 2>/dev/null | tr '\\033' E); stty sane; "
                           "printf '\\033[10;1H%s' \"$r\""));
  ASSERT_TRUE(t.waitForExit()) << t.screenDump();
  EXPECT_EQ(t.trimmedRowText(10), "E[5;7R");
}

TEST(TerminalEmulator, RedirectedHandlesLeaveThePtyAsControllingTerminal) {
  TemporaryDirectory dir;
  const fs::path in = dir.path() / "in.txt";
  const fs::path out = dir.path() / "out.txt";
  std::ofstream(in) << "from-file\n";
  TerminalOptions options;
  options.standardInput = in;
  options.standardOutput = out;
  options.workingDirectory = dir.path();
  // test -t tells a terminal from a file; /dev/tty opens only because the pty is the controlling terminal.
  TerminalEmulator t(80, 25,
                     shell("exec 3>/dev/tty; read line; echo \"stdout $line\"; "
                           "test -t 0 && echo 0-tty >&3 || echo 0-file >&3; "
                           "test -t 1 && echo 1-tty >&3 || echo 1-file >&3; "
                           "test -t 2 && echo 2-tty >&3; echo \"dir $(basename \"$PWD\")\" >&3; printf '\\a' >&3"),
                     options);
  ASSERT_TRUE(t.waitForExit()) << t.screenDump();
  EXPECT_EQ(t.exitStatus(), 0) << t.exitDescription();
  EXPECT_EQ(readFileOrEmpty(out), "stdout from-file\n");
  EXPECT_EQ(t.trimmedRowText(1), "0-file");
  EXPECT_EQ(t.trimmedRowText(2), "1-file");
  EXPECT_EQ(t.trimmedRowText(3), "2-tty");
  EXPECT_EQ(t.trimmedRowText(4), "dir " + dir.path().filename().string());
  EXPECT_FALSE(t.screenContains("stdout"));
  EXPECT_EQ(t.bellCount(), 1);
}

TEST(TerminalEmulator, WaitsOnWhileNoOneHasTheTerminalOpen) {
  // Every standard handle is a file, so the slave is closed until the child opens /dev/tty: the
  // master reports a hangup meanwhile, which must not end the waits.
  TerminalOptions options;
  options.standardInput = options.standardOutput = options.standardError = "/dev/null";
  TerminalEmulator t(80, 25, shell("sleep 0.2; echo first >/dev/tty; sleep 0.2; echo second >/dev/tty"), options);
  EXPECT_TRUE(t.waitForText(1, "first")) << t.screenDump();
  ASSERT_TRUE(t.waitForExit()) << t.screenDump();
  EXPECT_EQ(t.trimmedRowText(2), "second") << t.screenDump();
}

TEST(TerminalEmulator, ChildEnvironmentCarriesTheChosenTerm) {
  struct Case {
    std::optional<std::string> term;
    std::string shown;
  };
  const Case cases[] = {{"xterm-256color", "[xterm-256color]"}, {"linux", "[linux]"}, {std::nullopt, "[unset]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    TerminalOptions options;
    options.term = c.term;
    options.environment["ZLT_EXTRA"] = "x";
    options.environment["HOME"] = std::nullopt;
    TerminalEmulator t(80, 25, shell("printf '[%s]%s%s' \"${TERM-unset}\" \"$ZLT_EXTRA\" \"${HOME-/}\""), options);
    ASSERT_TRUE(t.waitForExit()) << t.screenDump();
    EXPECT_EQ(t.trimmedRowText(1), c.shown + "x/");
  }
}

TEST(TerminalEmulator, ReportsHowTheProgramEnded) {
  struct Case {
    const char* script;
    bool normal;
    int status;
    int signo;
  };
  const Case cases[] = {
      {"exit 0", true, 0, 0},
      {"exit 3", true, 3, 0},
      {"kill -TERM $$", false, -1, SIGTERM},
      {"kill -ABRT $$", false, -1, SIGABRT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TerminalEmulator t(80, 25, shell(c.script));
    ASSERT_TRUE(t.waitForExit()) << t.screenDump();
    EXPECT_EQ(t.exitedNormally(), c.normal);
    EXPECT_EQ(t.exitStatus(), c.status);
    EXPECT_EQ(t.termSignal(), c.signo);
  }
}

// Ignores a signal in the test process for one scope, as a runner started in the background has it.
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int signo) : signo_(signo) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(signo_, &ignore, &saved_);
  }
  ~IgnoredSignal() { sigaction(signo_, &saved_, nullptr); }
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;

 private:
  int signo_;
  struct sigaction saved_ {};
};

TEST(TerminalEmulator, SignalsReachARunningProgram) {
  // sendSignal, and Ctrl-C typed at the terminal: the child is in the terminal's foreground
  // group and starts with default dispositions whatever the test process ignores.
  struct Case {
    const char* what;
    int signo;  // sent with sendSignal, or 0
    const char* typed;
    int expected;
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, "", SIGTERM}, {"Ctrl-C", 0, "\x03", SIGINT}, {"Ctrl-\\", 0, "\x1c", SIGQUIT}};
  IgnoredSignal ignoreInterrupt(SIGINT), ignoreQuit(SIGQUIT);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalEmulator t(80, 25, shell("printf ready; exec sleep 60"));
    ASSERT_TRUE(t.waitForText(1, "ready")) << t.screenDump();
    EXPECT_FALSE(t.exited());
    EXPECT_EQ(t.exitDescription(), "running");
    if (c.signo) t.sendSignal(c.signo);
    t.type(c.typed);
    ASSERT_TRUE(t.waitForExit()) << t.screenDump();
    EXPECT_EQ(t.termSignal(), c.expected) << t.exitDescription();
    EXPECT_FALSE(t.exitedNormally());
  }
}

TEST(TerminalEmulator, WaitsEndWithTheirDeadline) {
  TerminalEmulator t(80, 25, shell("printf ready; exec sleep 60"));
  ASSERT_TRUE(t.waitForText("ready"));
  EXPECT_FALSE(t.waitForText("never", 200ms));
  EXPECT_FALSE(t.waitForExit(200ms));
  EXPECT_FALSE(t.exited());
}

TEST(TerminalEmulator, DestructorEndsAndReapsARunningChild) {
  pid_t pid;
  {
    TerminalEmulator t(80, 25, shell("trap '' HUP TERM; printf ready; while :; do sleep 1; done"));
    ASSERT_TRUE(t.waitForText("ready"));
    pid = t.pid();
  }
  errno = 0;
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(TerminalEmulator, ProgramThatCannotStartThrows) {
  TemporaryDirectory dir;
  EXPECT_THROW(TerminalEmulator(80, 25, {"/nonexistent/program"}), std::runtime_error);
  EXPECT_THROW(TerminalEmulator(80, 25, {"no-such-program-anywhere"}), std::runtime_error);
  TerminalOptions missingInput;
  missingInput.standardInput = dir.path() / "missing";
  EXPECT_THROW(TerminalEmulator(80, 25, {"/bin/true"}, missingInput), std::runtime_error);
}

TEST(TerminalEmulator, SettingsBeforeAndAfterTheRun) {
  struct Case {
    std::vector<std::string> argv;
    bool same;
  };
  const Case cases[] = {
      {{"true"}, true},
      {shell("stty -echo; stty echo"), true},
      {shell("old=$(stty -g); stty raw -echo; stty \"$old\""), true},
      // stty itself as the program: the mode is read before it can start.
      {{"stty", "raw", "-echo"}, false},
      {{"stty", "-icanon"}, false},
      {{"stty", "intr", "^K"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    TerminalEmulator t(80, 25, c.argv);
    ASSERT_TRUE(t.waitForExit()) << t.screenDump();
    EXPECT_EQ(t.exitStatus(), 0) << t.screenDump();
    const termios before = t.initialSettings();
    const termios after = t.currentSettings();
    EXPECT_TRUE(before.c_lflag & ECHO);
    EXPECT_TRUE(before.c_lflag & ICANON);
    EXPECT_EQ(sameSettings(before, after), c.same) << settingsDifference(before, after);
    EXPECT_EQ(settingsDifference(before, after).empty(), c.same);
  }
}

TEST(TerminalEmulator, SettingsTextMatchesSttyAndChosenSettingsReachTheChild) {
  termios settings{};
  {
    TerminalEmulator probe(80, 25, {"true"});
    settings = probe.initialSettings();
  }
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOCTL);
  TerminalOptions options;
  options.settings = settings;
  TerminalEmulator t(200, 25, {"stty", "-g"}, options);
  ASSERT_TRUE(t.waitForExit()) << t.screenDump();
  EXPECT_TRUE(sameSettings(t.initialSettings(), settings)) << settingsDifference(settings, t.initialSettings());
  EXPECT_EQ(t.trimmedRowText(1), settingsText(t.initialSettings()));
  EXPECT_FALSE(t.initialSettings().c_lflag & ECHO);
}

}  // namespace
}  // namespace host::testing
