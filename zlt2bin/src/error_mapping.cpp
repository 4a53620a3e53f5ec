// The one table from Linux errno values to the tool's error numbers. No system calls here.
#include "error_mapping.h"

#include <cerrno>

namespace zlt2bin {
namespace {

enum StepSet : unsigned {
  creating = 1u << static_cast<unsigned>(FileStep::CreateInput) | 1u << static_cast<unsigned>(FileStep::CreateOutput),
  anyStep = ~0u,
};

struct Row {
  int errnoValue;
  unsigned steps;
  int errorNumber;
};

constexpr int badFileName = 64;
constexpr int deviceUnavailable = 68;
constexpr int pathNotFound = 76;
constexpr int accessError = 75;
constexpr int permissionDenied = 70;
constexpr int diskFull = 61;
constexpr int deviceIoError = 57;

// Searched from the top; the first row whose errno and step match decides.
constexpr Row table[] = {
    {ENAMETOOLONG, anyStep, badFileName},
    {ENXIO, anyStep, deviceUnavailable},
    {ENODEV, anyStep, deviceUnavailable},
    // A missing file is created, so ENOENT can only mean that a directory on the path is missing.
    {ENOENT, anyStep, pathNotFound},
    {ENOTDIR, anyStep, pathNotFound},
    {EACCES, anyStep, accessError},
    {EPERM, anyStep, accessError},
    {EISDIR, anyStep, accessError},
    {EMFILE, anyStep, accessError},
    {ENFILE, anyStep, accessError},
    // A create refused for want of room is a refusal to create, as in srec2zlt; the directory
    // may simply have no room for another entry.
    {ENOSPC, creating, accessError},
    {EDQUOT, creating, accessError},
    {EROFS, anyStep, permissionDenied},
    {EBUSY, anyStep, permissionDenied},
    {ETXTBSY, anyStep, permissionDenied},
    {EAGAIN, anyStep, permissionDenied},
#if EWOULDBLOCK != EAGAIN
    {EWOULDBLOCK, anyStep, permissionDenied},
#endif
    {ENOSPC, anyStep, diskFull},
    {EDQUOT, anyStep, diskFull},
    {EFBIG, anyStep, diskFull},
    {EIO, anyStep, deviceIoError},
    {ENOMEDIUM, anyStep, deviceIoError},
    {EMEDIUMTYPE, anyStep, deviceIoError},
    {EREMOTEIO, anyStep, deviceIoError},
};

}  // namespace

int errorNumberFor(int errnoValue, FileStep step) {
  const unsigned stepBit = 1u << static_cast<unsigned>(step);
  for (const Row& row : table) {
    if (row.errnoValue == errnoValue && (row.steps & stepBit) != 0) return row.errorNumber;
  }
  // Every other refusal to open, create, read, write or close.
  return accessError;
}

}  // namespace zlt2bin
