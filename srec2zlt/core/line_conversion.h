// Converts one S-record line: the data field of an S1 record goes to NAME.ZLT. Pure; no system
// calls here. Inline, as it runs once for every line of the input.
#pragma once

#include <cstddef>

#include "hex_digit_table.h"
#include "line_splitter.h"
#include "line_storage.h"
#include "zlt_writer.h"

namespace srec2zlt {

enum class LineResult {
  Converted,           // including lines that are skipped
  PositionBeyondLine,  // a pair reached position 256: error 201
};

inline constexpr std::size_t shortestRecord = 8;
// Pair j sits at positions 2j - 1 and 2j; j = 127 is the last pair whose second position (254)
// is still within the 255 positions of the line.
inline constexpr int lastWholePair = 127;

static_assert(LineStorage::readAhead >= ZltWriter::readAhead, "pairs are copied in whole chunks");

// Pairs 5 .. pairLimit of the storage, and the stop at position 256.
inline LineResult convertStored(const LineStorage& storage, int pairLimit, ZltWriter& output) {
  // Pairs 5 .. pairLimit lie side by side from position 9 on: copy them as one run. Positions
  // past the line's length read what the storage still holds.
  const int lastPair = pairLimit < lastWholePair ? pairLimit : lastWholePair;
  output.writePairs(&storage.chars[9], static_cast<std::size_t>(lastPair - 4));
  if (pairLimit <= lastWholePair) return LineResult::Converted;

  // Pair 128: its first position, 255, is in bounds and written; its second, 256, is not.
  output.writeCharacter(storage.chars[maxLineLength]);
  return LineResult::PositionBeyondLine;
}

// The splitter gives the line storage when the record reaches beyond its own line.
inline LineResult convertLine(const Line& line, LineSplitter& splitter, const HexDigitTable& hexDigits,
                              ZltWriter& output) {
  if (line.length < shortestRecord) return LineResult::Converted;
  const int count = 16 * hexDigits[line.position(3)] + hexDigits[line.position(4)];
  const int pairLimit = count + 1;
  // Position 1 is not examined: any line whose second character is '1' is a data record.
  if (line.position(2) != '1') return LineResult::Converted;
  if (pairLimit < 5) return LineResult::Converted;

  // The usual record: its pairs all lie within its own line, which can be copied from in place.
  const std::size_t lastPosition = 2 * static_cast<std::size_t>(pairLimit);
  if (pairLimit <= lastWholePair && lastPosition <= line.length &&
      lastPosition + ZltWriter::readAhead <= line.readable) {
    output.writePairs(&line.first[8], static_cast<std::size_t>(pairLimit - 4));
    return LineResult::Converted;
  }
  return convertStored(splitter.storage(), pairLimit, output);
}

}  // namespace srec2zlt
