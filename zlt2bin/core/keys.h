// Key values shared by the key decoder, the line editor and the dialogue.
// 0..255 are character codes (a typed character, or the control code a Ctrl-letter sends);
// the named keys of the keyboard take values above 255.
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
  KeyNoAction,       // a complete sequence the editor has no action for (function keys, Alt, ...)
  KeyUnmappable,     // a typed character with no code page 437 code: sounds the bell
  KeyWindowChanged,  // no key: the terminal's window has a new size, the screen must follow
};

// The control code that Ctrl with a letter (or with one of @ [ \ ] ^ _) sends.
constexpr Key ctrl(char letter) {
  return letter & 0x1F;
}

// Control codes that act as keys.
inline constexpr Key KeyBreak = ctrl('C');
inline constexpr Key KeyBackspace = ctrl('H');
inline constexpr Key KeyTab = ctrl('I');
inline constexpr Key KeyEnter = ctrl('M');
inline constexpr Key KeyEscape = ctrl('[');

// DOS's cursor codes (28 to 31), which a redirected standard input sends for the arrows.
inline constexpr Key CodeRight = ctrl('\\');
inline constexpr Key CodeLeft = ctrl(']');
inline constexpr Key CodeUp = ctrl('^');
inline constexpr Key CodeDown = ctrl('_');

}  // namespace zlt2bin
