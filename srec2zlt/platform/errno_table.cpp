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
  readBit = 1u << 2,
  writeBit = 1u << 3,
  closeBit = 1u << 4,
  anyStep = 0x1Fu,
};

enum class Directory { any, missing };

struct ErrorRow {
  unsigned steps;
  int errnoValue;
  Directory directory;
  int errorNumber;
};

// First matching row wins; an errno found in no row is its own error number.
constexpr ErrorRow errorTable[] = {
    {openInputBit, ENOENT, Directory::missing, 3},  // a directory on the path is missing
    {openInputBit, ENOENT, Directory::any, 2},      // the file is missing, its directory exists
    {createOutputBit, ENOENT, Directory::any, 3},   // creating fails only for a missing directory
    {anyStep, ENOTDIR, Directory::any, 3},
    {anyStep, EMFILE, Directory::any, 4},
    {anyStep, ENFILE, Directory::any, 4},
    {anyStep, EACCES, Directory::any, 5},
    {anyStep, EPERM, Directory::any, 5},
    {anyStep, EISDIR, Directory::any, 5},
    {createOutputBit, ENOSPC, Directory::any, 5},  // no room for a new directory entry
    {createOutputBit, EAGAIN, Directory::any, 5},  // another run holds NAME.ZLT locked
    {writeBit | closeBit, host::nothingWritten, Directory::any, 101},
    {writeBit | closeBit, ENOSPC, Directory::any, 101},
    {writeBit | closeBit, EDQUOT, Directory::any, 101},
    {writeBit | closeBit, EFBIG, Directory::any, 101},
    {anyStep, ENOMEM, Directory::any, outOfMemoryError},
    {anyStep, EROFS, Directory::any, 150},
    {anyStep, ENXIO, Directory::any, 151},
    {anyStep, ENODEV, Directory::any, 151},
    {readBit, EIO, Directory::any, 161},
    {writeBit | closeBit, EIO, Directory::any, 160},
};

unsigned bitOf(FileStep step) {
  switch (step) {
    case FileStep::openInput:
      return openInputBit;
    case FileStep::createOutput:
      return createOutputBit;
    case FileStep::read:
      return readBit;
    case FileStep::write:
      return writeBit;
    case FileStep::close:
      return closeBit;
  }
  return 0;
}

}  // namespace

int errorNumberFor(FileStep step, int errnoValue, bool directoryMissing) {
  for (const ErrorRow& row : errorTable) {
    if ((row.steps & bitOf(step)) == 0 || row.errnoValue != errnoValue) continue;
    if (row.directory == Directory::missing && !directoryMissing) continue;
    return row.errorNumber;
  }
  return errnoValue;
}

}  // namespace srec2zlt
