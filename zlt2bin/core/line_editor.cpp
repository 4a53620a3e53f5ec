// The line editor's reaction to one key: one table says what each key does and whether it
// drops back to overwrite mode before it acts.
#include "line_editor.h"

#include <algorithm>
#include <iterator>

namespace zlt2bin {
namespace {

enum class Action {
  Type,  // the key's own code
  Enter,
  Break,
  Left,
  Right,
  Home,
  End,
  WordLeft,
  WordRight,
  EraseToEnd,
  EraseLine,
  Backspace,
  Delete,
  Tab,
  ToggleInsert,
  ToggleFunctionKeyLine,
  Nothing,
  Bell,
};

// The keys that move or end the input set overwrite mode; the editing keys and typing keep
// the mode in force.
enum class Mode { Keeps, SetsOverwrite };

struct Binding {
  Key key;
  Action action;
  Mode mode;
};

constexpr Binding bindings[] = {
    {KeyEnter, Action::Enter, Mode::SetsOverwrite},
    {KeyBreak, Action::Break, Mode::Keeps},
    {KeyLeft, Action::Left, Mode::SetsOverwrite},
    {CodeLeft, Action::Left, Mode::SetsOverwrite},
    {KeyRight, Action::Right, Mode::SetsOverwrite},
    {CodeRight, Action::Right, Mode::SetsOverwrite},
    {KeyUp, Action::Bell, Mode::SetsOverwrite},
    {CodeUp, Action::Bell, Mode::SetsOverwrite},
    {KeyDown, Action::Bell, Mode::SetsOverwrite},
    {CodeDown, Action::Bell, Mode::SetsOverwrite},
    {KeyHome, Action::Home, Mode::SetsOverwrite},
    {ctrl('K'), Action::Home, Mode::SetsOverwrite},
    {KeyEnd, Action::End, Mode::SetsOverwrite},
    {ctrl('N'), Action::End, Mode::SetsOverwrite},
    {KeyCtrlLeft, Action::WordLeft, Mode::SetsOverwrite},
    {ctrl('B'), Action::WordLeft, Mode::SetsOverwrite},
    {KeyCtrlRight, Action::WordRight, Mode::SetsOverwrite},
    {ctrl('F'), Action::WordRight, Mode::SetsOverwrite},
    {KeyCtrlEnd, Action::EraseToEnd, Mode::SetsOverwrite},
    {ctrl('E'), Action::EraseToEnd, Mode::SetsOverwrite},
    {KeyEscape, Action::EraseLine, Mode::SetsOverwrite},
    {ctrl('U'), Action::EraseLine, Mode::SetsOverwrite},
    {ctrl('J'), Action::Nothing, Mode::SetsOverwrite},
    {KeyBackspace, Action::Backspace, Mode::Keeps},
    {KeyDelete, Action::Delete, Mode::Keeps},
    {KeyTab, Action::Tab, Mode::Keeps},
    {KeyInsert, Action::ToggleInsert, Mode::Keeps},
    {ctrl('R'), Action::ToggleInsert, Mode::Keeps},
    {ctrl('T'), Action::ToggleFunctionKeyLine, Mode::Keeps},
    {ctrl('@'), Action::Bell, Mode::Keeps},
    {ctrl('G'), Action::Bell, Mode::Keeps},
    {ctrl('L'), Action::Bell, Mode::Keeps},
    // The Ctrl-letter codes that type their own glyph instead of acting.
    {ctrl('A'), Action::Type, Mode::Keeps},
    {ctrl('D'), Action::Type, Mode::Keeps},
    {ctrl('O'), Action::Type, Mode::Keeps},
    {ctrl('P'), Action::Type, Mode::Keeps},
    {ctrl('Q'), Action::Type, Mode::Keeps},
    {ctrl('S'), Action::Type, Mode::Keeps},
    {ctrl('V'), Action::Type, Mode::Keeps},
    {ctrl('W'), Action::Type, Mode::Keeps},
    {ctrl('X'), Action::Type, Mode::Keeps},
    {ctrl('Y'), Action::Type, Mode::Keeps},
    {ctrl('Z'), Action::Type, Mode::Keeps},
};

// Codes 32 to 255 are typed; a named key the table does not hold (PgUp, PgDn, keys without an
// action, unmappable characters) sounds the bell and keeps the mode.
Binding bindingFor(Key key) {
  if (key >= 32 && key <= 255) return {key, Action::Type, Mode::Keeps};
  const auto* found = std::find_if(std::begin(bindings), std::end(bindings),
                                   [key](const Binding& binding) { return binding.key == key; });
  return found != std::end(bindings) ? *found : Binding{key, Action::Bell, Mode::Keeps};
}

bool isWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

LineEditor::Result LineEditor::handleKey(Key key) {
  const Binding binding = bindingFor(key);
  if (binding.mode == Mode::SetsOverwrite) insertMode = false;

  switch (binding.action) {
    case Action::Type:
      return type(static_cast<char>(key));
    case Action::Enter:
      linePos = lineText.size();
      return Result::Enter;
    case Action::Break:
      linePos = lineText.size();
      return Result::Break;
    case Action::Left:
      if (linePos > 0) --linePos;
      return Result::Continue;
    case Action::Right:
      if (linePos == lineText.size()) return type(' ');
      ++linePos;
      return Result::Continue;
    case Action::Home:
      linePos = 0;
      return Result::Continue;
    case Action::End:
      linePos = lineText.size();
      return Result::Continue;
    case Action::WordLeft:
      wordLeft();
      return Result::Continue;
    case Action::WordRight:
      wordRight();
      return Result::Continue;
    case Action::EraseToEnd:
      lineText.erase(linePos);
      return Result::Continue;
    case Action::EraseLine:
      lineText.clear();
      linePos = 0;
      return Result::Continue;
    case Action::Backspace:
      backspace();
      return Result::Continue;
    case Action::Delete:
      if (linePos < lineText.size()) lineText.erase(linePos, 1);
      return Result::Continue;
    case Action::Tab:
      return tab();
    case Action::ToggleInsert:
      insertMode = !insertMode;
      return Result::Continue;
    case Action::ToggleFunctionKeyLine:
      return Result::ToggleFunctionKeyLine;
    case Action::Nothing:
      return Result::Continue;
    case Action::Bell:
      return Result::Bell;
  }
  return Result::Bell;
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
