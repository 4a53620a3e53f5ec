// The digit rule that turns a data pair into a number. No system calls here.
#pragma once

#include <cstdint>

namespace zlt2bin {

// 'a'..'z' become 'A'..'Z'; every other byte, 0x80..0xFF included, stays as it is.
unsigned char upperCase(unsigned char byte);

// A byte above 64 counts as a letter digit (byte - 55), any other as a decimal digit
// (byte - 48). Nothing checks that the byte is a hex digit.
std::int16_t digitValue(unsigned char byte);

// 16 x `digitValue`(hiChar) + `digitValue`(loChar), the bytes already upper-cased. Every pair
// gives a result within -816..3400.
std::int16_t decodePair(unsigned char hiChar, unsigned char loChar);

}  // namespace zlt2bin
