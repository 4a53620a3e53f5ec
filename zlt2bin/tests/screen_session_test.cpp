// zlt2bin on a real terminal: the program runs on a pty whose output feeds libvterm, keys are
// typed as a terminal sends them, and the tests read back the cells, the cursor, the bells, the
// files and how the process ended. ScreenSession covers the prompt, the line editor and the
// pair lines; ScreenEnding covers the ways a run ends and what it leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "proc_readers.h"
#include "terminal_emulator.h"
#include "terminal_runs.h"
#include "test_files.h"
#include "text_search.h"

namespace zlt2bin::testing {
namespace {

using namespace host::testing;

namespace fs = std::filesystem;

// Keys as xterm sends them.
const std::string keyUp = "\x1b[A";
const std::string keyRight = "\x1b[C";
const std::string keyLeft = "\x1b[D";
const std::string keyHome = "\x1b[H";
const std::string keyEnd = "\x1b[F";
const std::string keyInsert = "\x1b[2~";
const std::string keyDelete = "\x1b[3~";
const std::string keyPageDown = "\x1b[6~";
const std::string keyCtrlLeft = "\x1b[1;5D";
const std::string keyCtrlEnd = "\x1b[1;5F";
const std::string ctrlC = "\x03";
const std::string ctrlT = "\x14";

// Longer than the 100 ms in which a lone Esc could still turn into a key sequence.
constexpr std::chrono::milliseconds lonePause = 250ms;

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The bytes as srec2zlt lays them out: two hex digits each, 32 pairs to a line ended by CR LF.
// Odd pairs are spelled in small letters.
std::string zeltaHex(std::string_view image) {
  static const char upper[] = "0123456789ABCDEF";
  static const char lower[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < image.size(); ++i) {
    const char* digits = i % 2 == 0 ? upper : lower;
    const auto byte = static_cast<unsigned char>(image[i]);
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 15]);
    if (i % 32 == 31) text += "\r\n";
  }
  return text;
}

// A pair line as the screen shows it, without its trailing blank: "4F 79".
std::string pairLineText(unsigned char byte) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X %d", byte, byte);
  return text;
}

::testing::AssertionResult editorWaitsAt(TerminalEmulator& t, int row, int column) {
  if (t.waitFor([&] { return t.cursorVisible() && t.cursorRow() == row && t.cursorColumn() == column; })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the editor does not wait with the cursor at row " << row << ", column "
                                       << column << "\n"
                                       << t.screenDump();
}

// After any ending: row R, the screen's last row, blank again, and the terminal put back.
void expectEndedClean(TerminalEmulator& t) {
  EXPECT_EQ(t.trimmedRowText(t.rows()), "") << t.screenDump();
  expectTerminalPutBack(t);
}

bool isReportLine(const std::string& line, std::string_view text) {
  const std::regex layout(std::string(text) + " in module TORB     at address [0-9A-F]{4}:[0-9A-F]{4}");
  return std::regex_match(line, layout);
}

// ---- the prompt and where typing goes ----

TEST(ScreenSession, PromptOnTheFirstRowAndTypingWrapsAtTheRowEnd) {
  struct Case {
    int columns;
    // Where the first typed character goes, and where the 23rd does.
    int firstRow, firstColumn;
    int row23, column23;
  };
  const Case cases[] = {
      {80, 1, 59, 2, 1},
      // The prompt fills row 1 with its first 40 characters and runs on into row 2.
      {40, 2, 19, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns");
    TemporaryDirectory dir;
    TerminalEmulator t(c.columns, 25, {toolPath()}, inDirectory(dir.path()));
    ASSERT_TRUE(promptReady(t, c.firstRow, c.firstColumn));

    const std::string promptText(prompt);
    const auto columns = static_cast<std::size_t>(c.columns);
    if (c.columns == 80) {
      EXPECT_EQ(t.rowText(1), promptText + std::string(22, ' '));
    } else {
      EXPECT_EQ(t.rowText(1), promptText.substr(0, columns));
      EXPECT_EQ(t.rowText(2), promptText.substr(columns) + std::string(22, ' '));
    }
    EXPECT_EQ(t.cursorShape(), CursorShape::Underline) << "overwrite mode shows an underline cursor";
    EXPECT_EQ(t.trimmedRowText(25), "");

    // 22 characters fill the prompt's last row; the cursor then stands at the start of the next.
    const std::string first22 = "ABCDEFGHIJKLMNOPQRSTUV";
    t.type(first22);
    ASSERT_TRUE(editorWaitsAt(t, c.row23, c.column23));
    EXPECT_EQ(t.rowText(c.firstRow).substr(static_cast<std::size_t>(c.firstColumn - 1)), first22);
    EXPECT_EQ(t.trimmedRowText(c.row23), "");

    t.type("W");
    ASSERT_TRUE(editorWaitsAt(t, c.row23, c.column23 + 1));
    EXPECT_EQ(t.cellText(c.row23, c.column23), "W");

    // Left arrow from the 23rd character's cell goes to the last column of the row above.
    t.type(keyLeft);
    ASSERT_TRUE(editorWaitsAt(t, c.row23, c.column23));
    t.type(keyLeft);
    ASSERT_TRUE(editorWaitsAt(t, c.row23 - 1, c.columns));
    // Overwrite mode: the 22nd character is replaced there, the 23rd is untouched.
    t.type("v");
    ASSERT_TRUE(editorWaitsAt(t, c.row23, c.column23));
    EXPECT_EQ(t.cellText(c.row23 - 1, c.columns), "v");
    EXPECT_EQ(t.trimmedRowText(c.row23), "W");
    EXPECT_EQ(t.bellCount(), 0);
  }
}

// ---- the line editor's keys, as the terminal sends them ----

TEST(ScreenSession, EditorKeysFromTheTerminal) {
  struct Case {
    const char* what;
    std::vector<std::string> typed;  // typed one after the other, with a pause between them
    std::string line;                // the input line on the screen afterwards, behind the prompt
    int position;                    // linePos: the cursor stands at column 59 + position
    int bells;
  };
  const std::string ctrlG = "\x07", ctrlL = "\x0c", ctrlU = "\x15", ctrlR = "\x12";
  const Case cases[] = {
      {"Backspace at position 0 deletes the first character", {"ABC" + keyHome + "\x7f" + keyEnd + "!"}, "BC!", 3, 0},
      {"Backspace deletes the character before the cursor", {"ABC\x7f!"}, "AB!", 3, 0},
      {"Ctrl+H is Backspace too", {"ABC\b!"}, "AB!", 3, 0},
      {"Backspace on an empty line does nothing", {"\x7f!"}, "!", 1, 0},
      {"Tab at position 3 types five blanks", {"ABC\t!"}, "ABC     !", 9, 0},
      {"Tab at position 8 types eight blanks", {"ABCDEFGH\t!"}, "ABCDEFGH        !", 17, 0},
      {"Right arrow at the end types a blank", {"AB" + keyRight + "!"}, "AB !", 4, 0},
      {"Right arrow inside the line only moves", {"ABC" + keyLeft + keyLeft + keyRight + "!"}, "AB!", 3, 0},
      {"Del deletes the character at the cursor", {"ABC" + keyHome + keyDelete + keyEnd + "!"}, "BC!", 3, 0},
      {"Del at the end does nothing", {"AB" + keyDelete + "!"}, "AB!", 3, 0},
      {"Ctrl+End erases to the end of the line", {"ABCD" + keyLeft + keyLeft + keyCtrlEnd + "!"}, "AB!", 3, 0},
      {"Ctrl+Left goes to the start of the word", {"AB CD" + keyCtrlLeft + "!"}, "AB !D", 4, 0},
      {"Ctrl+U erases the whole line", {"ABC" + ctrlU + "!"}, "!", 1, 0},
      // A lone Esc is told from a key sequence by the silence after it.
      {"Esc erases the whole line", {"ABC\x1b", "!"}, "!", 1, 0},
      {"Ins: typed characters are inserted", {"ABC" + keyHome + keyInsert + "XY"}, "XYABC", 2, 0},
      {"Ctrl+R toggles insert mode like Ins", {"ABC" + keyHome + ctrlR + "X"}, "XABC", 1, 0},
      {"Home goes back to overwrite mode", {"ABC" + keyInsert + keyHome + "X"}, "XBC", 1, 0},
      {"Up arrow sounds the bell and changes nothing", {"AB" + keyUp + "!"}, "AB!", 3, 1},
      {"PgDn sounds the bell and changes nothing", {"AB" + keyPageDown + "!"}, "AB!", 3, 1},
      {"Ctrl+G and Ctrl+L sound the bell", {"AB" + ctrlG + ctrlL + "!"}, "AB!", 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory dir;
    TerminalEmulator t(80, 25, {toolPath()}, inDirectory(dir.path()));
    ASSERT_TRUE(promptReady(t, 1, 59));
    for (std::size_t i = 0; i < c.typed.size(); ++i) {
      if (i > 0) t.pumpFor(lonePause);
      t.type(c.typed[i]);
    }
    const std::string expected = std::string(prompt) + c.line;
    const bool done = t.waitFor([&] {
      return t.trimmedRowText(1) == expected && t.cursorVisible() && t.cursorRow() == 1 &&
             t.cursorColumn() == 59 + c.position && t.bellCount() == c.bells;
    });
    EXPECT_TRUE(done) << "expected row 1 |" << expected << "|, cursor at column " << 59 + c.position << ", " << c.bells
                      << " bells\n"
                      << t.screenDump();
    EXPECT_EQ(t.trimmedRowText(2), "");
  }
}

TEST(ScreenSession, InsertModeShowsItsOwnCursorShape) {
  struct Case {
    const char* term;
    bool linuxConsole;
  };
  const Case cases[] = {{"xterm-256color", false}, {"linux", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    TemporaryDirectory dir;
    TerminalOptions options = inDirectory(dir.path());
    options.term = c.term;
    TerminalEmulator t(80, 25, {toolPath()}, options);
    ASSERT_TRUE(promptReady(t, 1, 59));
    // Overwrite: an underline (DECSCUSR 3, or the Linux console's own style 2).
    auto overwriteShape = [&] {
      return c.linuxConsole ? t.consoleCursorStyle() == 2 : t.cursorShape() == CursorShape::Underline;
    };
    // Insert: a block (DECSCUSR 1, or the Linux console's lower half, style 4).
    auto insertShape = [&] {
      return c.linuxConsole ? t.consoleCursorStyle() == 4 : t.cursorShape() == CursorShape::Block;
    };
    EXPECT_TRUE(overwriteShape()) << t.screenDump();

    t.type("AC" + keyLeft + keyInsert);
    ASSERT_TRUE(t.waitFor([&] { return insertShape() && t.cursorVisible() && t.cursorColumn() == 60; }))
        << t.screenDump();
    t.type("B");
    ASSERT_TRUE(t.waitFor([&] { return t.trimmedRowText(1) == std::string(prompt) + "ABC"; })) << t.screenDump();
    ASSERT_TRUE(editorWaitsAt(t, 1, 61));
    EXPECT_TRUE(insertShape()) << "typing keeps insert mode";

    t.type(keyInsert);
    ASSERT_TRUE(t.waitFor([&] { return overwriteShape() && t.cursorVisible(); })) << t.screenDump();
    t.type("x");
    ASSERT_TRUE(t.waitFor([&] { return t.trimmedRowText(1) == std::string(prompt) + "ABx"; })) << t.screenDump();
    EXPECT_EQ(t.bellCount(), 0);
  }
}

TEST(ScreenSession, TheLineHoldsAtMost255CharactersAndRefusesMoreWithTheBell) {
  TemporaryDirectory dir;
  TerminalEmulator t(80, 25, {toolPath()}, inDirectory(dir.path()));
  ASSERT_TRUE(promptReady(t, 1, 59));
  // 58 prompt cells and 255 characters end in row 4, column 73; the cursor stands behind it.
  t.type(std::string(255, 'a'));
  ASSERT_TRUE(editorWaitsAt(t, 4, 74));
  EXPECT_EQ(t.trimmedRowText(4), std::string(73, 'a'));
  EXPECT_EQ(t.bellCount(), 0);

  t.type("b");
  ASSERT_TRUE(t.waitFor([&] { return t.bellCount() == 1; })) << t.screenDump();
  ASSERT_TRUE(editorWaitsAt(t, 4, 74));
  EXPECT_EQ(t.trimmedRowText(4), std::string(73, 'a')) << "the 256th character must not be shown";

  // Inserting at the start would make the line longer too.
  t.type(keyHome + keyInsert + "c");
  ASSERT_TRUE(t.waitFor([&] { return t.bellCount() == 2; })) << t.screenDump();
  ASSERT_TRUE(editorWaitsAt(t, 1, 59));
  EXPECT_EQ(t.cellText(1, 59), "a");
  EXPECT_EQ(t.trimmedRowText(4), std::string(73, 'a'));

  // Typing over a character of a full line is always accepted.
  t.type(keyInsert + "d");
  ASSERT_TRUE(editorWaitsAt(t, 1, 60));
  EXPECT_EQ(t.cellText(1, 59), "d");
  EXPECT_EQ(t.bellCount(), 2);
  EXPECT_EQ(t.trimmedRowText(4), std::string(73, 'a'));
}

TEST(ScreenSession, FunctionKeyLineComesAndGoesOnTheLastRow) {
  TemporaryDirectory dir;
  TerminalEmulator t(80, 25, {toolPath()}, inDirectory(dir.path()));
  ASSERT_TRUE(promptReady(t, 1, 59));
  t.type("AB" + ctrlT);
  ASSERT_TRUE(t.waitFor([&] { return t.trimmedRowText(25) != ""; })) << t.screenDump();
  ASSERT_TRUE(editorWaitsAt(t, 1, 61));
  // One label per 8 columns, each starting with its key's number.
  for (int key = 1; key <= 10; ++key) {
    const std::string label = std::to_string(key);
    EXPECT_EQ(t.rowText(25).substr(static_cast<std::size_t>((key - 1) * 8), label.size()), label) << "F" << key;
  }
  EXPECT_EQ(t.trimmedRowText(1), std::string(prompt) + "AB") << "the input line is unchanged";

  t.type("C");
  ASSERT_TRUE(editorWaitsAt(t, 1, 62));
  EXPECT_EQ(t.trimmedRowText(1), std::string(prompt) + "ABC");
  EXPECT_EQ(t.cellText(25, 1), "1");

  t.type(ctrlT);
  ASSERT_TRUE(t.waitFor([&] { return t.trimmedRowText(25) == ""; })) << t.screenDump();
  t.type("D");
  ASSERT_TRUE(editorWaitsAt(t, 1, 63));
  EXPECT_EQ(t.trimmedRowText(1), std::string(prompt) + "ABCD");
  EXPECT_EQ(t.bellCount(), 0);
}

// ---- reading the line ----

TEST(ScreenSession, RejectedLineLeavesAnEmptyRowThenRedoFromStartAndThePromptAgain) {
  TemporaryDirectory dir;
  TerminalEmulator t(80, 25, {toolPath()}, inDirectory(dir.path()));
  ASSERT_TRUE(promptReady(t, 1, 59));
  t.type("A,B\r");
  ASSERT_TRUE(t.waitForText(4, "(brez ekstenzije)")) << t.screenDump();
  ASSERT_TRUE(editorWaitsAt(t, 4, 59));
  EXPECT_EQ(t.trimmedRowText(1), std::string(prompt) + "A,B");
  EXPECT_EQ(t.trimmedRowText(2), "");
  EXPECT_EQ(t.trimmedRowText(3), "Redo from start");
  EXPECT_EQ(t.rowText(4), std::string(prompt) + std::string(22, ' '));
  EXPECT_TRUE(fs::is_empty(dir.path())) << "a rejected line opens no file";

  // A fresh line in overwrite mode; an accepted one goes on to the files.
  EXPECT_EQ(t.cursorShape(), CursorShape::Underline);
  t.type("P\r");
  ASSERT_TRUE(t.waitForExit()) << t.screenDump();
  EXPECT_EQ(t.exitStatus(), 0) << t.exitDescription();
  EXPECT_TRUE(fs::exists(dir.path() / "P.zlt"));
  EXPECT_TRUE(fs::exists(dir.path() / "P.bin"));
  EXPECT_EQ(t.trimmedRowText(4), std::string(prompt) + "P");
  EXPECT_EQ(t.trimmedRowText(5), "");
  expectEndedClean(t);
}

// ---- pair lines ----

// The rows 1 to R - 1 that a run shows: the prompt with the stem, wrapped at the row end, then
// one row per pair line, then the empty row where the cursor stands; once that is more than the
// region holds, the oldest rows have scrolled away.
std::vector<std::string> expectedRegion(int columns, int rows, const std::string& firstLine,
                                        const std::vector<std::string>& pairLines) {
  std::vector<std::string> lines;
  const auto width = static_cast<std::size_t>(columns);
  for (std::size_t at = 0; at < firstLine.size(); at += width) lines.push_back(trimmed(firstLine.substr(at, width)));
  lines.insert(lines.end(), pairLines.begin(), pairLines.end());
  lines.push_back("");
  const auto region = static_cast<std::size_t>(rows - 1);
  if (lines.size() > region) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(region));
  lines.resize(region);
  return lines;
}

TEST(ScreenSession, PairLinesFollowTheStemAndScrollOnceTheRegionIsFull) {
  struct Case {
    int columns, rows, pairs;
  };
  const Case cases[] = {
      {80, 25, 1},  {80, 25, 22},   // rows 2 to 23 filled, the prompt still on row 1
      {80, 25, 23},                 // one scroll: the prompt row has left the screen
      {80, 25, 24}, {80, 25, 300},  // hundreds of scrolls, across ten input lines with their CR LF pairs
      {40, 25, 21},                 // the prompt takes two rows here
      {40, 25, 22}, {80, 10, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + ", " + std::to_string(c.pairs) + " pairs");
    TemporaryDirectory dir;
    std::string image;
    for (int i = 0; i < c.pairs; ++i) image.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    writeFile(dir.path() / "DATA.zlt", zeltaHex(image));
    std::vector<std::string> pairLines;
    for (char byte : image) pairLines.push_back(pairLineText(static_cast<unsigned char>(byte)));

    TerminalEmulator t(c.columns, c.rows, {toolPath()}, inDirectory(dir.path()));
    const int promptRows = c.columns == 80 ? 1 : 2;
    ASSERT_TRUE(promptReady(t, promptRows, 59 - (promptRows - 1) * c.columns));
    t.type("DATA\r");
    ASSERT_TRUE(t.waitForExit(20s)) << t.screenDump();
    EXPECT_EQ(t.exitStatus(), 0) << t.exitDescription();
    EXPECT_EQ(readFileOrEmpty(dir.path() / "DATA.bin"), image);

    const std::vector<std::string> expected =
        expectedRegion(c.columns, c.rows, std::string(prompt) + "DATA", pairLines);
    for (int row = 1; row < c.rows; ++row) {
      EXPECT_EQ(t.trimmedRowText(row), expected[static_cast<std::size_t>(row - 1)]) << "row " << row;
    }
    EXPECT_EQ(t.trimmedRowText(c.rows), "");
    // Nothing follows the last pair line; the cursor is left on the row after it.
    const int lastShown = std::min<int>(c.rows - 1, promptRows + c.pairs + 1);
    EXPECT_EQ(t.cursorRow(), lastShown);
    EXPECT_EQ(t.cursorColumn(), 1);
    expectEndedClean(t);
  }
}

TEST(ScreenSession, AfterAScrollTheNextCharacterIsPlacedAgain) {
  // On a one-column screen every character fills its row, so each one after the first is
  // written in the same column as the one before it, on the row that a scroll has just
  // cleared; resetting the scroll region moves the terminal's cursor away meanwhile.
  TemporaryDirectory dir;
  writeFile(dir.path() / "NAME.zlt", "4F50");
  TerminalEmulator t(1, 6, {toolPath()}, inDirectory(dir.path()));
  ASSERT_TRUE(t.waitFor([&] { return t.cursorVisible() && !t.output().empty(); })) << t.screenDump();
  t.type("NAME\r");
  ASSERT_TRUE(t.waitForExit()) << t.screenDump();
  EXPECT_EQ(readFileOrEmpty(dir.path() / "NAME.bin"), "\x4F\x50");
  // One row per character, then the row where the cursor stands; rows 1 to 5 show the last.
  const std::string shown = std::string(prompt) + "NAME" + "4F 79 " + "50 80 ";
  std::vector<std::string> lines;
  for (char c : shown) lines.push_back(trimmed(std::string(1, c)));
  lines.push_back("");
  for (int row = 1; row <= 5; ++row) {
    EXPECT_EQ(t.trimmedRowText(row), lines[lines.size() - 5 + static_cast<std::size_t>(row - 1)]) << "row " << row;
  }
}

// ---- endings ----

// The row that shows the closing prompt, or 0.
int closingPromptRow(const TerminalEmulator& t) {
  return t.findRow(closingPrompt);
}

TEST(ScreenEnding, FailureAfterAPairLineReportsAndWaitsForAnyKey) {
  // NAME.bin is /dev/full: the first byte's pair line is shown, then its write fails.
  struct Case {
    const char* what;
    std::string key;
  };
  const Case cases[] = {
      {"a letter", "q"},
      {"Enter", "\r"},
      {"an arrow key", keyUp},
      // At the closing prompt Ctrl+C is a key like any other, not an interrupt.
      {"Ctrl+C", ctrlC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory dir;
    writeFile(dir.path() / "NAME.zlt", "4F50");
    fs::create_symlink("/dev/full", dir.path() / "NAME.bin");
    TerminalEmulator t(80, 25, {toolPath()}, inDirectory(dir.path()));
    ASSERT_TRUE(promptReady(t, 1, 59));
    t.type("NAME\r");
    ASSERT_TRUE(t.waitForText(closingPrompt)) << t.screenDump();

    EXPECT_EQ(t.trimmedRowText(1), std::string(prompt) + "NAME");
    EXPECT_EQ(t.trimmedRowText(2), "4F 79");
    EXPECT_EQ(t.trimmedRowText(3), "");
    EXPECT_TRUE(isReportLine(t.trimmedRowText(4), "Disk full")) << t.screenDump();
    EXPECT_EQ(t.trimmedRowText(5), "");
    EXPECT_EQ(t.trimmedRowText(6), closingPrompt);
    EXPECT_EQ(t.trimmedRowText(7), "") << "the second pair is never shown";

    // The pause before the wait is short; the wait itself lasts until a key comes.
    EXPECT_TRUE(waitsForTheClosingKey(t));
    t.type(c.key);
    ASSERT_TRUE(t.waitForExit()) << t.screenDump();
    EXPECT_TRUE(t.exitedNormally()) << t.exitDescription();
    EXPECT_EQ(t.exitStatus(), 0) << t.exitDescription();
    EXPECT_EQ(t.trimmedRowText(6), closingPrompt) << t.screenDump();
    EXPECT_EQ(t.cursorRow(), 7) << "a line end follows the key";
    EXPECT_EQ(t.cursorColumn(), 1);
    expectEndedClean(t);
  }
}

TEST(ScreenEnding, KeysTypedBeforeTheClosingPromptDoNotEndItsWait) {
  // The shell limits files to 16 blocks, so writing NAME.bin fails with EFBIG (the program
  // ignores SIGXFSZ), which no privilege lifts, after thousands of pair lines: far more screen output than
  // the pty holds, so the program cannot reach the failure before the keys typed right after
  // Enter have arrived. They wait either in the terminal or behind Enter in the program's own
  // key buffer; both must be discarded.
  TemporaryDirectory dir;
  std::string image;
  for (int i = 0; i < 12000; ++i) image.push_back(static_cast<char>((i * 5 + i / 256) & 0xFF));
  writeFile(dir.path() / "NAME.zlt", zeltaHex(image));
  TerminalEmulator t(80, 25, {"/bin/sh", "-c", "ulimit -f 16; exec '" + toolPath() + "'"}, inDirectory(dir.path()));
  ASSERT_TRUE(promptReady(t, 1, 59));
  t.type("NAME\r");
  // Ctrl+C is left out: during decoding it is the interrupt.
  t.type("xy\r" + keyUp);
  ASSERT_TRUE(t.waitForText(closingPrompt, 20s)) << t.screenDump();
  EXPECT_TRUE(waitsForTheClosingKey(t)) << "keys typed ahead ended the wait";

  // Every byte whose write succeeded is in NAME.bin; the failing byte's pair line was shown too.
  const std::string written = readFileOrEmpty(dir.path() / "NAME.bin");
  ASSERT_GT(written.size(), 0u);
  ASSERT_LT(written.size(), image.size());
  EXPECT_EQ(written, image.substr(0, written.size()));
  const int hit = closingPromptRow(t);
  ASSERT_GE(hit, 6) << t.screenDump();
  EXPECT_EQ(t.trimmedRowText(hit - 1), "");
  EXPECT_TRUE(isReportLine(t.trimmedRowText(hit - 2), "Disk full")) << t.screenDump();
  EXPECT_EQ(t.trimmedRowText(hit - 3), "");
  EXPECT_EQ(t.trimmedRowText(hit - 4), pairLineText(static_cast<unsigned char>(image[written.size()])));
  EXPECT_EQ(t.trimmedRowText(hit - 5), pairLineText(static_cast<unsigned char>(image[written.size() - 1])));

  t.type("k");
  ASSERT_TRUE(t.waitForExit()) << t.screenDump();
  EXPECT_EQ(t.exitStatus(), 0) << t.exitDescription();
  expectEndedClean(t);
}

TEST(ScreenEnding, CtrlCAtThePromptBreaksRightAfterTheTypedText) {
  struct Case {
    const char* what;
    std::string typed;
    int columns;
    std::vector<std::string> rows;  // rows 1 onward, trimmed, up to the closing prompt
  };
  const std::string p(prompt);
  const std::string full = "ABCDEFGHIJKLMNOPQRSTUV";  // fills row 1 to column 80
  const Case cases[] = {
      {"empty line", "", 80, {p + "*Break*", std::string(closingPrompt)}},
      {"typed text", "AB", 80, {p + "AB*Break*", std::string(closingPrompt)}},
      {"cursor inside the text", "ABC" + keyHome, 80, {p + "ABC*Break*", std::string(closingPrompt)}},
      {"text that fills the row", full, 80, {p + full, "*Break*", std::string(closingPrompt)}},
      {"40 columns", "AB", 40, {trimmed(p.substr(0, 40)), p.substr(40) + "AB*Break*", std::string(closingPrompt)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory dir;
    TerminalEmulator t(c.columns, 25, {toolPath()}, inDirectory(dir.path()));
    ASSERT_TRUE(promptReady(t, c.columns == 80 ? 1 : 2, c.columns == 80 ? 59 : 19));
    t.type(c.typed + ctrlC);
    ASSERT_TRUE(t.waitForText(closingPrompt)) << t.screenDump();
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(t.trimmedRowText(static_cast<int>(i + 1)), c.rows[i]) << "row " << i + 1;
    }
    EXPECT_TRUE(fs::is_empty(dir.path())) << "a break at the prompt opens and creates no file";

    EXPECT_TRUE(waitsForTheClosingKey(t));
    t.type("q");
    ASSERT_TRUE(t.waitForExit()) << t.screenDump();
    EXPECT_EQ(t.exitStatus(), 0) << t.exitDescription();
    EXPECT_TRUE(fs::is_empty(dir.path()));
    expectEndedClean(t);
  }
}

TEST(ScreenEnding, SignalsEndTheRunByThatSignalWithTheTerminalPutBack) {
  struct Case {
    const char* what;
    int signo;
    bool typedCtrlC;      // Ctrl+C typed (the terminal raises SIGINT), else the signal is sent
    bool duringDecoding;  // else at the prompt
  };
  const Case cases[] = {
      {"SIGTERM during decoding", SIGTERM, false, true}, {"SIGHUP during decoding", SIGHUP, false, true},
      {"Ctrl+C during decoding", SIGINT, true, true},    {"SIGQUIT during decoding", SIGQUIT, false, true},
      {"SIGABRT during decoding", SIGABRT, false, true}, {"SIGTERM at the prompt", SIGTERM, false, false},
  };
  // SIGQUIT and SIGABRT would leave a core dump of every run behind.
  const rlimit noCore{0, 0};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
  // About a million pairs: far more than a test waits for.
  std::string big;
  for (int i = 0; i < (1 << 20); ++i) big += "4F";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory dir;
    writeFile(dir.path() / "NAME.zlt", big);
    TerminalEmulator t(80, 25, {toolPath()}, inDirectory(dir.path()));
    ASSERT_TRUE(promptReady(t, 1, 59));
    // The function-key line stays on row 25 while the region above it scrolls.
    t.type("NAME" + ctrlT);
    ASSERT_TRUE(t.waitFor([&] { return t.cellText(25, 1) == "1"; })) << t.screenDump();
    ASSERT_TRUE(editorWaitsAt(t, 1, 63));
    if (c.duringDecoding) {
      t.type("\r");
      // Wait until the prompt row has scrolled away.
      ASSERT_TRUE(t.waitFor([&] { return t.findRow("Vpisi") == 0 && t.trimmedRowText(1) == "4F 79"; }))
          << t.screenDump();
      EXPECT_EQ(t.cellText(25, 1), "1") << "row 25 moved with the scroll\n" << t.screenDump();
      EXPECT_EQ(t.trimmedRowText(23), "4F 79") << "pair lines go on up to the region's end";
      // Between writes the terminal is left usable: a process that dies now leaves a cursor.
      EXPECT_TRUE(t.cursorVisible()) << "the cursor shown between writes";
    }
    if (c.typedCtrlC) {
      t.type(ctrlC);
    } else {
      t.sendSignal(c.signo);
    }
    ASSERT_TRUE(t.waitForExit()) << t.screenDump();
    EXPECT_EQ(t.termSignal(), c.signo) << t.exitDescription();
    expectEndedClean(t);

    if (!c.duringDecoding) {
      EXPECT_FALSE(fs::exists(dir.path() / "NAME.bin"));
      continue;
    }
    // Each byte is written before its pair line goes out, and the ending cuts NAME.bin to the
    // lines handed to the terminal in completed writes: exactly the lines that arrived.
    const std::string written = readFileOrEmpty(dir.path() / "NAME.bin");
    const std::size_t shown = countOf(t.output(), "4F 79 ");
    EXPECT_EQ(written, std::string(written.size(), '\x4F'));
    EXPECT_EQ(written.size(), shown);
  }
}

// ---- standard output redirected to a file, keys from the terminal ----

TEST(ScreenEnding, RedirectedStandardOutputGetsTheDialogueAndTheScreenOnlyTheTypedLine) {
  struct Case {
    const char* what;
    bool outputIsFull;  // NAME.bin is /dev/full
    std::string typed;
    std::vector<std::string> screenRows;  // rows 1 onward, trimmed
    std::string standardOutput;           // the report's location shown as ####:####
    // Where the terminal's cursor is left: text that went to the file moved nothing on the
    // screen, and the end leaves the cursor where it was.
    std::pair<int, int> cursorAfter;
  };
  const std::string p(prompt);
  const Case cases[] = {
      {"complete run", false, "NAME\r", {"NAME", ""}, p + "NAME\r\n4F 79 \r\n50 80 \r\n", {2, 1}},
      {"failure",
       true,
       "NAME\r",
       {"NAME", ""},
       p + "NAME\r\n4F 79 \r\n\r\nDisk full in module TORB     at address ####:####\r\n",
       {2, 1}},
      {"break", false, "NA" + ctrlC, {"NA"}, p + "*Break*", {1, 3}},
      // The bell goes to standard output too; "Redo from start" goes there, not to the screen,
      // which only gets a line change behind the rejected line.
      {"bell and a rejected line",
       false,
       keyUp + "A,B\rNAME\r",
       {"A,B", "NAME", ""},
       p + "\x07" + "A,B\r\n\r\nRedo from start\r\n" + p + "NAME\r\n4F 79 \r\n50 80 \r\n",
       {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory dir;
    writeFile(dir.path() / "NAME.zlt", "4F50");
    if (c.outputIsFull) fs::create_symlink("/dev/full", dir.path() / "NAME.bin");
    const fs::path captured = dir.path() / "stdout.txt";
    TerminalOptions options = inDirectory(dir.path());
    options.standardOutput = captured;
    TerminalEmulator t(80, 25, {toolPath()}, options);
    // The prompt is written after the terminal is in raw mode.
    ASSERT_TRUE(t.waitFor([&] { return readFileOrEmpty(captured) == prompt; })) << readFileOrEmpty(captured);
    ASSERT_TRUE(editorWaitsAt(t, 1, 1));
    EXPECT_EQ(t.trimmedRowText(1), "") << "the prompt goes to standard output only";
    t.type(c.typed);
    // No closing prompt and no wait, whatever the ending.
    ASSERT_TRUE(t.waitForExit()) << t.screenDump();
    EXPECT_EQ(t.exitStatus(), 0) << t.exitDescription();

    std::string output = readFileOrEmpty(captured);
    const std::regex location("at address [0-9A-F]{4}:[0-9A-F]{4}");
    output = std::regex_replace(output, location, "at address ####:####");
    EXPECT_EQ(output, c.standardOutput);
    for (std::size_t i = 0; i < c.screenRows.size(); ++i) {
      EXPECT_EQ(t.trimmedRowText(static_cast<int>(i + 1)), c.screenRows[i]) << "row " << i + 1;
    }
    EXPECT_FALSE(t.screenContains(closingPrompt)) << t.screenDump();
    EXPECT_FALSE(t.screenContains("Disk full")) << t.screenDump();
    EXPECT_FALSE(t.screenContains("Redo")) << t.screenDump();
    EXPECT_EQ(t.bellCount(), 0) << "the bell is a byte on standard output";
    EXPECT_EQ(std::make_pair(t.cursorRow(), t.cursorColumn()), c.cursorAfter) << t.screenDump();
    expectEndedClean(t);
  }
}

// A report that reaches row R, with the function-key line on it, is written on a blank row: no
// labels stay behind the text, nor scroll up with it.
TEST(ScreenEnding, TheFunctionKeyLineIsBlankedBeforeAReportReachesTheLastRow) {
  TemporaryDirectory dir;
  std::string pairs;
  for (int i = 0; i < 2000; ++i) pairs += "4F";
  writeFile(dir.path() / "NAME.zlt", pairs);
  // NAME.bin may not grow past 1024 bytes: the 1025th byte fails as "Disk full".
  TerminalEmulator t(80, 25, {"/bin/sh", "-c", "ulimit -f 1; exec " + toolPath()}, inDirectory(dir.path()));
  ASSERT_TRUE(promptReady(t, 1, 59));
  t.type("NAME" + ctrlT);
  ASSERT_TRUE(t.waitFor([&] { return t.cellText(25, 1) == "1"; })) << t.screenDump();
  t.type("\r");
  ASSERT_TRUE(t.waitForText(closingPrompt)) << t.screenDump();
  const int report = t.findRow("Disk full in module");
  ASSERT_GT(report, 0) << t.screenDump();
  EXPECT_TRUE(isReportLine(t.trimmedRowText(report), "Disk full")) << t.screenDump();
  EXPECT_EQ(t.findRow("8       9"), 0) << "labels left on the screen\n" << t.screenDump();
  // A key typed before the closing prompt's pause is over is discarded, as it should be.
  ASSERT_TRUE(waitsForTheClosingKey(t));
  t.type("x");
  ASSERT_TRUE(t.waitForExit()) << t.screenDump();
  EXPECT_EQ(t.findRow("8       9"), 0) << t.screenDump();
  expectEndedClean(t);
}

}  // namespace
}  // namespace zlt2bin::testing
