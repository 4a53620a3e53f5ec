// Splits NAME.HEX into lines, block by block, whatever the block boundaries. Pure: the caller
// hands in the bytes it has read; no system calls here.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "line_storage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace srec2zlt {

inline constexpr std::uint8_t carriageReturn = 13;
inline constexpr std::uint8_t lineFeed = 10;
inline constexpr std::uint8_t ctrlZ = 26;

// The first CR in [from, to), or nullptr. Lines are short, so the search usually ends in its
// first few 16-byte steps, where a library call would cost more than the search itself.
inline const std::uint8_t* findCarriageReturn(const std::uint8_t* from, const std::uint8_t* to) {
#if defined(__SSE2__)
  const __m128i crs = _mm_set1_epi8(static_cast<char>(carriageReturn));
  for (; to - from >= 16; from += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, crs)));
    if (found != 0) return from + std::countr_zero(found);
  }
#endif
  return static_cast<const std::uint8_t*>(std::memchr(from, carriageReturn, static_cast<std::size_t>(to - from)));
}

// A line as the splitter hands it on: its positions 1 to length are first[0] to
// first[length - 1], in place in the input block or in the line storage. Bytes up to
// first[readable - 1] may be read (never used as positions of this line beyond its length).
struct Line {
  const std::uint8_t* first;
  std::size_t length;
  std::size_t readable;

  std::uint8_t position(std::size_t p) const { return first[p - 1]; }
};

// Where the input comes from, one block at a time: the program's reads of NAME.HEX, or a test's
// bytes in memory.
class BlockSource {
 public:
  // The next block of the input, empty at the end of the file; it stays valid until the next
  // call. betweenLines: no line is begun, so this read is the test for the end of the input;
  // else it reads on in a line.
  virtual std::span<const std::uint8_t> nextBlock(bool betweenLines) = 0;

 protected:
  ~BlockSource() = default;
};

// Line rules: a CR ends a line and an LF right after it belongs to the line end; any other LF is
// an ordinary character. A line is cut to 255 characters and the rest, up to its line end, is
// skipped. A Ctrl-Z ends the input (the characters before it on its line still form a line);
// the end of the file ends the last line. An empty input yields no line.
//
// A line that lies whole inside its block is handed on in place; it reaches the line storage
// only when someone asks for the storage, or when the block is done.
class LineSplitter {
 public:
  // Hands the next block of input to the splitter; an empty block is the end of the file.
  // onLine(const Line&) is called for every complete line and returns false to stop at once
  // (feed then returns false and the splitter must not be fed again).
  template <class OnLine>
  bool feed(std::span<const std::uint8_t> block, OnLine&& onLine);

  // Feeds the splitter every block of the source until the input ends (true) or onLine stops
  // it (false): the read loop of a run.
  template <class OnLine>
  bool splitInput(BlockSource& source, OnLine&& onLine) {
    while (!inputEnded())
      if (!feed(source.nextBlock(atLineStart()), onLine)) return false;
    return true;
  }

  // The line storage with the line being handed on in it: its own characters up to its length,
  // beyond it what earlier, longer lines left. For use while onLine runs.
  const LineStorage& storage() {
    settle();
    return storage_;
  }

  // True once the input is at its end (end of file or Ctrl-Z): no more block is wanted.
  bool inputEnded() const { return state_ == State::Ended; }
  // True between lines, where the next read is the test for the end of the input.
  bool atLineStart() const { return state_ == State::InLine && storage_.length == 0; }

 private:
  // afterCr: a CR ended the last block, so whether an LF follows is not known yet; the line is
  // handed on only once the next block (or the end of the file) shows it.
  enum class State { InLine, AfterCr, Ended };

  // A line of the current block not yet copied into the storage.
  struct InPlace {
    const std::uint8_t* first;
    std::size_t length;
  };

  // Keeps a line handed on in place for the storage. A line as long as an earlier one or longer
  // covers it whole, so only lines that still show somewhere are kept, longest first; there are
  // thus never more than 255 of them.
  void keep(const std::uint8_t* first, std::size_t length) {
    if (length == 0) return;
    std::size_t count = inPlaceCount_;
    while (count > 0 && inPlace_[count - 1].length <= length) --count;
    inPlace_[count] = {first, length};
    inPlaceCount_ = count + 1;
  }

  // Copies the kept lines into the storage, oldest first: the block they lie in is about to
  // go, or the storage is wanted whole.
  void settle() {
    for (std::size_t index = 0; index < inPlaceCount_; ++index)
      std::memcpy(&storage_.chars[1], inPlace_[index].first, inPlace_[index].length);
    inPlaceCount_ = 0;
  }

  // Adds characters to the line being put together in the storage (one that began in an
  // earlier block), up to the 255 positions.
  void append(const std::uint8_t* from, const std::uint8_t* to) {
    const std::size_t room = maxLineLength - storage_.length;
    const auto available = static_cast<std::size_t>(to - from);
    const std::size_t count = available < room ? available : room;
    std::memcpy(&storage_.chars[storage_.length + 1], from, count);
    storage_.length += count;
  }

  template <class OnLine>
  bool handOnStored(OnLine& onLine) {
    const Line line{&storage_.chars[1], storage_.length, maxLineLength + LineStorage::readAhead};
    storage_.length = 0;
    return onLine(line);
  }

  template <class OnLine>
  bool handOnInPlace(const std::uint8_t* first, const std::uint8_t* cr, const std::uint8_t* blockEnd, OnLine& onLine) {
    const auto whole = static_cast<std::size_t>(cr - first);
    const std::size_t length = whole < maxLineLength ? whole : maxLineLength;
    keep(first, length);
    return onLine(Line{first, length, static_cast<std::size_t>(blockEnd - first)});
  }

  LineStorage storage_;  // its length is that of the line being put together there
  std::array<InPlace, maxLineLength> inPlace_;
  std::size_t inPlaceCount_ = 0;
  State state_ = State::InLine;
};

template <class OnLine>
bool LineSplitter::feed(std::span<const std::uint8_t> block, OnLine&& onLine) {
  if (state_ == State::Ended) return true;
  if (block.empty()) {
    const bool linePending = state_ == State::AfterCr || storage_.length > 0;
    state_ = State::Ended;
    return linePending ? handOnStored(onLine) : true;
  }
  const std::uint8_t* next = block.data();
  const std::uint8_t* const blockEnd = block.data() + block.size();
  // Nothing behind a Ctrl-Z is used, so the block ends there.
  const auto* stop = static_cast<const std::uint8_t*>(std::memchr(next, ctrlZ, block.size()));
  const std::uint8_t* const end = stop != nullptr ? stop : blockEnd;
  // Past the CR at cr and an LF right behind it; false when the block ends right behind the
  // CR, as an LF at the start of the next block would still belong to this line end.
  const auto passLineEnd = [&](const std::uint8_t* cr) {
    next = cr + 1;
    if (next == end) return stop != nullptr;
    if (*next == lineFeed) ++next;
    return true;
  };

  if (state_ == State::AfterCr) {
    state_ = State::InLine;
    if (next < end && *next == lineFeed) ++next;
    if (!handOnStored(onLine)) return false;
  } else if (storage_.length > 0) {
    // A line that began in an earlier block is completed in the storage.
    const std::uint8_t* cr = findCarriageReturn(next, end);
    append(next, cr != nullptr ? cr : end);
    if (cr == nullptr) {
      next = end;
    } else if (!passLineEnd(cr)) {
      state_ = State::AfterCr;
      return true;
    } else if (!handOnStored(onLine)) {
      return false;
    }
  }
  while (next < end) {
    const std::uint8_t* first = next;
    const std::uint8_t* cr = findCarriageReturn(first, end);
    if (cr == nullptr) {
      // The line goes on in the next block: it is put together in the storage.
      settle();
      append(first, end);
      break;
    }
    if (!passLineEnd(cr)) {
      settle();
      append(first, cr);
      state_ = State::AfterCr;
      return true;
    }
    if (!handOnInPlace(first, cr, blockEnd, onLine)) return false;
  }
  settle();
  if (stop != nullptr) {
    const bool linePending = storage_.length > 0;
    state_ = State::Ended;
    if (linePending) return handOnStored(onLine);
  }
  return true;
}

}  // namespace srec2zlt
