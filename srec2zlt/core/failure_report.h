// The failure report line. Pure and async-signal-safe: it formats into a fixed array without
// allocating.
#pragma once

#include <array>
#include <cstdint>

#include "check_sites.h"

namespace srec2zlt {

// "Runtime error NNN at XXXX:XXXX." CR LF
inline constexpr std::size_t failureReportLength = 33;
using FailureReport = std::array<char, failureReportLength>;

FailureReport formatFailureReport(int errorNumber, std::uint16_t locationHigh, CheckSite site);

}  // namespace srec2zlt
