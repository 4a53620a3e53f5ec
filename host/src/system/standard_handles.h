// Standard input, output and error at start, and whether a handle is the console. Platform
// layer.
#pragma once

namespace host {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (read-only for 0, write-only
// for 1 and 2), so that no file the program opens later takes a standard handle's number: a
// closed standard output then loses its bytes and a closed standard input is at its end at once.
// Call it before anything else opens a file.
void openClosedStandardHandles();

// A handle is the console only when it is this process's controlling terminal; a file, a pipe,
// /dev/null or another terminal is redirected.
bool isConsole(int fd);

}  // namespace host
