// Counting what a program showed: how often a piece stands in a screen or an output.
#pragma once

#include <cstddef>
#include <string_view>

namespace host::testing {

// How often part stands in text, overlapping occurrences each counted.
inline std::size_t countOf(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace host::testing
