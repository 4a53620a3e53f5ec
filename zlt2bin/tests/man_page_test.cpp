// The texts the man page quotes from the program, exact at every width the page is read at:
// no justification may widen their blanks, and no line break or hyphen may split them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "man_page.h"

namespace zlt2bin {
namespace {

TEST(ManPage, QuotedTextsAreExactAtEveryWidth) {
  const std::vector<std::string> quoted = {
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
  EXPECT_TRUE(host::testing::quotedTextsExact(MAN_PAGE, "zlt2bin", quoted));
}

}  // namespace
}  // namespace zlt2bin
