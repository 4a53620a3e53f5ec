// A new-handler that never returns. Throwing std::bad_alloc is no way out when memory is this
// short: the exception itself may find no memory, and the runtime then aborts the process.
#include "out_of_memory.h"

#include <new>

#include "ending.h"
#include "error_numbers.h"

namespace srec2zlt {
namespace {

// The ending allocates nothing, so it runs to its end here.
[[noreturn]] void memoryRanOut() {
  endWithError(outOfMemoryError, CheckSite::Allocation);
}

}  // namespace

void endRunWhenMemoryRunsOut() {
  std::set_new_handler(memoryRanOut);
}

}  // namespace srec2zlt
