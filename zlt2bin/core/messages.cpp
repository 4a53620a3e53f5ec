// The texts in one list under their numbers, looked up by number; the report is put together
// from its pieces. No system calls here.
#include "messages.h"

#include "code_location.h"
#include "error_mapping.h"

namespace zlt2bin {
namespace {

struct Message {
  std::uint16_t number;
  std::string_view text;
};

// A text for every error number the tool raises and for every piece of an ending; any other
// number shows as "Unprintable error".
constexpr Message table[] = {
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

std::string formatFailureReport(int errorNumber, std::uint16_t locationHigh, CheckSite site) {
  // Only error numbers select an error text; the report pieces above 255 are not errors.
  const bool isError = errorNumber >= 1 && errorNumber <= 255;
  std::string report = "\r\n";
  report += messageText(isError ? errorNumber : messageUnprintableError);
  report += messageText(messageIn);
  report += messageText(messageModule);
  report += moduleName;
  report += messageText(messageAtAddress);
  char location[host::codeLocationLength];
  host::putCodeLocation(location, locationHigh, static_cast<std::uint16_t>(site));
  report.append(location, sizeof location);
  report += "\r\n";
  return report;
}

}  // namespace zlt2bin
