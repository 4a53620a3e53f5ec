// The texts the man page quotes from the program, exact at every width the page is read at:
// no justification may widen their blanks, and no line break or hyphen may split them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "man_page.h"

namespace srec2zlt::testing {
namespace {

TEST(ManPage, QuotedTextsAreExactAtEveryWidth) {
  const std::vector<std::string> quoted = {
      "\" Pretvorba iz S recordov v ZELTA HEX format \"",
      "\"Runtime error nnn at xxxx:xxxx.\"",
      "\"Bad file name\"",
  };
  EXPECT_TRUE(host::testing::quotedTextsExact(MAN_PAGE, "srec2zlt", quoted));
}

}  // namespace
}  // namespace srec2zlt::testing
