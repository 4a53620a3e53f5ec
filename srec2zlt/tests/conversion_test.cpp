// Conversion of S-record text into ZELTA HEX, fed straight from memory in blocks of any size.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "case_names.h"
#include "memory_blocks.h"
#include "program_runs.h"
#include "srec_converter.h"

namespace srec2zlt {
namespace {

// Parameterised cases show as their descriptions in failure messages (googletest looks the
// printer up in the case's own namespace, so clang-tidy sees no use of it).
using host::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

using testing::zeltaHexOf;

class CollectingSink final : public BlockSink {
 public:
  void takeBlock(std::span<const std::uint8_t> block) override {
    blockSizes.push_back(block.size());
    handed.append(reinterpret_cast<const char*>(block.data()), block.size());
  }
  std::vector<std::size_t> blockSizes;
  std::string handed;
};

struct Converted {
  std::string handed;     // what went to the system in whole blocks
  std::string unwritten;  // what the buffer still held at the end
  LineResult result = LineResult::Converted;
  std::string all() const { return handed + unwritten; }
};

Converted convert(const std::string& input, std::size_t blockSize) {
  const HexDigitTable table = makeHexDigitTable();
  CollectingSink sink;
  ZltWriter writer(sink);
  testing::MemoryBlocks blocks(input, testing::blocksOf(blockSize));
  Converted out;
  out.result = convertInput(blocks, table, writer);
  EXPECT_FALSE(blocks.askedPastEnd());
  for (std::size_t size : sink.blockSizes) EXPECT_EQ(size, fileBufferSize);
  out.handed = sink.handed;
  const auto rest = writer.unwritten();
  out.unwritten.assign(reinterpret_cast<const char*>(rest.data()), rest.size());
  return out;
}

// An S1 record with the data given as characters; the count is worked out, the address and
// checksum are placeholders (never read).
std::string record(const std::string& data, const std::string& type = "S1") {
  char count[3];
  std::snprintf(count, sizeof count, "%02X", static_cast<unsigned>(data.size() / 2 + 3));
  return type + count + "1234" + data + "CS\r\n";
}

std::string pairs(std::size_t count, char first = '0') {
  std::string out;
  for (std::size_t index = 0; index < count; ++index) {
    out += static_cast<char>(first + static_cast<int>(index % 10));
    out += static_cast<char>('A' + index % 6);
  }
  return out;
}

struct ConversionCase {
  const char* what;
  std::string input;
  std::string output;
};

const ConversionCase conversionCases[] = {
    {"example: only S1 data fields, in their own case",
     "S0030000FC\r\nS1070000AABBCCDDEA\r\nS1050004ee11F7\r\nS9030000FC\r\n", "AABBCCDDee11"},
    {"empty input", "", ""},
    {"no S1 records", "S0030000FC\r\nS2080000001122CC\r\nS30900000000AABBCC\r\nS5030001FB\r\nS9030000FC\r\n", ""},
    {"count 07: 4 pairs, no line end", "S1070000AABBCCDDEA\r\n", "AABBCCDD"},
    {"count 03 writes nothing, 04 one pair", "S1030000FC\r\nS1040000AAFB\r\n", "AA"},
    {"32 data bytes: one full line", record(pairs(16)) + record(pairs(16, '5')),
     zeltaHexOf(pairs(16) + pairs(16, '5'))},
    {"33 data bytes", record(pairs(33)), pairs(32) + "\r\n" + pairs(33).substr(64)},
    {"64 data bytes: two full lines", record(pairs(64)), zeltaHexOf(pairs(64))},
    {"16-byte records: every two fill a line", record(pairs(16)) + record(pairs(16, '1')) + record(pairs(16, '2')),
     zeltaHexOf(pairs(16) + pairs(16, '1') + pairs(16, '2'))},
    {"a line of 7 characters is skipped", "S105000\r\nS1040000AAFB\r\n", "AA"},
    {"position 1 is not examined, position 2 must be 1", "s1040000AAFB\r\nX1040000BBFB\r\nS2040000CCFB\r\n", "AABB"},
    {"count digits in lower case", "S10a0000" + pairs(7) + "CS\r\n", pairs(7)},
    {"a count digit that is no hex digit counts 0", "S11Z0000" + pairs(13) + "CS\r\nS1G40000AAFB\r\n",
     pairs(13) + "AA"},
    {"data characters are not checked", "S1070000a b\x01\xffZz!CS\r\n", "a b\x01\xffZz!"},
    {"the length is not compared with the count: leftovers are zero", "S1070000AB\r\n",
     std::string("AB\0\0\0\0\0\0", 8)},
    {"beyond the line's length the storage holds earlier longer lines", "S1070000AABBCCDDEA\r\nS1070000XY\r\n",
     "AABBCCDDXYBBCCDD"},
    {"a line of 300 characters is cut, its rest skipped",
     "S1070000AABBCCDDEA" + std::string(255 - 18, '.') + "S1070000112233445566778899" + std::string(19, '.') +
         "\r\nS1040000EEFB\r\n",
     "AABBCCDDEE"},
    {"Ctrl-Z ends the input",
     "S1040000AAFB\r\nS1040000BB\x1a"
     "CCFB\r\nS1040000DDFB\r\n",
     "AABB"},
    {"CR alone ends lines", "S1040000AAFB\rS1040000BBFB\r", "AABB"},
    {"LF-only line ends read as one line", "S1040000AAFB\nS1040000BBFB\n", "AA"},
    {"CR LF LF shifts the next line by one", "S1040000AAFB\r\n\nS1040000BBFB\r\nS1040000CCFB\r\n", "AACC"},
    {"the last line needs no line end", "S1040000AAFB\r\nS1040000BBFB", "AABB"},
    {"count 7E: 123 pairs, checksum cut", "S17E0000" + pairs(123) + "CS\r\n", zeltaHexOf(pairs(123))},
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, InAnyBlockSize) {
  for (std::size_t blockSize = 1; blockSize <= GetParam().input.size() + 1; ++blockSize) {
    const Converted out = convert(GetParam().input, blockSize);
    EXPECT_EQ(out.result, LineResult::Converted);
    EXPECT_EQ(out.all(), GetParam().output) << "block size " << blockSize;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Conversion, ::testing::ValuesIn(conversionCases), host::testing::caseName);

TEST(ConversionLayout, SizeFollowsPairCount) {
  for (std::size_t pairCount : {0u, 1u, 31u, 32u, 33u, 64u, 100u, 1000u}) {
    std::string input;
    for (std::size_t done = 0; done < pairCount; done += 20)
      input += record(pairs(std::min<std::size_t>(20, pairCount - done)));
    const std::string out = convert(input, fileBufferSize).all();
    EXPECT_EQ(out.size(), 2 * pairCount + 2 * (pairCount / 32)) << pairCount << " pairs";
    for (std::size_t lineStart = 0; lineStart + 66 <= out.size(); lineStart += 66)
      EXPECT_EQ(out.substr(lineStart + 64, 2), "\r\n");
  }
}

TEST(ConversionBounds, Count7FEndsAfterPosition255) {
  // 123 whole pairs, then the character at position 255; position 256 is beyond the line.
  const std::string line = "S17F0000" + pairs(123) + "Q" + "more";
  for (std::size_t blockSize : {std::size_t{1}, fileBufferSize}) {
    const Converted out = convert(line + "\r\nS1040000AAFB\r\n", blockSize);
    EXPECT_EQ(out.result, LineResult::PositionBeyondLine);
    EXPECT_EQ(out.all(), zeltaHexOf(pairs(123)) + "Q");
  }
  EXPECT_EQ(convert("S1FF0000" + pairs(123) + "Z\r\n", fileBufferSize).result, LineResult::PositionBeyondLine);
}

TEST(ConversionBounds, TheBlockFilledRightBeforePosition255GoesOutBeforeTheFailure) {
  // Full lines, a short record, then the failing one, laid out so that its 123 pairs and their
  // line ends fill the first block to its last byte. The character at position 255 starts the
  // next block (every pair starts at an odd output position, so it can never end a block).
  const std::string failing = "S17F0000" + pairs(123) + "Q\r\n";
  std::string input;
  std::string expected;
  while (expected.size() + 66 + zeltaHexOf(pairs(123)).size() <= fileBufferSize) {
    input += record(pairs(32));
    expected += zeltaHexOf(pairs(32));
  }
  std::size_t shortPairs = 0;
  while (expected.size() + zeltaHexOf(pairs(shortPairs, '7') + pairs(123)).size() < fileBufferSize) ++shortPairs;
  ASSERT_LT(shortPairs, 32u);
  input += record(pairs(shortPairs, '7')) + failing;
  expected += zeltaHexOf(pairs(shortPairs, '7') + pairs(123));
  ASSERT_EQ(expected.size(), fileBufferSize);

  const Converted out = convert(input, fileBufferSize);
  EXPECT_EQ(out.result, LineResult::PositionBeyondLine);
  EXPECT_EQ(out.handed, expected);
  EXPECT_EQ(out.unwritten, "Q");  // never handed to the system: the failure drops it
}

TEST(ConversionBlocks, WholeBlocksGoOutAsTheBufferFills) {
  // 10240 bytes = 155 full lines of 66 bytes plus 10 bytes.
  std::string input;
  for (int index = 0; index < 155; ++index) input += record(pairs(32));
  input += record(pairs(5));
  const Converted out = convert(input, 1);
  EXPECT_EQ(out.handed.size(), fileBufferSize);
  EXPECT_TRUE(out.unwritten.empty());
  input += record(pairs(1));
  const Converted more = convert(input, 1);
  EXPECT_EQ(more.handed.size(), fileBufferSize);
  EXPECT_EQ(more.unwritten, pairs(1));
}

long peakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(ConversionMemory, AQuarterGigabyteLineNeedsNoMemory) {
  const HexDigitTable table = makeHexDigitTable();
  CollectingSink sink;
  ZltWriter writer(sink);
  // One line: a count 7E record (the longest that converts whole), then 'F' for 256 MB.
  std::vector<std::uint8_t> first(fileBufferSize, 'F');
  first[1] = '1';
  first[2] = '7';
  first[3] = 'E';
  const std::vector<std::uint8_t> more(fileBufferSize, 'F');
  constexpr int blockCount = 25000;
  // The first block, then blockCount more, then the end of the file.
  class Repeated final : public BlockSource {
   public:
    Repeated(const std::vector<std::uint8_t>& first, const std::vector<std::uint8_t>& more)
        : first_(first), more_(more) {}
    std::span<const std::uint8_t> nextBlock(bool) override {
      ++reads;
      if (reads == 1) return first_;
      if (reads == 2) before = peakResidentKilobytes();  // the line has begun
      return reads <= blockCount + 1 ? std::span<const std::uint8_t>(more_) : std::span<const std::uint8_t>();
    }
    int reads = 0;
    long before = 0;

   private:
    const std::vector<std::uint8_t>& first_;
    const std::vector<std::uint8_t>& more_;
  } blocks(first, more);
  EXPECT_EQ(convertInput(blocks, table, writer), LineResult::Converted);
  EXPECT_EQ(blocks.reads, blockCount + 2);
  EXPECT_EQ(
      sink.handed + std::string(reinterpret_cast<const char*>(writer.unwritten().data()), writer.unwritten().size()),
      zeltaHexOf(std::string(246, 'F')));
  EXPECT_LT(peakResidentKilobytes() - blocks.before, 2048);
}

}  // namespace
}  // namespace srec2zlt
