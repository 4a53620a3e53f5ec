// The command-line word rules, file names, the errno table and the failure report's form.
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>

#include "command_line.h"
#include "errno_table.h"
#include "failure_report.h"
#include "write_all.h"

namespace srec2zlt {
namespace {

struct StemCase {
  std::string commandTail;
  std::string stem;
};

TEST(CommandLine, FirstWordIsTheStem) {
  const StemCase cases[] = {
      {"", "TORB65"},
      {"   \t ", "TORB65"},
      {std::string("\x01\x1f \x20", 4), "TORB65"},
      {"prog", "prog"},
      {"  prog  other words", "prog"},
      {"prog\tother", "prog"},
      {"!prog! other", "!prog!"},  // 32 separates, 33 is a character of the word
      {std::string("pr\x7f\x80\xffog\x1fx", 9), std::string("pr\x7f\x80\xffog", 7)},
      {"\"two words\"", "\"two"},
      {"sub\\Prog.x", "sub\\Prog.x"},
      {std::string(300, 'a') + " b", std::string(255, 'a')},
  };
  for (const StemCase& c : cases) EXPECT_EQ(stemFrom(c.commandTail), c.stem) << c.commandTail;
}

TEST(CommandLine, ArgumentsJoinWithBlanks) {
  const char* argv[] = {"srec2zlt", "", "prog", "x"};
  EXPECT_EQ(commandTail(4, argv), " prog x");
  EXPECT_EQ(stemFrom(commandTail(4, argv)), "prog");
  EXPECT_EQ(commandTail(1, argv), "");
}

TEST(FileNames, ExtensionAppendedUnchangedAndCutTo79) {
  EXPECT_EQ(fileNameFor("prog", ".HEX"), "prog.HEX");
  EXPECT_EQ(fileNameFor("prog.x", ".ZLT"), "prog.x.ZLT");
  EXPECT_EQ(fileNameFor(std::string(75, 'a'), ".HEX"), std::string(75, 'a') + ".HEX");
  EXPECT_EQ(fileNameFor(std::string(76, 'a'), ".HEX"), std::string(76, 'a') + ".HE");
  EXPECT_EQ(fileNameFor(std::string(255, 'a'), ".ZLT"), std::string(79, 'a'));
}

struct ErrorCase {
  FileStep step;
  int errnoValue;
  bool directoryMissing;
  int errorNumber;
};

TEST(ErrorNumbers, EveryRowOfTheTable) {
  using enum FileStep;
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
  for (const ErrorCase& c : cases)
    EXPECT_EQ(errorNumberFor(c.step, c.errnoValue, c.directoryMissing), c.errorNumber)
        << "step " << static_cast<int>(c.step) << " errno " << c.errnoValue;
}

TEST(FailureReport, ThreeDigitsAndAFourByFourLocation) {
  const auto text = [](const FailureReport& report) { return std::string(report.data(), report.size()); };
  EXPECT_EQ(text(formatFailureReport(2, 0x0ABC, CheckSite::OpenHexFile)), "Runtime error 002 at 0ABC:0046.\r\n");
  EXPECT_EQ(text(formatFailureReport(201, 0xFFFF, CheckSite::PairPosition)), "Runtime error 201 at FFFF:0147.\r\n");
  EXPECT_EQ(text(formatFailureReport(40, 0, CheckSite::ReadLine)), "Runtime error 040 at 0000:00C5.\r\n");
}

}  // namespace
}  // namespace srec2zlt
