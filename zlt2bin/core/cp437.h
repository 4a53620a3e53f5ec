// Code page 437, the character set of the DOS text screen, against Unicode: the glyph a code
// shows as, and the code a typed character stands for.
#pragma once

#include <string_view>

namespace zlt2bin {

// The UTF-8 bytes of the glyph that code shows as on the screen. Code 0 is a blank cell.
std::string_view glyphUtf8(unsigned char code);

// The code of a typed character: printable ASCII and the characters of codes 127 to 255.
// -1 for anything else, including the glyphs of codes 1 to 31: a typed heart must not become
// code 3, the break.
int cp437FromCodePoint(char32_t codePoint);

}  // namespace zlt2bin
