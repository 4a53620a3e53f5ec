// The line editor's reaction to one key. The keys that move or end the input (Enter, the
// arrows, Home, End, the word moves, Ctrl+End, Esc and code 10) drop back to overwrite mode
// before they act; the editing keys and typing keep the mode. No system calls here.
#include "line_editor.h"

namespace zlt2bin {
namespace {

bool setsOverwriteMode(Key key) {
  switch (key) {
    case KeyEnter:
    case KeyEscape:
    case 21:
    case 10:
    case 28:
    case 29:
    case 30:
    case 31:
    case KeyRight:
    case KeyLeft:
    case KeyUp:
    case KeyDown:
    case 11:
    case KeyHome:
    case 14:
    case KeyEnd:
    case 2:
    case KeyCtrlLeft:
    case 6:
    case KeyCtrlRight:
    case 5:
    case KeyCtrlEnd:
      return true;
    default:
      return false;
  }
}

// The Ctrl-letter codes that type their own glyph instead of acting.
bool isTypedControlCode(Key key) {
  return key == 1 || key == 4 || (key >= 15 && key <= 17) || key == 19 || (key >= 22 && key <= 26);
}

bool isWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

LineEditor::Result LineEditor::handleKey(Key key) {
  if (setsOverwriteMode(key)) insertMode = false;
  if ((key >= 32 && key <= 255) || isTypedControlCode(key)) return type(static_cast<char>(key));

  switch (key) {
    case KeyEnter:
      linePos = lineText.size();
      return Result::Enter;
    case KeyBreak:
      linePos = lineText.size();
      return Result::Break;
    case 29:
    case KeyLeft:
      if (linePos > 0) --linePos;
      return Result::Continue;
    case 28:
    case KeyRight:
      if (linePos == lineText.size()) return type(' ');
      ++linePos;
      return Result::Continue;
    case 11:
    case KeyHome:
      linePos = 0;
      return Result::Continue;
    case 14:
    case KeyEnd:
      linePos = lineText.size();
      return Result::Continue;
    case 2:
    case KeyCtrlLeft:
      wordLeft();
      return Result::Continue;
    case 6:
    case KeyCtrlRight:
      wordRight();
      return Result::Continue;
    case 5:
    case KeyCtrlEnd:
      lineText.erase(linePos);
      return Result::Continue;
    case KeyEscape:
    case 21:
      lineText.clear();
      linePos = 0;
      return Result::Continue;
    case KeyBackspace:
      backspace();
      return Result::Continue;
    case KeyDelete:
      if (linePos < lineText.size()) lineText.erase(linePos, 1);
      return Result::Continue;
    case KeyTab:
      return tab();
    case 18:
    case KeyInsert:
      insertMode = !insertMode;
      return Result::Continue;
    case 20:
      return Result::ToggleFunctionKeyLine;
    case 10:
      return Result::Continue;
    default:
      // Up, Down, PgUp, PgDn, codes 0, 7 and 12, keys without an action, unmappable characters.
      return Result::Bell;
  }
}

LineEditor::Result LineEditor::type(char code) {
  const bool replaces = !insertMode && linePos < lineText.size();
  if (replaces) {
    lineText[linePos] = code;
  } else {
    if (lineText.size() >= maxLength) return Result::Bell;
    lineText.insert(linePos, 1, code);
  }
  ++linePos;
  return Result::Continue;
}

// Tab types its blanks one by one, so at the limit the blanks that fit stay and the rest is
// refused with one bell.
LineEditor::Result LineEditor::tab() {
  const std::size_t blanks = 8 - linePos % 8;
  for (std::size_t i = 0; i < blanks; ++i) {
    if (type(' ') == Result::Bell) return Result::Bell;
  }
  return Result::Continue;
}

void LineEditor::backspace() {
  if (linePos > 0) {
    --linePos;
    lineText.erase(linePos, 1);
  } else if (!lineText.empty()) {
    lineText.erase(0, 1);
  }
}

// With no word before linePos this ends at the start of the line.
void LineEditor::wordLeft() {
  while (linePos > 0 && !isWordCharacter(lineText[linePos - 1])) --linePos;
  while (linePos > 0 && isWordCharacter(lineText[linePos - 1])) --linePos;
}

// With no word after the current one this ends at the end of the line.
void LineEditor::wordRight() {
  while (linePos < lineText.size() && isWordCharacter(lineText[linePos])) ++linePos;
  while (linePos < lineText.size() && !isWordCharacter(lineText[linePos])) ++linePos;
}

}  // namespace zlt2bin
