// The rows are searched in order, and a row may hold for some file steps only (the creates).
#include "errno_table.h"

#include <cerrno>

#include "errno_rows.h"

namespace zlt2bin {
namespace {

using host::anyStep;

constexpr host::StepSet creating = host::stepsOf(FileStep::CreateInput, FileStep::CreateOutput);

// Searched from the top; the first row whose errno and step match decides.
constexpr host::ErrnoRow errnoTable[] = {
    {ENAMETOOLONG, anyStep, errorBadFileName},
    {ENXIO, anyStep, errorDeviceUnavailable},
    {ENODEV, anyStep, errorDeviceUnavailable},
    // A missing file is created, so ENOENT can only mean that a directory on the path is missing.
    {ENOENT, anyStep, errorPathNotFound},
    {ENOTDIR, anyStep, errorPathNotFound},
    {EACCES, anyStep, errorAccess},
    {EPERM, anyStep, errorAccess},
    {EISDIR, anyStep, errorAccess},
    {EMFILE, anyStep, errorAccess},
    {ENFILE, anyStep, errorAccess},
    // A create refused for want of room is a refusal to create, as in srec2zlt; the directory
    // may simply have no room for another entry.
    {ENOSPC, creating, errorAccess},
    {EDQUOT, creating, errorAccess},
    {EROFS, anyStep, errorPermissionDenied},
    {EBUSY, anyStep, errorPermissionDenied},
    {ETXTBSY, anyStep, errorPermissionDenied},
    {EAGAIN, anyStep, errorPermissionDenied},
#if EWOULDBLOCK != EAGAIN
    {EWOULDBLOCK, anyStep, errorPermissionDenied},
#endif
    // A write that took nothing without naming a reason: the device is full.
    {host::nothingWritten, anyStep, errorDiskFull},
    {ENOSPC, anyStep, errorDiskFull},
    {EDQUOT, anyStep, errorDiskFull},
    {EFBIG, anyStep, errorDiskFull},
    // The system itself ran out of memory for the call (a directory's listing, say).
    {ENOMEM, anyStep, errorOutOfMemory},
    {EIO, anyStep, errorDeviceIo},
    {ENOMEDIUM, anyStep, errorDeviceIo},
    {EMEDIUMTYPE, anyStep, errorDeviceIo},
    {EREMOTEIO, anyStep, errorDeviceIo},
};

}  // namespace

int errorNumberFor(FileStep step, int errnoValue) {
  // Every other refusal to open, create, read, write or close is errorAccess.
  return host::errorNumberIn(errnoTable, step, errnoValue).value_or(errorAccess);
}

}  // namespace zlt2bin
