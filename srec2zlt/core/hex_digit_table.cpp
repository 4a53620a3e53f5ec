// Every entry starts at 0; only the codes of 0-9, A-F and a-f get their values. No system
// calls here.
#include "hex_digit_table.h"

namespace srec2zlt {

HexDigitTable makeHexDigitTable() {
  HexDigitTable table{};
  for (std::size_t digit = 0; digit < 10; ++digit) table['0' + digit] = static_cast<std::uint8_t>(digit);
  for (std::size_t digit = 0; digit < 6; ++digit) {
    table['A' + digit] = static_cast<std::uint8_t>(10 + digit);
    table['a' + digit] = static_cast<std::uint8_t>(10 + digit);
  }
  return table;
}

}  // namespace srec2zlt
