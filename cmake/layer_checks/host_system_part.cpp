// Must not compile: a core file that reaches for host's system part.
#include "code_location.h"
#include "controlling_terminal.h"
