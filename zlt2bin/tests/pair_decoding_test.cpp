// The digit rule and the upper-casing of a pair, checked against worked pairs and the digit
// value on both sides of every boundary of the rule.
#include "pair_decoding.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zlt2bin {
namespace {

std::int16_t decodeRaw(unsigned char first, unsigned char second) {
  return decodePair(upperCase(first), upperCase(second));
}

TEST(UpperCase, ChangesOnlyAsciiSmallLetters) {
  struct Case {
    unsigned char in;
    unsigned char out;
  };
  const Case cases[] = {
      {'a', 'A'}, {'f', 'F'}, {'z', 'Z'},   {'A', 'A'},   {'Z', 'Z'},   {'`', '`'},   {'{', '{'},
      {'@', '@'}, {'0', '0'}, {0x00, 0x00}, {0x7F, 0x7F}, {0xE1, 0xE1}, {0xFA, 0xFA}, {0xFF, 0xFF},
  };
  for (const Case& c : cases) EXPECT_EQ(upperCase(c.in), c.out) << "byte " << int(c.in);
}

TEST(DigitValue, FollowsTheLetterOrDecimalRuleAtEveryBoundary) {
  struct Case {
    unsigned char byte;
    int value;
  };
  const Case cases[] = {
      {0x00, -48}, {'\n', -38}, {'\r', -35}, {' ', -16}, {'/', -1},   {'0', 0},  {'9', 9},
      {':', 10},   {'?', 15},   {'@', 16},   {'A', 10},  {'F', 15},   {'Z', 35}, {'[', 36},
      {0x60, 41},  {'{', 68},   {0x7F, 72},  {0x80, 73}, {0xFF, 200},
  };
  for (const Case& c : cases) EXPECT_EQ(digitValue(c.byte), c.value) << "byte " << int(c.byte);
}

TEST(DecodePair, WorkedPairs) {
  struct Case {
    unsigned char hi;
    unsigned char lo;
    int value;
  };
  const Case cases[] = {
      {'4', 'F', 79},   {'f', 'f', 255}, {'0', '0', 0},    {'\r', '\n', -598}, {0x00, 0x00, -816},
      {'G', '0', 256},  {'0', 'G', 16},  {'1', ' ', 0},    {':', '0', 160},    {'?', 'F', 255},
      {0x40, '0', 256}, {'a', 'B', 171}, {'C', '\r', 157}, {'\n', 'D', -595},  {0xFF, 0xFF, 3400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeRaw(c.hi, c.lo), c.value) << "pair " << int(c.hi) << " " << int(c.lo);
  }
}

// An odd-length input pairs its last byte with 0x00: only '3'..'9', ':'..'@', 'A'..'I' (and
// their small letters) land in 0..255.
TEST(DecodePair, LoneTrailingByteWithAddedZero) {
  struct Case {
    unsigned char last;
    int value;
  };
  const Case cases[] = {
      {'4', 0x10}, {'3', 0x00}, {'9', 96},  {':', 112}, {'@', 208}, {'F', 0xC0}, {'I', 0xF0},
      {'i', 0xF0}, {'e', 176},  {'0', -48}, {'1', -32}, {'2', -16}, {'J', 256},  {'j', 256},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeRaw(c.last, 0x00), c.value) << "byte " << c.last;
}

}  // namespace
}  // namespace zlt2bin
