// The table as rows of an errno, the steps they hold for, the error number and whether a
// directory must be missing, searched in order.
#include "errno_table.h"

#include <cerrno>

#include "errno_rows.h"

namespace srec2zlt {

namespace {

using enum FileStep;
using host::anyStep;
using host::Directory;
using host::stepsOf;

// First matching row wins; an errno found in no row is its own error number.
constexpr host::ErrnoRow errnoTable[] = {
    {ENOENT, stepsOf(OpenInput), 3, Directory::Missing},  // a directory on the path is missing
    {ENOENT, stepsOf(OpenInput), 2},                      // the file is missing, its directory exists
    {ENOENT, stepsOf(CreateOutput), 3},                   // creating fails only for a missing directory
    {ENOTDIR, anyStep, 3},
    {EMFILE, anyStep, 4},
    {ENFILE, anyStep, 4},
    {EACCES, anyStep, 5},
    {EPERM, anyStep, 5},
    {EISDIR, anyStep, 5},
    {ENOSPC, stepsOf(CreateOutput), 5},  // no room for a new directory entry
    {EDQUOT, stepsOf(CreateOutput), 5},  // no room within the user's quota for it
    {EAGAIN, stepsOf(CreateOutput), 5},  // another run holds NAME.ZLT locked
    {host::nothingWritten, stepsOf(Write, Close), 101},
    {ENOSPC, stepsOf(Write, Close), 101},
    {EDQUOT, stepsOf(Write, Close), 101},
    {EFBIG, stepsOf(Write, Close), 101},
    {ENOMEM, anyStep, outOfMemoryError},
    {EROFS, anyStep, 150},
    {ENXIO, anyStep, 151},
    {ENODEV, anyStep, 151},
    {EIO, stepsOf(Read), 161},
    {EIO, stepsOf(Write, Close, EmptyOutput), 160},  // a write fault
};

}  // namespace

int errorNumberFor(FileStep step, int errnoValue, bool directoryMissing) {
  return host::errorNumberIn(errnoTable, step, errnoValue, directoryMissing).value_or(errnoValue);
}

}  // namespace srec2zlt
