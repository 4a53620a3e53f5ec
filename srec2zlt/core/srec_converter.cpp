// Runs the line splitter over the source's blocks into the line conversion.
#include "srec_converter.h"

namespace srec2zlt {

LineResult convertInput(BlockSource& source, const HexDigitTable& hexDigits, ZltWriter& output) {
  LineSplitter splitter;
  LineResult result = LineResult::Converted;
  splitter.splitInput(source, [&](const Line& line) {
    result = convertLine(line, splitter, hexDigits, output);
    return result == LineResult::Converted;
  });
  return result;
}

}  // namespace srec2zlt
