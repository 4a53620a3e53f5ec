// The whole conversion of NAME.HEX into NAME.ZLT: blocks in from a source, ZELTA HEX out to the
// writer. Pure: the source may hand in bytes straight from memory, and the conversion's memory
// stays the same whatever the input.
#pragma once

#include "hex_digit_table.h"
#include "line_conversion.h"
#include "line_splitter.h"
#include "zlt_writer.h"

namespace srec2zlt {

// Reads blocks from source and converts every line they hold, until the input ends
// (LineResult::Converted) or a line fails (the failure, with no block read after it). What the
// writer still holds at the end stays there: the caller decides whether it is handed on.
LineResult convertInput(BlockSource& source, const HexDigitTable& hexDigits, ZltWriter& output);

}  // namespace srec2zlt
