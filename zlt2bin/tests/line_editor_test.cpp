// The line editor: keys in, from a given line, position and mode; the line, the position, the
// mode and the bells out. Control codes are written as the numbers a redirected standard input
// sends, not through ctrl(), so that a wrong letter in the editor's table shows here.
#include "line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zlt2bin {
namespace {

using Result = LineEditor::Result;

// The editor's state before the keys. A constructor, not a nested aggregate: GCC 12 destroys a
// nested aggregate's string twice when a later member of the same table row throws while the
// table is built, and at -O3 warns of it as "may be used uninitialized".
struct Start {
  Start(std::string text = {}, std::size_t pos = 0, bool insert = false)
      : lineText(std::move(text)), linePos(pos), insertMode(insert) {}

  std::string lineText;
  std::size_t linePos;
  bool insertMode;
};

struct Case {
  std::string what;
  Start start;
  std::vector<Key> keys;
  std::string lineText;
  std::size_t linePos;
  bool insertMode;
  int bells = 0;
};

void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    LineEditor editor;
    editor.lineText = c.start.lineText;
    editor.linePos = c.start.linePos;
    editor.insertMode = c.start.insertMode;
    int bells = 0;
    for (const Key key : c.keys) bells += editor.handleKey(key) == Result::Bell;
    EXPECT_EQ(editor.lineText, c.lineText) << c.what;
    EXPECT_EQ(editor.linePos, c.linePos) << c.what;
    EXPECT_EQ(editor.insertMode, c.insertMode) << c.what;
    EXPECT_EQ(bells, c.bells) << c.what;
  }
}

std::vector<Key> keysOf(std::string_view text) {
  return {text.begin(), text.end()};
}

const std::string full(LineEditor::maxLength, 'x');

TEST(LineEditor, Typing) {
  expectCases({
      {"typing on an empty line", {}, keysOf("abc"), "abc", 3, false},
      {"overwrite replaces", {"abcd", 1}, keysOf("XY"), "aXYd", 3, false},
      {"overwrite runs on past the end", {"ab", 1}, keysOf("XYZ"), "aXYZ", 4, false},
      {"insert inserts", {"abcd", 1, true}, keysOf("XY"), "aXYbcd", 3, true},
      {"codes 127 and 255", {}, {127, 255}, "\x7f\xff", 2, false},
      {"Ctrl-letter codes that type",
       {},
       {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26},
       "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a",
       11,
       false},
  });
}

TEST(LineEditor, TheLimitOf255) {
  const std::string almost(LineEditor::maxLength - 1, 'x');
  expectCases({
      {"the 255th character fits", {almost, 254}, keysOf("y"), almost + "y", 255, false},
      {"a 256th is refused", {full, 255}, keysOf("yz"), full, 255, false, 2},
      {"insert into a full line is refused", {full, 3, true}, keysOf("y"), full, 3, true, 1},
      {"overwrite in a full line is accepted", {full, 254}, keysOf("y"), almost + "y", 255, false},
      {"Right arrow at the end of a full line", {full, 255}, {KeyRight}, full, 255, false, 1},
      {"Tab keeps the blanks that fit",
       {std::string(250, 'x'), 250},
       {KeyTab},
       std::string(250, 'x') + "     ",
       255,
       false,
       1},
      {"Tab overwriting inside a full line", {full, 248}, {KeyTab}, std::string(248, 'x') + "       ", 255, false, 1},
  });
}

TEST(LineEditor, Moves) {
  expectCases({
      {"Left", {"abc", 2}, {KeyLeft, 29}, "abc", 0, false},
      {"Left at the start stays", {"abc", 0}, {KeyLeft}, "abc", 0, false},
      {"Right", {"abc", 0}, {KeyRight, 28}, "abc", 2, false},
      {"Right at the end types a blank", {"ab", 2}, {KeyRight, 28}, "ab  ", 4, false},
      {"Right on an empty line", {}, {KeyRight}, " ", 1, false},
      {"Home and End", {"abc", 1}, {KeyEnd}, "abc", 3, false},
      {"Home", {"abc", 2}, {KeyHome}, "abc", 0, false},
      {"codes 11 and 14", {"abc", 1}, {14, 11}, "abc", 0, false},
      {"code 14 alone", {"abc", 1}, {14}, "abc", 3, false},
  });
}

TEST(LineEditor, WordMoves) {
  // Words are runs of ASCII letters and digits: "ab", "cd", "ef" and "g1".
  const std::string line = "ab  cd,ef \x82g1";
  expectCases({
      {"Ctrl+Left from the end", {line, 13}, {KeyCtrlLeft}, line, 11, false},
      {"Ctrl+Left word by word", {line, 13}, {KeyCtrlLeft, KeyCtrlLeft, 2}, line, 4, false},
      {"Ctrl+Left from inside a word", {line, 5}, {KeyCtrlLeft}, line, 4, false},
      {"Ctrl+Left with no word before", {"  ab", 2}, {KeyCtrlLeft}, "  ab", 0, false},
      {"Ctrl+Right word by word", {line, 0}, {KeyCtrlRight, KeyCtrlRight, 6}, line, 11, false},
      {"Ctrl+Right from inside a word", {line, 5}, {KeyCtrlRight}, line, 7, false},
      {"Ctrl+Right from blanks", {line, 2}, {KeyCtrlRight}, line, 4, false},
      {"Ctrl+Right past the last word", {line, 11}, {KeyCtrlRight}, line, 13, false},
  });
}

// Each word move, step by step, over words made of the first and last character of each range
// (not last in their word, where a slip would not show), separated by the characters just
// outside the ranges.
TEST(LineEditor, WordEdges) {
  const std::string line = "zaz{`909/:ZAZ@[x";  // words at 0, 5, 10 and 15
  const struct {
    Key key;
    std::vector<std::size_t> stops;
  } cases[] = {
      {KeyCtrlRight, {5, 10, 15, 16, 16}},
      {KeyCtrlLeft, {15, 10, 5, 0, 0}},
  };
  for (const auto& c : cases) {
    LineEditor editor{line, c.key == KeyCtrlRight ? 0 : line.size(), false};
    std::vector<std::size_t> stops;
    for (std::size_t i = 0; i < c.stops.size(); ++i) {
      EXPECT_EQ(editor.handleKey(c.key), LineEditor::Result::Continue);
      stops.push_back(editor.linePos);
    }
    EXPECT_EQ(stops, c.stops) << "key " << c.key;
    EXPECT_EQ(editor.lineText, line);
  }
}

TEST(LineEditor, Erasing) {
  expectCases({
      {"Ctrl+End", {"abcdef", 2}, {KeyCtrlEnd}, "ab", 2, false},
      {"code 5", {"abcdef", 0}, {5}, "", 0, false},
      {"Ctrl+End at the end", {"ab", 2}, {KeyCtrlEnd}, "ab", 2, false},
      {"Esc", {"abc", 2}, {KeyEscape}, "", 0, false},
      {"code 21", {"abc", 3}, {21}, "", 0, false},
      {"Backspace", {"abc", 2}, {KeyBackspace}, "ac", 1, false},
      {"Backspace at 0 deletes the first character", {"abc", 0}, {KeyBackspace}, "bc", 0, false},
      {"Backspace on an empty line", {}, {KeyBackspace}, "", 0, false},
      {"Backspace at the end", {"abc", 3}, {KeyBackspace, KeyBackspace}, "a", 1, false},
      {"Del", {"abc", 1}, {KeyDelete}, "ac", 1, false},
      {"Del at the end", {"abc", 3}, {KeyDelete}, "abc", 3, false},
  });
}

TEST(LineEditor, Tab) {
  expectCases({
      {"Tab at 3 types 5 blanks", {"abc", 3}, {KeyTab}, "abc     ", 8, false},
      {"Tab at 8 types 8 blanks", {"abcdefgh", 8}, {KeyTab}, "abcdefgh        ", 16, false},
      {"Tab at 0", {}, {KeyTab}, "        ", 8, false},
      {"Tab overwrites", {"abcdefghij", 2}, {KeyTab}, "ab      ij", 8, false},
      {"Tab inserts", {"ab", 1, true}, {KeyTab}, "a       b", 8, true},
  });
}

TEST(LineEditor, KeysThatOnlySoundTheBell) {
  expectCases({
      {"PgUp, PgDn, no-action keys, unmappable characters, codes 0, 7, 12",
       {"abc", 1, true},
       {KeyPageUp, KeyPageDown, KeyNoAction, KeyUnmappable, 0, 7, 12},
       "abc",
       1,
       true,
       7},
      {"Up and Down also set overwrite mode", {"abc", 1, true}, {KeyUp}, "abc", 1, false, 1},
      {"codes 30 and 31", {"abc", 1, true}, {KeyDown, 30, 31}, "abc", 1, false, 3},
  });
}

TEST(LineEditor, InsertModeAndTheModeRules) {
  expectCases({
      {"Ins toggles", {"ab", 1}, {KeyInsert}, "ab", 1, true},
      {"code 18 toggles back", {"ab", 1, true}, {18}, "ab", 1, false},
      {"Ins then typing inserts", {"ab", 1}, {KeyInsert, 'X'}, "aXb", 2, true},
      {"code 10 does nothing but set overwrite", {"ab", 1, true}, {10}, "ab", 1, false},
  });

  // Keys that set overwrite mode before they act, and keys that keep the mode.
  const std::vector<Key> overwriting = {
      KeyEnter, KeyUp, KeyDown,     KeyLeft, KeyRight,     28, 29,         30, 31,        KeyHome, 11,
      KeyEnd,   14,    KeyCtrlLeft, 2,       KeyCtrlRight, 6,  KeyCtrlEnd, 5,  KeyEscape, 21,      10};
  const std::vector<Key> keeping = {KeyBackspace, KeyDelete, KeyTab, 20, 'a', 1, KeyBreak, KeyPageUp, KeyNoAction};
  for (const Key key : overwriting) {
    LineEditor editor{"abc", 1, true};
    editor.handleKey(key);
    EXPECT_FALSE(editor.insertMode) << "key " << key;
  }
  for (const Key key : keeping) {
    LineEditor editor{"abc", 1, true};
    editor.handleKey(key);
    EXPECT_TRUE(editor.insertMode) << "key " << key;
  }

  // The mode is set before the key acts: Right at the end of a line in insert mode.
  LineEditor editor{"ab", 2, true};
  EXPECT_EQ(editor.handleKey(KeyRight), Result::Continue);
  EXPECT_EQ(editor.lineText, "ab ");
  EXPECT_FALSE(editor.insertMode);
}

TEST(LineEditor, KeysThatEndOrLeaveTheLine) {
  const struct {
    Key key;
    Result result;
    std::string_view lineText;
    std::size_t linePos;
  } cases[] = {
      {KeyEnter, Result::Enter, "abc", 3},           {KeyBreak, Result::Break, "abc", 3},
      {20, Result::ToggleFunctionKeyLine, "abc", 1}, {'z', Result::Continue, "azc", 2},
      {KeyPageDown, Result::Bell, "abc", 1},
  };
  for (const auto& c : cases) {
    LineEditor editor{"abc", 1, false};
    EXPECT_EQ(editor.handleKey(c.key), c.result) << "key " << c.key;
    EXPECT_EQ(editor.linePos, c.linePos) << "key " << c.key;
    EXPECT_EQ(editor.lineText, c.lineText) << "key " << c.key;
  }
}

}  // namespace
}  // namespace zlt2bin
