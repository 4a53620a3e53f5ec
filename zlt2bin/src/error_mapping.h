// The one table from Linux errno values to the tool's error numbers. No system calls here.
#pragma once

namespace zlt2bin {

// The file operation that failed; a few errno values mean different things at different steps.
enum class FileStep { OpenInput, CreateInput, OpenOutput, CreateOutput, Read, Write, Close };

// The error number (1..255) that reports errnoValue raised at the given step.
int errorNumberFor(int errnoValue, FileStep step);

}  // namespace zlt2bin
