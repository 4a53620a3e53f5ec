// The wait after a lone ESC, on a real terminal: bytes that follow within 100 ms continue an
// escape sequence, and a silence of 100 ms makes the ESC the Esc key. The two cases sit far
// enough on either side of 100 ms for a loaded machine, and close enough to tell 100 ms both
// from no wait and from a wait of 250 ms.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "terminal_emulator.h"
#include "terminal_runs.h"
#include "test_files.h"

namespace zlt2bin::testing {
namespace {

using namespace host::testing;

constexpr int firstInputColumn = 59;

struct Outcome {
  std::string line;
  int linePos;
};

// Types ABC, Home, then ESC, a silence of the given length and "[C" on an 80-column screen, and
// checks what the line and the cursor show: "[C" then continues the ESC as the Right arrow
// (ABC, position 1) or follows the Esc key, which erased the line, as two typed characters
// ("[C", position 2).
void expectAfterSilence(std::chrono::milliseconds silence, const Outcome& expected) {
  TemporaryDirectory dir("zlt2bin-escape");
  TerminalEmulator t(80, 25, {toolPath()}, inDirectory(dir.path()));
  const auto editorShows = [&t](std::string_view line, int linePos) {
    std::string row = std::string(prompt) + std::string(line);
    row.erase(row.find_last_not_of(' ') + 1);
    return t.trimmedRowText(1) == row && t.cursorVisible() && t.cursorRow() == 1 &&
           t.cursorColumn() == firstInputColumn + linePos;
  };
  ASSERT_TRUE(t.waitFor([&] { return editorShows("", 0); })) << t.screenDump();
  t.type("ABC\x1b[H");
  ASSERT_TRUE(t.waitFor([&] { return editorShows("ABC", 0); })) << t.screenDump();

  t.type("\x1b");
  t.pumpFor(silence);
  t.type("[C");
  EXPECT_TRUE(t.waitFor([&] { return editorShows(expected.line, expected.linePos); }, 3s))
      << "after a silence of " << silence.count() << " ms, expected |" << expected.line << "| with the cursor at "
      << expected.linePos << "\n"
      << t.screenDump();
}

TEST(EscapeWait, BytesWithinTheWaitContinueTheSequence) {
  expectAfterSilence(30ms, {"ABC", 1});
}

TEST(EscapeWait, SilenceAfterALoneEscMakesItTheEscKey) {
  expectAfterSilence(170ms, {"[C", 2});
}

}  // namespace
}  // namespace zlt2bin::testing
