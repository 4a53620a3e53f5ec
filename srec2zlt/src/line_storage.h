// The input line being converted: positions 1 to 255 and the current length. Pure data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace srec2zlt {

inline constexpr std::size_t maxLineLength = 255;

// Each read overwrites the positions up to the new line's length only, so beyond it the storage
// still holds what earlier, longer lines left there (zero where no line has reached yet). A record
// whose count claims more characters than its line holds reads those leftovers.
struct LineStorage {
  std::array<std::uint8_t, maxLineLength + 1> chars{};  // chars[p] is position p; chars[0] is unused
  std::size_t length = 0;
};

}  // namespace srec2zlt
