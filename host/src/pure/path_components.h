// A path name split into its components, with '\' and '/' both separating them, as both tools
// take names.
#pragma once

#include <string_view>
#include <vector>

namespace host {

inline bool isPathSeparator(char character) {
  return character == '/' || character == '\\';
}

// The components in order; empty ones (from a leading, trailing or doubled separator) are
// dropped, and "." and ".." are kept as they are.
std::vector<std::string_view> pathComponents(std::string_view name);

}  // namespace host
