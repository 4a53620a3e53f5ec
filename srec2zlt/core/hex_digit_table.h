// The hex-digit table: the digit value of every character code, used only to read a record's
// count field.
#pragma once

#include <array>
#include <cstdint>

namespace srec2zlt {

using HexDigitTable = std::array<std::uint8_t, 256>;

// All 256 entries 0, then '0'-'9' -> 0-9, 'A'-'F' and 'a'-'f' -> 10-15; every other code stays 0.
HexDigitTable makeHexDigitTable();

}  // namespace srec2zlt
