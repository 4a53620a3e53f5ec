// The man page at every width it is read at: the texts it quotes from the program exact (no
// justification may widen their blanks, no line break or hyphen split them), every line within
// the width, and the text left-aligned, without the gaps that justification leaves beside a
// long unbreakable text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "man_page.h"

namespace zlt2bin {
namespace {

const std::vector<std::string> quoted = {
    "\"Vpisi ime fajla, ki ga hoces pretvoriti (brez ekstenzije) \"",
    "Vpisi ime fajla, ki ga hoces pretvoriti (brez ekstenzije) PROG",  // the screen in EXAMPLES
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

TEST(ManPage, QuotedTextsAreExactAtEveryWidth) {
  EXPECT_TRUE(host::testing::quotedTextsExact(MAN_PAGE, "zlt2bin", quoted));
}

TEST(ManPage, FitsEveryWidthLeftAligned) {
  EXPECT_TRUE(host::testing::fitsLeftAligned(MAN_PAGE, quoted));
}

}  // namespace
}  // namespace zlt2bin
