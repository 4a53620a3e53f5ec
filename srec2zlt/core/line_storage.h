// The line storage: positions 1 to 255 as the input lines left them, and the length of a line
// being put together there. Pure data.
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
  // Bytes behind position 255 that may be read, never written nor used: the conversion copies
  // pairs in fixed-size chunks.
  static constexpr std::size_t readAhead = 64;

  std::array<std::uint8_t, maxLineLength + 1 + readAhead> chars{};  // chars[p] is position p; chars[0] is unused
  std::size_t length = 0;
};

}  // namespace srec2zlt
