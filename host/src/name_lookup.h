// Finds existing files and directories without regard to letter case, component by component.
// Platform layer: reads the status of names and the entries of directories, nothing else.
#pragma once

#include <string>
#include <string_view>

namespace host {

struct ResolvedPath {
  std::string path;               // what to hand to the system; '/' between components
  bool directoryMissing = false;  // a directory on the way is missing, or is no directory
};

// Both '\' and '/' separate components; empty components are dropped and a leading or trailing
// separator is kept. Each component is taken in its exact spelling when a name of that spelling
// exists (a dangling symbolic link included, so that creating through it makes the file it
// names), else as the first case-insensitive (ASCII) match in byte order of the directory's
// names, else as typed: a file that does not exist yet is created with the spelling given.
// Nothing below a missing component is looked up. "." and ".." pass through unchanged.
ResolvedPath resolveIgnoringCase(std::string_view name);

}  // namespace host
