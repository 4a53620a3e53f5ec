// The code location a failure report names, XXXX:XXXX in capital hex digits: the first half
// stands for where the system placed the program, the second names the place that checked.
// No system calls, no allocation: safe in a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

inline constexpr std::size_t codeLocationLength = 9;

// The first half, the same for every report of one run: bits of the address the program's code
// is loaded at, which the loader's randomisation varies from run to run.
std::uint16_t locationHigh();

// Writes the codeLocationLength characters of high:low at to.
void putCodeLocation(char* to, std::uint16_t high, std::uint16_t low);

}  // namespace host
