// The pending break: a one-bit mark that the break key's handler sets and the two check points
// read. Platform layer; async-signal-safe.
#pragma once

namespace srec2zlt {

// Sets the mark; called from the SIGINT handler.
void markPendingBreak();

// Reads and clears the mark. It is clear at start.
bool takePendingBreak();

// Reads the mark and leaves it as it is: for the waits that a break cuts short (files.cpp),
// which leave the acting on it to the next check point.
bool breakIsPending();

}  // namespace srec2zlt
