// Splitting a name into components at both separators.
#include "path_components.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace host {
namespace {

TEST(PathComponents, BothSeparatorsAndNoEmptyComponents) {
  struct Case {
    std::string_view name;
    std::vector<std::string_view> components;
  };
  // Runs of separators, mixed ones and those at either end add no component: \\a//b\/ gives just a
  // and b. The names . and .. come through as components, not resolved.
  const Case cases[] = {
      {"", {}},
      {"/", {}},
      {"NAME", {"NAME"}},
      {"a\\b/c", {"a", "b", "c"}},
      {"\\\\a//b\\/", {"a", "b"}},
      {"./..\\x", {".", "..", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(pathComponents(c.name), c.components) << c.name;
}

}  // namespace
}  // namespace host
