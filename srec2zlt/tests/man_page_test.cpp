// The texts the man page quotes from the program, exact at every width the page is read at:
// no justification may widen their blanks, and no line break or hyphen may split them.
#include <gtest/gtest.h>

#include <string>

#include "man_page.h"

namespace srec2zlt::testing {
namespace {

using host::testing::ManRenderer;

TEST(ManPage, QuotedTextsAreExactAtEveryWidth) {
  const std::string quoted[] = {
      "\" Pretvorba iz S recordov v ZELTA HEX format \"",
      "\"Runtime error nnn at xxxx:xxxx.\"",
      "\"Bad file name\"",
  };
  for (const ManRenderer renderer : {ManRenderer::man, ManRenderer::mandoc}) {
    if (!host::testing::rendererPresent(renderer)) continue;
    for (const int width : {60, 72, 80, 100, 132}) {
      const std::string page = host::testing::renderManPage(renderer, MAN_PAGE, width);
      ASSERT_NE(page.find("srec2zlt"), std::string::npos) << nameOf(renderer) << " rendered nothing";
      for (const std::string& text : quoted) {
        EXPECT_NE(page.find(text), std::string::npos) << nameOf(renderer) << " at " << width << ": " << text;
      }
    }
  }
}

}  // namespace
}  // namespace srec2zlt::testing
