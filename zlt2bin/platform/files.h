// The two files of a run on Linux and the directory their names are relative to: opening
// (creating a missing file first), the positioned reads and writes, cutting NAME.bin to the
// bytes written, and what reads standard output. Every failure comes back as errno (or
// host::nothingWritten); the check site maps it. Platform layer: open, pread, pwrite, fstat,
// ftruncate, lseek, getcwd; finding a name without regard to case is the host's lookup.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "decoding_run.h"
#include "errno_table.h"
#include "file_descriptor.h"
#include "file_opening.h"
#include "interrupted_calls.h"
#include "write_all.h"

namespace zlt2bin {

using host::FileDescriptor;
using OpenResult = host::OpenResult<FileStep>;

// The current directory as getcwd gives it, however long; empty when it cannot be learnt.
std::string currentDirectory();

// Who may read standard output as it comes, which decides how long its lines may gather:
// someone (a terminal, a pipe, a socket, any other device), or nobody: a regular file, or the
// null device, which takes every write whole and at once.
enum class OutputReader { Live, RegularFile, NullDevice };
OutputReader standardOutputReader();

// Opens the existing file read-only; a missing one is first created empty (mode 0666 less the
// umask) and closed. Each existing component of systemPath is found without regard to case
// (host::resolveIgnoringCase); a look-up that cannot be made fails the open with its errno. A
// dangling symbolic link is followed, as the shell's > does: the file it names is created. A
// directory of that name is refused, and so is the regular file standard output writes into
// (EACCES).
OpenResult openInput(const std::string& systemPath);

// The same for writing only. An existing file is not shortened. The file that input is open on
// and the regular file standard output writes into are refused (EACCES) before a byte is
// written; a regular file is locked for the rest of the run, and one that another run holds
// locked is refused (EAGAIN).
OpenResult openOutput(const std::string& systemPath, const FileDescriptor& input);

// A positioned read of the 2 bytes at offset, read again for the rest when the system returns
// fewer than remain; the bytes it did not get are set to 0x00. Returns the count read (fewer
// than 2 only at the end of the file) and the errno of a read that failed. Inline, as is the
// write below: the decoding loop makes them itself, so that no return to a frame made before
// the call has to be predicted again after it (the system's return may leave the predictor
// empty).
inline PairRead readPairAt(int fd, unsigned char (&pair)[2], off_t offset) {
  // A read may return fewer bytes than remain (a network or FUSE file system, a signal): the
  // rest is asked for again, so that only the end of the file makes the count short.
  PairRead read;
  while (read.got < 2) {
    const ssize_t more = host::retryInterrupted([&] {
      return ::pread(fd, pair + read.got, sizeof pair - static_cast<std::size_t>(read.got), offset + read.got);
    });
    if (more < 0) read.error = errno;
    if (more <= 0) break;
    read.got += static_cast<int>(more);
  }
  for (int i = read.got; i < 2; ++i) pair[i] = 0x00;
  return read;
}

// One positioned write of 1 byte at offset. Returns 0, errno, or host::nothingWritten.
inline int writeByteAt(int fd, unsigned char byte, off_t offset) {
  const ssize_t put = host::retryInterrupted([&] { return ::pwrite(fd, &byte, 1, offset); });
  if (put == 1) return 0;
  return put == 0 ? host::nothingWritten : errno;
}

// NAME.bin is cut to the bytes written at every ending, the fatal-signal endings included, so
// the tail of an older, longer file never stays behind the new image. The state is
// process-wide so that a signal handler can reach it.
//
// From now on cutOutput() cuts fd (when it is a regular file) to the length noted last.
void cutAtEveryEnding(int fd);
// The bytes whose pair lines have been handed to the system.
void noteOutputLength(off_t length);
// Before pair lines go to a standard output that is a regular file without holding signals:
// NAME.bin's length once they are out. Until noteOutputLength() a signal's cut takes it if
// standard output's offset has moved meanwhile, that is, if the write has been made.
void noteOutputLengthOnceWritten(off_t length);
// Returns 0 or the errno of the cut; does nothing when no file is to be cut. A file whose
// length cannot be learnt is cut all the same. Async-signal-safe.
int cutOutput();
// No file is to be cut any more: called before NAME.bin is closed.
void stopCutting();
// Cuts, stops cutting and closes output; a failure of either goes unreported.
void cutAndClose(FileDescriptor& output);

}  // namespace zlt2bin
