// The whole conversion of NAME.HEX into NAME.ZLT, fed with the input block by block. Pure: it
// can be fed bytes straight from memory, and its memory stays the same whatever the input.
#pragma once

#include <cstdint>
#include <span>

#include "hex_digit_table.h"
#include "line_conversion.h"
#include "line_splitter.h"
#include "zlt_writer.h"

namespace srec2zlt {

class SrecConverter {
 public:
  SrecConverter(const HexDigitTable& hexDigits, ZltWriter& output) : hexDigits_(hexDigits), output_(output) {}

  // Converts every line that the block completes; an empty block is the end of the file.
  // Stops at the first line that fails and reports it.
  LineResult feed(std::span<const std::uint8_t> block);

  bool inputEnded() const { return splitter_.inputEnded(); }
  bool atLineStart() const { return splitter_.atLineStart(); }

 private:
  const HexDigitTable& hexDigits_;
  ZltWriter& output_;
  LineSplitter splitter_;
};

}  // namespace srec2zlt
