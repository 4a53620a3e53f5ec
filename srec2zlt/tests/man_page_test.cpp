// The man page at every width it is read at: the texts it quotes from the program exact (no
// justification may widen their blanks, no line break or hyphen split them), every line within
// the width, and the text left-aligned, without the gaps that justification leaves beside a
// long unbreakable text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "man_page.h"

namespace srec2zlt::testing {
namespace {

const std::vector<std::string> quoted = {
    "\" Pretvorba iz S recordov v ZELTA HEX format \"",
    "\"Runtime error nnn at xxxx:xxxx.\"",
    "\"Bad file name\"",
};

TEST(ManPage, QuotedTextsAreExactAtEveryWidth) {
  EXPECT_TRUE(host::testing::quotedTextsExact(MAN_PAGE, "srec2zlt", quoted));
}

TEST(ManPage, FitsEveryWidthLeftAligned) {
  EXPECT_TRUE(host::testing::fitsLeftAligned(MAN_PAGE, quoted));
}

}  // namespace
}  // namespace srec2zlt::testing
