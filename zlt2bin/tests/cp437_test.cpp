// Code page 437: the glyphs at the edges of each range, the whole upper half against the C
// library's own converter, the codes typed characters stand for, and that no two codes share
// a glyph (a slip in the table would).
#include "cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

namespace zlt2bin {
namespace {

TEST(Cp437, GlyphsAtTheEdgesOfEachRange) {
  const struct {
    unsigned char code;
    std::string_view glyph;
  } cases[] = {
      {0, " "},   {1, "☺"},   {3, "♥"},   {7, "•"},   {10, "◙"},  {13, "♪"},  {27, "←"},  {31, "▼"},       {32, " "},
      {48, "0"},  {126, "~"}, {127, "⌂"}, {128, "Ç"}, {155, "¢"}, {158, "₧"}, {176, "░"}, {179, "│"},      {196, "─"},
      {219, "█"}, {224, "α"}, {225, "ß"}, {230, "µ"}, {249, "∙"}, {250, "·"}, {254, "■"}, {255, "\u00A0"},
  };
  for (const auto& c : cases) EXPECT_EQ(glyphUtf8(c.code), c.glyph) << "code " << int(c.code);
}

// Codes 32 to 255 as the C library's CP437 converter has them (its codes below 32 and 127 are
// ASCII controls, not the screen's glyphs).
TEST(Cp437, PrintableCodesAgreeWithTheCLibrary) {
  iconv_t converter = iconv_open("UTF-8", "CP437");
  // iconv's own failure value is the pointer -1.
  if (converter == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    GTEST_SKIP() << "no CP437 converter here";
  }
  for (int code = 32; code <= 255; ++code) {
    if (code == 127) continue;
    char in[1] = {static_cast<char>(code)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    ASSERT_NE(iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1));
    EXPECT_EQ(glyphUtf8(static_cast<unsigned char>(code)), std::string_view(out, sizeof out - outLeft))
        << "code " << code;
  }
  iconv_close(converter);
}

TEST(Cp437, EveryCodeButZeroHasAGlyphOfItsOwn) {
  std::set<std::string_view> seen;
  for (int code = 1; code <= 255; ++code) {
    const std::string_view glyph = glyphUtf8(static_cast<unsigned char>(code));
    EXPECT_FALSE(glyph.empty()) << "code " << code;
    EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats the glyph " << glyph;
  }
}

TEST(Cp437, TypedCharactersBecomeTheirCodes) {
  const struct {
    char32_t codePoint;
    int code;
  } cases[] = {
      {U' ', 32},
      {U'A', 65},
      {U'~', 126},
      {U'⌂', 127},
      {U'Ç', 128},
      {U'é', 130},
      {U'ß', 225},
      {U'■', 254},
      {U'\u00A0', 255},
      // The glyphs of the control codes must not type those codes (a heart would break).
      {U'☺', -1},
      {U'♥', -1},
      {U'▼', -1},
      {U'\0', -1},
      {U'\t', -1},
      {U'\r', -1},
      {0x1B, -1},
      {0x7F, -1},
      {0x80, -1},
      {U'€', -1},
      {U'β', -1},
      {0x1F600, -1},
      {0x110000, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437FromCodePoint(c.codePoint), c.code) << "U+" << std::hex << uint32_t(c.codePoint);
  }
}

}  // namespace
}  // namespace zlt2bin
