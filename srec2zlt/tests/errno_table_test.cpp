// The errno table: every row, at the steps where it can arise, and the errno of no row.
#include "errno_table.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "errno_rows.h"

namespace srec2zlt {
namespace {

// One expected translation: the first three fields are the arguments of errorNumberFor, the last
// is the number it must return.
struct ErrorCase {
  FileStep step;
  // Usually an errno; one Write row passes host::nothingWritten instead and expects 101, the same
  // number as ENOSPC there.
  int errnoValue;
  // Tells apart two causes of ENOENT when the input is opened: false expects 2, true expects 3.
  bool directoryMissing;
  int errorNumber;
};

TEST(ErrorNumbers, EveryRowOfTheTable) {
  using enum FileStep;
  // The step matters as much as the errno: EIO gives 161 for Read, 160 for Write, Close and
  // EmptyOutput, and stays EIO for CreateOutput. Rows that repeat the errno as the result, such as
  // ELOOP, pin the untranslated case.
  const ErrorCase cases[] = {
      {OpenInput, ENOENT, false, 2},
      {OpenInput, ENOENT, true, 3},
      {CreateOutput, ENOENT, false, 3},
      {OpenInput, ENOTDIR, false, 3},
      {CreateOutput, ENOTDIR, false, 3},
      {OpenInput, EMFILE, false, 4},
      {CreateOutput, ENFILE, false, 4},
      {OpenInput, EACCES, false, 5},
      {CreateOutput, EACCES, false, 5},
      {CreateOutput, EPERM, false, 5},
      {CreateOutput, EISDIR, false, 5},
      {Read, EISDIR, false, 5},
      {CreateOutput, ENOSPC, false, 5},
      {CreateOutput, EDQUOT, false, 5},
      {EmptyOutput, EIO, false, 160},
      {CreateOutput, EIO, false, EIO},
      {EmptyOutput, EACCES, false, 5},
      {EmptyOutput, EROFS, false, 150},
      {CreateOutput, EAGAIN, false, 5},
      {Read, EAGAIN, false, EAGAIN},
      {OpenInput, ENOMEM, false, 203},
      {Read, ENOMEM, false, 203},
      {Write, ENOSPC, false, 101},
      {Close, ENOSPC, false, 101},
      {Write, host::nothingWritten, false, 101},
      {Write, EDQUOT, false, 101},
      {Write, EFBIG, false, 101},
      {CreateOutput, EROFS, false, 150},
      {Write, EROFS, false, 150},
      {OpenInput, ENXIO, false, 151},
      {CreateOutput, ENODEV, false, 151},
      {Read, EIO, false, 161},
      {Write, EIO, false, 160},
      {Close, EIO, false, 160},
      {OpenInput, ELOOP, false, ELOOP},
      {CreateOutput, ETXTBSY, false, ETXTBSY},
      {Write, EPIPE, false, EPIPE},
      {Read, EINVAL, false, EINVAL},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong row; the
  // message identifies it by step and errno.
  for (const ErrorCase& c : cases)
    EXPECT_EQ(errorNumberFor(c.step, c.errnoValue, c.directoryMissing), c.errorNumber)
        << "step " << static_cast<int>(c.step) << " errno " << c.errnoValue;
}

}  // namespace
}  // namespace srec2zlt
