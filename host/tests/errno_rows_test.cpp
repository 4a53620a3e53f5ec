// The look-up both tools' errno tables share: the first row that holds decides.
#include "errno_rows.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace host {
namespace {

enum class Step { Open, Create, Write };

constexpr ErrnoRow table[] = {
    {ENOENT, stepsOf(Step::Open), 3, Directory::Missing},
    {ENOENT, stepsOf(Step::Open, Step::Create), 2},
    {ENOSPC, stepsOf(Step::Create), 5},
    {ENOSPC, anyStep, 101},
    {nothingWritten, stepsOf(Step::Write), 101},
};

TEST(ErrnoRows, FirstRowThatHoldsDecides) {
  struct Case {
    Step step;
    int errnoValue;
    bool directoryMissing;
    std::optional<int> number;
  };
  const Case cases[] = {
      {Step::Open, ENOENT, true, 3},    // the row for a missing directory comes first
      {Step::Open, ENOENT, false, 2},   // it holds only when a directory is missing
      {Step::Create, ENOENT, true, 2},  // nor at a step it does not name
      {Step::Write, ENOENT, false, std::nullopt},
      {Step::Create, ENOSPC, false, 5},  // a row for some steps before one for all
      {Step::Write, ENOSPC, false, 101},
      {Step::Write, nothingWritten, false, 101},
      {Step::Open, nothingWritten, false, std::nullopt},
      {Step::Open, EIO, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorNumberIn(table, c.step, c.errnoValue, c.directoryMissing), c.number)
        << "step " << static_cast<int>(c.step) << " errno " << c.errnoValue << " missing " << c.directoryMissing;
  }
}

}  // namespace
}  // namespace host
