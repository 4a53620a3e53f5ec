// Feeds input blocks through the line splitter into the line conversion. Pure; no system calls.
#include "srec_converter.h"

namespace srec2zlt {

LineResult SrecConverter::feed(std::span<const std::uint8_t> block) {
  LineResult result = LineResult::converted;
  splitter_.feed(block, [&](const Line& line) {
    result = convertLine(line, splitter_, hexDigits_, output_);
    return result == LineResult::converted;
  });
  return result;
}

}  // namespace srec2zlt
