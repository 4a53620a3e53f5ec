// Fuzz target: arbitrary bytes as NAME.HEX, fed to the converter in several block layouts.
//
// Every layout must give exactly what a plain reference reading of the same bytes gives: lines
// cut at CR (an LF right behind it belongs to the line end), the input cut at the first Ctrl-Z,
// lines cut to 255 characters over a storage that keeps what longer lines left behind, the
// count digits read through a hex table of its own, pairs 5..c+1 copied two characters at a
// time, a line end behind every 32nd pair over the whole file, and the stop at the first pair
// that reaches position 256 (its first character still written). The output size must also
// follow from the count fields alone, full blocks must be handed on at 10240 bytes, and the
// converter must say the input ended exactly when the reference does.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "../tests/support/memory_blocks.h"
#include "hex_digit_table.h"
#include "line_conversion.h"
#include "property_broken.h"
#include "srec_converter.h"
#include "zlt_writer.h"

using namespace srec2zlt;

namespace {

using host::testing::fail;

// ---- The reference: one pass over the whole input, character by character. ----

int referenceDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

struct Reference {
  std::string output;
  bool failedAtPosition256 = false;
  long pairs = 0;         // data pairs written whole
  bool halfPair = false;  // the lone first character of the pair that failed
};

Reference referenceRun(const std::uint8_t* data, std::size_t size) {
  Reference ref;
  std::size_t end = size;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 26) {
      end = i;
      break;
    }
  }

  std::vector<std::vector<std::uint8_t>> lines;
  std::vector<std::uint8_t> current;
  for (std::size_t i = 0; i < end; ++i) {
    if (data[i] == 13) {
      lines.push_back(current);
      current.clear();
      if (i + 1 < end && data[i + 1] == 10) ++i;
    } else {
      current.push_back(data[i]);
    }
  }
  if (!current.empty()) lines.push_back(current);

  std::array<std::uint8_t, 256> storage{};  // storage[p] is position p
  int counter = 0;
  for (const auto& whole : lines) {
    const std::size_t length = std::min<std::size_t>(whole.size(), 255);
    for (std::size_t p = 1; p <= length; ++p) storage[p] = whole[p - 1];
    if (length < 8) continue;
    const int count = 16 * referenceDigit(storage[3]) + referenceDigit(storage[4]);
    if (storage[2] != '1') continue;
    const int limit = count + 1;
    for (int j = 5; j <= limit; ++j) {
      const auto first = static_cast<std::size_t>(2 * j - 1);
      const auto second = static_cast<std::size_t>(2 * j);
      if (first > 255) fail("reference: first position beyond 255");  // cannot come first
      ref.output += static_cast<char>(storage[first]);
      if (second > 255) {
        ref.halfPair = true;
        ref.failedAtPosition256 = true;
        return ref;
      }
      ref.output += static_cast<char>(storage[second]);
      ++ref.pairs;
      if (++counter == 32) {
        ref.output += "\r\n";
        counter = 0;
      }
    }
  }
  return ref;
}

// ---- The converter under test. ----

class CollectingSink final : public BlockSink {
 public:
  void takeBlock(std::span<const std::uint8_t> block) override {
    if (block.size() != fileBufferSize) fail("a block handed on is not 10240 bytes");
    handed.append(reinterpret_cast<const char*>(block.data()), block.size());
  }
  std::string handed;
};

struct Run {
  std::string output;
  bool failedAtPosition256 = false;
};

// Converts the input read in blocks whose sizes come from nextSize, by the program's own loop.
Run converterRun(const HexDigitTable& table, const std::uint8_t* data, std::size_t size, std::size_t ctrlZAt,
                 std::function<std::size_t()> nextSize) {
  CollectingSink sink;
  ZltWriter writer(sink);
  testing::MemoryBlocks blocks(std::span(data, size), std::move(nextSize));
  Run run;
  run.failedAtPosition256 = convertInput(blocks, table, writer) == LineResult::PositionBeyondLine;
  if (blocks.askedPastEnd()) fail("a block was read after the end of the file");
  // Unless a line failed, the input ends at the end of the file or as soon as a block holds the
  // Ctrl-Z, and not before.
  if (!run.failedAtPosition256 && blocks.endGiven() == (ctrlZAt < blocks.handed()))
    fail("the input did not end at the Ctrl-Z or the end of the file");
  const auto rest = writer.unwritten();
  if (rest.size() >= fileBufferSize) fail("the buffer holds a whole block");
  run.output = sink.handed;
  run.output.append(reinterpret_cast<const char*>(rest.data()), rest.size());
  return run;
}

void check(const Run& run, const Reference& ref, const char* layout) {
  if (run.failedAtPosition256 != ref.failedAtPosition256) {
    std::fprintf(stderr, "layout %s: error 201 %s\n", layout,
                 run.failedAtPosition256 ? "where the reference has none" : "missing");
    fail("the position bound differs from the reference");
  }
  if (run.output != ref.output) {
    std::size_t at = 0;
    while (at < run.output.size() && at < ref.output.size() && run.output[at] == ref.output[at]) ++at;
    std::fprintf(stderr, "layout %s: %zu bytes, reference %zu, first difference at offset %zu\n", layout,
                 run.output.size(), ref.output.size(), at);
    fail("the output differs from the reference");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const HexDigitTable table = makeHexDigitTable();
  const Reference ref = referenceRun(data, size);

  // The size follows from the pairs alone: 2P characters, a line end per 32 pairs, and the
  // lone character of a failing pair.
  const std::size_t expectedSize =
      static_cast<std::size_t>(2 * ref.pairs + 2 * (ref.pairs / 32)) + (ref.halfPair ? 1 : 0);
  if (ref.output.size() != expectedSize) fail("reference size does not follow from the pair count");

  std::size_t ctrlZAt = size;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 26) {
      ctrlZAt = i;
      break;
    }
  }

  check(converterRun(table, data, size, ctrlZAt, [] { return fileBufferSize; }), ref, "10240");
  check(converterRun(table, data, size, ctrlZAt, [size] { return size; }), ref, "whole");
  check(converterRun(table, data, size, ctrlZAt, [] { return std::size_t{1}; }), ref, "byte by byte");

  // Sizes of 1 to 300 from a generator seeded by the input, so every input has its own layout.
  std::uint32_t state = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) state = (state ^ data[i]) * 16777619u;
  check(converterRun(table, data, size, ctrlZAt,
                     [&state] {
                       state = state * 1103515245u + 12345u;
                       return static_cast<std::size_t>((state >> 16) % 300 + 1);
                     }),
        ref, "mixed");
  // Splits into two blocks right behind a CR, which then waits for the LF of the next block:
  // the first few CRs of the input.
  int splits = 0;
  for (std::size_t i = 0; i < size && splits < 8; ++i) {
    if (data[i] != 13) continue;
    ++splits;
    bool first = true;
    const std::size_t split = i + 1;
    check(converterRun(table, data, size, ctrlZAt,
                       [&first, split, size] {
                         const std::size_t n = first ? split : size;
                         first = false;
                         return n;
                       }),
          ref, "split behind a CR");
  }
  return 0;
}
