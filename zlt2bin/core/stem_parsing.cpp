// The typed line becomes the stem: one item, either double-quoted or up to the line end.
#include "stem_parsing.h"

namespace zlt2bin {
namespace {

constexpr char blank = ' ';
constexpr char quote = '"';

bool onlyBlanks(std::string_view text) {
  return text.find_first_not_of(blank) == std::string_view::npos;
}

}  // namespace

std::optional<std::string> readStem(std::string_view line) {
  const std::size_t start = line.find_first_not_of(blank);
  if (start == std::string_view::npos) return std::string();
  std::string_view rest = line.substr(start);

  if (rest.front() == quote) {
    rest.remove_prefix(1);
    const std::size_t closing = rest.find(quote);
    // Without a closing quote the stem runs to the end of the line, blanks and all.
    if (closing == std::string_view::npos) return std::string(rest);
    if (!onlyBlanks(rest.substr(closing + 1))) return std::nullopt;
    return std::string(rest.substr(0, closing));
  }

  // Only one item is asked for, so a second one (behind a comma) rejects the line.
  if (rest.find(',') != std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, rest.find_last_not_of(blank) + 1));
}

}  // namespace zlt2bin
