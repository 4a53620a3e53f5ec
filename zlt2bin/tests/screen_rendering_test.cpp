// The screen's terminal bytes fed into an in-memory libvterm, write by write: listing lines
// gathered into a few writes draw the same screen as a write per line, every write leaves the
// terminal with the cursor shown at the model's cursor and no scroll region, and a new window
// size is drawn anew from the model.
#include <gtest/gtest.h>
#include <vterm.h>

#include <deque>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "case_names.h"
#include "cp437.h"
#include "dialogue.h"
#include "pair_decoding.h"
#include "screen.h"
#include "scripted_keys.h"
#include "terminal_emulator.h"
#include "text_output.h"

namespace zlt2bin {
namespace {

// Parameterised cases show as their descriptions in failure messages (googletest looks the
// printer up in the case's own namespace, so clang-tidy sees no use of it).
using host::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// A terminal of its own for the bytes of one screen, with no pty and no process.
class VirtualTerminal {
 public:
  VirtualTerminal(int columns, int rows) : vterm_(vterm_new(rows, columns)) {
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    callbacks_.settermprop = &VirtualTerminal::onTermProp;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~VirtualTerminal() { vterm_free(vterm_); }
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  // Byte by byte, so that the deferred wrap can be watched (noteByte).
  void feed(std::string_view bytes) {
    for (const char byte : bytes) {
      const std::pair<int, int> before = cursor();
      if (byte == '\r' && waitingToWrap_) ++carriageReturnsWhileWaiting_;
      vterm_input_write(vterm_, &byte, 1);
      noteByte(static_cast<unsigned char>(byte), before);
    }
  }
  // The CRs that came while the terminal waited to wrap (a glyph written in the last column, the
  // cursor not moved since). Not every terminal ends the wait at a CR: one that keeps it puts
  // the next glyph on the row below.
  int carriageReturnsWhileWaiting() const { return carriageReturnsWhileWaiting_; }
  void resize(int columns, int rows) { vterm_set_size(vterm_, rows, columns); }

  // Every cell's character code point, row by row (0 for an empty cell).
  std::vector<uint32_t> cells() const {
    int rows = 0;
    int columns = 0;
    vterm_get_size(vterm_, &rows, &columns);
    std::vector<uint32_t> codes;
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        codes.push_back(cell.chars[0] == ' ' ? 0 : cell.chars[0]);
      }
    }
    return codes;
  }
  std::string rowText(int row) const {
    int rows = 0;
    int columns = 0;
    vterm_get_size(vterm_, &rows, &columns);
    std::string text;
    for (int column = 0; column < columns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
      text.push_back(cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]));
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  std::pair<int, int> cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return {position.row + 1, position.col + 1};
  }
  bool cursorVisible() const { return cursorVisible_; }

 private:
  // Follows escape sequences and UTF-8 just far enough to tell where a glyph is written.
  void noteByte(unsigned char byte, std::pair<int, int> before) {
    if (escape_ == Escape::Start) {
      escape_ = byte == '[' ? Escape::Csi : Escape::None;
    } else if (escape_ == Escape::Csi) {
      if (byte >= 0x40 && byte <= 0x7e) escape_ = Escape::None;
    } else if (byte == 0x1b) {
      escape_ = Escape::Start;
    } else if (byte >= 0x80 && byte < 0xc0 && glyphBytesLeft_ > 0) {
      if (--glyphBytesLeft_ == 0) noteGlyph();
      return;
    } else if (byte >= 0x20 && byte != 0x7f) {
      glyphColumn_ = waitingToWrap_ ? 1 : before.second;
      glyphBytesLeft_ = byte < 0x80 ? 0 : byte < 0xe0 ? 1 : byte < 0xf0 ? 2 : 3;
      if (glyphBytesLeft_ == 0) noteGlyph();
      return;
    }
    if (cursor() != before) waitingToWrap_ = false;
  }
  void noteGlyph() {
    int columns = 0;
    int rows = 0;
    vterm_get_size(vterm_, &rows, &columns);
    waitingToWrap_ = glyphColumn_ == columns;
  }

  static int onTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<VirtualTerminal*>(user)->cursorVisible_ = value->boolean != 0;
    return 1;
  }

  VTerm* vterm_;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool cursorVisible_ = true;
  enum class Escape { None, Start, Csi } escape_ = Escape::None;
  int glyphBytesLeft_ = 0;
  int glyphColumn_ = 0;
  bool waitingToWrap_ = false;
  int carriageReturnsWhileWaiting_ = 0;
};

using testing::ScriptedKeys;

// Sends each flush to the virtual terminal as one write, and listing lines either one write
// each or `linesPerWrite` to a write; records every write's bytes.
class TerminalFlusher : public Flusher {
 public:
  TerminalFlusher(PendingOutput& out, Screen& screen, VirtualTerminal& terminal, int linesPerWrite)
      : Flusher(out), out_(out), screen_(screen), terminal_(terminal), linesPerWrite_(linesPerWrite) {}
  void flush() override {
    screen_.endWrite();
    out_.forEach([&](OutputTarget target, std::string_view bytes) {
      if (target != OutputTarget::Terminal) return;
      terminal_.feed(bytes);
      writes.emplace_back(bytes);
      if (!terminal_.cursorVisible()) ++unusableWrites;
    });
    // The last write stands where the model's cursor does (a bell in between was a write of
    // standard output's, after which the model went on).
    const std::pair<int, int> modelCursor{screen_.cursorRow(), std::min(screen_.cursorColumn(), screen_.columns())};
    if (!out_.empty() && terminal_.cursor() != modelCursor) ++unusableWrites;
    out_.clear();
    lines_ = 0;
  }
  void lookAgain() override {
    if (++lines_ >= linesPerWrite_) flush();
  }

  std::vector<std::string> writes;
  int unusableWrites = 0;

 private:
  PendingOutput& out_;
  Screen& screen_;
  VirtualTerminal& terminal_;
  int linesPerWrite_;
  int lines_ = 0;
};

// The pairs of the listing: every digit pair, lower-case letters, and pairs with control codes
// that act on the screen (CR, LF, tab, bell, form feed) and that show as glyphs.
std::vector<std::pair<unsigned char, unsigned char>> listingPairs(std::size_t count) {
  const std::string digits = "0123456789ABCDEFabcdef\r\n\t\a\x0c\x01\x1c\x1d\x1e\x1f";
  std::vector<std::pair<unsigned char, unsigned char>> pairs;
  for (std::size_t i = 0; pairs.size() < count; ++i) {
    const auto hi = static_cast<unsigned char>(digits[(i * 7) % digits.size()]);
    const auto lo = static_cast<unsigned char>(digits[(i * 13 + i / 5) % digits.size()]);
    const int value = decodePair(upperCase(hi), upperCase(lo));
    if (value >= 0 && value <= 255) pairs.emplace_back(upperCase(hi), upperCase(lo));
  }
  return pairs;
}

struct Listing {
  Listing(int columns, int rows, int linesPerWrite)
      : screen(columns, rows, TerminalKind::Standard, out),
        terminal(columns, rows),
        textOutput(screen, out, redirected),
        flusher(out, screen, terminal, linesPerWrite),
        dialogue(screen, textOutput, flusher, redirected) {}

  void run(const std::string& keys, std::size_t lines) {
    screen.start();
    dialogue.clearScreen();
    ScriptedKeys typed(keys);
    (void)dialogue.askStem(typed);
    for (const auto& [hi, lo] : listingPairs(lines)) dialogue.showPairLine(hi, lo, decodePair(hi, lo));
    flusher.flush();
  }

  const Redirection redirected{};  // both handles the terminal
  PendingOutput out;
  Screen screen;
  VirtualTerminal terminal;
  TextOutput textOutput;
  TerminalFlusher flusher;
  Dialogue dialogue;
};

struct GatheringCase {
  const char* what;
  int columns;
  int rows;
  bool functionKeyLine;  // row R holds the labels, so scrolls need a region
};

class GatheredListing : public ::testing::TestWithParam<GatheringCase> {};

TEST_P(GatheredListing, DrawsTheSameScreenAsAWritePerLine) {
  const GatheringCase& c = GetParam();
  const std::string keys = std::string("NAME") + (c.functionKeyLine ? "\x14" : "") + "\r";
  const std::size_t lines = 3 * static_cast<std::size_t>(c.rows) + 17;
  Listing perLine(c.columns, c.rows, 1);
  perLine.run(keys, lines);
  for (const int linesPerWrite : {7, 1000}) {
    SCOPED_TRACE(std::to_string(linesPerWrite) + " lines to a write");
    Listing gathered(c.columns, c.rows, linesPerWrite);
    gathered.run(keys, lines);
    EXPECT_EQ(gathered.terminal.cells(), perLine.terminal.cells());
    EXPECT_EQ(gathered.terminal.cursor(), perLine.terminal.cursor());
    EXPECT_LT(gathered.flusher.writes.size(), perLine.flusher.writes.size());
    EXPECT_EQ(gathered.flusher.unusableWrites, 0);
    const std::regex regionSet("\x1b\\[1;[0-9]+r");
    for (const std::string& write : gathered.flusher.writes) {
      const auto sets =
          std::distance(std::sregex_iterator(write.begin(), write.end(), regionSet), std::sregex_iterator());
      if (!c.functionKeyLine) {
        // Row R is blank and the terminal's last: a scroll is a line feed there, so no byte of
        // any write leaves a region behind.
        EXPECT_EQ(sets, 0);
        continue;
      }
      // A region, when one is needed, is set once per write and reset before the write ends.
      EXPECT_LE(sets, 1);
      if (sets == 1) {
        std::smatch set;
        std::regex_search(write, set, regionSet);
        const std::size_t reset = write.rfind("\x1b[r");
        EXPECT_TRUE(reset != std::string::npos && reset > static_cast<std::size_t>(set.position(0)));
      }
    }
  }
  EXPECT_EQ(perLine.flusher.unusableWrites, 0);
  // The model and what the terminal shows agree, the labels on row R included.
  for (int row = 1; row <= c.rows; ++row) {
    std::string modelRow;
    for (int column = 1; column <= c.columns; ++column) {
      const unsigned char code = perLine.screen.cell(row, column);
      modelRow.push_back(code >= 0x20 && code < 0x7f ? static_cast<char>(code) : '?');
    }
    modelRow.erase(modelRow.find_last_not_of(' ') + 1);
    const std::string shown = perLine.terminal.rowText(row);
    if (modelRow.find('?') == std::string::npos) {
      EXPECT_EQ(shown, modelRow) << "row " << row;
    }
  }
  EXPECT_EQ(perLine.terminal.rowText(c.rows).empty(), !c.functionKeyLine);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GatheredListing,
                         ::testing::Values(GatheringCase{"1x6", 1, 6, false}, GatheringCase{"6x5", 6, 5, false},
                                           GatheringCase{"40x12", 40, 12, false}, GatheringCase{"80x25", 80, 25, false},
                                           GatheringCase{"254x80", 254, 80, false},
                                           GatheringCase{"40x12 with the function-key line", 40, 12, true},
                                           GatheringCase{"80x25 with the function-key line", 80, 25, true},
                                           GatheringCase{"254x80 with the function-key line", 254, 80, true}),
                         host::testing::caseName);

// A screen whose size was not read from the terminal (80 x 25 assumed) may not end at the
// terminal's last row: its scrolls keep to a region even while row R is blank.
TEST(ScreenRendering, AnAssumedSizeScrollsInsideARegion) {
  PendingOutput out;
  Screen screen(80, 25, TerminalKind::Standard, out, false);
  VirtualTerminal terminal(80, 30);
  screen.clear();
  for (int line = 0; line < 40; ++line) {
    screen.putText("4F 79 ");
    screen.newLine();
  }
  screen.endWrite();
  std::string bytes;
  out.forEach([&](OutputTarget, std::string_view b) { bytes.append(b); });
  terminal.feed(bytes);
  EXPECT_NE(bytes.find("\x1b[1;24r"), std::string::npos);
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(terminal.rowText(row), "4F 79") << "row " << row;
  for (int row = 24; row <= 30; ++row) EXPECT_EQ(terminal.rowText(row), "") << "row " << row;
}

struct ResizeCase {
  const char* what;
  int columns;
  int rows;
  int cursorRow;  // where the model's cursor stands after the change
};

class ScreenResize : public ::testing::TestWithParam<ResizeCase> {};

// 24 listing lines on 80 x 25 (the cursor on row 24, below the last of them), then a new size.
TEST_P(ScreenResize, KeepsTheCursorRowAndDrawsEverythingAnew) {
  const ResizeCase& c = GetParam();
  PendingOutput out;
  Screen screen(80, 25, TerminalKind::Standard, out);
  VirtualTerminal terminal(80, 25);
  screen.clear();
  for (int line = 1; line <= 30; ++line) {
    screen.putText(std::to_string(line) + std::string(70, 'x') + "END");
    screen.newLine();
  }
  auto send = [&] {
    screen.endWrite();
    out.forEach([&](OutputTarget, std::string_view b) { terminal.feed(b); });
    out.clear();
  };
  send();
  terminal.resize(c.columns, c.rows);
  terminal.feed("stale\r\n");  // what the terminal may show after the change
  screen.resize(c.columns, c.rows);
  send();
  EXPECT_EQ(screen.columns(), std::min(c.columns, 254));
  EXPECT_EQ(screen.cursorRow(), c.cursorRow);
  EXPECT_EQ(terminal.cursor(), std::make_pair(c.cursorRow, 1));
  // The line just above the cursor is the last one listed, cut to the new width.
  const std::string last = std::string("30") + std::string(70, 'x') + "END";
  EXPECT_EQ(terminal.rowText(c.cursorRow - 1), last.substr(0, static_cast<std::size_t>(c.columns)));
  EXPECT_EQ(terminal.rowText(c.cursorRow), "");
  // The listing goes on within the new size: the region ends on the row above the new row R.
  for (int line = 0; line < c.rows; ++line) {
    screen.putText("4F 79 ");
    screen.newLine();
  }
  send();
  EXPECT_EQ(terminal.rowText(std::min(c.rows, 255) - 2), "4F 79");
  EXPECT_EQ(terminal.rowText(std::min(c.rows, 255) - 1), "");
  EXPECT_EQ(terminal.rowText(std::min(c.rows, 255)), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenResize,
                         ::testing::Values(ResizeCase{"smaller", 40, 12, 11}, ResizeCase{"taller", 100, 40, 24},
                                           ResizeCase{"wider than 254", 300, 25, 24}),
                         host::testing::caseName);

// What a narrower window could not show is drawn again when the window widens: the terminal
// shows what it showed before the two changes.
TEST(ScreenRendering, NarrowedAndWidenedAgainItShowsEveryRowInFull) {
  PendingOutput out;
  Screen screen(80, 25, TerminalKind::Standard, out);
  VirtualTerminal terminal(80, 25);
  screen.clear();
  for (int line = 1; line <= 30; ++line) {
    screen.putText(std::to_string(line) + std::string(70, 'x') + "END");
    screen.newLine();
  }
  auto send = [&] {
    screen.endWrite();
    out.forEach([&](OutputTarget, std::string_view b) { terminal.feed(b); });
    out.clear();
  };
  send();
  const std::vector<uint32_t> before = terminal.cells();
  terminal.resize(40, 25);
  screen.resize(40, 25);
  send();
  EXPECT_EQ(terminal.rowText(23), "30" + std::string(38, 'x'));
  terminal.resize(80, 25);
  screen.resize(80, 25);
  send();
  EXPECT_EQ(terminal.cells(), before);
  EXPECT_EQ(terminal.cursor(), std::make_pair(24, 1));
}

// Behind a glyph in the last column the terminal waits to wrap, and the screen places the
// cursor before it goes on, never a bare CR: a listing whose lines fill the row exactly, so that
// each ends waiting to wrap, both at the terminal's last row (the screen shifted a row below the
// model) and inside a region.
TEST(ScreenRendering, NoCarriageReturnWhileTheTerminalWaitsToWrap) {
  for (const bool functionKeyLine : {false, true}) {
    SCOPED_TRACE(functionKeyLine ? "with the function-key line" : "row R blank");
    Listing listing(6, 5, 1);
    listing.run(std::string("NAME") + (functionKeyLine ? "\x14" : "") + "\r", 40);
    EXPECT_EQ(listing.terminal.carriageReturnsWhileWaiting(), 0);
    EXPECT_EQ(listing.flusher.unusableWrites, 0);
  }
}

// Screen operations in a seeded random mix, listing lines the most frequent, each write ended
// at a random point: after every write the terminal shows what the model holds, in every cell
// of the model's rows and columns, with the cursor at the model's; and the model holds what a
// twin holds that was given each line as putText and newLine. Whatever state an operation
// leaves behind, the listing lines that follow it must still go where the model has them.
struct MixCase {
  const char* what;
  int columns;
  int rows;
  bool sizeFromTerminal;  // else the terminal has more rows than the model assumes
};

class ScreenOperationMix : public ::testing::TestWithParam<MixCase> {};

TEST_P(ScreenOperationMix, EveryWriteShowsWhatTheModelHolds) {
  const MixCase& c = GetParam();
  const int terminalRows = c.sizeFromTerminal ? c.rows : c.rows + 5;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    PendingOutput out;
    Screen screen(c.columns, c.rows, TerminalKind::Standard, out, c.sizeFromTerminal);
    PendingOutput twinOut;
    Screen twin(c.columns, c.rows, TerminalKind::Standard, twinOut, c.sizeFromTerminal);
    VirtualTerminal terminal(c.columns, terminalRows);
    // Every operation but the listing line goes to both screens alike.
    auto both = [&](auto&& operation) {
      operation(screen);
      operation(twin);
    };
    // Mostly printable ASCII, now and then a control code or a glyph of one.
    auto codes = [&](int most, bool plain) {
      static constexpr std::string_view controls = "\a\t\n\r\v\f\x1c\x1d\x1e\x1f";
      std::string text(static_cast<std::size_t>(below(most + 1)), ' ');
      for (char& code : text) {
        const int kind = plain ? 0 : below(10);
        if (kind < 7) {
          code = static_cast<char>(' ' + below(95));
        } else if (kind < 9) {
          code = controls[static_cast<std::size_t>(below(static_cast<int>(controls.size())))];
        } else {
          code = static_cast<char>(below(256));
        }
      }
      return text;
    };
    auto endWrite = [&](int step) {
      screen.endWrite();
      out.forEach([&](OutputTarget target, std::string_view bytes) {
        if (target == OutputTarget::Terminal) terminal.feed(bytes);
      });
      out.clear();
      twinOut.clear();
      ASSERT_EQ(std::make_pair(screen.cursorRow(), screen.cursorColumn()),
                std::make_pair(twin.cursorRow(), twin.cursorColumn()))
          << "after step " << step;
      ASSERT_EQ(terminal.cursor(),
                std::make_pair(screen.cursorRow(), std::min(screen.cursorColumn(), screen.columns())))
          << "after step " << step;
      const std::vector<uint32_t> shown = terminal.cells();
      for (int row = 1; row <= screen.rows(); ++row) {
        for (int column = 1; column <= screen.columns(); ++column) {
          const uint32_t cell = shown[static_cast<std::size_t>((row - 1) * screen.columns() + column - 1)];
          ASSERT_EQ(screen.cell(row, column), twin.cell(row, column))
              << "row " << row << ", column " << column << ", after step " << step;
          ASSERT_EQ(host::testing::utf8Of(cell == 0 ? uint32_t{' '} : cell), glyphUtf8(screen.cell(row, column)))
              << "row " << row << ", column " << column << ", after step " << step;
        }
      }
    };
    both([](Screen& s) {
      s.start();
      s.clear();
    });
    for (int step = 0; step < 600; ++step) {
      const int choice = below(100);
      if (choice < 55) {
        const std::string line = choice < 50 ? codes(8, true) : codes(2 * c.columns, false);
        screen.putLine(line);
        twin.putText(line);
        twin.newLine();
      } else if (choice < 62) {
        const std::string text = codes(c.columns, false);
        both([&](Screen& s) { s.putText(text); });
      } else if (choice < 64) {
        both([](Screen& s) { s.newLine(); });
      } else if (choice < 67) {
        const std::string text = below(2) == 0 ? std::string() : codes(c.columns, false);
        both([&](Screen& s) { s.setBottomRow(text); });
      } else if (choice < 70) {
        // Often into the last cells of the rows the listing uses.
        const int row = below(2) == 0 ? screen.rows() - below(2) : 1 + below(screen.rows());
        const int column = below(2) == 0 ? screen.columns() - below(2) : below(screen.columns() + 2);
        const std::string text = codes(c.columns, false);
        both([&](Screen& s) { s.putGlyphs(row, column, text); });
      } else if (choice < 72) {
        const int row = below(screen.rows() + 1);
        both([&](Screen& s) { s.blankRowsFrom(row); });
      } else if (choice < 74) {
        both([](Screen& s) { s.scrollUp(); });
      } else if (choice < 78) {
        const int row = below(2) == 0 ? screen.rows() - 1 : 1 + below(screen.rows());
        const int column = below(2) == 0 ? 1 : 1 + below(screen.columns() + 1);
        both([&](Screen& s) { s.moveCursor(row, column); });
      } else if (choice < 80) {
        const CursorShape shape = below(2) == 0 ? CursorShape::Underline : CursorShape::LowerHalfBlock;
        both([&](Screen& s) { s.showCursor(shape); });
      } else if (choice < 81) {
        both([](Screen& s) { s.hideCursor(); });
      } else if (choice < 82) {
        both([](Screen& s) { s.clear(); });
      } else if (choice < 83) {
        both([](Screen& s) { s.repaint(); });
      } else if (choice < 84) {
        // Another program moves the terminal's cursor between two writes.
        endWrite(step);
        terminal.feed("\x1b[" + std::to_string(1 + below(terminalRows)) + ";" + std::to_string(1 + below(c.columns)) +
                      "H");
        both([](Screen& s) { s.forgetTerminalCursor(); });
      } else if (choice < 85 && c.sizeFromTerminal) {
        // A new window size, or the old one back.
        const int columns = below(2) == 0 ? c.columns : 1 + below(2 * c.columns);
        const int rows = below(2) == 0 ? c.rows : 2 + below(2 * c.rows);
        endWrite(step);
        terminal.resize(columns, rows);
        both([&](Screen& s) { s.resize(columns, rows); });
      } else if (choice >= 85) {
        endWrite(step);
      }
      if (::testing::Test::HasFatalFailure()) return;
    }
    endWrite(600);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenOperationMix,
                         ::testing::Values(MixCase{"80x25", 80, 25, true}, MixCase{"10x5", 10, 5, true},
                                           MixCase{"3x2", 3, 2, true}, MixCase{"12x6 of 12x11", 12, 6, false}),
                         host::testing::caseName);

}  // namespace
}  // namespace zlt2bin
