// The waits look at the screen and at the process: a wait for input in the kernel is the only
// sign that a key typed now reaches the program.
#include "terminal_runs.h"

#include "proc_readers.h"

namespace zlt2bin::testing {

using host::testing::CursorShape;
using host::testing::TerminalEmulator;

namespace {

bool promptShown(const TerminalEmulator& t) {
  return t.screenContains("(brez ekstenzije)") && t.cursorVisible();
}

}  // namespace

::testing::AssertionResult promptReady(TerminalEmulator& t) {
  if (t.waitFor([&] { return promptShown(t); })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no prompt\n" << t.screenDump();
}

::testing::AssertionResult promptReady(TerminalEmulator& t, int row, int column) {
  if (t.waitFor([&] { return promptShown(t) && t.cursorRow() == row && t.cursorColumn() == column; })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no prompt with the cursor at row " << row << ", column " << column << "\n"
                                       << t.screenDump();
}

::testing::AssertionResult waitsForTheClosingKey(TerminalEmulator& t) {
  if (t.waitFor([&] { return t.exited() || host::testing::waitsForInput(t.pid()); }) && !t.exited()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the closing prompt does not wait for a key; " << t.exitDescription();
}

void expectTerminalPutBack(TerminalEmulator& t) {
  EXPECT_TRUE(host::testing::sameSettings(t.initialSettings(), t.currentSettings()))
      << host::testing::settingsDifference(t.initialSettings(), t.currentSettings());
  EXPECT_TRUE(t.cursorVisible()) << t.screenDump();
  EXPECT_EQ(t.cursorShape(), CursorShape::Block) << t.screenDump();
  const int rows = t.rows();
  // A scroll region left behind would keep the top row in place on a line feed at the bottom.
  t.feedScreen("\x1b[H\x1b[2JTOP\x1b[" + std::to_string(rows) + ";1H\n");
  EXPECT_EQ(t.trimmedRowText(1), "") << "a scroll region was left behind\n" << t.screenDump();
  const std::string longLine(static_cast<std::size_t>(t.columns() + 10), 'W');
  t.feedScreen("\x1b[H\x1b[2J" + longLine);
  EXPECT_EQ(t.trimmedRowText(2), std::string(10, 'W')) << "autowrap is off\n" << t.screenDump();
}

}  // namespace zlt2bin::testing
