// The error numbers the tool raises, the error texts they select, the fixed pieces of every
// ending under numbers of their own, and the layout of the error report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check_sites.h"

namespace zlt2bin {

// The error numbers that the tool raises, from 1 to 255; each selects its text.
inline constexpr int errorOutOfMemory = 7;
inline constexpr int errorDeviceIo = 57;
inline constexpr int errorDiskFull = 61;
inline constexpr int errorInputPastEnd = 62;
inline constexpr int errorBadFileName = 64;
inline constexpr int errorDeviceUnavailable = 68;
inline constexpr int errorPermissionDenied = 70;
inline constexpr int errorAccess = 75;
inline constexpr int errorPathNotFound = 76;

// The other texts sit under numbers above the error numbers' range.
inline constexpr int messageIn = 256;
inline constexpr int messageModule = 257;
inline constexpr int messageAtAddress = 258;
inline constexpr int messageBreak = 259;
inline constexpr int messageHitAnyKey = 260;
inline constexpr int messageRedoFromStart = 261;
inline constexpr int messageUnprintableError = 262;

// The text under that number, or "Unprintable error" when there is none.
std::string_view messageText(int number);

// The error report: CR LF, the error text, " in ", "module ", "TORB" and four blanks,
// " at address ", the code location as XXXX:XXXX in capital hex digits (its second half names
// the check site), CR LF.
std::string formatFailureReport(int errorNumber, std::uint16_t locationHigh, CheckSite site);

// Room for the longest report: the longest text of the table with the fixed pieces.
inline constexpr std::size_t failureReportCapacity = 128;
// The same report written into to, which has room for failureReportCapacity bytes; returns its
// length. Allocates nothing, so the ending for a failed allocation can use it.
std::size_t putFailureReport(char* to, int errorNumber, std::uint16_t locationHigh, CheckSite site);

}  // namespace zlt2bin
