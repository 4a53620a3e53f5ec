// The accepted input line parsed into the file name stem.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zlt2bin {

// The stem the line holds, or nullopt when the line is rejected: a comma outside double
// quotes, or anything but blanks after a closing double quote. A blank is code 32 only;
// the editor never puts a tab into the line, since Tab types blanks.
std::optional<std::string> readStem(std::string_view line);

}  // namespace zlt2bin
