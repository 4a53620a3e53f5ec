// What a failed allocation does: it ends the run with the runtime error for memory that ran out
// instead of throwing. Platform layer.
#pragma once

namespace srec2zlt {

// From now on an allocation that fails ends the run through endWithError with
// outOfMemoryError. Call it first thing: memory can run out at any step.
void endRunWhenMemoryRunsOut();

}  // namespace srec2zlt
