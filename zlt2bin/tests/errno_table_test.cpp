// The errno table: every row, at the steps where it can arise, and the fallback.
#include "errno_table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "write_all.h"

namespace zlt2bin {
namespace {

constexpr FileStep everyStep[] = {FileStep::openInput,    FileStep::createInput, FileStep::openOutput,
                                  FileStep::createOutput, FileStep::read,        FileStep::write,
                                  FileStep::close};

TEST(ErrorNumberFor, SameNumberAtEveryStep) {
  struct Case {
    int errnoValue;
    int number;
  };
  const Case cases[] = {
      {ENAMETOOLONG, 64},
      {ENXIO, 68},
      {ENODEV, 68},
      {ENOENT, 76},
      {ENOTDIR, 76},
      {EACCES, 75},
      {EPERM, 75},
      {EISDIR, 75},
      {EMFILE, 75},
      {ENFILE, 75},
      {EROFS, 70},
      {EBUSY, 70},
      {ETXTBSY, 70},
      {EAGAIN, 70},
      {EWOULDBLOCK, 70},
      {EIO, 57},
      {ENOMEDIUM, 57},
      {EMEDIUMTYPE, 57},
      {EREMOTEIO, 57},
      {ENOMEM, 7},
      // Anything the table does not name is a refusal.
      {ELOOP, 75},
      {EINVAL, 75},
      {ESPIPE, 75},
      {EOVERFLOW, 75},
      {EEXIST, 75},
      {EINTR, 75},
      {EBADF, 75},
      {0, 75},
  };
  for (const Case& c : cases) {
    for (FileStep step : everyStep) {
      EXPECT_EQ(errorNumberFor(step, c.errnoValue), c.number)
          << std::strerror(c.errnoValue) << " at step " << static_cast<int>(step);
    }
  }
}

// No room on the device is "Disk full" when bytes go out, but a refused create when the file
// could not even be made.
TEST(ErrorNumberFor, NoRoomDependsOnTheStep) {
  struct Case {
    int errnoValue;
    FileStep step;
    int number;
  };
  const Case cases[] = {
      {host::nothingWritten, FileStep::write, 61},
      {ENOSPC, FileStep::write, 61},
      {EDQUOT, FileStep::write, 61},
      {EFBIG, FileStep::write, 61},
      {ENOSPC, FileStep::close, 61},
      {EDQUOT, FileStep::close, 61},
      {ENOSPC, FileStep::createInput, 75},
      {ENOSPC, FileStep::createOutput, 75},
      {EDQUOT, FileStep::createInput, 75},
      {EDQUOT, FileStep::createOutput, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorNumberFor(c.step, c.errnoValue), c.number)
        << std::strerror(c.errnoValue) << " at step " << static_cast<int>(c.step);
  }
}

}  // namespace
}  // namespace zlt2bin
