// The errno table. Pure; no system calls here.
#include "error_numbers.h"

#include <cerrno>
#include <initializer_list>

namespace srec2zlt {

namespace {

enum OperationBit : unsigned {
  openInputBit = 1u << 0,
  createOutputBit = 1u << 1,
  readBit = 1u << 2,
  writeBit = 1u << 3,
  closeBit = 1u << 4,
  anyOperation = 0x1Fu,
};

enum class Directory { any, missing };

struct ErrorRow {
  unsigned operations;
  int errnoValue;
  Directory directory;
  int errorNumber;
};

// First matching row wins; an errno found in no row is its own error number.
constexpr ErrorRow errorTable[] = {
    {openInputBit, ENOENT, Directory::missing, 3},  // a directory on the path is missing
    {openInputBit, ENOENT, Directory::any, 2},      // the file is missing, its directory exists
    {createOutputBit, ENOENT, Directory::any, 3},   // creating fails only for a missing directory
    {anyOperation, ENOTDIR, Directory::any, 3},
    {anyOperation, EMFILE, Directory::any, 4},
    {anyOperation, ENFILE, Directory::any, 4},
    {anyOperation, EACCES, Directory::any, 5},
    {anyOperation, EPERM, Directory::any, 5},
    {anyOperation, EISDIR, Directory::any, 5},
    {createOutputBit, ENOSPC, Directory::any, 5},  // no room for a new directory entry
    {writeBit | closeBit, shortWrite, Directory::any, 101},
    {writeBit | closeBit, ENOSPC, Directory::any, 101},
    {writeBit | closeBit, EDQUOT, Directory::any, 101},
    {writeBit | closeBit, EFBIG, Directory::any, 101},
    {anyOperation, EROFS, Directory::any, 150},
    {anyOperation, ENXIO, Directory::any, 151},
    {anyOperation, ENODEV, Directory::any, 151},
    {readBit, EIO, Directory::any, 161},
    {writeBit | closeBit, EIO, Directory::any, 160},
};

unsigned bitOf(FileOperation operation) {
  switch (operation) {
    case FileOperation::openInput:
      return openInputBit;
    case FileOperation::createOutput:
      return createOutputBit;
    case FileOperation::read:
      return readBit;
    case FileOperation::write:
      return writeBit;
    case FileOperation::close:
      return closeBit;
  }
  return 0;
}

}  // namespace

int errorNumberFor(FileOperation operation, int errnoValue, bool directoryMissing) {
  for (const ErrorRow& row : errorTable) {
    if ((row.operations & bitOf(operation)) == 0 || row.errnoValue != errnoValue) continue;
    if (row.directory == Directory::missing && !directoryMissing) continue;
    return row.errorNumber;
  }
  return errnoValue;
}

}  // namespace srec2zlt
