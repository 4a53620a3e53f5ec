/*
 * Formats a code location as fixed-width hex using only arithmetic and stores into the caller's
 * buffer.
 */
#include "code_location.h"

namespace host {
namespace {

void putHex4(char* to, std::uint16_t value) {
  constexpr char digits[] = "0123456789ABCDEF";
  for (int index = 0; index < 4; ++index) to[index] = digits[(value >> (12 - 4 * index)) & 0xF];
}

}  // namespace

std::uint16_t locationHigh() {
  // Drops the offset within a 4 KiB page: 0x555555556789 becomes 0x5556.
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(&locationHigh) >> 12);
}

void putCodeLocation(char* to, std::uint16_t high, std::uint16_t low) {
  putHex4(to, high);
  to[4] = ':';
  putHex4(to + 5, low);
}

}  // namespace host
