// Plain arithmetic on the byte values, with no table and no check, so that every pair has a
// number. No system calls here.
#include "pair_decoding.h"

namespace zlt2bin {

unsigned char upperCase(unsigned char byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<unsigned char>(byte - ('a' - 'A'));
  return byte;
}

std::int16_t digitValue(unsigned char byte) {
  return static_cast<std::int16_t>(byte > 64 ? byte - 55 : byte - 48);
}

std::int16_t decodePair(unsigned char hiChar, unsigned char loChar) {
  return static_cast<std::int16_t>(16 * digitValue(hiChar) + digitValue(loChar));
}

}  // namespace zlt2bin
