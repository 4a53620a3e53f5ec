// The error numbers that zlt2bin raises, from 1 to 255; each has its text in messages.cpp.
#pragma once

namespace zlt2bin {

inline constexpr int errorOutOfMemory = 7;
inline constexpr int errorDeviceIo = 57;
inline constexpr int errorDiskFull = 61;
inline constexpr int errorInputPastEnd = 62;
inline constexpr int errorBadFileName = 64;
inline constexpr int errorDeviceUnavailable = 68;
inline constexpr int errorPermissionDenied = 70;
inline constexpr int errorAccess = 75;
inline constexpr int errorPathNotFound = 76;

}  // namespace zlt2bin
