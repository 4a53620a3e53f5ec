// Fuzz target: the typed line read as the file name stem. The verdict and the stem must be
// those of a plain reading: blanks at the start skipped; a double quote there takes the text
// up to the next one (or the line's end), after which only blanks may follow; otherwise the
// text up to the line's end less its trailing blanks, and a comma anywhere rejects the line.
// An accepted stem is a piece of the line, never holds the quote that opened it, and unquoted
// never holds a comma nor starts or ends with a blank.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "property_broken.h"
#include "stem_parsing.h"

using namespace zlt2bin;

namespace {

using host::testing::fail;

std::optional<std::string> reference(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i < line.size() && line[i] == '"') {
    std::string stem;
    for (++i; i < line.size(); ++i) {
      if (line[i] == '"') {
        for (std::size_t k = i + 1; k < line.size(); ++k) {
          if (line[k] != ' ') return std::nullopt;
        }
        return stem;
      }
      stem += line[i];
    }
    return stem;
  }
  std::string stem;
  for (; i < line.size(); ++i) {
    if (line[i] == ',') return std::nullopt;
    stem += line[i];
  }
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  return stem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> stem = readStem(line);
  const std::optional<std::string> expected = reference(line);
  if (stem.has_value() != expected.has_value()) fail("the verdict differs from the reference");
  if (!stem) return 0;
  if (*stem != *expected) fail("the stem differs from the reference");

  if (line.find(*stem) == std::string_view::npos) fail("the stem is not a piece of the line");
  const std::size_t first = line.find_first_not_of(' ');
  const bool quoted = first != std::string_view::npos && line[first] == '"';
  if (quoted) {
    if (stem->find('"') != std::string::npos) fail("a quoted stem holds a double quote");
  } else {
    if (stem->find(',') != std::string::npos) fail("an unquoted stem holds a comma");
    if (!stem->empty() && (stem->front() == ' ' || stem->back() == ' '))
      fail("an unquoted stem starts or ends with a blank");
  }
  return 0;
}
