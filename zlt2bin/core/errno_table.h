// The one table from Linux errno values to the tool's error numbers (messages.h).
#pragma once

#include "messages.h"

namespace zlt2bin {

// The file operation that failed; a few errno values mean different things at different steps.
enum class FileStep { OpenInput, CreateInput, OpenOutput, CreateOutput, Read, Write, Close };

// The error number (1..255) that reports errnoValue (or host::nothingWritten) raised at the
// given step.
int errorNumberFor(FileStep step, int errnoValue);

}  // namespace zlt2bin
