// What a run makes of the conditions it starts in and of the bytes it decodes, on a real
// terminal: a window size the terminal cannot tell, an inherited VMIN and VTIME, the blocking
// mode of the files it opens without waiting, and a control code inside a pair.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "file_descriptor.h"
#include "host_faults.h"
#include "terminal_emulator.h"
#include "terminal_runs.h"
#include "test_files.h"

namespace zlt2bin::testing {
namespace {

namespace fs = std::filesystem;
using namespace host::testing;

// The status flags of the process's descriptor for the file named name, as its fdinfo gives
// them; nullopt when it holds no such descriptor.
std::optional<int> openFlagsOf(pid_t pid, const std::string& name) {
  const fs::path process = "/proc/" + std::to_string(pid);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(process / "fd", error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (error || target.filename() != name) continue;
    std::ifstream info(process / "fdinfo" / entry.path().filename());
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("flags:", 0) == 0) return std::stoi(line.substr(6), nullptr, 8);
    }
  }
  return std::nullopt;
}

TEST(RunConditions, AWindowSizeTheTerminalCannotTellGivesEightyColumns) {
  TemporaryDirectory dir;
  // The pty reports 0 x 0, as a serial line does, when zlt2bin takes the shell's place; the
  // emulator itself is wider, so a row of another length would show.
  TerminalEmulator t(100, 30, {"/bin/sh", "-c", "stty cols 0 rows 0 && exec \"$0\"", toolPath()},
                     inDirectory(dir.path()));
  ASSERT_TRUE(promptReady(t, 1, 59)) << t.screenDump();
  t.type(std::string(25, 'a'));
  ASSERT_TRUE(t.waitFor([&] { return t.cursorRow() == 2 && t.cursorColumn() == 4; })) << t.screenDump();
  EXPECT_EQ(t.trimmedRowText(1), std::string(prompt) + std::string(22, 'a')) << t.screenDump();
  EXPECT_EQ(t.trimmedRowText(2), "aaa") << t.screenDump();
}

// The terminal's output replayed into a second terminal byte by byte: while the prompt is being
// drawn, part of it on the screen, the cursor is hidden; it shows once the editor waits.
TEST(RunConditions, TheStartDrawsThePromptWithTheCursorHidden) {
  TemporaryDirectory dir;
  TerminalEmulator run(80, 25, {toolPath()}, inDirectory(dir.path()));
  ASSERT_TRUE(promptReady(run, 1, 59));
  run.type("\x03");  // the break: the run ends at its closing prompt
  ASSERT_TRUE(waitsForTheClosingKey(run));
  const std::string drawn = run.output().substr(0, run.output().find("*Break*"));
  TerminalEmulator replay(80, 25, {"true"});
  ASSERT_TRUE(replay.waitForExit());
  replay.feedScreen("\x1b[H\x1b[2J");
  bool promptSeen = false;
  for (const char byte : drawn) {
    replay.feedScreen(std::string_view(&byte, 1));
    const std::string row = replay.trimmedRowText(1);
    if (row.empty()) continue;
    promptSeen = true;
    const bool whole = row == std::string(prompt.substr(0, prompt.size() - 1));
    if (!whole) {
      ASSERT_FALSE(replay.cursorVisible()) << "the cursor shows while the prompt is drawn: " << row;
    }
  }
  EXPECT_TRUE(promptSeen);
  EXPECT_TRUE(replay.cursorVisible()) << "the editor waits with the cursor hidden";
}

TEST(RunConditions, AnInheritedVminAndVtimeGiveWayToOneByteWithoutATimer) {
  termios settings{};
  {
    TerminalEmulator probe(80, 25, {"true"});
    settings = probe.initialSettings();
  }
  settings.c_cc[VMIN] = 4;
  settings.c_cc[VTIME] = 7;
  TemporaryDirectory dir;
  TerminalOptions options = inDirectory(dir.path());
  options.settings = settings;
  TerminalEmulator t(80, 25, {toolPath()}, options);
  ASSERT_TRUE(promptReady(t, 1, 59)) << t.screenDump();
  const termios atThePrompt = t.currentSettings();
  EXPECT_EQ(atThePrompt.c_cc[VMIN], 1);
  EXPECT_EQ(atThePrompt.c_cc[VTIME], 0);

  t.type("PROG\r");
  ASSERT_TRUE(t.waitForExit()) << t.screenDump();
  EXPECT_TRUE(sameSettings(t.currentSettings(), settings)) << settingsDifference(settings, t.currentSettings());
}

// The pair 2 and code 31 is worth 15: the 2 is shown, code 31 moves the cursor a row down, and
// the number item stands there, one column on.
TEST(RunConditions, CursorDownInsideAPairMovesTheListingDown) {
  TemporaryDirectory dir;
  writeFile(dir / "PROG.zlt",
            "2\x1f"
            "4F");
  TerminalEmulator t(80, 25, {toolPath()}, inDirectory(dir.path()));
  ASSERT_TRUE(promptReady(t, 1, 59)) << t.screenDump();
  t.type("PROG\r");
  ASSERT_TRUE(t.waitForExit()) << t.screenDump();
  EXPECT_EQ(t.trimmedRowText(2), "2") << t.screenDump();
  EXPECT_EQ(t.trimmedRowText(3), "  15") << t.screenDump();
  EXPECT_EQ(t.trimmedRowText(4), "4F 79") << t.screenDump();
  EXPECT_EQ(readFileOrEmpty(dir / "PROG.bin"), "\x0f\x4f");
}

// Both files are opened without waiting (a named pipe must not hold the open) and then read and
// written in blocking mode.
TEST(RunConditions, TheFilesAreReadAndWrittenInBlockingMode) {
  TemporaryDirectory dir;
  std::string pairs;
  for (int i = 0; i < 12000; ++i) pairs += "4F";
  writeFile(dir / "PROG.zlt", pairs);
  writeFile(dir / "answer", "PROG\r");
  // The listing goes into a pipe that nobody reads: 12000 pair lines are more than it holds,
  // so the run waits in a write with both files open.
  const fs::path listing = dir / "listing";
  ASSERT_EQ(::mkfifo(listing.c_str(), 0600), 0);
  host::FileDescriptor reader(::open(listing.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader.isOpen());
  TerminalOptions options = inDirectory(dir.path());
  options.standardInput = dir / "answer";
  options.standardOutput = listing;
  TerminalEmulator t(80, 25, {toolPath()}, options);

  // The first pair line comes after the prompt and the answer: both files are open by then.
  const std::size_t answered = prompt.size() + 6;
  ASSERT_TRUE(t.waitFor([&] {
    int waiting = 0;
    return ::ioctl(reader.get(), FIONREAD, &waiting) == 0 && static_cast<std::size_t>(waiting) > answered;
  })) << t.exitDescription();
  ASSERT_FALSE(t.exited()) << "the run was to wait in a write to the full pipe";
  for (const char* name : {"PROG.zlt", "PROG.bin"}) {
    SCOPED_TRACE(name);
    const std::optional<int> flags = openFlagsOf(t.pid(), name);
    ASSERT_TRUE(flags.has_value());
    EXPECT_EQ(*flags & O_NONBLOCK, 0);
  }
}

// Memory that runs out for good (exhausted_memory.cpp: at the Nth operator new, and from then on
// nothing but what the run frees), at each allocation of a run in turn: once the session is
// built, the ending runs on the memory kept back for it, so the report is followed by the
// closing prompt and the terminal is put back, as at any other failure. Only before that does
// the run end with the bare report.
TEST(RunConditions, MemoryThatRunsOutForGoodStillEndsAtTheClosingPrompt) {
  if (host::testing::underAddressSanitizer) GTEST_SKIP() << "the address sanitizer brings its own allocator";
  TemporaryDirectory dir;
  writeFile(dir / "PROG.zlt", "4142");
  const std::string promptText(prompt.substr(0, prompt.size() - 1));
  int closingPromptsSeen = 0;
  bool completed = false;
  for (long at = 1; at <= 5000 && !completed; ++at) {
    TerminalOptions options = inDirectory(dir.path());
    options.environment["LD_PRELOAD"] = EXHAUSTED_MEMORY_LIBRARY;
    options.environment["ZELTA_EXHAUSTED_AT"] = std::to_string(at);
    TerminalEmulator t(80, 25, {toolPath()}, options);
    const auto ended = [&] { return t.exited() || t.screenContains(closingPrompt); };
    ASSERT_TRUE(t.waitFor([&] { return ended() || (t.screenContains(promptText) && t.cursorVisible()); })) << at;
    if (!ended()) {
      t.type("PROG\r");
      ASSERT_TRUE(t.waitFor(ended)) << "memory ran out at new #" << at << "\n" << t.screenDump();
    }
    const std::string where = "memory ran out at new #" + std::to_string(at) + "\n" + t.screenDump();
    if (!t.screenContains("Out of memory")) {
      ASSERT_TRUE(t.waitForExit()) << where;
      completed = t.exitedNormally() && t.screenContains("42 66");
      ASSERT_TRUE(completed) << t.exitDescription() << ", " << where;
      continue;
    }
    if (!t.screenContains(closingPrompt)) {
      ASSERT_TRUE(t.waitForExit()) << where;
      EXPECT_EQ(closingPromptsSeen, 0) << "the bare report after the session was built: " << where;
      continue;
    }
    ++closingPromptsSeen;
    ASSERT_TRUE(waitsForTheClosingKey(t)) << where;
    t.type(" ");
    ASSERT_TRUE(t.waitForExit()) << where;
    EXPECT_EQ(t.exitDescription(), "exit status 0") << where;
    expectTerminalPutBack(t);
  }
  EXPECT_TRUE(completed) << "the run never got past its allocations";
  EXPECT_GT(closingPromptsSeen, 0);
}

}  // namespace
}  // namespace zlt2bin::testing
