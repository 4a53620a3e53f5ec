// A new-handler that never returns. Throwing std::bad_alloc is no way out when memory is this
// short: the exception itself may find no memory, and the runtime then aborts the process.
#include "out_of_memory.h"

#include <unistd.h>

#include <cstdlib>
#include <new>

#include "code_location.h"
#include "ending.h"
#include "errno_table.h"
#include "files.h"
#include "messages.h"
#include "terminal.h"
#include "write_all.h"

namespace zlt2bin {
namespace {

// The allocator calls its handler without arguments, so what the handler needs lives here: the
// run to end, and the memory kept back for its ending, given up when the handler runs.
Session* runSession = nullptr;
void* reserve = nullptr;
constexpr std::size_t reserveSize = std::size_t{256} * 1024;
bool ending = false;

// Without a session, or when even the ending ran out: nothing that allocates. The report from a
// fixed buffer, NAME.bin cut, the terminal put back.
[[noreturn]] void endWithoutMemory() {
  char report[failureReportCapacity];
  const std::size_t length = putFailureReport(report, errorOutOfMemory, host::locationHigh(), CheckSite::Allocation);
  (void)cutOutput();
  terminal::restore();
  (void)host::writeAll(STDOUT_FILENO, report, length);
  ::_exit(0);
}

[[noreturn]] void memoryRanOut() {
  if (runSession == nullptr || ending) endWithoutMemory();
  ending = true;
  std::free(reserve);
  reserve = nullptr;
  endWithError(*runSession, errorOutOfMemory, CheckSite::Allocation);
}

}  // namespace

void endRunWhenMemoryRunsOut(Session* session) {
  std::set_new_handler(memoryRanOut);
  if (reserve == nullptr) reserve = std::malloc(reserveSize);
  // Without a reserve the ending could not count on its memory: it takes the bare way.
  runSession = reserve != nullptr ? session : nullptr;
}

}  // namespace zlt2bin
