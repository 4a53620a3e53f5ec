// The wait after a lone ESC, on a real terminal: bytes that follow within 100 ms continue an
// escape sequence, and a silence of 100 ms makes the ESC the Esc key. The bytes within the wait
// are typed while the run is stopped inside it, so the machine's load cannot stretch the gap;
// the silence, which load can only lengthen, is short enough to tell 100 ms from a wait of
// 250 ms.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <chrono>
#include <string>
#include <string_view>

#include "polling.h"
#include "proc_readers.h"
#include "terminal_emulator.h"
#include "terminal_runs.h"
#include "test_files.h"

namespace zlt2bin::testing {
namespace {

using namespace host::testing;

constexpr int firstInputColumn = 59;

struct EditorShows {
  std::string line;
  int linePos;
};

// zlt2bin on an 80-column screen with ABC typed and the cursor taken Home: "[C" typed after an
// ESC then continues it as the Right arrow (ABC, position 1) or follows the Esc key, which erased
// the line, as two typed characters ("[C", position 2).
class EscapeRun {
 public:
  EscapeRun() : t_(80, 25, {toolPath()}, inDirectory(dir_.path())) {}

  ::testing::AssertionResult ready() {
    if (!t_.waitFor([&] { return shows({"", 0}); })) return ::testing::AssertionFailure() << t_.screenDump();
    t_.type("ABC\x1b[H");
    if (!t_.waitFor([&] { return shows({"ABC", 0}); })) return ::testing::AssertionFailure() << t_.screenDump();
    return ::testing::AssertionSuccess();
  }
  bool shows(const EditorShows& expected) const {
    std::string row = std::string(prompt) + expected.line;
    row.erase(row.find_last_not_of(' ') + 1);
    return t_.trimmedRowText(1) == row && t_.cursorVisible() && t_.cursorRow() == 1 &&
           t_.cursorColumn() == firstInputColumn + expected.linePos;
  }
  ::testing::AssertionResult comesToShow(const EditorShows& expected) {
    if (t_.waitFor([&] { return shows(expected); }, 3s)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected |" << expected.line << "| with the cursor at " << expected.linePos
                                         << "\n"
                                         << t_.screenDump();
  }
  TerminalEmulator& terminal() { return t_; }

 private:
  TemporaryDirectory dir_{"zlt2bin-escape"};
  TerminalEmulator t_;
};

// The run sleeps, or is stopped, in the wait for the rest of a sequence: a ppoll with a timeout.
bool inTheEscapeWait(pid_t pid) {
  const Blocked blocked = blockedIn(pid);
  return blocked.call == SYS_ppoll && blocked.arguments[2] != 0;
}

// The run is stopped inside its wait and "[C" typed meanwhile, so it is there when the run goes
// on, however long the test itself was held up. An attempt in which the test came too late to
// find the run still waiting is made again.
TEST(EscapeWait, BytesWithinTheWaitContinueTheSequence) {
  for (int attempt = 1; attempt <= 5; ++attempt) {
    EscapeRun run;
    ASSERT_TRUE(run.ready());
    TerminalEmulator& t = run.terminal();
    t.type("\x1b");
    if (!pollUntil([&] { return inTheEscapeWait(t.pid()); }, 2s)) continue;
    ASSERT_EQ(::kill(t.pid(), SIGSTOP), 0);
    ASSERT_TRUE(pollUntil([&] { return processState(t.pid()) == 'T'; }));
    const bool stoppedInTheWait = inTheEscapeWait(t.pid());
    if (stoppedInTheWait) t.type("[C");
    ASSERT_EQ(::kill(t.pid(), SIGCONT), 0);
    if (!stoppedInTheWait) continue;
    EXPECT_TRUE(run.comesToShow({"ABC", 1})) << "attempt " << attempt;
    return;
  }
  FAIL() << "the run never waited after a lone ESC";
}

TEST(EscapeWait, SilenceAfterALoneEscMakesItTheEscKey) {
  EscapeRun run;
  ASSERT_TRUE(run.ready());
  run.terminal().type("\x1b");
  run.terminal().pumpFor(170ms);
  run.terminal().type("[C");
  EXPECT_TRUE(run.comesToShow({"[C", 2})) << "after a silence of 170 ms";
}

}  // namespace
}  // namespace zlt2bin::testing
