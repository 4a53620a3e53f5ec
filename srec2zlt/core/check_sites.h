// The places in the run whose failure ends it. Each names the second half of the code
// location in the failure report; the first half is fixed for a run (host::locationHigh).
#pragma once

#include <cstdint>

namespace srec2zlt {

enum class CheckSite : std::uint16_t {
  OpenHexFile = 0x0046,
  CreateZltFile = 0x0071,
  ReadAtEndTest = 0x00A3,
  ReadLine = 0x00C5,
  WriteBlock = 0x0112,
  PairPosition = 0x0147,
  CloseHexFile = 0x01B0,
  WriteLastBlock = 0x01C9,
  CloseZltFile = 0x01D4,
  // An Allocation, wherever in the run it failed.
  Allocation = 0x0203,
};

}  // namespace srec2zlt
