// The error numbers that srec2zlt raises by itself, beside the errno values it maps
// (errno_table.h). Each is also the exit status.
#pragma once

namespace srec2zlt {

inline constexpr int positionBeyondLineError = 201;
// The runtime error for memory that ran out: an allocation that failed, or ENOMEM from the system.
inline constexpr int outOfMemoryError = 203;

}  // namespace srec2zlt
