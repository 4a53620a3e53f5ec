// The file-name rules: a name typed for DOS's 8.3 file system, checked and made into a Linux
// path.
#pragma once

#include <string>
#include <string_view>

namespace zlt2bin {

struct CheckedName {
  int errorNumber = 0;     // 0 when the name is accepted, else 64 or 68
  std::string systemPath;  // the path to open: the user's spelling, '/' between components
};

// Checks name (stem + extension) the way the original file system would, relative to
// currentDirectory (an absolute path as getcwd gives it).
//
// - A drive part ("X:" at the start) fails with 68: Linux has no drives. This comes before
//   every other rule, as the drive is looked up before the name is validated.
// - '\' and '/' both separate components; empty components are dropped, so a//b is a/b as
//   Linux has it. "." is dropped and ".." removes the component before it, or climbs into
//   currentDirectory; climbing above "/" fails with 64.
// - 64 for: a byte below 0x20 or from 0x7F up; any of " * + , : ; < = > ? [ ] |; a component
//   with a second dot, where a component of nine or more characters before its first dot
//   already has one put after its eighth; a full path of more than 129 characters.
// - The length counted is that of the path as the original system would hold it, less its
//   drive: a '\' before each component that the name contributes after resolving, inserted
//   dots included. The components of currentDirectory are neither checked nor counted.
//
// systemPath is relative when the name is: the climbs into currentDirectory as leading "..",
// then the name's remaining components, or "." when none remain. It keeps the user's letter
// case and spells each component as the old system held it (the inserted dot in, an empty
// extension's dot out: ABCDEFGHIJ/ is ABCDEFGH.IJ/, D./ is D/); "." and ".." are already
// resolved, so what was checked is what Linux opens, whatever symlinks the name passes through.
CheckedName checkFileName(std::string_view name, std::string_view currentDirectory);

}  // namespace zlt2bin
