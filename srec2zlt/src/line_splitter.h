// Splits NAME.HEX into lines, block by block, whatever the block boundaries. Pure: the caller
// hands in the bytes it has read; no system calls here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "line_storage.h"

namespace srec2zlt {

inline constexpr std::uint8_t carriageReturn = 13;
inline constexpr std::uint8_t lineFeed = 10;
inline constexpr std::uint8_t ctrlZ = 26;

// Line rules: a CR ends a line and an LF right after it belongs to the line end; any other LF is
// an ordinary character. A line is cut to 255 characters and the rest, up to its line end, is
// skipped. A Ctrl-Z ends the input (the characters before it on its line still form a line);
// the end of the file ends the last line. An empty input yields no line.
class LineSplitter {
 public:
  // Hands the next block of input to the splitter; an empty block is the end of the file.
  // onLine(const LineStorage&) is called for every complete line and returns false to stop at
  // once (feed then returns false and the splitter must not be fed again).
  template <class OnLine>
  bool feed(std::span<const std::uint8_t> block, OnLine&& onLine);

  // True once the input is at its end (end of file or Ctrl-Z): no more block is wanted.
  bool inputEnded() const { return state_ == State::ended; }
  // True between lines, where the next read is the test for the end of the input.
  bool atLineStart() const { return state_ == State::inLine && line_.length == 0; }

 private:
  // afterCr: a CR ended the last block, so whether an LF follows is not known yet; the line is
  // handed on only once the next block (or the end of the file) shows it.
  enum class State { inLine, afterCr, ended };

  void append(const std::uint8_t* from, const std::uint8_t* to) {
    const std::size_t room = maxLineLength - line_.length;
    const std::size_t available = static_cast<std::size_t>(to - from);
    const std::size_t count = available < room ? available : room;
    std::memcpy(&line_.chars[line_.length + 1], from, count);
    line_.length += count;
  }

  template <class OnLine>
  bool handOn(OnLine& onLine) {
    const bool goOn = onLine(static_cast<const LineStorage&>(line_));
    line_.length = 0;
    return goOn;
  }

  LineStorage line_;
  State state_ = State::inLine;
};

template <class OnLine>
bool LineSplitter::feed(std::span<const std::uint8_t> block, OnLine&& onLine) {
  if (state_ == State::ended) return true;
  if (block.empty()) {
    const bool linePending = state_ == State::afterCr || line_.length > 0;
    state_ = State::ended;
    return linePending ? handOn(onLine) : true;
  }
  const std::uint8_t* next = block.data();
  const std::uint8_t* end = block.data() + block.size();
  // Nothing behind a Ctrl-Z is used, so the block ends there.
  const auto* stop = static_cast<const std::uint8_t*>(std::memchr(next, ctrlZ, block.size()));
  if (stop != nullptr) end = stop;

  if (state_ == State::afterCr) {
    state_ = State::inLine;
    if (next < end && *next == lineFeed) ++next;
    if (!handOn(onLine)) return false;
  }
  while (next < end) {
    const auto* cr =
        static_cast<const std::uint8_t*>(std::memchr(next, carriageReturn, static_cast<std::size_t>(end - next)));
    if (cr == nullptr) {
      append(next, end);
      break;
    }
    append(next, cr);
    next = cr + 1;
    if (next == end && stop == nullptr) {
      state_ = State::afterCr;
      return true;
    }
    if (next < end && *next == lineFeed) ++next;
    if (!handOn(onLine)) return false;
  }
  if (stop != nullptr) {
    const bool linePending = line_.length > 0;
    state_ = State::ended;
    if (linePending) return handOn(onLine);
  }
  return true;
}

}  // namespace srec2zlt
