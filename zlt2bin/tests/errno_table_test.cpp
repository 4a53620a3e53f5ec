// The errno table: every row, at the steps where it can arise, and the fallback.
#include "errno_table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "errno_rows.h"

namespace zlt2bin {
namespace {

constexpr FileStep everyStep[] = {FileStep::OpenInput,    FileStep::CreateInput, FileStep::OpenOutput,
                                  FileStep::CreateOutput, FileStep::Read,        FileStep::Write,
                                  FileStep::Close};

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
      {host::nothingWritten, FileStep::Write, 61},
      {ENOSPC, FileStep::Write, 61},
      {EDQUOT, FileStep::Write, 61},
      {EFBIG, FileStep::Write, 61},
      {ENOSPC, FileStep::Close, 61},
      {EDQUOT, FileStep::Close, 61},
      {ENOSPC, FileStep::CreateInput, 75},
      {ENOSPC, FileStep::CreateOutput, 75},
      {EDQUOT, FileStep::CreateInput, 75},
      {EDQUOT, FileStep::CreateOutput, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorNumberFor(c.step, c.errnoValue), c.number)
        << std::strerror(c.errnoValue) << " at step " << static_cast<int>(c.step);
  }
}

}  // namespace
}  // namespace zlt2bin
