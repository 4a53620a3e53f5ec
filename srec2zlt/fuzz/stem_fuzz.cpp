// Fuzz target: the command-line words. The input, split at its NUL bytes, is the argument
// vector (an argument cannot hold a NUL). Checks the joined tail, the stem (the first word of
// characters above 32, cut to 255, or TORB65 without one) and the file names formed from it
// against a plain reading of the same words.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "property_broken.h"

using namespace srec2zlt;

namespace {

using host::testing::fail;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"srec2zlt"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (size > 0) words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);

  const std::string tail = commandTail(static_cast<int>(words.size()), argv.data());
  std::string expectedTail;
  for (std::size_t i = 1; i < words.size(); ++i) expectedTail += (i > 1 ? " " : "") + words[i];
  if (tail != expectedTail) fail("the tail is not the arguments joined by blanks");

  const std::string stem = stemFrom(tail);
  if (stem.empty()) fail("empty stem");
  if (stem.size() > 255) fail("stem longer than 255");
  for (const char c : stem) {
    if (static_cast<unsigned char>(c) <= 32) fail("stem holds a byte of 32 or below");
  }

  // The first run of bytes above 32 in the tail.
  std::string firstWord;
  std::size_t i = 0;
  while (i < tail.size() && static_cast<unsigned char>(tail[i]) <= 32) ++i;
  while (i < tail.size() && static_cast<unsigned char>(tail[i]) > 32) firstWord += tail[i++];
  const std::string expectedStem = firstWord.empty() ? std::string("TORB65") : firstWord.substr(0, 255);
  if (stem != expectedStem) fail("the stem is not the first word cut to 255");

  for (const char* extension : {".HEX", ".ZLT"}) {
    const std::string name = fileNameFor(stem, extension);
    if (name != (stem + extension).substr(0, 79)) fail("the file name is not stem + extension cut to 79");
  }
  return 0;
}
