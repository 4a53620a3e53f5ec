// The digit rule that turns a data pair into a number: plain arithmetic on the byte values, with
// no table and no check, so that every pair has a number. Inline, as it runs for every pair.
#pragma once

#include <cstdint>

namespace zlt2bin {

// 'a'..'z' become 'A'..'Z'; every other byte, 0x80..0xFF included, stays as it is.
inline unsigned char upperCase(unsigned char byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<unsigned char>(byte - ('a' - 'A'));
  return byte;
}

// A byte above 64 counts as a letter digit (byte - 55), any other as a decimal digit
// (byte - 48). Nothing checks that the byte is a hex digit.
inline std::int16_t digitValue(unsigned char byte) {
  return static_cast<std::int16_t>(byte > 64 ? byte - 55 : byte - 48);
}

// 16 x `digitValue`(hiChar) + `digitValue`(loChar), the bytes already upper-cased. Every pair
// gives a result within -816..3400.
inline std::int16_t decodePair(unsigned char hiChar, unsigned char loChar) {
  return static_cast<std::int16_t>(16 * digitValue(hiChar) + digitValue(loChar));
}

}  // namespace zlt2bin
