// The screen model and its rendering into terminal bytes.
//
// Sequences sent (ECMA-48 / DEC, understood by xterm, VTE, tmux, screen, the Linux console
// and libvterm):
//   ESC [ 0 m          default rendition
//   ESC [ ? 7 h        autowrap on (it never acts: every cell is placed, and a cursor left
//                      behind the last column is placed again before the next character)
//   ESC [ ? 25 l / h   cursor hidden / shown again before the write ends
//   ESC [ r ; c H      cursor to row r, column c
//   CR, CR LF, ESC [ A  cursor to column 1 / to the next row's column 1 / one row up
//   ESC [ H ESC [ 2 J  cursor home, whole screen blank
//   ESC [ 2 K          blank the cursor's row
//   LF               a scroll of rows 1..R-1 while row R is blank and is the terminal's last
//                      row, as under cat: the first LF of a write moves the cursor to row R, each
//                      further one moves the whole screen up, and a last one (CR LF ESC [ A) at
//                      the write's end puts the rows back where the model has them; no region
//   ESC [ 1 ; b r, LF ... LF, ESC [ r   otherwise: rows 1..b scrolled inside a region that is
//                      reset before the same write ends, so a killed process leaves none
//   ESC 7 / ESC 8      save / restore the cursor around the end's region reset, when another
//                      program may have moved it
//   ESC [ 3 SP q / ESC [ 1 SP q / ESC [ 0 SP q   underline / block / default cursor (DECSCUSR)
//   ESC [ ? 2 c / ESC [ ? 4 c / ESC [ ? 0 c      the Linux console's underline / lower half /
//                      default cursor
// Cell contents go out as the UTF-8 of their code page 437 glyphs.
#include "screen.h"

#include <algorithm>
#include <cstring>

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

std::size_t restoreSequence(char (&buffer)[restoreSequenceMax], int bottomRow, TerminalKind kind, int row, int column) {
  const bool keepCursor = row == 0;
  std::size_t at = appendText(buffer, 0, "\x1b[0m");
  constexpr std::string_view saveCursor = "\0337";     // ESC 7
  constexpr std::string_view restoreCursor = "\0338";  // ESC 8
  if (keepCursor) at = appendText(buffer, at, saveCursor);
  if (bottomRow > 0) {
    at = appendPosition(buffer, at, bottomRow, 1);
    at = appendText(buffer, at, "\x1b[2K");
  }
  at = appendText(buffer, at, "\x1b[r");
  if (keepCursor) at = appendText(buffer, at, restoreCursor);
  at = appendText(buffer, at, "\x1b[?7h");
  at = appendText(buffer, at, kind == TerminalKind::LinuxConsole ? "\x1b[?0c" : "\x1b[0 q");
  if (!keepCursor) at = appendPosition(buffer, at, row, column);
  return appendText(buffer, at, "\x1b[?25h");
}

std::size_t Screen::cellCount(int stride, int rows) {
  return static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows + spareRows);
}

Screen::Screen(int columns, int rows, TerminalKind kind, PendingOutput& out, bool sizeFromTerminal)
    : columns_(std::clamp(columns, 1, maxCounter - 1)),
      rows_(std::clamp(rows, 2, maxCounter)),
      bottomIsTerminals_(sizeFromTerminal && rows_ == rows),
      kind_(kind),
      out_(out),
      stride_(columns_),
      cells_(cellCount(columns_, rows_), ' ') {}

unsigned char Screen::cell(int row, int column) const {
  return cells_[indexOf(row, column)];
}

// The hidden part counts: a wider window would show it. A row is blank when its first cell is
// and every cell equals the one before it.
bool Screen::bottomRowBlank() const {
  const unsigned char* const bottom = cells_.data() + indexOf(rows_, 1);
  const auto width = static_cast<std::size_t>(stride_);
  return bottom[0] == ' ' && std::memcmp(bottom, bottom + 1, width - 1) == 0;
}

int Screen::usedWidth(int row) {
  const auto start = std::make_reverse_iterator(rowEnd(row));
  const auto end = std::make_reverse_iterator(rowStart(row));
  return static_cast<int>(end - std::find_if(start, end, [](unsigned char code) { return code != ' '; }));
}

void Screen::dropHiddenPart(int row) {
  if (stride_ > columns_) std::fill(rowStart(row) + columns_, rowEnd(row), ' ');
}

void Screen::resize(int columns, int rows, bool sizeFromTerminal) {
  const int newColumns = std::clamp(columns, 1, maxCounter - 1);
  const int newRows = std::clamp(rows, 2, maxCounter);
  if (newColumns == columns_ && newRows == rows_) {  // a change back, or none: the terminal may still need it
    repaint();
    return;
  }
  // The cursor's row stays on the screen: what stood above it moves up, as a scroll would. Text
  // handed to the terminal as plain text may have left it on row R.
  const int lowestCursorRow = handedOver_ ? newRows : newRows - 1;
  const int shift = std::max(0, cursorRow_ - lowestCursorRow);
  const int lastKept = std::min(lastScrollRow(), newRows - 1 + shift);
  // Rows are stored as wide as the window or what they keep, whichever is wider: no wider, so
  // that a scroll copies no more than it must.
  int stride = std::max(newColumns, usedWidth(rows_));
  for (int row = 1 + shift; row <= lastKept; ++row) stride = std::max(stride, usedWidth(row));
  std::vector<unsigned char> cells(cellCount(stride, newRows), ' ');
  const int width = std::min(stride_, stride);
  auto copyRow = [&](int from, int to) {
    const int stored = to == newRows ? newRows - 1 + spareRows : to - 1;
    std::copy_n(rowStart(from), width, cells.begin() + static_cast<std::ptrdiff_t>(stored) * stride);
  };
  for (int row = 1 + shift; row <= lastKept; ++row) copyRow(row, row - shift);
  copyRow(rows_, newRows);
  cells_ = std::move(cells);
  regionStart_ = 0;
  stride_ = stride;
  columns_ = newColumns;
  rows_ = newRows;
  bottomIsTerminals_ = sizeFromTerminal && rows_ == rows;
  cursorRow_ -= shift;
  cursorColumn_ = std::min(cursorColumn_, columns_ + 1);
  scrolledRows_ += shift;
  repaint();
}

void Screen::start() {
  draw("\x1b[0m\x1b[?7h");
  terminalRow_ = terminalColumn_ = 0;
  handedOver_ = false;
}

void Screen::clear() {
  stride_ = columns_;
  cells_.assign(cellCount(columns_, rows_), ' ');
  regionStart_ = 0;
  draw("\x1b[0m\x1b[H\x1b[2J");
  shifted_ = false;
  terminalRow_ = terminalColumn_ = 1;
  cursorRow_ = cursorColumn_ = 1;
}

void Screen::placeTerminalCursor(int row, int column) {
  if (shifted_) {
    // Row R - 1 stands on the terminal's row R for now, where the terminal's cursor is: only
    // that row is reached without moving the screen back.
    const bool onThatRow = row == lastScrollRow() && terminalRow_ == row;
    if (onThatRow && column == terminalColumn_) return;
    if (onThatRow && column == 1) {
      draw("\r");
      terminalRow_ = row;
      terminalColumn_ = 1;
      return;
    }
    unshift();
  }
  if (row == terminalRow_ && column == terminalColumn_) return;
  scratch_.clear();
  if (column == 1 && row == terminalRow_) {
    scratch_.push_back('\r');
  } else if (row == terminalRow_ - 1 && column == terminalColumn_) {
    scratch_.append("\x1b[A");
  } else if (column == 1 && row == terminalRow_ + 1 && terminalRow_ > 0 &&
             !(regionOpen_ && terminalRow_ == lastScrollRow())) {
    scratch_.append("\r\n");  // the next row; a line feed scrolls only at a region's bottom or row R
  } else {
    appendCursorPosition(scratch_, row, column);
  }
  draw(scratch_);
  terminalRow_ = row;
  terminalColumn_ = column;
}

// Autowrap is on: a glyph in the last column leaves the terminal waiting to wrap, so the next
// character must be placed again, even in the same cell.
void Screen::noteGlyphWritten(int column) {
  if (column >= columns_) {
    terminalRow_ = terminalColumn_ = 0;
  } else {
    terminalColumn_ = column + 1;
  }
}

void Screen::appendCursorPosition(std::string& bytes, int row, int column) const {
  char buffer[24];
  bytes.append(buffer, appendPosition(buffer, 0, row, column));
}

void Screen::putPrintable(unsigned char code) {
  if (cursorColumn_ > columns_) {
    dropHiddenPart(cursorRow_);
    newLine();
  }
  at(cursorRow_, cursorColumn_) = code;
  placeTerminalCursor(cursorRow_, cursorColumn_);
  draw(glyphUtf8(code));
  noteGlyphWritten(cursorColumn_);
  ++cursorColumn_;
}

void Screen::tab() {
  do {
    putPrintable(' ');
  } while ((cursorColumn_ - 1) % 8 != 0 && cursorColumn_ <= columns_);
}

// Printable ASCII that fits in the rest of the row (a pair, a number item): into its cells as
// one block, the terminal cursor placed once.
bool Screen::putPlainRun(std::string_view codes) {
  const auto count = static_cast<int>(codes.size());
  if (count == 0 || cursorColumn_ + count - 1 > columns_ || !plainAscii(codes)) return false;
  std::memcpy(&at(cursorRow_, cursorColumn_), codes.data(), codes.size());
  placeTerminalCursor(cursorRow_, cursorColumn_);
  draw(codes);
  noteGlyphWritten(cursorColumn_ + count - 1);
  cursorColumn_ += count;
  return true;
}

void Screen::putLineCodeByCode(std::string_view codes) {
  putText(codes);
  newLine();
}

void Screen::putText(std::string_view codes) {
  if (putPlainRun(codes)) return;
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

void Screen::moveRegionToFront() {
  std::copy(rowStart(2), rowEnd(lastScrollRow()), cells_.begin());
  regionStart_ = 0;
}

void Screen::scrollUp() {
  const int last = lastScrollRow();
  moveRegionUp();
  if (last < 2) {  // a region of one row cannot be scrolled by the terminal: blank it
    blankRow(1);
    return;
  }
  if (bottomIsTerminals_ && bottomRowBlank()) {
    // A line feed, as under cat: from row R - 1 it moves the terminal's cursor to row R, which
    // then shows row R - 1 (the terminal is "shifted", one row below the model); from row R
    // it moves the whole screen up, the blank row R taking row R - 1's place. No region is set,
    // whatever byte the process dies at; the write's end moves the screen back (unshift).
    closeRegion();
    placeTerminalCursor(last, 1);
    draw("\n");
    shifted_ = true;
    terminalRow_ = last;
    terminalColumn_ = 1;
    return;
  }
  if (shifted_) unshift();
  if (!regionOpen_) {
    scratch_.assign("\x1b[1;");
    scratch_.append(std::to_string(last));
    scratch_.append("r");
    draw(scratch_);
    regionOpen_ = true;
    terminalRow_ = terminalColumn_ = 0;  // setting a region homes the cursor
  }
  placeTerminalCursor(last, 1);
  draw("\n");
}

void Screen::unshift() {
  // The terminal's cursor is on its row R: one more line feed puts every row where the model
  // has it, row R blank. Behind a glyph in the last column the terminal waits to wrap, which a
  // CR does not end on every terminal: the cursor is placed there first.
  shifted_ = false;
  if (terminalRow_ == 0) {
    scratch_.clear();
    appendCursorPosition(scratch_, rows_, 1);
    scratch_.push_back('\n');
    draw(scratch_);
  } else {
    draw("\r\n");
  }
  terminalRow_ = rows_;
  terminalColumn_ = 1;
}

void Screen::closeRegion() {
  if (!regionOpen_) return;
  draw("\x1b[r");
  regionOpen_ = false;
  terminalRow_ = terminalColumn_ = 0;  // resetting the region homes the cursor on most terminals
}

void Screen::blankRowsFrom(int row) {
  for (int blank = std::max(row, 1); blank <= lastScrollRow(); ++blank) blankRow(blank);
}

void Screen::blankRow(int row) {
  std::fill(rowStart(row), rowEnd(row), ' ');
  placeTerminalCursor(row, 1);
  draw("\x1b[2K");
}

void Screen::putGlyphs(int row, int column, std::string_view codes) {
  if (row < 1 || row > rows_) return;
  for (char c : codes) {
    if (column > columns_) {
      dropHiddenPart(row);
      break;
    }
    if (column >= 1) {
      at(row, column) = static_cast<unsigned char>(c);
      placeTerminalCursor(row, column);
      draw(glyphUtf8(static_cast<unsigned char>(c)));
      noteGlyphWritten(column);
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
  const bool newShape = !shapeSet_ || shape != shape_;
  shape_ = shape;
  shapeSet_ = true;
  scratch_.clear();
  if (newShape) appendShape(scratch_);
  if (cursorHidden_) scratch_.append("\x1b[?25h");
  cursorHidden_ = false;
  draw(scratch_);
}

void Screen::hideCursor() {
  if (cursorHidden_) return;
  cursorHidden_ = true;
  draw("\x1b[?25l");
}

void Screen::bell() {
  // The bell is a write of its own to standard output, which may be this terminal.
  endWrite();
  out_.toStandardOutput("\a");
}

void Screen::draw(std::string_view bytes) {
  out_.toTerminal(bytes);
}

void Screen::endWrite() {
  closeRegion();
  if (shifted_) unshift();
  if (!handedOver_) placeTerminalCursor(cursorRow_, std::min(cursorColumn_, columns_));
  if (cursorHidden_) draw("\x1b[?25h");
  cursorHidden_ = false;
}

void Screen::handOverToTerminal() {
  // The plain text may reach row R: the function-key labels must not stay behind it.
  if (!handedOver_ && !bottomRowBlank()) setBottomRow({});
  endWrite();
  scratch_.clear();
  const int visibleColumn = std::min(cursorColumn_, columns_);
  appendCursorPosition(scratch_, cursorRow_, visibleColumn);
  if (cursorColumn_ > columns_) {
    // Behind a full row: writing its last cell again (autowrap is on) leaves the terminal
    // with the same deferred wrap, so a character goes to the next row and a CR LF changes
    // the line once.
    scratch_.append(glyphUtf8(cell(cursorRow_, columns_)));
  }
  draw(scratch_);
  terminalRow_ = terminalColumn_ = 0;
  handedOver_ = true;
}

void Screen::plainLineFeed() {
  if (cursorRow_ < rows_) {
    ++cursorRow_;
    return;
  }
  // A line feed on the last row scrolls the whole screen, row R included.
  shiftRegionRows();
  std::copy(rowStart(rows_), rowEnd(rows_), rowStart(lastScrollRow()));
  std::fill(rowStart(rows_), rowEnd(rows_), ' ');
}

void Screen::followPlainText(std::string_view bytes) {
  // The terminal now wraps and scrolls the whole screen itself, down to row R.
  for (char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (code == '\r') {
      cursorColumn_ = 1;
    } else if (code == '\n') {
      plainLineFeed();
    } else if (code >= 32) {
      if (cursorColumn_ > columns_) {
        dropHiddenPart(cursorRow_);
        cursorColumn_ = 1;
        plainLineFeed();
      }
      at(cursorRow_, cursorColumn_) = code;
      ++cursorColumn_;
    }
  }
}

void Screen::repaint() {
  hideCursor();
  closeRegion();
  // Cleared first: a window larger than the model, or one the shell drew on, keeps nothing.
  draw("\x1b[0m\x1b[?7h\x1b[H\x1b[2J");
  shifted_ = false;
  for (int row = 1; row <= rows_; ++row) {
    scratch_.clear();
    appendCursorPosition(scratch_, row, 1);
    for (int column = 1; column <= columns_; ++column) scratch_.append(glyphUtf8(cell(row, column)));
    draw(scratch_);
  }
  terminalRow_ = terminalColumn_ = 0;  // behind the last column, waiting to wrap
  if (shapeSet_) {
    scratch_.clear();
    appendShape(scratch_);
    draw(scratch_);
  }
  if (handedOver_) {
    handOverToTerminal();
  } else {
    placeTerminalCursor(cursorRow_, std::min(cursorColumn_, columns_));
  }
}

}  // namespace zlt2bin
