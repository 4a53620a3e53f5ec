// Where `putText` and `newLine` put their text: into the screen, or, when standard output is
// redirected, as bytes onto standard output.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "pending_output.h"
#include "redirection.h"
#include "screen.h"

namespace zlt2bin {

// The number items of 0..255 with the line end behind them, " 79 \r\n": the tail of every pair
// line, made once by numberItem.
struct PairLineTails {
  static constexpr std::size_t lineEnd = 2;
  std::array<std::array<char, 8>, 256> text{};
  std::array<unsigned char, 256> length{};

  PairLineTails();
};

extern const PairLineTails pairLineTails;

class TextOutput {
 public:
  TextOutput(Screen& screen, PendingOutput& out, const Redirection& redirected)
      : screen_(screen), out_(out), redirected_(redirected) {}

  void putText(std::string_view codes);
  void newLine();
  // The pair line of a written byte, as putText of the pair, putText of the number item of
  // value (0..255) and newLine show it, put together in place. It runs for every byte, between
  // two system calls, so the way to standard output is inline and touches little memory.
  void putPairLine(unsigned char hiChar, unsigned char loChar, int value) {
    if (!redirected_.output) {
      putPairLineOnScreen(hiChar, loChar, value);
      return;
    }
    if (screen_.writeOpen()) screen_.endWrite();
    const auto index = static_cast<std::size_t>(value);
    const std::size_t tailLength = pairLineTails.length[index];
    // As putText puts them: CR and LF become CR LF and code 0 is dropped. Room for both codes
    // as line ends and the tail.
    char* const to = out_.room(4 + sizeof pairLineTails.text[index]);
    std::size_t length = 0;
    for (const unsigned char code : {hiChar, loChar}) {
      if (code == '\r' || code == '\n') {
        to[length++] = '\r';
        to[length++] = '\n';
      } else if (code != 0) {
        to[length++] = static_cast<char>(code);
      }
    }
    std::memcpy(to + length, pairLineTails.text[index].data(), sizeof pairLineTails.text[index]);
    out_.commit(OutputTarget::StandardOutput, length + tailLength);
  }

 private:
  void putPairLineOnScreen(unsigned char hiChar, unsigned char loChar, int value) {
    const auto index = static_cast<std::size_t>(value);
    const std::array<char, 8>& tail = pairLineTails.text[index];
    // The pair's two bytes and the tail without its line end, which putLine adds.
    char line[2 + sizeof tail];
    line[0] = static_cast<char>(hiChar);
    line[1] = static_cast<char>(loChar);
    std::memcpy(line + 2, tail.data(), tail.size());
    screen_.putLine(std::string_view(line, 2 + pairLineTails.length[index] - PairLineTails::lineEnd));
  }

  Screen& screen_;
  PendingOutput& out_;
  const Redirection& redirected_;
  std::string scratch_;
};

// A number as it is printed: a sign position (blank or '-'), the digits without
// leading zeros, one trailing blank. 255 gives " 255 ".
std::string numberItem(int value);

}  // namespace zlt2bin
