// The one table from the system's errno values to srec2zlt's error numbers, which are also
// its exit statuses. The numbers it raises by itself are in error_numbers.h.
#pragma once

#include "error_numbers.h"

namespace srec2zlt {

// The file operation that failed; a few errno values mean different things at different steps.
// EmptyOutput is the emptying of an older NAME.ZLT that the create makes.
enum class FileStep { OpenInput, CreateOutput, EmptyOutput, Read, Write, Close };

// The error number that reports errnoValue (or host::nothingWritten) raised at the given step.
// directoryMissing: the name lookup found a directory of the path missing (only consulted for
// ENOENT, which otherwise means the file itself is missing).
int errorNumberFor(FileStep step, int errnoValue, bool directoryMissing = false);

}  // namespace srec2zlt
