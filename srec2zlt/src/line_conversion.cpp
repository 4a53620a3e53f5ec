// Converts one S-record line. Pure; no system calls here.
#include "line_conversion.h"

namespace srec2zlt {

namespace {
constexpr std::size_t shortestRecord = 8;
// Pair j sits at positions 2j - 1 and 2j; j = 127 is the last pair whose second position (254)
// is still within the 255 positions of the line.
constexpr int lastWholePair = 127;
}  // namespace

LineResult convertLine(const LineStorage& line, const HexDigitTable& hexDigits, ZltWriter& output) {
  if (line.length < shortestRecord) return LineResult::converted;
  const int count = 16 * hexDigits[line.chars[3]] + hexDigits[line.chars[4]];
  const int pairLimit = count + 1;
  // Position 1 is not examined: any line whose second character is '1' is a data record.
  if (line.chars[2] != '1') return LineResult::converted;
  if (pairLimit < 5) return LineResult::converted;

  // Pairs 5 .. pairLimit lie side by side from position 9 on: copy them as one run. Positions
  // past the line's length read what the storage still holds.
  const int lastPair = pairLimit < lastWholePair ? pairLimit : lastWholePair;
  output.writePairs(&line.chars[9], static_cast<std::size_t>(lastPair - 4));
  if (pairLimit <= lastWholePair) return LineResult::converted;

  // Pair 128: its first position, 255, is in bounds and written; its second, 256, is not.
  output.writeCharacter(line.chars[maxLineLength]);
  return LineResult::positionBeyondLine;
}

}  // namespace srec2zlt
