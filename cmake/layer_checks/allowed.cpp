// Compiles: what a core file may include, host's pure part and the standard library.
#include <cerrno>
#include <string>

#include "code_location.h"
#include "errno_rows.h"
