// Line reading: line ends, the 255 cut, Ctrl-Z and the end of the file, fed in every split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_reader.h"

namespace srec2zlt {
namespace {

// Runs hand-written inputs through a LineReader and compares the lines its callback receives with
// the expected ones. linesOf cuts an input into blocks, feeds them in order and closes with an
// empty block as the end of the file. The parameterised tests send one table of cases through it
// whole, split in two at every inner offset, and byte by byte, so a result that depends on where a
// block ends shows up. The remaining tests drive a reader directly to look at leftover storage,
// the wait after a CR and the stop on a failing line.
std::span<const std::uint8_t> bytesOf(const std::string& text, std::size_t from, std::size_t count) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()) + from, count};
}

// Feeds input in blocks whose ends lie at the given offsets, then the end of the file.
std::vector<std::string> linesOf(const std::string& input, const std::vector<std::size_t>& cuts) {
  std::vector<std::string> lines;
  LineReader reader;
  auto collect = [&](const LineStorage& line) {
    // Characters start at index 1 of the storage. They are copied out because the reader writes
    // later lines over the same storage.
    lines.emplace_back(reinterpret_cast<const char*>(&line.at[1]), line.length);
    return true;
  };
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    // A Ctrl-Z in an earlier block has already ended the input, so the later blocks are held back.
    if (reader.inputEnded()) break;
    // A cut at 0 or a repeated cut would make an empty block, which the reader takes for the end
    // of the file.
    if (cut > from) reader.feed(bytesOf(input, from, cut - from), collect);
    from = cut;
  }
  if (!reader.inputEnded() && from < input.size()) reader.feed(bytesOf(input, from, input.size() - from), collect);
  // This empty block releases a last line without a line end, and also one whose CR was the last
  // byte fed: in "ab\rcd\r" it hands over "cd".
  if (!reader.inputEnded()) reader.feed({}, collect);
  EXPECT_TRUE(reader.inputEnded());
  return lines;
}

struct LineCase {
  const char* what;
  std::string input;
  std::vector<std::string> lines;
};

// Must stay above lineCases: both are initialised at run time in order of definition, and the
// table copies this string.
const std::string longLine = std::string(255, 'x');

// Literals are split after \x1a where a hex digit follows, since the escape would otherwise
// swallow it. In "\r\n\r\r\n" the line ends are CR LF, CR and CR LF, hence three empty lines.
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
};

// Found by googletest through the namespace of LineCase; failures then show the description
// instead of raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.what;
}

class LineReading : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReading, WholeInput) {
  EXPECT_EQ(linesOf(GetParam().input, {}), GetParam().lines);
}

TEST_P(LineReading, EveryTwoBlockSplit) {
  const std::string& input = GetParam().input;
  // An empty input has no inner cut, so nothing is checked here; WholeInput covers it.
  for (std::size_t cut = 1; cut < input.size(); ++cut)
    EXPECT_EQ(linesOf(input, {cut}), GetParam().lines) << "cut at " << cut;
}

TEST_P(LineReading, ByteByByte) {
  const std::string& input = GetParam().input;
  std::vector<std::size_t> cuts;
  // The cuts stop before the last byte, which linesOf feeds as the remainder.
  for (std::size_t cut = 1; cut < input.size(); ++cut) cuts.push_back(cut);
  EXPECT_EQ(linesOf(input, cuts), GetParam().lines);
}

// Tests are named by index because the descriptions hold blanks and punctuation, which googletest
// does not accept in test names.
INSTANTIATE_TEST_SUITE_P(Cases, LineReading, ::testing::ValuesIn(lineCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(LineReader, StorageKeepsWhatEarlierLongerLinesLeft) {
  LineReader reader;
  std::vector<std::string> seen;
  const std::string input = "abcdefgh\r\nXY\r\n";
  reader.feed(bytesOf(input, 0, input.size()), [&](const LineStorage& line) {
    // Ten characters are read whatever the line's length, to show what lies beyond its end.
    seen.emplace_back(reinterpret_cast<const char*>(&line.at[1]), 10);
    return true;
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::string("abcdefgh\0\0", 10));  // zero where no line has reached yet
  // "XY" replaces only the first two characters, so "cdefgh" remains from the line before.
  EXPECT_EQ(seen[1], std::string("XYcdefgh\0\0", 10));
}

TEST(LineReader, CrAtBlockEndHoldsTheLineUntilTheNextBlock) {
  // The next read belongs to the line (it may carry the line end's LF), not to the test for
  // the end of the input, so the line is handed on only after it.
  LineReader reader;
  int lines = 0;
  auto count = [&](const LineStorage&) { return ++lines, true; };
  const std::string input = "ab\r\nc";
  reader.feed(bytesOf(input, 0, 3), count);
  EXPECT_EQ(lines, 0);
  EXPECT_FALSE(reader.atLineStart());
  reader.feed(bytesOf(input, 3, 1), count);
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(reader.atLineStart());
  reader.feed(bytesOf(input, 4, 1), count);
  EXPECT_FALSE(reader.atLineStart());
}

TEST(LineReader, StopsAtOnceWhenTheLineFails) {
  LineReader reader;
  std::vector<std::size_t> lengths;
  const std::string input = "a\rbb\rccc\r\n";
  const bool goOn = reader.feed(bytesOf(input, 0, input.size()), [&](const LineStorage& line) {
    lengths.push_back(line.length);
    // The length 2 of "bb" returns false, so "ccc" never reaches the callback although it lies in
    // the same block.
    return line.length < 2;
  });
  EXPECT_FALSE(goOn);
  EXPECT_EQ(lengths, (std::vector<std::size_t>{1, 2}));
}

}  // namespace
}  // namespace srec2zlt
