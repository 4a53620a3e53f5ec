// Error texts and report pieces share one table, searched from its first entry; the report is
// put together from its pieces. No system calls here.
#include "messages.h"

#include <algorithm>

#include "code_location.h"

namespace zlt2bin {
namespace {

struct Message {
  std::uint16_t number;
  std::string_view text;
};

// Searched from the first entry; the first entry with the wanted number is used. The table
// also keeps texts that no step of this tool raises: it is the tool's whole message list, and
// the lookup answers for every number on it.
constexpr Message table[] = {
    {7, "Out of memory"},
    {14, "Out of string space"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {53, "File not found"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Advanced feature unavailable"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {messageIn, " in "},
    {messageModule, "module "},
    {messageAtAddress, " at address "},
    {messageBreak, "*Break*"},
    {messageHitAnyKey, "Hit any key to return to system"},
    {messageRequiresDos, "Requires DOS 2.10 or later"},
    {messageRedoFromStart, "Redo from start"},
    {messageUnprintableError, "Unprintable error"},
};

// The module name field is printed whole, blanks and all.
constexpr std::string_view moduleName = "TORB    ";

const Message* find(int number) {
  for (const Message& message : table) {
    if (message.number == number) return &message;
  }
  return nullptr;
}

}  // namespace

std::string_view messageText(int number) {
  const Message* message = find(number);
  return (message != nullptr ? message : find(messageUnprintableError))->text;
}

std::size_t putFailureReport(char* to, int errorNumber, std::uint16_t locationHigh, CheckSite site) {
  std::size_t length = 0;
  const auto put = [&](std::string_view piece) {
    const std::size_t taken = std::min(piece.size(), failureReportCapacity - length);
    piece.copy(to + length, taken);
    length += taken;
  };
  // Only error numbers select an error text; the report pieces above 255 are not errors.
  const bool isError = errorNumber >= 1 && errorNumber <= 255;
  put("\r\n");
  put(messageText(isError ? errorNumber : messageUnprintableError));
  put(messageText(messageIn));
  put(messageText(messageModule));
  put(moduleName);
  put(messageText(messageAtAddress));
  char location[host::codeLocationLength];
  host::putCodeLocation(location, locationHigh, static_cast<std::uint16_t>(site));
  put({location, sizeof location});
  put("\r\n");
  return length;
}

std::string formatFailureReport(int errorNumber, std::uint16_t locationHigh, CheckSite site) {
  char report[failureReportCapacity];
  return {report, putFailureReport(report, errorNumber, locationHigh, site)};
}

}  // namespace zlt2bin
