// The failure report line and the check sites it names. Pure and async-signal-safe: it formats
// into a fixed array without allocating.
#pragma once

#include <array>
#include <cstdint>

namespace srec2zlt {

// The second half of a report's location: one fixed number per place that checks an outcome.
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
};

// "Runtime error NNN at XXXX:XXXX." CR LF
inline constexpr std::size_t failureReportLength = 33;
using FailureReport = std::array<char, failureReportLength>;

FailureReport formatFailureReport(int errorNumber, std::uint16_t locationHigh, CheckSite site);

}  // namespace srec2zlt
