// For parameterised tests of both tools: a case's test name made from its description, so that a
// failure names the case it belongs to.
#pragma once

#include <string>
#include <string_view>

namespace host::testing {

// Letters and digits are kept and every other character becomes '_' (the only other character a
// test name may hold): "a line of 7 characters" gives "a_line_of_7_characters".
inline std::string caseNameOf(std::string_view description) {
  std::string name(description);
  for (char& c : name) {
    const bool kept = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!kept) c = '_';
  }
  return name;
}

}  // namespace host::testing
