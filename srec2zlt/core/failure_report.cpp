// The report is a fixed pattern with the digits put into place, so formatting it allocates
// nothing and makes no system call.
#include "failure_report.h"

#include <cstring>

#include "code_location.h"

namespace srec2zlt {

FailureReport formatFailureReport(int errorNumber, std::uint16_t locationHigh, CheckSite site) {
  FailureReport report;
  static constexpr char pattern[] = "Runtime error 000 at 0000:0000.\r\n";
  static_assert(sizeof pattern - 1 == failureReportLength);
  std::memcpy(report.data(), pattern, failureReportLength);
  const int number = errorNumber % 1000;
  report[14] = static_cast<char>('0' + number / 100);
  report[15] = static_cast<char>('0' + number / 10 % 10);
  report[16] = static_cast<char>('0' + number % 10);
  host::putCodeLocation(&report[21], locationHigh, static_cast<std::uint16_t>(site));
  return report;
}

}  // namespace srec2zlt
