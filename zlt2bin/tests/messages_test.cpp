// Every text under its number, byte for byte, and the exact layout of the error report.
#include "messages.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zlt2bin {
namespace {

// Comparing string views checks length as well as characters, so the blanks that belong to a
// piece, as in " in " and " at address ", must be there exactly.
TEST(MessageText, EveryTextUnderItsNumber) {
  struct Case {
    int number;
    std::string_view text;
  };
  const Case cases[] = {
      {7, "Out of memory"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {messageIn, " in "},
      {messageModule, "module "},
      {messageAtAddress, " at address "},
      {messageBreak, "*Break*"},
      {messageHitAnyKey, "Hit any key to return to system"},
      {messageRedoFromStart, "Redo from start"},
      {messageUnprintableError, "Unprintable error"},
  };
  for (const Case& c : cases) EXPECT_EQ(messageText(c.number), c.text) << "message " << c.number;
}

// A number without a text of its own falls back to the general text. The last one, 65536 + 64, has
// 64 in its low 16 bits, so a look-up that narrowed the number to 16 bits would wrongly find "Bad
// file name".
TEST(MessageText, NumbersWithoutTextAreUnprintable) {
  for (int number : {0, 1, 2, 5, 52, 54, 63, 74, 77, 200, 255, 300, -1, 65536 + 64}) {
    EXPECT_EQ(messageText(number), "Unprintable error") << "message " << number;
  }
}

// Both halves of the address are printed as four upper-case hex digits with leading zeros, so
// 0x000F gives 000F and 0xabcd gives ABCD. For messageIn and messageBreak the report must differ
// from messageText, which does return their texts.
TEST(ErrorReport, ExactBytes) {
  struct Case {
    int errorNumber;
    std::uint16_t high;
    std::uint16_t low;
    std::string_view report;
  };
  const Case cases[] = {
      {76, 0x0A1B, 0x01A7, "\r\nPath not found in module TORB     at address 0A1B:01A7\r\n"},
      {61, 0xBEEF, 0x0331, "\r\nDisk full in module TORB     at address BEEF:0331\r\n"},
      {64, 0x0000, 0x000F, "\r\nBad file name in module TORB     at address 0000:000F\r\n"},
      {62, 0xFFFF, 0xabcd, "\r\nInput past end of file in module TORB     at address FFFF:ABCD\r\n"},
      {200, 0x1234, 0x0005, "\r\nUnprintable error in module TORB     at address 1234:0005\r\n"},
      // The report pieces live in the same table but are no error texts: error numbers end at
      // 255, and " in " is the first piece, at 256.
      {255, 0x0001, 0x0002, "\r\nUnprintable error in module TORB     at address 0001:0002\r\n"},
      {messageIn, 0x0001, 0x0002, "\r\nUnprintable error in module TORB     at address 0001:0002\r\n"},
      {messageBreak, 0x0001, 0x0002, "\r\nUnprintable error in module TORB     at address 0001:0002\r\n"},
      {0, 0x0001, 0x0002, "\r\nUnprintable error in module TORB     at address 0001:0002\r\n"},
  };
  // The cast turns a plain number into a check site, so the rows choose the low half for its
  // digits.
  for (const Case& c : cases)
    EXPECT_EQ(formatFailureReport(c.errorNumber, c.high, static_cast<CheckSite>(c.low)), c.report)
        << "error " << c.errorNumber;
}

}  // namespace
}  // namespace zlt2bin
