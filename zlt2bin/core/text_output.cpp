// Standard output gets the text as bytes; the screen takes its codes as they are.
#include "text_output.h"

#include <array>
#include <cstring>

namespace zlt2bin {

PairLineTails::PairLineTails() {
  for (int value = 0; value < 256; ++value) {
    const std::string tail = numberItem(value) + "\r\n";
    const auto index = static_cast<std::size_t>(value);
    std::memcpy(text[index].data(), tail.data(), tail.size());
    length[index] = static_cast<unsigned char>(tail.size());
  }
}

const PairLineTails pairLineTails;

void TextOutput::putText(std::string_view codes) {
  if (!redirected_.output) {
    screen_.putText(codes);
    return;
  }
  // On standard output every code is one byte, except that CR and LF each become the line
  // end CR LF and code 0 is dropped. What the screen got before is a write of its own.
  screen_.endWrite();
  scratch_.clear();
  for (char c : codes) {
    if (c == '\r' || c == '\n') {
      scratch_.append("\r\n");
    } else if (c != '\0') {
      scratch_.push_back(c);
    }
  }
  out_.toStandardOutput(scratch_);
}

void TextOutput::newLine() {
  if (redirected_.output) {
    screen_.endWrite();
    out_.toStandardOutput("\r\n");
  } else {
    screen_.newLine();
  }
}

std::string numberItem(int value) {
  std::string item(1, value < 0 ? '-' : ' ');
  item.append(std::to_string(value < 0 ? -static_cast<long>(value) : value));
  item.push_back(' ');
  return item;
}

}  // namespace zlt2bin
