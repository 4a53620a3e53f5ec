// Reading the typed line as the stem: blanks, double quotes, the comma that rejects.
#include "stem_parsing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zlt2bin {
namespace {

struct Case {
  std::string line;
  std::optional<std::string> stem;  // nullopt: rejected, "Redo from start"
};

void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(readStem(c.line), c.stem) << "line [" << c.line << "]";
}

TEST(ReadStem, PlainItem) {
  expectCases({
      {"", ""},
      {"    ", ""},
      {"PROG", "PROG"},
      {"  PROG  ", "PROG"},
      {"prog", "prog"},
      {"MY PROG", "MY PROG"},
      {"  MY  PROG ", "MY  PROG"},
      {"AB\"C\"", "AB\"C\""},  // a double quote only opens at the start of the item
      {"..\\DIR/P.Q", "..\\DIR/P.Q"},
      {"PROG\xFF", "PROG\xFF"},  // code 255 is no blank
      {"\x01PROG\x04", "\x01PROG\x04"},
  });
}

TEST(ReadStem, QuotedItem) {
  expectCases({
      {"\"MY PROG\"", "MY PROG"},
      {"  \"MY PROG\"   ", "MY PROG"},
      {"\"  A,B  \"", "  A,B  "},
      {"\"\"", ""},
      {"\"", ""},
      {"\"PROG", "PROG"},
      {"\"PROG  ", "PROG  "},  // no closing quote: the rest of the line, blanks and all
      {"\"A,B", "A,B"},
  });
}

TEST(ReadStem, RejectedLines) {
  expectCases({
      {"PROG,", std::nullopt},
      {",", std::nullopt},
      {"  ,PROG", std::nullopt},
      {"A,B", std::nullopt},
      {"AB\"C,D\"", std::nullopt},
      {"\"PROG\"X", std::nullopt},
      {"\"PROG\" X", std::nullopt},
      {"\"PROG\",", std::nullopt},
      {"\"A\"\"B\"", std::nullopt},
  });
}

TEST(ReadStem, LongestLineIsKeptWhole) {
  const std::string line(255, 'N');
  EXPECT_EQ(readStem(line), line);
}

}  // namespace
}  // namespace zlt2bin
