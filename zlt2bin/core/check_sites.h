// The places in the run whose failure ends it. Each names the second half of the code
// location in the error report; the first half is fixed for a run (host::locationHigh).
#pragma once

#include <cstdint>

namespace zlt2bin {

enum class CheckSite : std::uint16_t {
  Prompt = 0x0123,
  OpenInput = 0x01A7,
  OpenOutput = 0x0215,
  ReadPair = 0x02C4,
  WriteByte = 0x0331,
  CloseInput = 0x03B8,
  CloseOutput = 0x03E2,
  // An Allocation, wherever in the run it failed.
  Allocation = 0x0412,
};

}  // namespace zlt2bin
