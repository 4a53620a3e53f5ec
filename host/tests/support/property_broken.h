// How a fuzz target reports a property of the code under test that an input broke: the
// property on standard error, then abort(), which libFuzzer takes as a finding and keeps the
// input for.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace host::testing {

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace host::testing
