// The texts in one list under their numbers, looked up by number; the report is put together
// from its pieces.
#include "messages.h"

#include <algorithm>

#include "code_location.h"

namespace zlt2bin {
namespace {

struct Message {
  std::uint16_t number;
  std::string_view text;
};

// A text for every error number the tool raises and for every piece of an ending; any other
// number shows as "Unprintable error".
constexpr Message table[] = {
    {errorOutOfMemory, "Out of memory"},
    {errorDeviceIo, "Device I/O error"},
    {errorDiskFull, "Disk full"},
    {errorInputPastEnd, "Input past end of file"},
    {errorBadFileName, "Bad file name"},
    {errorDeviceUnavailable, "Device unavailable"},
    {errorPermissionDenied, "Permission denied"},
    {errorAccess, "Path/File access error"},
    {errorPathNotFound, "Path not found"},
    {messageIn, " in "},
    {messageModule, "module "},
    {messageAtAddress, " at address "},
    {messageBreak, "*Break*"},
    {messageHitAnyKey, "Hit any key to return to system"},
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
