// NAME.HEX and NAME.ZLT on the system: the few file operations the run makes, each reporting
// errno. Platform layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "errno_table.h"
#include "file_descriptor.h"
#include "file_opening.h"

namespace srec2zlt {

using host::FileDescriptor;
using OpenResult = host::OpenResult<FileStep>;

// Opens NAME.HEX read-only. A directory is refused (EISDIR), as DOS refused it. The open of a
// named pipe waits for a program to write into it; a break cuts that wait short and the open
// fails with EINTR, the break pending (files.cpp says why). A named pipe is then read without
// waiting, so that readBlock can wait in a way a break cuts short too.
OpenResult openForReading(const std::string& name);

// Creates NAME.ZLT, or empties the existing one in place (found without regard to case). The
// file that input is open on is refused (EACCES) instead of being emptied under it, and so is a
// regular file that another run holds locked (EAGAIN): the lock is taken before the file is
// emptied and held until the run ends. The open of a named pipe that waits for a reader fails
// with EINTR when a break cuts the wait short, as openForReading's does.
OpenResult createForWriting(const std::string& name, const FileDescriptor& input);

struct ReadResult {
  std::size_t count = 0;  // 0 at the end of the file
  int error = 0;
};

// Reads up to a buffer's worth. From a named pipe that is empty it waits for bytes, or for the
// end, but when a break is pending or comes meanwhile the input ends there (count 0).
ReadResult readBlock(const FileDescriptor& file, std::span<std::uint8_t> buffer);

// Hands the bytes to the system: 0, errno, or host::nothingWritten when a write took nothing.
int writeBlock(const FileDescriptor& file, std::span<const std::uint8_t> bytes);

}  // namespace srec2zlt
