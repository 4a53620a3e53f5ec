#include "proc_readers.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <string>

#include "file_descriptor.h"

namespace host::testing {

namespace {

// The file's text, empty when it cannot be read. A process that ends while its file is read
// makes the read fail (ESRCH), which a stream would throw on.
std::string procFile(pid_t pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.isOpen()) return {};
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(file.get(), buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      text.clear();
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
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
  blocked.arguments[0] = std::stoul(first, nullptr, 16);
  for (std::size_t index = 1; index < blocked.arguments.size(); ++index) {
    std::string argument;
    if (!(in >> argument)) break;
    blocked.arguments[index] = std::stoul(argument, nullptr, 16);
  }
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
