// What /proc tells a test about a process it started: its state and the system call it sleeps in.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace host::testing {

// The state letter of /proc/PID/stat ('R', 'S', 'T', 'Z', ...); 'X' once the process is gone.
char processState(pid_t pid);

// The system call the process sleeps or is stopped in, as /proc/PID/syscall shows it: its number
// and arguments; -1 for the number and the first argument while it runs or when it is gone.
struct Blocked {
  long call = -1;
  long firstArgument = -1;
  std::array<unsigned long, 6> arguments{};
};
Blocked blockedIn(pid_t pid);

// True while the process sleeps inside one of the calls (SYS_write, say).
bool sleepsIn(pid_t pid, std::initializer_list<long> calls);

// A signal set of /proc/PID/status ("SigCgt" caught, "SigIgn" ignored, "SigBlk" blocked) as a
// mask, signal n at bit n - 1; 0 when the process is gone.
std::uint64_t signalSet(pid_t pid, std::string_view field);

// True while the process sleeps waiting for input: in a read, or in a poll or select of its
// descriptors. A busy pause runs and so never counts.
bool waitsForInput(pid_t pid);

}  // namespace host::testing
