// Where `putText` and `newLine` put their text: into the screen, or, when standard output is
// redirected, as bytes onto standard output.
#pragma once

#include <string>
#include <string_view>

#include "pending_output.h"
#include "redirection.h"
#include "screen.h"

namespace zlt2bin {

class TextOutput {
 public:
  TextOutput(Screen& screen, PendingOutput& out, const Redirection& redirected)
      : screen_(screen), out_(out), redirected_(redirected) {}

  void putText(std::string_view codes);
  void newLine();
  // The pair line of a written byte, as putText of the pair, putText of the number item of
  // value (0..255) and newLine show it, put together in place: it runs for every byte.
  void putPairLine(unsigned char hiChar, unsigned char loChar, int value);

 private:
  Screen& screen_;
  PendingOutput& out_;
  const Redirection& redirected_;
  std::string scratch_;
};

// A number as it is printed: a sign position (blank or '-'), the digits without
// leading zeros, one trailing blank. 255 gives " 255 ".
std::string numberItem(int value);

}  // namespace zlt2bin
