// How the line editor's text stands on the screen: from the cell behind the prompt onward,
// wrapping at the row end and scrolling the region when it runs past row R - 1. No system
// calls here.
#pragma once

#include <cstddef>

#include "line_editor.h"
#include "screen.h"

namespace zlt2bin {

class LineView {
 public:
  // The text starts at the screen's cursor; a cursor behind a full row (column C + 1) puts
  // the first character at the start of the next row.
  explicit LineView(Screen& screen);
  // The text starts anew at the screen's cursor, none of it shown (after a redraw).
  void restartAtCursor();

  // Shows the line, blanks what a longer earlier line covered and puts the model's cursor
  // on the cell of linePos.
  void show(const LineEditor& editor);
  // The model's cursor behind the last character, as if the text had been written there.
  void leaveAtEnd(std::size_t length);

 private:
  struct Cell {
    int row;
    int column;
  };
  Cell cellOf(std::size_t index) const;
  void makeRoomFor(std::size_t index);

  Screen& screen_;
  int anchorRow_;
  int anchorOffset_;  // columns before the first character on the anchor row, 0 to C
  std::size_t shownLength_ = 0;
};

}  // namespace zlt2bin
