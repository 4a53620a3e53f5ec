// The command-line word rules, file names and the failure report's form.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "command_line.h"
#include "failure_report.h"

namespace srec2zlt {
namespace {

// Both members are std::string, so a case can hold control and high bytes with an explicit length.
struct StemCase {
  std::string commandTail;
  std::string stem;
};

// Bytes up to 32 separate words and all higher ones, 0x80 and 0xFF included, belong to the word,
// so a signed char comparison would fail here. Quotes do not group, a word is cut to 255
// characters, and a tail without a word gives TORB65.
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
  // The leading blank is skipped, so an empty first argument does not select the default stem.
  EXPECT_EQ(stemFrom(commandTail(4, argv)), "prog");
  EXPECT_EQ(commandTail(1, argv), "");
}

TEST(FileNames, ExtensionAppendedUnchangedAndCutTo79) {
  EXPECT_EQ(fileNameFor("prog", ".HEX"), "prog.HEX");
  EXPECT_EQ(fileNameFor("prog.x", ".ZLT"), "prog.x.ZLT");
  // 75 + 4 = 79 characters just fit; one more loses the extension's last letter.
  EXPECT_EQ(fileNameFor(std::string(75, 'a'), ".HEX"), std::string(75, 'a') + ".HEX");
  EXPECT_EQ(fileNameFor(std::string(76, 'a'), ".HEX"), std::string(76, 'a') + ".HE");
  // Nothing of the extension is left, so .HEX and .ZLT would give the same name.
  EXPECT_EQ(fileNameFor(std::string(255, 'a'), ".ZLT"), std::string(79, 'a'));
}

TEST(FailureReport, ThreeDigitsAndAFourByFourLocation) {
  // The text is built from data and size, so no terminating zero is needed.
  const auto text = [](const FailureReport& report) { return std::string(report.data(), report.size()); };
  // The number is decimal, padded to three digits; both location halves are uppercase hex, padded
  // to four, the second chosen by the CheckSite.
  EXPECT_EQ(text(formatFailureReport(2, 0x0ABC, CheckSite::OpenHexFile)), "Runtime error 002 at 0ABC:0046.\r\n");
  EXPECT_EQ(text(formatFailureReport(201, 0xFFFF, CheckSite::PairPosition)), "Runtime error 201 at FFFF:0147.\r\n");
  EXPECT_EQ(text(formatFailureReport(40, 0, CheckSite::ReadLine)), "Runtime error 040 at 0000:00C5.\r\n");
}

}  // namespace
}  // namespace srec2zlt
