// The table as rows of the steps they hold for, an errno, whether a directory is missing and
// the error number, searched in order. No system calls here.
#include "errno_table.h"

#include <cerrno>
#include <initializer_list>

#include "write_all.h"

namespace srec2zlt {

namespace {

enum StepBit : unsigned {
  openInputBit = 1u << 0,
  createOutputBit = 1u << 1,
  emptyOutputBit = 1u << 2,
  readBit = 1u << 3,
  writeBit = 1u << 4,
  closeBit = 1u << 5,
  anyStep = 0x3Fu,
};

enum class Directory { Any, Missing };

struct ErrorRow {
  unsigned steps;
  int errnoValue;
  Directory directory;
  int errorNumber;
};

// First matching row wins; an errno found in no row is its own error number.
constexpr ErrorRow errorTable[] = {
    {openInputBit, ENOENT, Directory::Missing, 3},  // a directory on the path is missing
    {openInputBit, ENOENT, Directory::Any, 2},      // the file is missing, its directory exists
    {createOutputBit, ENOENT, Directory::Any, 3},   // creating fails only for a missing directory
    {anyStep, ENOTDIR, Directory::Any, 3},
    {anyStep, EMFILE, Directory::Any, 4},
    {anyStep, ENFILE, Directory::Any, 4},
    {anyStep, EACCES, Directory::Any, 5},
    {anyStep, EPERM, Directory::Any, 5},
    {anyStep, EISDIR, Directory::Any, 5},
    {createOutputBit, ENOSPC, Directory::Any, 5},  // no room for a new directory entry
    {createOutputBit, EDQUOT, Directory::Any, 5},  // no room within the user's quota for it
    {createOutputBit, EAGAIN, Directory::Any, 5},  // another run holds NAME.ZLT locked
    {writeBit | closeBit, host::nothingWritten, Directory::Any, 101},
    {writeBit | closeBit, ENOSPC, Directory::Any, 101},
    {writeBit | closeBit, EDQUOT, Directory::Any, 101},
    {writeBit | closeBit, EFBIG, Directory::Any, 101},
    {anyStep, ENOMEM, Directory::Any, outOfMemoryError},
    {anyStep, EROFS, Directory::Any, 150},
    {anyStep, ENXIO, Directory::Any, 151},
    {anyStep, ENODEV, Directory::Any, 151},
    {readBit, EIO, Directory::Any, 161},
    {writeBit | closeBit | emptyOutputBit, EIO, Directory::Any, 160},  // a write fault
};

unsigned bitOf(FileStep step) {
  switch (step) {
    case FileStep::OpenInput:
      return openInputBit;
    case FileStep::CreateOutput:
      return createOutputBit;
    case FileStep::EmptyOutput:
      return emptyOutputBit;
    case FileStep::Read:
      return readBit;
    case FileStep::Write:
      return writeBit;
    case FileStep::Close:
      return closeBit;
  }
  return 0;
}

}  // namespace

int errorNumberFor(FileStep step, int errnoValue, bool directoryMissing) {
  for (const ErrorRow& row : errorTable) {
    if ((row.steps & bitOf(step)) == 0 || row.errnoValue != errnoValue) continue;
    if (row.directory == Directory::Missing && !directoryMissing) continue;
    return row.errorNumber;
  }
  return errnoValue;
}

}  // namespace srec2zlt
