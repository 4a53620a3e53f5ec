// The file name stem from the command line and the file names formed from it. Pure; no system
// calls here.
#pragma once

#include <string>
#include <string_view>

namespace srec2zlt {

inline constexpr std::string_view defaultStem = "TORB65";
inline constexpr std::size_t maxStemLength = 255;
inline constexpr std::size_t maxFileNameLength = 79;

// The command line as one string, as the system keeps it: the arguments joined by blanks.
std::string commandTail(int argc, const char* const* argv);

// The first word (a run of characters with codes above 32; codes 0 to 32 separate words), cut
// to 255 characters; "TORB65" when there is none. Quotes and letter case stay as typed.
std::string stemFrom(std::string_view commandTail);

// The stem followed by the extension, both unchanged, cut to 79 characters.
std::string fileNameFor(std::string_view stem, std::string_view extension);

}  // namespace srec2zlt
