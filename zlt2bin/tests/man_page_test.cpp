// The texts the man page quotes from the program, exact at every width the page is read at:
// no justification may widen their blanks, and no line break or hyphen may split them.
#include <gtest/gtest.h>

#include <string>

#include "man_page.h"

namespace zlt2bin {
namespace {

using host::testing::ManRenderer;

TEST(ManPage, QuotedTextsAreExactAtEveryWidth) {
  const std::string quoted[] = {
      "\"Vpisi ime fajla, ki ga hoces pretvoriti (brez ekstenzije) \"",
      "\"Redo from start\"",
      "\"Input past end of file\"",
      "\"Path/File access error\"",
      "\"Disk full\"",
      "text in module TORB     at address xxxx:xxxx",
      "\"Hit any key to return to system\"",
      "\" in module TORB \"",
      "\"Bad file name\"",
      "4F 79",
  };
  bool rendered = false;
  for (const ManRenderer renderer : {ManRenderer::man, ManRenderer::mandoc}) {
    if (!host::testing::rendererPresent(renderer)) continue;
    rendered = true;
    for (const int width : {60, 72, 80, 100, 132}) {
      const std::string page = host::testing::renderManPage(renderer, MAN_PAGE, width);
      ASSERT_NE(page.find("zlt2bin"), std::string::npos) << nameOf(renderer) << " rendered nothing";
      for (const std::string& text : quoted) {
        EXPECT_NE(page.find(text), std::string::npos) << nameOf(renderer) << " at " << width << ": " << text;
      }
    }
  }
  if (!rendered) GTEST_SKIP() << "needs man (with groff) or mandoc";
}

}  // namespace
}  // namespace zlt2bin
