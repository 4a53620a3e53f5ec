// The dialogue of the run's own Session without a terminal: scripted keys in, the screen model
// and the bytes for standard output out.
#include "dialogue.h"
#include "scripted_keys.h"
#include "session.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace zlt2bin {
namespace {

using testing::ScriptedKeys;

// What the run sends to standard output, recorded instead of written.
class RecordedOutput final : public OutputSender {
 public:
  void send(OutputTarget target, std::string_view bytes) override {
    if (target == OutputTarget::StandardOutput) standardOutput.append(bytes);
  }
  std::string standardOutput;
};

// The run's own Session, on a screen of the given size without a terminal, its output recorded.
struct DialogueRun {
  DialogueRun(int columns, int rows, bool outputRedirected, bool inputRedirected)
      : session(terminal::Facts{false, columns, rows, true, TerminalKind::Standard},
                {outputRedirected, inputRedirected}, recorded) {
    dialogue.clearScreen();
  }
  std::string row(int r) const {
    std::string text;
    for (int c = 1; c <= screen.columns(); ++c) text.push_back(static_cast<char>(screen.cell(r, c)));
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  RecordedOutput recorded;
  Session session;
  Dialogue& dialogue = session.dialogue;
  const Screen& screen = session.screen;
};

const std::string prompt(namePrompt);

TEST(DialogueTest, RedirectedRunWritesPromptLineAndRedoFromStartToStandardOutput) {
  DialogueRun run(80, 25, true, true);
  ScriptedKeys keys("PROG,\r\n  \"MY PROG\"  \r");
  const StemAnswer answer = run.dialogue.askStem(keys);
  EXPECT_EQ(answer.ending, StemAnswer::Ending::Accepted);
  EXPECT_EQ(answer.stem, "MY PROG");
  // The LF left after the first CR is a key that does nothing on the second line.
  EXPECT_EQ(run.recorded.standardOutput, prompt + "PROG,\r\n\r\nRedo from start\r\n" + prompt + "  \"MY PROG\"  \r\n");
  EXPECT_EQ(run.row(1), "");  // with both redirected nothing is shown while the line is read
}

TEST(DialogueTest, InputEndingBeforeEnterEndsTheQuestion) {
  DialogueRun run(80, 25, true, true);
  ScriptedKeys keys("PROG\n");
  EXPECT_EQ(run.dialogue.askStem(keys).ending, StemAnswer::Ending::InputEnded);
}

TEST(DialogueTest, TypingStartsBehindThePromptAndWrapsToTheNextRow) {
  DialogueRun run(80, 25, false, true);
  ScriptedKeys keys("ABCDEFGHIJKLMNOPQRSTUVW\r");
  const StemAnswer answer = run.dialogue.askStem(keys);
  EXPECT_EQ(answer.stem, "ABCDEFGHIJKLMNOPQRSTUVW");
  EXPECT_EQ(run.row(1), prompt + "ABCDEFGHIJKLMNOPQRSTUV");
  EXPECT_EQ(run.row(2), "W");
  EXPECT_EQ(run.screen.cursorRow(), 3);
  EXPECT_EQ(run.screen.cursorColumn(), 1);
}

TEST(DialogueTest, FortyColumnScreenContinuesThePromptOnRowTwo) {
  DialogueRun run(40, 25, false, true);
  ScriptedKeys keys("X\r");
  run.dialogue.askStem(keys);
  // The 40th character of the prompt is a blank, which the row read-back trims.
  EXPECT_EQ(run.row(1), prompt.substr(0, 39));
  EXPECT_EQ(run.row(2), prompt.substr(40, 17) + " X");
  EXPECT_EQ(run.screen.cursorRow(), 3);
}

TEST(DialogueTest, RejectedLineLeavesAnEmptyRowBeforeRedoFromStart) {
  DialogueRun run(80, 25, false, true);
  ScriptedKeys keys("A,B\rC\r");
  EXPECT_EQ(run.dialogue.askStem(keys).stem, "C");
  EXPECT_EQ(run.row(1), prompt + "A,B");
  EXPECT_EQ(run.row(2), "");
  EXPECT_EQ(run.row(3), "Redo from start");
  EXPECT_EQ(run.row(4), prompt + "C");
}

TEST(DialogueTest, ShorterLineBlanksWhatTheLongerOneCovered) {
  DialogueRun run(80, 25, false, true);
  ScriptedKeys keys(
      "LONGNAME\x1b"
      "AB\r");  // Esc erases the line
  EXPECT_EQ(run.dialogue.askStem(keys).stem, "AB");
  EXPECT_EQ(run.row(1), prompt + "AB");
}

TEST(DialogueTest, LineRunningPastTheRegionScrollsIt) {
  DialogueRun run(20, 4, false, true);  // region rows 1 to 3
  ScriptedKeys keys(std::string(70, 'x') + "\r");
  run.dialogue.askStem(keys);
  // 58 prompt characters and 70 typed ones take 128 cells: rows of 20, the last one 8 long.
  EXPECT_EQ(run.row(1), std::string(20, 'x'));
  EXPECT_EQ(run.row(2), std::string(8, 'x'));
  EXPECT_EQ(run.row(3), "");
  EXPECT_EQ(run.row(4), "");
}

TEST(DialogueTest, RefusedCharacterRingsTheBellOnStandardOutput) {
  DialogueRun run(80, 25, false, true);
  ScriptedKeys keys(std::string(256, 'a') + "\r");
  EXPECT_EQ(run.dialogue.askStem(keys).stem, std::string(255, 'a'));
  EXPECT_EQ(run.recorded.standardOutput, "\a");
}

TEST(DialogueTest, BreakLeavesTheCursorBehindTheTypedText) {
  DialogueRun run(80, 25, false, true);
  ScriptedKeys keys("PR\x1d\x1d\x03");  // two Left arrows, then Ctrl-C
  EXPECT_EQ(run.dialogue.askStem(keys).ending, StemAnswer::Ending::Break);
  EXPECT_EQ(run.screen.cursorRow(), 1);
  EXPECT_EQ(run.screen.cursorColumn(), 61);
}

TEST(DialogueTest, CtrlTShowsAndHidesTheFunctionKeyLineOnTheBottomRow) {
  DialogueRun run(80, 25, false, true);
  ScriptedKeys keys("\x14");
  run.dialogue.askStem(keys);
  EXPECT_EQ(run.row(25), "1       2       3       4       5       6       7       8       9       10");
  ScriptedKeys again("\x14\r");
  run.dialogue.askStem(again);
  EXPECT_EQ(run.row(25), "");
}

TEST(DialogueTest, PairLinesShowThePairAndTheNumberItem) {
  DialogueRun run(80, 25, true, true);
  run.dialogue.showPairLine('4', 'F', 79);
  run.dialogue.showPairLine('3', '\0', 0);
  run.dialogue.showPairLine('C', '\r', 157);
  run.session.flusher.flush();  // pair lines gather until a flush is due
  EXPECT_EQ(run.recorded.standardOutput, "4F 79 \r\n3 0 \r\nC\r\n 157 \r\n");
}

TEST(DialogueTest, PairWithCarriageReturnEndsTheScreenRowAfterItsFirstByte) {
  DialogueRun run(80, 25, false, true);
  run.dialogue.showPairLine('C', '\r', 157);
  EXPECT_EQ(run.row(1), "C");
  EXPECT_EQ(run.row(2), " 157");
  EXPECT_EQ(run.screen.cursorRow(), 3);
}

}  // namespace
}  // namespace zlt2bin
