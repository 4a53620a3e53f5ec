// What a failed allocation does: it ends the run with "Out of memory" instead of throwing.
// Platform layer.
#pragma once

#include "session.h"

namespace zlt2bin {

// From now on an allocation that fails ends the run with error 7. Call it first with nullptr
// (the report alone is written and the process ends), then again once the session is built:
// then the run ends through endWithError, with the files closed and the closing prompt, on
// memory kept back for it.
void endRunWhenMemoryRunsOut(Session* session);

}  // namespace zlt2bin
