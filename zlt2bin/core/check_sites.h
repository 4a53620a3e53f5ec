// The places in the run whose failure ends it. Each names the second half of the code
// location in the error report; the first half is fixed for a run (host::locationHigh).
#pragma once

#include <cstdint>

namespace zlt2bin {

enum class CheckSite : std::uint16_t {
  prompt = 0x0123,
  openInput = 0x01A7,
  openOutput = 0x0215,
  readPair = 0x02C4,
  writeByte = 0x0331,
  closeInput = 0x03B8,
  closeOutput = 0x03E2,
  // An allocation, wherever in the run it failed.
  allocation = 0x0412,
};

}  // namespace zlt2bin
