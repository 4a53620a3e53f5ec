// The shape of a tool's table from errno values to its error numbers, and the one look-up of
// such a table. Pure: each tool's table is data in its core.
#pragma once

#include <optional>
#include <span>

namespace host {

// Stands in for errno when a write took no byte and named no reason (a full device).
inline constexpr int nothingWritten = -1;

// The steps (a tool's FileStep values) that a row holds for, one bit each.
using StepSet = unsigned;
inline constexpr StepSet anyStep = ~0u;

template <typename... Step>
constexpr StepSet stepsOf(Step... steps) {
  return ((1u << static_cast<unsigned>(steps)) | ...);
}

// Whether a row holds whatever the look-up found, or only when a directory of the path is
// missing (a missing file and a missing directory share ENOENT).
enum class Directory { Any, Missing };

struct ErrnoRow {
  int errnoValue;
  StepSet steps;
  int errorNumber;
  Directory directory = Directory::Any;
};

// The error number of the first row that holds for errnoValue at step, or nullopt when none
// does (each tool has its own fallback).
template <typename Step>
constexpr std::optional<int> errorNumberIn(std::span<const ErrnoRow> table, Step step, int errnoValue,
                                           bool directoryMissing = false) {
  for (const ErrnoRow& row : table) {
    if (row.errnoValue != errnoValue || (row.steps & stepsOf(step)) == 0) continue;
    if (row.directory == Directory::Missing && !directoryMissing) continue;
    return row.errorNumber;
  }
  return std::nullopt;
}

}  // namespace host
