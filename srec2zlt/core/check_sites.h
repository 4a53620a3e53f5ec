// The places in the run whose failure ends it. Each names the second half of the code
// location in the failure report; the first half is fixed for a run (host::locationHigh).
#pragma once

#include <cstdint>

namespace srec2zlt {

enum class CheckSite : std::uint16_t {
  openHexFile = 0x0046,
  createZltFile = 0x0071,
  readAtEndTest = 0x00A3,
  readLine = 0x00C5,
  writeBlock = 0x0112,
  pairPosition = 0x0147,
  closeHexFile = 0x01B0,
  writeLastBlock = 0x01C9,
  closeZltFile = 0x01D4,
  // An allocation, wherever in the run it failed.
  allocation = 0x0203,
};

}  // namespace srec2zlt
