// The one table from the system's errno values to srec2zlt's error numbers. Pure; no system
// calls here.
#pragma once

namespace srec2zlt {

enum class FileOperation { openInput, createOutput, read, write, close };

// errno stand-in for a write that the system took fewer bytes of without naming a reason.
inline constexpr int shortWrite = -1;

inline constexpr int positionBeyondLineError = 201;

// directoryMissing: the name lookup found a directory of the path missing (only consulted for
// ENOENT, which otherwise means the file itself is missing).
int errorNumberFor(FileOperation operation, int errnoValue, bool directoryMissing = false);

}  // namespace srec2zlt
