// The digit rule and the upper-casing of a pair, checked against worked pairs and the digit
// value on both sides of every boundary of the rule; the decoding loop over in-memory files.
#include "pair_decoding.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "decoding_run.h"

namespace zlt2bin {
namespace {

// Upper-cases both bytes before decoding, so 'f' 'f' is decoded as 'F' 'F': 15 * 16 + 15 = 255.
std::int16_t decodeRaw(unsigned char first, unsigned char second) {
  return decodePair(upperCase(first), upperCase(second));
}

// The backquote and '{' lie just outside 'a' to 'z'. 0xE1 and 0xFA are 'a' and 'z' with the top
// bit set, and would change if that bit were ignored.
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

// The expected values follow byte - 55 from 'A' upwards and byte - 48 below it, with no upper
// limit, so the value drops from 16 at '@' to 10 at 'A'. Bytes from 0x80 on count as unsigned:
// 0xFF gives 255 - 55 = 200.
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

// A pair is worth 16 times its first digit value plus its second, and either may be negative: CR
// LF gives -35 * 16 - 38 = -598. The result must stay signed and wider than a byte, since the
// caller tells data from passed-over pairs by its range.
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
  // The added 0x00 has the digit value -48, so the result is 16 times the last byte's value less
  // 48: '3' gives 0, 'I' gives 18 * 16 - 48 = 240 and 'J' gives 256, one too many for a byte.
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

// The loop over an in-memory NAME.zlt: what it puts out, in order, and how many reads it made.
struct LoopRun {
  std::string bytes;
  std::vector<std::int64_t> readOffsets;
  DecodingOutcome outcome;
};

// The defaults switch both failures off: no offset is -1, and no output here grows to SIZE_MAX
// bytes. failOutputAfter is the number of bytes accepted before the next one is refused.
LoopRun runLoop(const std::string& zlt, std::int64_t failReadAt = -1, std::size_t failOutputAfter = SIZE_MAX) {
  LoopRun run;
  const auto readPair = [&](std::int64_t offset, unsigned char(&pair)[2]) {
    // Noted before the failure check, so a failing read counts among the offsets too.
    run.readOffsets.push_back(offset);
    if (offset == failReadAt) return PairRead{0, EIO};
    int got = 0;
    for (std::size_t i = 0; i < 2; ++i) {
      const auto at = static_cast<std::size_t>(offset) + i;
      // Past the end the pair is filled with 0x00, while got counts only bytes that exist: for
      // "4F7" the read at 2 yields '7' and 0x00 with a count of 1.
      pair[i] = at < zlt.size() ? static_cast<unsigned char>(zlt[at]) : 0x00;
      got += at < zlt.size() ? 1 : 0;
    }
    return PairRead{got, 0};
  };
  const auto putByte = [&](unsigned char, unsigned char, unsigned char value, std::int64_t offset) {
    if (run.bytes.size() == failOutputAfter) return ENOSPC;
    // The offset counts bytes put out, not pairs read, so a passed-over pair leaves no gap.
    EXPECT_EQ(offset, static_cast<std::int64_t>(run.bytes.size()));
    run.bytes += static_cast<char>(value);
    return 0;
  };
  run.outcome = decodePairs(readPair, putByte);
  return run;
}

TEST(DecodingLoop, PairsByPositionUntilAReadComesUpShort) {
  struct Case {
    const char* description;
    std::string zlt;
    std::string bytes;
    std::vector<std::int64_t> readOffsets;
  };
  // In the last row G0 is 256 and zz is 35 * 16 + 35 = 595, so only 00 is put out.
  const Case cases[] = {
      {"an empty file still makes one read", "", "", {0}},
      {"CR LF drops out as a pair of its own", "4F79\r\n0A", "\x4F\x79\x0A", {0, 2, 4, 6, 8}},
      {"an even file ends on the empty read after it", "FF", "\xFF", {0, 2}},
      {"a lone last byte is paired with 0x00: 7 and 0x00 make 0x40", "4F7", "\x4F\x40", {0, 2}},
      {"values outside 0..255 are passed over", "G0zz00", std::string(1, '\0'), {0, 2, 4, 6}},
  };
  for (const Case& c : cases) {
    const LoopRun run = runLoop(c.zlt);
    EXPECT_EQ(run.outcome.failed, DecodingOutcome::Failed::Nothing) << c.description;
    EXPECT_EQ(run.bytes, c.bytes) << c.description;
    EXPECT_EQ(run.readOffsets, c.readOffsets) << c.description;
  }
}

TEST(DecodingLoop, TheFirstFailureStopsIt) {
  // The reads at 0 and 2 succeed and the one at 4 fails, which makes three reads and two bytes.
  const LoopRun readFails = runLoop("0102030405", 4);
  EXPECT_EQ(readFails.outcome.failed, DecodingOutcome::Failed::Read);
  EXPECT_EQ(readFails.outcome.error, EIO);
  EXPECT_EQ(readFails.bytes, "\x01\x02");
  EXPECT_EQ(readFails.readOffsets.size(), 3U);

  // The second byte is refused after the read at 2, and no third read may follow.
  const LoopRun outputFails = runLoop("0102030405", -1, 1);
  EXPECT_EQ(outputFails.outcome.failed, DecodingOutcome::Failed::Output);
  EXPECT_EQ(outputFails.outcome.error, ENOSPC);
  EXPECT_EQ(outputFails.bytes, "\x01");
  EXPECT_EQ(outputFails.readOffsets.size(), 2U);
}

}  // namespace
}  // namespace zlt2bin
