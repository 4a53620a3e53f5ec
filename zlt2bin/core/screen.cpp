// The screen model and its rendering into terminal bytes. No system calls here.
//
// Sequences sent (ECMA-48 / DEC, understood by xterm, VTE, tmux, screen, the Linux console
// and libvterm):
//   ESC [ 0 m          default rendition
//   ESC [ ? 7 l / h    autowrap off (the model wraps) / back on at the end
//   ESC [ ? 25 l / h   cursor hidden / shown
//   ESC [ r ; c H      cursor to row r, column c
//   ESC [ H ESC [ 2 J  cursor home, whole screen blank
//   ESC [ 2 K          blank the cursor's row
//   ESC [ 1 ; b r, LF, ESC [ r   scroll rows 1..b up by one inside a region that is reset in
//                      the same write, so a killed process never leaves a region behind
//   ESC [ 3 SP q / ESC [ 1 SP q / ESC [ 0 SP q   underline / block / default cursor (DECSCUSR)
//   ESC [ ? 2 c / ESC [ ? 4 c / ESC [ ? 0 c      the Linux console's underline / lower half /
//                      default cursor
// Cell contents go out as the UTF-8 of their code page 437 glyphs.
#include "screen.h"

#include <algorithm>

#include "cp437.h"

namespace zlt2bin {
namespace {

constexpr int maxCounter = 255;  // cursorRow and cursorColumn are 8-bit counters

std::size_t appendNumber(char* buffer, std::size_t at, int number) {
  char digits[12];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (count > 0) buffer[at++] = digits[--count];
  return at;
}

std::size_t appendText(char* buffer, std::size_t at, std::string_view text) {
  for (char c : text) buffer[at++] = c;
  return at;
}

std::size_t appendPosition(char* buffer, std::size_t at, int row, int column) {
  at = appendText(buffer, at, "\x1b[");
  at = appendNumber(buffer, at, row);
  buffer[at++] = ';';
  at = appendNumber(buffer, at, column);
  buffer[at++] = 'H';
  return at;
}

}  // namespace

std::size_t restoreSequence(char (&buffer)[restoreSequenceMax], int rows, TerminalKind kind, int row, int column) {
  std::size_t at = appendText(buffer, 0, "\x1b[0m");
  at = appendPosition(buffer, at, rows, 1);
  at = appendText(buffer, at, "\x1b[2K\x1b[r\x1b[?7h");
  at = appendText(buffer, at, kind == TerminalKind::LinuxConsole ? "\x1b[?0c" : "\x1b[0 q");
  at = appendPosition(buffer, at, row, column);
  return appendText(buffer, at, "\x1b[?25h");
}

Screen::Screen(int columns, int rows, TerminalKind kind, PendingOutput& out)
    : columns_(std::clamp(columns, 1, maxCounter - 1)),
      rows_(std::clamp(rows, 2, maxCounter)),
      kind_(kind),
      out_(out),
      cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), ' ') {}

std::size_t Screen::indexOf(int row, int column) const {
  return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column - 1);
}

std::vector<unsigned char>::iterator Screen::rowStart(int row) {
  return cells_.begin() + static_cast<std::ptrdiff_t>(indexOf(row, 1));
}

unsigned char Screen::cell(int row, int column) const {
  return cells_[indexOf(row, column)];
}

unsigned char& Screen::at(int row, int column) {
  return cells_[indexOf(row, column)];
}

void Screen::start() {
  out_.toTerminal("\x1b[0m\x1b[?7l\x1b[?25l");
  terminalRow_ = terminalColumn_ = 0;
  cursorShown_ = false;
  handedOver_ = false;
}

void Screen::clear() {
  std::fill(cells_.begin(), cells_.end(), ' ');
  out_.toTerminal("\x1b[0m\x1b[H\x1b[2J");
  terminalRow_ = terminalColumn_ = 1;
  cursorRow_ = cursorColumn_ = 1;
}

void Screen::placeTerminalCursor(int row, int column) {
  if (row == terminalRow_ && column == terminalColumn_) return;
  scratch_.clear();
  appendCursorPosition(scratch_, row, column);
  out_.toTerminal(scratch_);
  terminalRow_ = row;
  terminalColumn_ = column;
}

void Screen::appendCursorPosition(std::string& bytes, int row, int column) const {
  char buffer[24];
  bytes.append(buffer, appendPosition(buffer, 0, row, column));
}

void Screen::putPrintable(unsigned char code) {
  if (cursorColumn_ > columns_) newLine();
  at(cursorRow_, cursorColumn_) = code;
  placeTerminalCursor(cursorRow_, cursorColumn_);
  out_.toTerminal(glyphUtf8(code));
  // With autowrap off the terminal's cursor stops in the last column.
  terminalColumn_ = std::min(cursorColumn_ + 1, columns_);
  ++cursorColumn_;
}

void Screen::tab() {
  do {
    putPrintable(' ');
  } while ((cursorColumn_ - 1) % 8 != 0 && cursorColumn_ <= columns_);
}

void Screen::putText(std::string_view codes) {
  for (char c : codes) {
    const auto code = static_cast<unsigned char>(c);
    const int visibleColumn = std::min(cursorColumn_, columns_);
    switch (code) {
      case 7:
        bell();
        break;
      case 9:
        tab();
        break;
      case 10:
      case 13:
        newLine();
        break;
      case 11:
        moveCursor(1, 1);
        break;
      case 12:
        for (int row = 1; row <= lastScrollRow(); ++row) blankRow(row);
        moveCursor(1, 1);
        break;
      case 28:  // right
        if (visibleColumn < columns_) {
          moveCursor(cursorRow_, visibleColumn + 1);
        } else if (cursorRow_ < lastScrollRow()) {
          moveCursor(cursorRow_ + 1, 1);
        } else {
          moveCursor(cursorRow_, columns_);
        }
        break;
      case 29:  // left
        if (visibleColumn > 1) {
          moveCursor(cursorRow_, visibleColumn - 1);
        } else if (cursorRow_ > 1) {
          moveCursor(cursorRow_ - 1, columns_);
        }
        break;
      case 30:
        moveCursor(std::max(cursorRow_ - 1, 1), cursorColumn_);
        break;
      case 31:
        moveCursor(std::min(cursorRow_ + 1, lastScrollRow()), cursorColumn_);
        break;
      default:
        putPrintable(code);
        break;
    }
  }
}

void Screen::newLine() {
  cursorColumn_ = 1;
  if (cursorRow_ < lastScrollRow()) {
    ++cursorRow_;
  } else {
    scrollUp();
  }
}

void Screen::scrollUp() {
  const int last = lastScrollRow();
  std::copy(rowStart(2), rowStart(last + 1), rowStart(1));
  std::fill(rowStart(last), rowStart(last + 1), ' ');
  if (last < 2) {  // a region of one row cannot be scrolled by the terminal: blank it
    blankRow(1);
    return;
  }
  scratch_.assign("\x1b[1;");
  scratch_.append(std::to_string(last));
  scratch_.append("r");
  appendCursorPosition(scratch_, last, 1);
  scratch_.append("\n\x1b[r");
  out_.toTerminal(scratch_);
  terminalRow_ = terminalColumn_ = 0;  // resetting the region homes the cursor on most terminals
}

void Screen::blankRow(int row) {
  std::fill(rowStart(row), rowStart(row + 1), ' ');
  placeTerminalCursor(row, 1);
  out_.toTerminal("\x1b[2K");
}

void Screen::putGlyphs(int row, int column, std::string_view codes) {
  if (row < 1 || row > rows_) return;
  for (char c : codes) {
    if (column > columns_) break;
    if (column >= 1) {
      at(row, column) = static_cast<unsigned char>(c);
      placeTerminalCursor(row, column);
      out_.toTerminal(glyphUtf8(static_cast<unsigned char>(c)));
      terminalColumn_ = std::min(column + 1, columns_);
    }
    ++column;
  }
}

void Screen::setBottomRow(std::string_view codes) {
  blankRow(rows_);
  putGlyphs(rows_, 1, codes);
}

void Screen::moveCursor(int row, int column) {
  cursorRow_ = std::clamp(row, 1, lastScrollRow());
  cursorColumn_ = std::clamp(column, 1, columns_ + 1);
}

void Screen::appendShape(std::string& bytes) const {
  const bool underline = shape_ == CursorShape::Underline;
  if (kind_ == TerminalKind::LinuxConsole) {
    bytes.append(underline ? "\x1b[?2c" : "\x1b[?4c");
  } else {
    bytes.append(underline ? "\x1b[3 q" : "\x1b[1 q");
  }
}

void Screen::showCursor(CursorShape shape) {
  placeTerminalCursor(cursorRow_, std::min(cursorColumn_, columns_));
  shape_ = shape;
  shapeSet_ = true;
  cursorShown_ = true;
  scratch_.clear();
  appendShape(scratch_);
  scratch_.append("\x1b[?25h");
  out_.toTerminal(scratch_);
}

void Screen::hideCursor() {
  cursorShown_ = false;
  out_.toTerminal("\x1b[?25l");
}

void Screen::bell() {
  out_.toStandardOutput("\a");
}

void Screen::handOverToConsole() {
  scratch_.clear();
  const int visibleColumn = std::min(cursorColumn_, columns_);
  appendCursorPosition(scratch_, cursorRow_, visibleColumn);
  scratch_.append("\x1b[?7h");
  if (cursorColumn_ > columns_) {
    // Behind a full row: writing its last cell again with autowrap on leaves the terminal
    // with the same deferred wrap, so a character goes to the next row and a CR LF changes
    // the line once.
    scratch_.append(glyphUtf8(cell(cursorRow_, columns_)));
  }
  out_.toTerminal(scratch_);
  terminalRow_ = terminalColumn_ = 0;
  handedOver_ = true;
}

void Screen::consoleLineFeed() {
  if (cursorRow_ < rows_) {
    ++cursorRow_;
    return;
  }
  // A line feed on the last row scrolls the whole screen, row R included.
  std::copy(rowStart(2), rowStart(rows_ + 1), rowStart(1));
  std::fill(rowStart(rows_), rowStart(rows_ + 1), ' ');
}

void Screen::followConsoleText(std::string_view bytes) {
  // The terminal now wraps and scrolls the whole screen itself, down to row R.
  for (char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (code == '\r') {
      cursorColumn_ = 1;
    } else if (code == '\n') {
      consoleLineFeed();
    } else if (code >= 32) {
      if (cursorColumn_ > columns_) {
        cursorColumn_ = 1;
        consoleLineFeed();
      }
      at(cursorRow_, cursorColumn_) = code;
      ++cursorColumn_;
    }
  }
}

void Screen::repaint() {
  out_.toTerminal("\x1b[0m\x1b[?7l\x1b[?25l");
  for (int row = 1; row <= rows_; ++row) {
    scratch_.clear();
    appendCursorPosition(scratch_, row, 1);
    for (int column = 1; column <= columns_; ++column) scratch_.append(glyphUtf8(cell(row, column)));
    out_.toTerminal(scratch_);
  }
  terminalRow_ = rows_;
  terminalColumn_ = columns_;
  if (shapeSet_) {
    scratch_.clear();
    appendShape(scratch_);
    out_.toTerminal(scratch_);
  }
  if (handedOver_) {
    handOverToConsole();
  } else {
    placeTerminalCursor(cursorRow_, std::min(cursorColumn_, columns_));
  }
  if (cursorShown_) out_.toTerminal("\x1b[?25h");
}

}  // namespace zlt2bin
