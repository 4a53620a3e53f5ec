// Must not compile: a core file that includes a system header.
#include <fcntl.h>

#include "code_location.h"
