// The text screen: a C x R grid of code page 437 codes with the tool's own cursor model.
// Rows 1 to R - 1 are the scroll region; row R is only blanked or given the function-key line.
// Every change is also rendered as terminal bytes into PendingOutput.
//
// The bytes of one write may stop anywhere if the process dies, so the rendering keeps the
// terminal usable between writes: autowrap stays on (every cell is placed explicitly, so it
// never acts), the cursor is hidden only inside a write, and endWrite() closes a scroll region
// and puts the cursor back at the model's cursor, below the listing.
//
// The cursor column runs to C + 1: a character written into column C leaves the cursor
// "behind" the row (deferred wrap), so a full row is followed by exactly one line change.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pending_output.h"

namespace zlt2bin {

// The Linux console has its own cursor-shape sequences; every other terminal gets DECSCUSR.
enum class TerminalKind { Standard, LinuxConsole };

enum class CursorShape { Underline, LowerHalfBlock };

// What the terminal needs at the end of a run: row bottomRow blank (0: nothing of ours is on
// it), no scroll region, autowrap on, the cursor shape reset and the cursor shown at (row,
// column); row 0 leaves the cursor where the terminal has it, which another program writing
// to the terminal (a pipeline's `head`) may have moved. Writes into `buffer` without
// allocating, so a signal handler can use it; returns the length (at most restoreSequenceMax).
inline constexpr std::size_t restoreSequenceMax = 64;
std::size_t restoreSequence(char (&buffer)[restoreSequenceMax], int bottomRow, TerminalKind kind, int row, int column);

class Screen {
 public:
  // The size is clamped to what the 8-bit counters and a scroll region of one row can hold.
  // sizeFromTerminal: the size is the terminal's own, so its last row is row R (not so for
  // the 80 x 25 assumed when the size cannot be read, nor for a size beyond the counters).
  Screen(int columns, int rows, TerminalKind kind, PendingOutput& out, bool sizeFromTerminal = true);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  TerminalKind kind() const { return kind_; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  unsigned char cell(int row, int column) const;
  bool bottomRowBlank() const;
  // Rows scrolled out of the top of the region so far (by line ends or a smaller window):
  // where a row drawn earlier stands now.
  long scrolledRows() const { return scrolledRows_; }

  // The terminal's window has a new size: the model takes it (clamped as at the start),
  // keeping the cursor's row on the screen by moving the rows above it up; a narrower window
  // shows each row cut at its width and keeps the rest for a wider one (see stride_). Then
  // everything is drawn anew.
  void resize(int columns, int rows, bool sizeFromTerminal = true);

  // Default rendition and autowrap on: from here on the program places the cursor.
  void start();
  // Blank rows 1 to R - 1, then row R; cursor to row 1, column 1.
  void clear();
  // Text, code by code: 7 rings the bell, 9 tabs, 10 and 13 end the line, 11 homes the cursor, 12
  // blanks the region, 28 to 31 move the cursor right, left, up and down; every other code is a
  // glyph.
  void putText(std::string_view codes);
  void newLine();
  // putText(codes), then newLine(): a pair line. In the listing's usual state (the last row of
  // the region, the rows moved by line feeds) printable ASCII goes out with its line end as one
  // block, the model's rows moved as newLine moves them. Inline: it runs for every byte.
  void putLine(std::string_view codes) {
    if (!putListingLine(codes)) putLineCodeByCode(codes);
  }

  // Glyphs into cells of one row, control codes included as glyphs, clipped at column C; the
  // model cursor does not move.
  void putGlyphs(int row, int column, std::string_view codes);
  // Rows 2 to R - 1 move up one row; row R - 1 becomes blank.
  void scrollUp();
  // Rows from `row` to R - 1 become blank.
  void blankRowsFrom(int row);
  // Row R shows `codes` from column 1, blank to its end.
  void setBottomRow(std::string_view codes);
  void moveCursor(int row, int column);
  void showCursor(CursorShape shape);
  // Hides the cursor until the end of the write.
  void hideCursor();
  void bell();

  // Ends the bytes of one write: closes a scroll region opened in it, shows a cursor it hid and
  // puts the terminal cursor at the model's cursor. The flusher calls it before every write.
  void endWrite();
  // Whether endWrite() has anything to do: a region, a shift or a hidden cursor to close, or the
  // terminal cursor away from the model's. Cheap, for a caller that runs once a pair line.
  bool writeOpen() const {
    return regionOpen_ || shifted_ || cursorHidden_ ||
           (!handedOver_ && (terminalRow_ != cursorRow_ || terminalColumn_ != std::min(cursorColumn_, columns_)));
  }
  // Another program may have moved the terminal's cursor (standard output piped to this
  // terminal): the cursor is placed explicitly before the next cell is drawn.
  void forgetTerminalCursor() { terminalRow_ = terminalColumn_ = 0; }

  // Before text goes to standard output while it is this terminal: row R blanked when it holds
  // anything (the text may reach it), the terminal cursor at the model's cursor, so the terminal
  // does CR, LF, wrap and scroll itself.
  void handOverToTerminal();
  // Keeps the model's cells and cursor with text that the terminal itself wrote as plain text:
  // CR, LF, the deferred wrap and the scroll of the whole screen.
  void followPlainText(std::string_view bytes);

  // Everything the terminal should show, drawn anew from the model: the terminal cleared, every
  // cell of rows 1 to R, the cursor's place and shape, and the hand-over to the terminal if it has
  // happened.
  void repaint();

 private:
  // Rows 1 to R - 1 scroll by where they begin in the cells: they have this many rows to spare
  // behind them, and move back to the front only once those are used up.
  static constexpr int spareRows = 64;
  static std::size_t cellCount(int stride, int rows);

  int lastScrollRow() const { return rows_ - 1; }
  // Row R is stored last, behind the region's rows and their spare ones.
  std::size_t indexOf(int row, int column) const {
    const int stored = row == rows_ ? rows_ - 1 + spareRows : regionStart_ + row - 1;
    return static_cast<std::size_t>(stored) * static_cast<std::size_t>(stride_) + static_cast<std::size_t>(column - 1);
  }
  std::vector<unsigned char>::iterator rowStart(int row) {
    return cells_.begin() + static_cast<std::ptrdiff_t>(indexOf(row, 1));
  }
  std::vector<unsigned char>::iterator rowEnd(int row) { return rowStart(row) + stride_; }
  unsigned char& at(int row, int column) { return cells_[indexOf(row, column)]; }
  // Printable ASCII: each of these codes is its own glyph's UTF-8.
  static bool plainAscii(std::string_view codes) {
    for (const char c : codes) {
      if (c < ' ' || c > '~') return false;
    }
    return true;
  }
  int usedWidth(int row);  // the stored row up to its last non-blank cell, hidden part included
  void dropHiddenPart(int row);
  void putPrintable(unsigned char code);
  bool putPlainRun(std::string_view codes);
  // What putText and newLine make of a line of printable ASCII shorter than a row, put out from
  // column 1 of the region's last row while line feeds move the rows (shifted_, see scrollUp):
  // the codes and CR LF, the terminal's cursor where it was, on row R; the model's rows one up.
  // Inline, and without the checks that shifted_ implies: it runs between two system calls.
  bool putListingLine(std::string_view codes) {
    const int last = lastScrollRow();
    const std::size_t count = codes.size();
    if (!shifted_ || cursorRow_ != last || cursorColumn_ != 1 || terminalRow_ != last || terminalColumn_ != 1 ||
        count == 0 || count >= static_cast<std::size_t>(columns_) || !plainAscii(codes)) {
      return false;
    }
    std::memcpy(&at(last, 1), codes.data(), count);
    moveRegionUp();
    char* const bytes = out_.room(count + 2);
    std::memcpy(bytes, codes.data(), count);
    bytes[count] = '\r';
    bytes[count + 1] = '\n';
    out_.commit(OutputTarget::Terminal, count + 2);
    return true;
  }
  void putLineCodeByCode(std::string_view codes);
  // Rows 2 to R - 1 one row up, counted as scrolled.
  void moveRegionUp() {
    shiftRegionRows();
    ++scrolledRows_;
  }
  // The same in the cells alone.
  void shiftRegionRows() {
    if (regionStart_ < spareRows) {
      ++regionStart_;
    } else {
      moveRegionToFront();
    }
    std::fill(rowStart(lastScrollRow()), rowEnd(lastScrollRow()), ' ');
  }
  // The spare rows are used up: rows 2 to R - 1 move back to the front.
  void moveRegionToFront();
  void tab();
  void blankRow(int row);
  void draw(std::string_view bytes);  // terminal bytes, part of the write being built
  void placeTerminalCursor(int row, int column);
  void noteGlyphWritten(int column);
  void closeRegion();
  void unshift();
  void appendShape(std::string& bytes) const;
  void plainLineFeed();
  void appendCursorPosition(std::string& bytes, int row, int column) const;

  int columns_;
  int rows_;
  // Row R is the terminal's last row: a line feed there scrolls the whole screen, which is what
  // a scroll of rows 1 to R - 1 does while row R is blank.
  bool bottomIsTerminals_;
  TerminalKind kind_;
  PendingOutput& out_;
  // Each row is stored stride_ cells wide, C or more: what a narrower window hides, the cells
  // behind column C, is what the row held when the window narrowed, shown again when it widens.
  // Within the narrower window the rules hold as at any width: text wraps at column C and
  // nothing is written behind it. The hidden part stays through what would have left it alone
  // on the wider screen: writes within the width, cursor moves, and scrolls, which carry it
  // with its row. It goes (becomes blank) when that screen would have lost it too: when the row
  // is blanked (the clear, a form feed, blanking rows, the row a scroll brings in) and when
  // text on the row runs on past column C (the deferred wrap taken from it, glyphs clipped
  // there), since the wider row would have had that text over it.
  int stride_;
  std::vector<unsigned char> cells_;
  int regionStart_ = 0;  // where row 1 is stored, in rows: rows 1 to R - 1 follow it
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  // Where the terminal's own cursor stands, 0 when unknown; saves a positioning per character.
  int terminalRow_ = 0;
  int terminalColumn_ = 0;
  bool cursorHidden_ = false;  // hidden in the write being built
  bool regionOpen_ = false;    // a scroll region set in the write being built
  // The terminal shows rows 1 to R - 1 one row lower, on 2 to R. Only while row R is blank,
  // the terminal's last row and no region is set: a line feed shifts only then, and drawing
  // on row R, setting a region and a new size all move the screen back first.
  bool shifted_ = false;
  long scrolledRows_ = 0;
  bool shapeSet_ = false;
  CursorShape shape_ = CursorShape::Underline;
  bool handedOver_ = false;  // the terminal wraps and scrolls the text itself now
  std::string scratch_;
};

}  // namespace zlt2bin
