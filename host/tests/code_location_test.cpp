// The code location's nine characters.
#include "code_location.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace host {
namespace {

// Leading zeros must stay: 0x00A3 shows as 00A3, not A3.
TEST(CodeLocation, FourCapitalHexDigitsEachSideOfTheColon) {
  struct Case {
    std::uint16_t high;
    std::uint16_t low;
    const char* shown;
  };
  for (const Case& c : {Case{0x0000, 0x0000, "0000:0000"}, Case{0xABCD, 0x0123, "ABCD:0123"},
                        Case{0xFFFF, 0x00A3, "FFFF:00A3"}, Case{0x1000, 0x0F0E, "1000:0F0E"}}) {
    // The string has its full length beforehand because putCodeLocation gets only a bare pointer;
    // a '?' left over marks a position it did not write.
    std::string location(codeLocationLength, '?');
    putCodeLocation(location.data(), c.high, c.low);
    EXPECT_EQ(location, c.shown);
  }
}

}  // namespace
}  // namespace host
