// Every way a run ends once it has started: after a failure, on the break key at the prompt,
// and after the last pair. None of them returns; each puts the terminal back and exits with
// status 0.
#pragma once

#include "check_sites.h"
#include "session.h"

namespace zlt2bin {

[[noreturn]] void endWithError(Session& session, int errorNumber, CheckSite site);
[[noreturn]] void endOnBreak(Session& session);
[[noreturn]] void endNormally(Session& session);

}  // namespace zlt2bin
