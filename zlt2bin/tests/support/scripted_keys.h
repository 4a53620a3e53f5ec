// Keys for the dialogue from a string, byte by byte, as a redirected standard input gives them;
// nothing once the string is used up, as at the input's end.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "dialogue.h"

namespace zlt2bin::testing {

class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(const std::string& bytes) : bytes_(bytes.begin(), bytes.end()) {}
  std::optional<Key> nextKey() override {
    if (bytes_.empty()) return std::nullopt;
    const Key key = static_cast<unsigned char>(bytes_.front());
    bytes_.pop_front();
    return key;
  }

 private:
  std::deque<char> bytes_;
};

}  // namespace zlt2bin::testing
