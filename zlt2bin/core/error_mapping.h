// The one table from Linux errno values to the tool's error numbers. No system calls here.
#pragma once

namespace zlt2bin {

// The error numbers that the tool raises; each has its text in messages.cpp.
inline constexpr int errorOutOfMemory = 7;
inline constexpr int errorDeviceIo = 57;
inline constexpr int errorDiskFull = 61;
inline constexpr int errorInputPastEnd = 62;
inline constexpr int errorBadFileName = 64;
inline constexpr int errorDeviceUnavailable = 68;
inline constexpr int errorPermissionDenied = 70;
inline constexpr int errorAccess = 75;
inline constexpr int errorPathNotFound = 76;

// The file operation that failed; a few errno values mean different things at different steps.
enum class FileStep { openInput, createInput, openOutput, createOutput, read, write, close };

// The error number (1..255) that reports errnoValue (or host::nothingWritten) raised at the
// given step.
int errorNumberFor(FileStep step, int errnoValue);

}  // namespace zlt2bin
