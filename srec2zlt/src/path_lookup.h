// Finds an existing file or directory without regard to letter case, component by component.
// Platform: reads directories.
#pragma once

#include <string>
#include <string_view>

namespace srec2zlt {

struct ResolvedPath {
  std::string path;               // what to hand to the system; '/' between components
  bool exists = false;            // the last component was found
  bool directoryMissing = false;  // a directory on the way was not found
};

// Both '\' and '/' separate components. Each component is taken in its exact spelling when that
// exists, else as the first case-insensitive match in byte order of the directory's names, else
// as typed (so a file that does not exist yet is created with the spelling given).
ResolvedPath resolveIgnoringCase(std::string_view name);

}  // namespace srec2zlt
