#include "proc_readers.h"

#include <sys/syscall.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "test_files.h"

namespace host::testing {

namespace {

std::string procFile(pid_t pid, const char* name) {
  return readFileOrEmpty("/proc/" + std::to_string(pid) + "/" + name);
}

}  // namespace

char processState(pid_t pid) {
  // The command name in parentheses may hold blanks and parentheses itself: the state follows
  // the last ')'.
  const std::string stat = procFile(pid, "stat");
  const std::size_t end = stat.rfind(')');
  return end == std::string::npos || end + 2 >= stat.size() ? 'X' : stat[end + 2];
}

Blocked blockedIn(pid_t pid) {
  // "running" while the process runs; else the call's number and its arguments in hex.
  std::istringstream in(procFile(pid, "syscall"));
  Blocked blocked;
  std::string first;
  if (!(in >> blocked.call >> first)) return {};
  blocked.firstArgument = std::stol(first, nullptr, 16);
  return blocked;
}

bool sleepsIn(pid_t pid, std::initializer_list<long> calls) {
  const long call = blockedIn(pid).call;
  return std::find(calls.begin(), calls.end(), call) != calls.end() && processState(pid) == 'S';
}

std::uint64_t signalSet(pid_t pid, std::string_view field) {
  std::istringstream status(procFile(pid, "status"));
  const std::string wanted = std::string(field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(wanted, 0) == 0) return std::stoull(line.substr(wanted.size()), nullptr, 16);
  return 0;
}

bool waitsForInput(pid_t pid) {
  return sleepsIn(pid, {SYS_read, SYS_ppoll, SYS_poll, SYS_pselect6, SYS_select});
}

}  // namespace host::testing
