// A plain reference of the input line's editing, one key at a time (what each key does to the
// line, the cursor and the insert mode, and which keys end the line), for the fuzz targets to hold the line editor
// against. Kept apart from the editor's own code: the control codes are spelled as numbers, so a wrong letter in the
// editor's ctrl() names shows.
#pragma once

#include <cstddef>
#include <string>

#include "keys.h"

namespace zlt2bin::fuzzing {

enum class Outcome { Continue, Bell, Enter, Break, ToggleFunctionKeyLine };

struct EditorReference {
  std::string text;
  std::size_t pos = 0;
  bool insert = false;

  static bool isWord(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  }

  Outcome typeCode(unsigned char code) {
    if (!insert && pos < text.size()) {
      text[pos++] = static_cast<char>(code);
      return Outcome::Continue;
    }
    if (text.size() == 255) return Outcome::Bell;
    text.insert(text.begin() + static_cast<std::ptrdiff_t>(pos), static_cast<char>(code));
    ++pos;
    return Outcome::Continue;
  }

  Outcome key(Key k) {
    switch (k) {
      // Moves and line ends: overwrite mode first.
      case 13:
        insert = false;
        pos = text.size();
        return Outcome::Enter;
      case 29:
      case KeyLeft:
        insert = false;
        if (pos > 0) --pos;
        return Outcome::Continue;
      case 28:
      case KeyRight:
        insert = false;
        if (pos == text.size()) return typeCode(' ');
        ++pos;
        return Outcome::Continue;
      case 30:
      case 31:
      case KeyUp:
      case KeyDown:
        insert = false;
        return Outcome::Bell;
      case 11:
      case KeyHome:
        insert = false;
        pos = 0;
        return Outcome::Continue;
      case 14:
      case KeyEnd:
        insert = false;
        pos = text.size();
        return Outcome::Continue;
      case 2:
      case KeyCtrlLeft:
        insert = false;
        while (pos > 0 && !isWord(static_cast<unsigned char>(text[pos - 1]))) --pos;
        while (pos > 0 && isWord(static_cast<unsigned char>(text[pos - 1]))) --pos;
        return Outcome::Continue;
      case 6:
      case KeyCtrlRight:
        insert = false;
        while (pos < text.size() && isWord(static_cast<unsigned char>(text[pos]))) ++pos;
        while (pos < text.size() && !isWord(static_cast<unsigned char>(text[pos]))) ++pos;
        return Outcome::Continue;
      case 5:
      case KeyCtrlEnd:
        insert = false;
        text.resize(pos);
        return Outcome::Continue;
      case 27:
      case 21:
        insert = false;
        text.clear();
        pos = 0;
        return Outcome::Continue;
      case 10:
        insert = false;
        return Outcome::Continue;
      // Editing keys keep the mode.
      case 8:
        if (pos > 0) {
          text.erase(--pos, 1);
        } else if (!text.empty()) {
          text.erase(0, 1);
        }
        return Outcome::Continue;
      case KeyDelete:
        if (pos < text.size()) text.erase(pos, 1);
        return Outcome::Continue;
      case 9: {
        // Blanks typed one by one: at the limit those that fit stay, the rest rings the bell.
        const std::size_t blanks = 8 - pos % 8;
        for (std::size_t i = 0; i < blanks; ++i) {
          if (typeCode(' ') == Outcome::Bell) return Outcome::Bell;
        }
        return Outcome::Continue;
      }
      case 18:
      case KeyInsert:
        insert = !insert;
        return Outcome::Continue;
      case 20:
        return Outcome::ToggleFunctionKeyLine;
      case 3:
        pos = text.size();
        return Outcome::Break;
      case 1:
      case 4:
      case 15:
      case 16:
      case 17:
      case 19:
      case 22:
      case 23:
      case 24:
      case 25:
      case 26:
        return typeCode(static_cast<unsigned char>(k));
      default:
        if (k >= 32 && k <= 255) return typeCode(static_cast<unsigned char>(k));
        return Outcome::Bell;  // 0, 7, 12, PgUp, PgDn and keys without an action
    }
  }
};

}  // namespace zlt2bin::fuzzing
