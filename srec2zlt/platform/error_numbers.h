// The one table from the system's errno values to srec2zlt's error numbers. Pure; no system
// calls here.
#pragma once

namespace srec2zlt {

// The file operation that failed; a few errno values mean different things at different steps.
enum class FileStep { openInput, createOutput, read, write, close };

inline constexpr int positionBeyondLineError = 201;
// The runtime error for memory that ran out: an allocation that failed, or ENOMEM from the system.
inline constexpr int outOfMemoryError = 203;

// The error number that reports errnoValue (or host::nothingWritten) raised at the given step.
// directoryMissing: the name lookup found a directory of the path missing (only consulted for
// ENOENT, which otherwise means the file itself is missing).
int errorNumberFor(FileStep step, int errnoValue, bool directoryMissing = false);

}  // namespace srec2zlt
