// Each step flushes its output before it waits for a key or returns; the edited line is drawn
// on the screen only, and standard output gets it once, whole, after Enter.
#include "dialogue.h"

#include <algorithm>

#include "messages.h"
#include "stem_parsing.h"

namespace zlt2bin {

void Dialogue::clearScreen() {
  // The screen is cleared even when standard output is redirected; from here on the cursor is
  // shown only while the editor waits for a key (and between writes, where a killed run leaves
  // the terminal).
  screen_.hideCursor();
  screen_.clear();
  flusher_.flush();
}

StemAnswer Dialogue::askStem(KeySource& keys) {
  for (;;) {
    // The prompt always begins a row: after the clear, or after "Redo from start".
    promptRow_ = screen_.cursorRow();
    promptScrolledRows_ = screen_.scrolledRows();
    // The prompt goes out with the editor's cursor, in one write.
    screen_.hideCursor();
    textOutput_.putText(namePrompt);

    LineEditor editor;
    const StemAnswer::Ending ending = editLine(keys, editor);
    if (ending != StemAnswer::Ending::Accepted) return {ending, {}};
    keys.lineRead();

    if (redirected_.output) {
      // The edited line went to the screen only; standard output gets it once, whole.
      textOutput_.putText(editor.lineText);
      textOutput_.newLine();
      if (!redirected_.input) screen_.newLine();
    } else {
      textOutput_.newLine();
    }
    flusher_.flush();

    if (std::optional<std::string> stem = readStem(editor.lineText)) {
      return {StemAnswer::Ending::Accepted, std::move(*stem)};
    }
    // The row of the rejected input has already ended, so this leaves one empty row.
    textOutput_.newLine();
    textOutput_.putText(messageText(messageRedoFromStart));
    textOutput_.newLine();
    flusher_.flush();
  }
}

StemAnswer::Ending Dialogue::editLine(KeySource& keys, LineEditor& editor) {
  const bool shown = showsEditing();
  LineView view(screen_);
  for (;;) {
    if (shown) screen_.showCursor(editor.insertMode ? CursorShape::LowerHalfBlock : CursorShape::Underline);
    flusher_.flush();  // everything is shown before the wait for a key
    const std::optional<Key> key = keys.nextKey();
    // The prompt went to standard output, which may reach this terminal through a pipe (| cat)
    // and move its cursor meanwhile: the screen places the cursor explicitly again.
    if (redirected_.output) screen_.forgetTerminalCursor();
    if (shown) screen_.hideCursor();
    if (!key) {
      flusher_.flush();
      return StemAnswer::Ending::InputEnded;
    }
    if (*key == KeyWindowChanged) {
      flusher_.flush();  // the screen takes the new size here
      if (shown) redrawPrompt(view, editor);
      continue;
    }
    const LineEditor::Result result = editor.handleKey(*key);
    if (result == LineEditor::Result::Bell) screen_.bell();
    if (shown) {
      if (result == LineEditor::Result::ToggleFunctionKeyLine) toggleFunctionKeyLine();
      view.show(editor);
    }
    if (result == LineEditor::Result::Enter || result == LineEditor::Result::Break) {
      if (shown) view.leaveAtEnd(editor.lineText.size());
      flusher_.flush();
      return result == LineEditor::Result::Enter ? StemAnswer::Ending::Accepted : StemAnswer::Ending::Break;
    }
    flusher_.flush();
  }
}

int Dialogue::promptRowNow() const {
  const long scrolled = screen_.scrolledRows() - promptScrolledRows_;
  return static_cast<int>(std::max(1L, promptRow_ - scrolled));
}

void Dialogue::redrawPrompt(LineView& view, const LineEditor& editor) {
  const int row = promptRowNow();
  screen_.blankRowsFrom(row);
  screen_.moveCursor(row, 1);
  promptRow_ = row;
  promptScrolledRows_ = screen_.scrolledRows();
  // On a redirected standard output the prompt went there; the screen shows only the line.
  if (!redirected_.output) screen_.putText(namePrompt);
  view.restartAtCursor();
  view.show(editor);
  if (functionKeyLineShown_) showFunctionKeyLine();
}

void Dialogue::toggleFunctionKeyLine() {
  functionKeyLineShown_ = !functionKeyLineShown_;
  showFunctionKeyLine();
}

void Dialogue::showFunctionKeyLine() {
  std::string line;
  if (functionKeyLineShown_) {
    // One label per 8 columns: the key's number, then its text, which is empty for every key.
    for (int key = 1; (key - 1) * 8 < screen_.columns(); ++key) {
      std::string label = std::to_string(key);
      label.resize(8, ' ');
      line += label;
    }
    line.resize(static_cast<std::size_t>(screen_.columns()));
  }
  screen_.setBottomRow(line);
}

}  // namespace zlt2bin
