// Code page 437 against Unicode: one table of code points, encoded to UTF-8 at compile time.
#include "cp437.h"

#include <array>
#include <cstddef>

namespace zlt2bin {
namespace {

// Sixteen codes to a row.
// clang-format off
constexpr char32_t codePoints[256] = {
    // 0 to 31: the glyphs DOS shows for the control codes; 0 is a blank cell.
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 32 to 127: ASCII, with the house for 127.
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 128 to 255.
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

struct Glyph {
  char bytes[3] = {};  // every glyph of the table lies below U+10000
  // The bytes carry no terminating zero when all three are used, so the length is what bounds
  // them.
  std::size_t length = 0;
};

// Encodes one code point below U+10000 as UTF-8, in one to three bytes.
constexpr Glyph encode(char32_t c) {
  Glyph g;
  if (c < 0x80) {
    g.bytes[0] = static_cast<char>(c);
    g.length = 1;
  } else if (c < 0x800) {
    // é, U+00E9: the top bits 0xE9 >> 6 = 3 give C3, the low six bits 0x29 give A9.
    g.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 2;
  } else {
    // ☺, U+263A: 0x263A >> 12 = 2 gives E2, the middle six bits 0x18 give 98, the low six 0x3A
    // give BA.
    g.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 3;
  }
  return g;
}

constexpr std::array<Glyph, 256> makeGlyphs() {
  std::array<Glyph, 256> glyphs{};
  for (std::size_t code = 0; code < 256; ++code) glyphs[code] = encode(codePoints[code]);
  return glyphs;
}

// Being constexpr, the table is ready before any code runs, so other static initializers can use
// it too.
constexpr std::array<Glyph, 256> glyphs = makeGlyphs();

}  // namespace

// The view points into the static table and stays valid for the whole run. Every unsigned char
// value is a valid index; code 0 gives a blank, not a zero byte.
std::string_view glyphUtf8(unsigned char code) {
  const Glyph& g = glyphs[code];
  return {g.bytes, g.length};
}

// Returns the code for a Unicode character, or -1 when there is none. It is not a full inverse of
// glyphUtf8, since the glyphs of codes 0 to 31 are not looked up: ☺ gives -1, though code 1 shows
// it.
int cp437FromCodePoint(char32_t codePoint) {
  if (codePoint >= 32 && codePoint <= 126) return static_cast<int>(codePoint);
  // The search starts at 127 because its entry is the house, not U+007F: U+2302 gives 127, while
  // U+007F itself gives -1. é is found at 130.
  for (int code = 127; code <= 255; ++code) {
    if (codePoints[code] == codePoint) return code;
  }
  return -1;
}

}  // namespace zlt2bin
