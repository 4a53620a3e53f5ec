// The line's cells counted from the anchor, the cell behind the prompt; the region scrolls up
// until the cell the text or the cursor needs is above row R.
#include "line_view.h"

#include <algorithm>
#include <string>

namespace zlt2bin {

LineView::LineView(Screen& screen)
    : screen_(screen), anchorRow_(screen.cursorRow()), anchorOffset_(screen.cursorColumn() - 1) {}

void LineView::restartAtCursor() {
  anchorRow_ = screen_.cursorRow();
  anchorOffset_ = screen_.cursorColumn() - 1;
  shownLength_ = 0;
}

LineView::Cell LineView::cellOf(std::size_t index) const {
  const int columns = screen_.columns();
  const int offset = anchorOffset_ + static_cast<int>(index);
  return {anchorRow_ + offset / columns, offset % columns + 1};
}

void LineView::makeRoomFor(std::size_t index) {
  while (cellOf(index).row > screen_.rows() - 1) {
    screen_.scrollUp();
    --anchorRow_;
  }
}

void LineView::show(const LineEditor& editor) {
  const std::string& text = editor.lineText;
  const std::size_t covered = std::max(text.size(), shownLength_);
  // The cursor may stand one cell behind the text, so that cell must be on the screen too.
  makeRoomFor(std::max(covered == 0 ? 0 : covered - 1, editor.linePos));
  for (std::size_t i = 0; i < covered;) {
    const Cell start = cellOf(i);
    const std::size_t inRow =
        std::min<std::size_t>(covered - i, static_cast<std::size_t>(screen_.columns() - start.column + 1));
    std::string cells = text.substr(std::min(i, text.size()), inRow);
    cells.resize(inRow, ' ');
    screen_.putGlyphs(start.row, start.column, cells);
    i += inRow;
  }
  shownLength_ = text.size();
  const Cell cursor = cellOf(editor.linePos);
  screen_.moveCursor(cursor.row, cursor.column);
}

void LineView::leaveAtEnd(std::size_t length) {
  if (length == 0) {
    screen_.moveCursor(anchorRow_, anchorOffset_ + 1);
    return;
  }
  const Cell last = cellOf(length - 1);
  screen_.moveCursor(last.row, last.column + 1);
}

}  // namespace zlt2bin
