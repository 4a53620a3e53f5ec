// For parameterised tests of both tools: every case describes itself in a member `what`, and that
// description names the test and stands for the case in a failure message.
#pragma once

#include <ostream>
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

template <class Case>
concept DescribedCase = requires(const Case& c) {
  std::string_view(c.what);
};

// The last argument of INSTANTIATE_TEST_SUITE_P: each test is named after its case's `what`.
inline constexpr auto caseName = [](const auto& caseInfo) { return caseNameOf(caseInfo.param.what); };

// Shows a case as its description where a failure names the parameter, in place of its bytes.
// googletest finds it through a `using host::testing::PrintTo;` in the test's own namespace; being
// constrained, it is chosen over googletest's general printer.
template <DescribedCase Case>
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what;
}

}  // namespace host::testing
