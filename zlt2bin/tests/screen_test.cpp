// The screen model: wrap, deferred wrap, scrolling of rows 1 to R - 1, the control codes.
#include "screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "case_names.h"
#include "pair_decoding.h"
#include "text_output.h"

namespace zlt2bin {
namespace {

// Parameterised cases show as their descriptions in failure messages (googletest looks the
// printer up in the case's own namespace, so clang-tidy sees no use of it).
using host::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// A 10-column, 5-row screen, so text scrolls in rows 1 to 4 and row 5 is the bottom row. Members
// are initialised in declaration order, so out must stay above screen, which is constructed with
// it.
struct ScreenFixture : ::testing::Test {
  PendingOutput out;
  Screen screen{10, 5, TerminalKind::Standard, out};

  ScreenFixture() { screen.clear(); }

  // The result is as wide as the screen, blanks included, so expected strings must be padded to 10
  // characters.
  std::string row(int r) const {
    std::string text;
    for (int c = 1; c <= screen.columns(); ++c) text.push_back(static_cast<char>(screen.cell(r, c)));
    return text;
  }
  // Joins the chunks in queue order and skips other targets, so a test does not depend on how the
  // output was split.
  std::string standardOutput() const {
    std::string bytes;
    out.forEach([&](OutputTarget target, std::string_view b) {
      if (target == OutputTarget::StandardOutput) bytes.append(b);
    });
    return bytes;
  }
};

TEST_F(ScreenFixture, FullRowDefersTheWrapUntilTheNextCharacter) {
  screen.putText("0123456789");
  EXPECT_EQ(row(1), "0123456789");
  EXPECT_EQ(screen.cursorRow(), 1);
  // Column 11, one past the last, is how the model records a full row whose wrap is still due.
  EXPECT_EQ(screen.cursorColumn(), 11);
  screen.putText("x");
  EXPECT_EQ(row(2), "x         ");
  EXPECT_EQ(screen.cursorRow(), 2);
  EXPECT_EQ(screen.cursorColumn(), 2);
}

TEST_F(ScreenFixture, FullRowThenLineEndChangesTheLineOnce) {
  screen.putText("0123456789");
  // The line end takes the place of the due wrap. If both counted, "y" would land on row 3.
  screen.newLine();
  screen.putText("y");
  EXPECT_EQ(row(2), "y         ");
  EXPECT_EQ(row(3), "          ");
}

TEST_F(ScreenFixture, LineEndOnTheLastScrollRowScrollsRowsAboveButNeverTheBottomRow) {
  screen.setBottomRow("bottom");
  for (const char* text : {"a", "b", "c", "d"}) {
    screen.putText(text);
    screen.newLine();
  }
  // Row 4 is the last row of the region: the fourth line end scrolled "a" away.
  EXPECT_EQ(row(1), "b         ");
  EXPECT_EQ(row(3), "d         ");
  EXPECT_EQ(row(4), "          ");
  EXPECT_EQ(row(5), "bottom    ");
  EXPECT_EQ(screen.cursorRow(), 4);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

// However many times the region scrolls (by line feeds while row R is blank, inside a region
// while it is not, or the whole screen under plain text from the terminal), the rows hold the
// last lines in order, and row R its own.
TEST_F(ScreenFixture, RowsStayInOrderThroughManyScrolls) {
  const auto line = [](int n) {
    std::string text = "line " + std::to_string(n);
    text.resize(10, ' ');
    return text;
  };
  for (const char* bottom : {"", "bottom"}) {
    SCOPED_TRACE(std::string("row R: \"") + bottom + "\"");
    screen.clear();
    screen.setBottomRow(bottom);
    for (int n = 1; n <= 300; ++n) {
      screen.putText(line(n).substr(0, 9));
      screen.newLine();
      for (int r = 1; r <= 3 && n >= 4; ++r) ASSERT_EQ(row(r), line(n - 3 + r)) << "after line " << n;
      ASSERT_EQ(row(4), std::string(10, ' '));
      ASSERT_EQ(row(5), (std::string(bottom) + std::string(10, ' ')).substr(0, 10));
    }
  }
  screen.handOverToTerminal();
  for (int n = 1; n <= 300; ++n) {
    screen.followPlainText("\r\n" + line(n).substr(0, 9));
    for (int r = 1; r <= 5 && n >= 5; ++r) ASSERT_EQ(row(r), line(n - 5 + r)) << "after plain line " << n;
  }
}

// One table row: the start position, the codes to put, and the position expected afterwards.
struct CursorCase {
  const char* what;
  int startRow, startColumn;
  std::string codes;
  int row, column;
};

class ControlCodes : public ScreenFixture, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(ControlCodes, MoveTheCursor) {
  const CursorCase& c = GetParam();
  // A start column of 11 sets up the state behind a full row without printing one.
  screen.moveCursor(c.startRow, c.startColumn);
  screen.putText(c.codes);
  EXPECT_EQ(screen.cursorRow(), c.row) << c.what;
  EXPECT_EQ(screen.cursorColumn(), c.column) << c.what;
}

// Tab stops lie 8 columns apart: columns 1 and 4 both go to 9, and from 9 the next stop would be
// 17, so the cursor ends at 11. Behind a full row, left counts from column 10 and gives 9. CR and
// LF each end a line, so the pair moves from row 2 to row 4.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlCodes,
    ::testing::Values(
        CursorCase{"tab from column 1", 1, 1, "\t", 1, 9}, CursorCase{"tab from column 4", 1, 4, "\t", 1, 9},
        CursorCase{"tab stops at the row end", 1, 9, "\t", 1, 11}, CursorCase{"home", 3, 5, "\x0b", 1, 1},
        CursorCase{"right", 2, 3, "\x1c", 2, 4}, CursorCase{"right from the last column", 2, 10, "\x1c", 3, 1},
        CursorCase{"right never below the region", 4, 10, "\x1c", 4, 10},
        CursorCase{"right in the bottom right cell behind a full row", 4, 11, "\x1c", 4, 10},
        CursorCase{"left from column 1", 2, 1, "\x1d", 1, 10}, CursorCase{"left never above row 1", 1, 1, "\x1d", 1, 1},
        CursorCase{"left from behind a full row", 2, 11, "\x1d", 2, 9},
        CursorCase{"up stops at row 1", 1, 4, "\x1e", 1, 4}, CursorCase{"down", 2, 3, "\x1f", 3, 3},
        CursorCase{"down stops at the last region row", 4, 4, "\x1f", 4, 4},
        CursorCase{"CR and LF are line ends", 2, 5, "\r\n", 4, 1}),
    host::testing::caseName);

TEST_F(ScreenFixture, FormFeedBlanksTheRegionOnly) {
  screen.putText("one\r\ntwo");
  screen.setBottomRow("keys");
  screen.putText("\x0c");
  EXPECT_EQ(row(1), "          ");
  EXPECT_EQ(row(2), "          ");
  EXPECT_EQ(row(5), "keys      ");
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(ScreenFixture, OtherControlCodesAreGlyphsAndTheBellGoesToStandardOutput) {
  // Built from a character list because a plain literal would end at the leading NUL.
  screen.putText(std::string{'\0', '\x01', '\x08', '\x1b', '\a'});
  std::string shown{'\0', '\x01', '\x08', '\x1b'};
  shown.resize(10, ' ');
  EXPECT_EQ(row(1), shown);
  EXPECT_EQ(standardOutput(), "\a");
}

// ---- a narrower window, and back ----

// A 20 x 6 screen with three rows of text, the cursor on row 4 and labels on row 6, narrowed,
// changed by `step` at the narrow size, then widened back to 20 x 6. (Text handed to the
// terminal as plain text may reach row R, so the hand-over blanks it.)
struct NarrowingCase {
  const char* what;
  int columns, rows;                  // the narrower window
  std::function<void(Screen&)> step;  // at the narrower size
  std::vector<std::string> rows20;    // rows 1 to 6 after the widening, trimmed
};

const std::vector<std::string> fullRows = {"ABCDEFGHIJKLMNOPQRST", "abcdefghijklmno", "0123456789012345678", "", "",
                                           "F1      F2      F3"};

class NarrowerWindow : public ::testing::TestWithParam<NarrowingCase> {};

std::string trimmed(std::string text) {
  return text.erase(text.find_last_not_of(' ') + 1);
}

std::string trimmedRow(const Screen& screen, int row) {
  std::string text;
  for (int c = 1; c <= screen.columns(); ++c) text.push_back(static_cast<char>(screen.cell(row, c)));
  return trimmed(text);
}

TEST_P(NarrowerWindow, KeepsWhatItHidesUntilTheRowIsWrittenOverOrBlanked) {
  const NarrowingCase& c = GetParam();
  PendingOutput out;
  Screen screen(20, 6, TerminalKind::Standard, out);
  screen.clear();
  screen.putText(fullRows[0]);  // fills the row: the line end that follows changes it once
  screen.newLine();
  screen.putText(fullRows[1] + "\r" + fullRows[2] + "\r");
  screen.setBottomRow(fullRows[5]);

  screen.resize(c.columns, c.rows);
  // Within the narrower window each row is cut at its width; rows above the cursor's row move
  // up when the window is lower too.
  const int shift = std::max(0, 4 - (c.rows - 1));
  for (int row = 1; row < screen.rows(); ++row) {
    const std::size_t from = static_cast<std::size_t>(row + shift - 1);
    const std::string kept = from < 5 ? fullRows[from].substr(0, static_cast<std::size_t>(c.columns)) : "";
    EXPECT_EQ(trimmedRow(screen, row), trimmed(kept)) << "row " << row << " at the narrower size";
  }
  EXPECT_EQ(trimmedRow(screen, screen.rows()), trimmed(fullRows[5].substr(0, static_cast<std::size_t>(c.columns))));

  c.step(screen);
  screen.resize(20, 6);
  for (int row = 1; row <= 6; ++row) {
    EXPECT_EQ(trimmedRow(screen, row), c.rows20[static_cast<std::size_t>(row - 1)]) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NarrowerWindow,
    ::testing::Values(NarrowingCase{"nothing in between", 8, 6, [](Screen&) {}, fullRows},
                      NarrowingCase{"narrowed again, then widened in steps and past the width", 12, 6,
                                    [](Screen& s) {
                                      s.resize(5, 6);
                                      s.resize(16, 6);
                                      EXPECT_EQ(trimmedRow(s, 1), "ABCDEFGHIJKLMNOP");
                                      s.resize(30, 6);
                                      EXPECT_EQ(trimmedRow(s, 1), fullRows[0]);
                                    },
                                    fullRows},
                      NarrowingCase{"a write within the width keeps the rest",
                                    8,
                                    6,
                                    [](Screen& s) {
                                      s.moveCursor(1, 3);
                                      s.putText("xy");
                                    },
                                    {"ABxyEFGHIJKLMNOPQRST", fullRows[1], fullRows[2], "", "", fullRows[5]}},
                      NarrowingCase{"a write that fills the row and ends it keeps the rest",
                                    8,
                                    6,
                                    [](Screen& s) {
                                      s.moveCursor(2, 1);
                                      s.putText("12345678\r");
                                    },
                                    {fullRows[0], "12345678ijklmno", fullRows[2], "", "", fullRows[5]}},
                      NarrowingCase{"text that runs on past the width drops the rest of its row",
                                    8,
                                    6,
                                    [](Screen& s) {
                                      s.moveCursor(2, 1);
                                      s.putText("123456789");
                                    },
                                    {fullRows[0], "12345678", "9123456789012345678", "", "", fullRows[5]}},
                      NarrowingCase{"glyphs clipped at the width drop the rest of their row",
                                    8,
                                    6,
                                    [](Screen& s) { s.putGlyphs(3, 6, "wxyz"); },
                                    {fullRows[0], fullRows[1], "01234wxy", "", "", fullRows[5]}},
                      NarrowingCase{"a scroll carries each row's rest with it",
                                    8,
                                    6,
                                    [](Screen& s) {
                                      s.moveCursor(5, 1);
                                      s.putText("\r");
                                    },
                                    {fullRows[1], fullRows[2], "", "", "", fullRows[5]}},
                      NarrowingCase{"blanked rows lose it",
                                    8,
                                    6,
                                    [](Screen& s) { s.blankRowsFrom(2); },
                                    {fullRows[0], "", "", "", "", fullRows[5]}},
                      NarrowingCase{"a form feed blanks the region, not row R",
                                    8,
                                    6,
                                    [](Screen& s) { s.putText("\x0c"); },
                                    {"", "", "", "", "", fullRows[5]}},
                      NarrowingCase{"row R set again",
                                    8,
                                    6,
                                    [](Screen& s) { s.setBottomRow("F1"); },
                                    {fullRows[0], fullRows[1], fullRows[2], "", "", "F1"}},
                      NarrowingCase{"the clear", 8, 6, [](Screen& s) { s.clear(); }, {"", "", "", "", "", ""}},
                      NarrowingCase{"plain text from the terminal wraps at the width",
                                    8,
                                    6,
                                    [](Screen& s) {
                                      s.moveCursor(1, 1);
                                      s.handOverToTerminal();
                                      s.followPlainText("123456789");
                                    },
                                    {"12345678", "9bcdefghijklmno", fullRows[2], "", "", ""}},
                      NarrowingCase{"plain text scrolling the whole screen carries the rows' rest",
                                    8,
                                    6,
                                    [](Screen& s) {
                                      s.handOverToTerminal();
                                      s.followPlainText("\n\n\n");
                                    },
                                    {fullRows[1], fullRows[2], "", "", "", ""}},
                      NarrowingCase{"a lower window moves the rows up with their rest",
                                    8,
                                    4,
                                    [](Screen&) {},
                                    {fullRows[1], fullRows[2], "", "", "", fullRows[5]}}),
    host::testing::caseName);

TEST(TextOutput, RedirectedStandardOutputGetsLineEndsAsCrLfAndDropsNul) {
  PendingOutput out;
  Screen screen(80, 25, TerminalKind::Standard, out);
  screen.clear();
  screen.endWrite();
  // Drops what clear and endWrite may have queued, so that the loop below sees only the bytes of
  // textOutput.
  out.clear();
  const Redirection redirected{true, false};
  TextOutput textOutput(screen, out, redirected);
  using namespace std::string_literals;
  // The s suffix keeps the text behind the NUL. CR, LF and the newLine call each give one CR LF,
  // three in all.
  textOutput.putText("3\0 0 A\rB\nC"s);
  textOutput.newLine();
  std::string bytes;
  out.forEach([&](OutputTarget target, std::string_view b) {
    EXPECT_EQ(target, OutputTarget::StandardOutput);
    bytes.append(b);
  });
  EXPECT_EQ(bytes, "3 0 A\r\nB\r\nC\r\n");
  EXPECT_EQ(screen.cursorRow(), 1);  // nothing reached the screen
}

// Everything pending, each chunk as its target and bytes.
std::vector<std::pair<OutputTarget, std::string>> chunksOf(const PendingOutput& out) {
  std::vector<std::pair<OutputTarget, std::string>> chunks;
  out.forEach([&](OutputTarget target, std::string_view b) { chunks.emplace_back(target, b); });
  return chunks;
}

struct PairLineCase {
  const char* what;
  int columns;
  int rows;
  bool redirected;
  std::string bottomRow;  // what row R shows during the listing
};

class PairLines : public ::testing::TestWithParam<PairLineCase> {};

// The pair line put together in place, and on the screen put out in one block in the listing's
// usual state, makes the very cells, cursor and bytes that putText of the pair, putText of the
// number item and newLine make: for digit pairs and for pairs with control codes, on screens
// where the line fits and where it fills or passes the row, with row R blank or not.
TEST_P(PairLines, AreWhatPutTextAndNewLineMakeOfThem) {
  const PairLineCase& c = GetParam();
  const Redirection redirected{c.redirected, false};
  PendingOutput inPlaceOut;
  PendingOutput textOut;
  Screen inPlaceScreen(c.columns, c.rows, TerminalKind::Standard, inPlaceOut);
  Screen textScreen(c.columns, c.rows, TerminalKind::Standard, textOut);
  TextOutput inPlace(inPlaceScreen, inPlaceOut, redirected);
  TextOutput text(textScreen, textOut, redirected);
  for (Screen* screen : {&inPlaceScreen, &textScreen}) {
    screen->start();
    screen->clear();
    screen->setBottomRow(c.bottomRow);
  }
  const std::string codes = "0123456789ABCDEF\r\n\t\a\x0b\x0c\x1c\x1d\x1e\x1f\x01:?@ ";
  int lines = 0;
  for (std::size_t i = 0; lines < 3 * c.rows + 40; ++i) {
    const auto hi = static_cast<unsigned char>(codes[(i * 7) % codes.size()]);
    const auto lo = static_cast<unsigned char>(codes[(i * 13 + i / 3) % codes.size()]);
    const int value = decodePair(hi, lo);
    if (value < 0 || value > 255) continue;
    ++lines;
    inPlace.putPairLine(hi, lo, value);
    const char pair[2] = {static_cast<char>(hi), static_cast<char>(lo)};
    text.putText(std::string_view(pair, 2));
    text.putText(numberItem(value));
    text.newLine();
    // Writes end anywhere in the listing.
    if (lines % 5 == 0) {
      inPlaceScreen.endWrite();
      textScreen.endWrite();
    }
    SCOPED_TRACE("line " + std::to_string(lines) + ", pair " + std::to_string(hi) + " " + std::to_string(lo));
    ASSERT_EQ(chunksOf(inPlaceOut), chunksOf(textOut));
    ASSERT_EQ(inPlaceScreen.cursorRow(), textScreen.cursorRow());
    ASSERT_EQ(inPlaceScreen.cursorColumn(), textScreen.cursorColumn());
    for (int row = 1; row <= c.rows; ++row) {
      for (int column = 1; column <= c.columns; ++column) {
        ASSERT_EQ(inPlaceScreen.cell(row, column), textScreen.cell(row, column)) << row << ", " << column;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PairLines,
                         ::testing::Values(PairLineCase{"80 by 25", 80, 25, false, ""},
                                           PairLineCase{"row R shown", 80, 25, false, "1       2"},
                                           PairLineCase{"lines that fill the row", 6, 4, false, ""},
                                           PairLineCase{"lines that pass the row", 4, 5, false, ""},
                                           PairLineCase{"a region of one row", 10, 2, false, ""},
                                           PairLineCase{"standard output", 80, 25, true, ""}),
                         host::testing::caseName);

TEST(NumberItemTest, SignPositionDigitsAndTrailingBlank) {
  EXPECT_EQ(numberItem(0), " 0 ");
  EXPECT_EQ(numberItem(10), " 10 ");
  EXPECT_EQ(numberItem(255), " 255 ");
  // The minus takes the place of the leading blank, so 598 and -598 are equally wide.
  EXPECT_EQ(numberItem(-598), "-598 ");
}

TEST(RestoreSequenceTest, BlanksTheBottomRowAndShowsTheCursorAtTheModelPosition) {
  char buffer[restoreSequenceMax];
  const std::size_t length = restoreSequence(buffer, 25, TerminalKind::Standard, 7, 12);
  // The order matters: resetting the region homes the cursor, so the move to row 7, column 12 must
  // come after it.
  EXPECT_EQ(std::string(buffer, length), "\x1b[0m\x1b[25;1H\x1b[2K\x1b[r\x1b[?7h\x1b[0 q\x1b[7;12H\x1b[?25h");
  const std::size_t linux = restoreSequence(buffer, 50, TerminalKind::LinuxConsole, 1, 1);
  EXPECT_NE(std::string(buffer, linux).find("\x1b[?0c"), std::string::npos);
}

// Nothing of ours on row R, and a cursor that another program may have moved: the region reset
// (which homes the cursor) is wrapped in a save and restore of the cursor, and nothing is blanked.
TEST(RestoreSequenceTest, LeavesRowRAndTheCursorAloneWhenTheyAreNotOurs) {
  char buffer[restoreSequenceMax];
  // Zeros stand for no bottom row and no known cursor position. The expected text uses octal
  // escapes because they end after three digits, while a hex escape would take in the 7 that
  // follows.
  const std::size_t length = restoreSequence(buffer, 0, TerminalKind::Standard, 0, 0);
  // \0337 and \0338 are ESC 7 and ESC 8.
  EXPECT_EQ(std::string(buffer, length), "\x1b[0m\0337\x1b[r\0338\x1b[?7h\x1b[0 q\x1b[?25h");
  // Three-digit numbers and the console's extra sequence make a long result, which must still fit
  // the buffer.
  const std::size_t longest = restoreSequence(buffer, 255, TerminalKind::LinuxConsole, 254, 254);
  EXPECT_LE(longest, restoreSequenceMax);
}

}  // namespace
}  // namespace zlt2bin
