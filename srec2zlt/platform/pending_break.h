// The pending break: a one-bit mark that the break key's handler sets and the two check points
// read. Platform layer; async-signal-safe.
#pragma once

namespace srec2zlt {

// Sets the mark; called from the SIGINT handler.
void markPendingBreak();

// Reads and clears the mark. It is clear at start.
bool takePendingBreak();

}  // namespace srec2zlt
