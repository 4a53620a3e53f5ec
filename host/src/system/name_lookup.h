// Finds existing files and directories without regard to letter case, component by component.
// Platform layer: reads the status of names and the entries of directories, nothing else.
#pragma once

#include <string>
#include <string_view>

namespace host {

struct ResolvedPath {
  std::string path;               // what to hand to the system; '/' between components
  bool directoryMissing = false;  // a directory on the way is missing, or is no directory
  // The errno of a look-up that could not be made (a directory that cannot be listed, a status
  // that cannot be read): the file may exist in another spelling, so the name cannot be used.
  // The open the look-up serves fails with it. 0 when the look-up was made.
  int error = 0;
};

// Both '\' and '/' separate components; empty components are dropped and a leading or trailing
// separator is kept. Each component is taken
//   1. in its exact spelling when a name of that spelling exists and is no dangling symbolic
//      link: then its directory is not read at all;
//   2. else as the first case-insensitive (ASCII) match in byte order of the directory's names
//      that is no dangling link;
//   3. else as a dangling link of that name, the exact spelling first, so that creating through
//      it makes the file it names (as the shell's > does);
//   4. else as typed: a file that does not exist yet is created with the spelling given.
// Nothing below a missing component is looked up, and nothing after a failed look-up. "." and
// ".." pass through unchanged.
ResolvedPath resolveIgnoringCase(std::string_view name);

}  // namespace host
