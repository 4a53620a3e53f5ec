// Key values shared by the key decoder, the line editor and the dialogue.
// 0..255 are character codes (a typed character, or the control code a Ctrl-letter sends);
// the named keys of the keyboard take values above 255. No system calls here.
#pragma once

namespace zlt2bin {

using Key = int;

enum NamedKey : Key {
  KeyUp = 256,
  KeyDown,
  KeyLeft,
  KeyRight,
  KeyHome,
  KeyEnd,
  KeyInsert,
  KeyDelete,
  KeyPageUp,
  KeyPageDown,
  KeyCtrlLeft,
  KeyCtrlRight,
  KeyCtrlEnd,
  KeyNoAction,    // a complete sequence the editor has no action for (function keys, Alt, ...)
  KeyUnmappable,  // a typed character with no code page 437 code: sounds the bell
};

// Control codes that act as keys.
inline constexpr Key KeyBreak = 3;
inline constexpr Key KeyBackspace = 8;
inline constexpr Key KeyTab = 9;
inline constexpr Key KeyEnter = 13;
inline constexpr Key KeyEscape = 27;

}  // namespace zlt2bin
