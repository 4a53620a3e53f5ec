// Converts one S-record line: the data field of an S1 record goes to NAME.ZLT. Pure; no system
// calls here.
#pragma once

#include "hex_digit_table.h"
#include "line_storage.h"
#include "zlt_writer.h"

namespace srec2zlt {

enum class LineResult {
  converted,           // including lines that are skipped
  positionBeyondLine,  // a pair reached position 256: error 201
};

LineResult convertLine(const LineStorage& line, const HexDigitTable& hexDigits, ZltWriter& output);

}  // namespace srec2zlt
