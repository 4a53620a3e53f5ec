// One pass over the tail: the separators skipped, then the word up to the next separator, cut
// to its limit.
#include "command_line.h"

namespace srec2zlt {

namespace {
bool separatesWords(char character) {
  return static_cast<unsigned char>(character) <= 32;
}
}  // namespace

std::string commandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int index = 1; index < argc; ++index) {
    if (index > 1) tail += ' ';
    tail += argv[index];
  }
  return tail;
}

std::string stemFrom(std::string_view commandTail) {
  std::size_t start = 0;
  while (start < commandTail.size() && separatesWords(commandTail[start])) ++start;
  std::size_t end = start;
  while (end < commandTail.size() && !separatesWords(commandTail[end])) ++end;
  if (end == start) return std::string(defaultStem);
  return std::string(commandTail.substr(start, std::min(end - start, maxStemLength)));
}

std::string fileNameFor(std::string_view stem, std::string_view extension) {
  std::string name(stem);
  name += extension;
  if (name.size() > maxFileNameLength) name.resize(maxFileNameLength);
  return name;
}

}  // namespace srec2zlt
