// Line splitting: line ends, the 255 cut, Ctrl-Z and the end of the file, fed in every split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "case_names.h"
#include "line_splitter.h"
#include "memory_blocks.h"

namespace srec2zlt {
namespace {

// Parameterised cases show as their descriptions in failure messages (googletest looks the
// printer up in the case's own namespace, so clang-tidy sees no use of it).
using host::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// Splits input in blocks whose ends lie at the given offsets, then the end of the file. The
// input has ended as soon as a block that holds a Ctrl-Z is in, and not before: no block is
// read after that one, and without a Ctrl-Z every byte and the end of the file are read.
template <class OnLine>
void feedInBlocks(LineSplitter& splitter, const std::string& input, const std::vector<std::size_t>& cuts,
                  OnLine onLine) {
  testing::MemoryBlocks blocks(input, testing::blocksEndingAt(cuts));
  EXPECT_TRUE(splitter.splitInput(blocks, onLine));
  EXPECT_TRUE(splitter.inputEnded());
  EXPECT_FALSE(blocks.askedPastEnd());
  const std::size_t ctrlZ = input.find('\x1a');
  if (ctrlZ == std::string::npos) {
    EXPECT_TRUE(blocks.endGiven());
    return;
  }
  const auto cut = std::upper_bound(cuts.begin(), cuts.end(), ctrlZ);
  EXPECT_EQ(blocks.handed(), cut != cuts.end() ? *cut : input.size()) << "read past the block with the Ctrl-Z";
}

std::string textOf(const Line& line) {
  return {reinterpret_cast<const char*>(line.first), line.length};
}

std::vector<std::string> linesOf(const std::string& input, const std::vector<std::size_t>& cuts) {
  std::vector<std::string> lines;
  LineSplitter splitter;
  feedInBlocks(splitter, input, cuts, [&](const Line& line) {
    lines.push_back(textOf(line));
    return true;
  });
  return lines;
}

// Every way to cut the input into two blocks, and byte by byte.
std::vector<std::vector<std::size_t>> everySplit(const std::string& input) {
  std::vector<std::vector<std::size_t>> splits{{}};
  std::vector<std::size_t> bytes;
  for (std::size_t cut = 1; cut < input.size(); ++cut) {
    splits.push_back({cut});
    bytes.push_back(cut);
  }
  splits.push_back(bytes);
  return splits;
}

struct LineCase {
  const char* what;
  std::string input;
  std::vector<std::string> lines;
};

const std::string longLine = std::string(255, 'x');

// Lines of every length from 0 to 70, each ended by a CR alone: their line ends fall at every
// place of the 64-byte steps in which the splitter looks for them, and so do the block ends of
// the splits.
LineCase everyLength() {
  LineCase c{"line ends at every place", "", {}};
  for (std::size_t length = 0; length <= 70; ++length) {
    std::string line(length, static_cast<char>('a' + length % 26));
    c.input += line + "\r";
    c.lines.push_back(std::move(line));
  }
  return c;
}

const LineCase lineCases[] = {
    {"empty file yields no line", "", {}},
    {"end of file ends the last line", "ab", {"ab"}},
    {"CR ends a line", "ab\rcd\r", {"ab", "cd"}},
    {"LF after CR belongs to the line end", "ab\r\ncd\r\n", {"ab", "cd"}},
    {"lone LF is an ordinary character", "ab\ncd\n", {"ab\ncd\n"}},
    {"CR LF LF: second LF starts the next line", "ab\r\n\ncd\r\n", {"ab", "\ncd"}},
    {"LF CR is character and line end", "ab\n\rcd", {"ab\n", "cd"}},
    {"empty lines count", "\r\n\r\r\n", {"", "", ""}},
    {"Ctrl-Z ends the input, its line still counts",
     "ab\r\ncd\x1a"
     "ef\r\n",
     {"ab", "cd"}},
    {"Ctrl-Z at a line start yields no line",
     "ab\r\n\x1a"
     "cd",
     {"ab"}},
    {"Ctrl-Z first: nothing",
     "\x1a"
     "ab\r\n",
     {}},
    {"Ctrl-Z right after CR", "ab\r\x1a\n", {"ab"}},
    {"NUL and 8-bit bytes are characters", std::string("a\0\xff\r", 4), {std::string("a\0\xff", 3)}},
    {"255 characters stay whole", longLine + "\r\nz", {longLine, "z"}},
    {"longer line cut to 255, rest skipped", longLine + "0123456789\r\nz", {longLine, "z"}},
    {"rest skipping stops at the line end, CR alone", longLine + "abc\rz\r", {longLine, "z"}},
    {"Ctrl-Z inside the skipped rest ends the input",
     longLine + "ab\x1a"
                "cd\r\nz",
     {longLine}},
    {"a CR LF in the skipped rest ends it", longLine + std::string(300, 'y') + "\r\nS1", {longLine, "S1"}},
    everyLength(),
};

class LineSplitting : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineSplitting, WholeInput) {
  EXPECT_EQ(linesOf(GetParam().input, {}), GetParam().lines);
}

TEST_P(LineSplitting, EveryTwoBlockSplit) {
  const std::string& input = GetParam().input;
  for (std::size_t cut = 1; cut < input.size(); ++cut)
    EXPECT_EQ(linesOf(input, {cut}), GetParam().lines) << "cut at " << cut;
}

TEST_P(LineSplitting, ByteByByte) {
  const std::string& input = GetParam().input;
  EXPECT_EQ(linesOf(input, everySplit(input).back()), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineSplitting, ::testing::ValuesIn(lineCases), host::testing::caseName);

TEST(LineSplitter, StorageHoldsTheLineOverWhatEarlierLongerLinesLeft) {
  // The storage is asked for at lines 2 and 4 only, so that lines 3 and 4 reach it together
  // whenever they lie in one block.
  const std::string input = "abcdefgh\r\nXYZ\r\n12345\r\nQ\r\n";
  for (const auto& cuts : everySplit(input)) {
    LineSplitter splitter;
    std::vector<std::string> seen;
    int lineNumber = 0;
    feedInBlocks(splitter, input, cuts, [&](const Line&) {
      ++lineNumber;
      if (lineNumber % 2 == 0) seen.emplace_back(reinterpret_cast<const char*>(&splitter.storage().chars[1]), 10);
      return true;
    });
    const std::vector<std::string> expected{std::string("XYZdefgh\0\0", 10),  // zero where no line has reached
                                            std::string("Q2345fgh\0\0", 10)};
    EXPECT_EQ(seen, expected) << cuts.size() << " cuts, the first at " << (cuts.empty() ? 0 : cuts[0]);
  }
}

TEST(LineSplitter, CrAtBlockEndHoldsTheLineUntilTheNextBlock) {
  // The next read belongs to the line (it may carry the line end's LF), not to the test for
  // the end of the input, so the line is handed on only after it.
  LineSplitter splitter;
  testing::MemoryBlocks blocks("ab\r\nc", testing::blocksEndingAt({3, 4}));
  std::vector<std::size_t> readsBeforeLine;
  EXPECT_TRUE(splitter.splitInput(blocks, [&](const Line&) {
    readsBeforeLine.push_back(blocks.betweenLines().size());
    return true;
  }));
  EXPECT_EQ(readsBeforeLine, (std::vector<std::size_t>{2, 4}));
  // "ab\r" at the start; "\n" in the line; "c" at the start; the end of the file in the line.
  EXPECT_EQ(blocks.betweenLines(), (std::vector<bool>{true, false, true, false}));
}

TEST(LineSplitter, StopsAtOnceWhenTheLineFails) {
  const std::string input = "a\rbb\rccc\r\n";
  for (std::size_t blockSize : {std::size_t{1}, input.size()}) {
    LineSplitter splitter;
    testing::MemoryBlocks blocks(input, testing::blocksOf(blockSize));
    std::vector<std::size_t> lengths;
    const bool goOn = splitter.splitInput(blocks, [&](const Line& line) {
      lengths.push_back(line.length);
      return line.length < 2;
    });
    EXPECT_FALSE(goOn);
    EXPECT_EQ(lengths, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(blocks.handed(), blockSize == 1 ? 6 : input.size()) << "no block is read after the failing line";
  }
}

}  // namespace
}  // namespace srec2zlt
