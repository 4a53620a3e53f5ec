// The input line of the name prompt and what each key does to it; showing the line, the bell
// and the function-key line are the caller's.
#pragma once

#include <cstddef>
#include <string>

#include "keys.h"

namespace zlt2bin {

struct LineEditor {
  static constexpr std::size_t maxLength = 255;

  std::string lineText;  // character codes 1 to 255, one byte each
  std::size_t linePos = 0;
  bool insertMode = false;

  // Bell: the key was refused or has no action. The line is then as it was, except for what
  // the key did before it was refused: Tab stopped by the limit keeps the blanks that fit, and
  // a key that sets overwrite mode (the arrows, Right at the limit too) has set it.
  enum class Result { Continue, Bell, Enter, Break, ToggleFunctionKeyLine };

  Result handleKey(Key key);

 private:
  Result type(char code);
  Result tab();
  void backspace();
  void wordLeft();
  void wordRight();
};

}  // namespace zlt2bin
