/*
 * Splits a path into views of the caller's characters, which must outlive the result.
 */
#include "path_components.h"

#include <cstddef>

namespace host {

std::vector<std::string_view> pathComponents(std::string_view name) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  // Runs one past the end so the last component is stored too.
  for (std::size_t index = 0; index <= name.size(); ++index) {
    if (index < name.size() && !isPathSeparator(name[index])) continue;
    if (index > start) components.push_back(name.substr(start, index - start));
    start = index + 1;
  }
  return components;
}

}  // namespace host
