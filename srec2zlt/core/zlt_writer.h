// The output buffer of NAME.ZLT and the pair counter: lays data pairs out 32 to a line with CR LF
// and hands the bytes on in whole 10240-byte blocks. Pure; the sink decides where blocks go.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace srec2zlt {

inline constexpr std::size_t fileBufferSize = 10240;
inline constexpr int pairsPerLine = 32;

// Receives each full block the moment the buffer fills.
class BlockSink {
 public:
  virtual void takeBlock(std::span<const std::uint8_t> block) = 0;

 protected:
  ~BlockSink() = default;
};

class ZltWriter {
 public:
  // Bytes that writePairs may read past the last pair it copies: it copies in whole chunks of
  // one output line, whatever the number of pairs asked for.
  static constexpr std::size_t readAhead = 2 * static_cast<std::size_t>(pairsPerLine);

  explicit ZltWriter(BlockSink& sink) : sink_(sink) {}
  ZltWriter(const ZltWriter&) = delete;
  ZltWriter& operator=(const ZltWriter&) = delete;

  // Writes pairCount data pairs (2 * pairCount characters, unchanged); readAhead more bytes
  // past the last pair must be readable too. The pair counter runs on over the whole file, so
  // output lines do not follow record boundaries.
  void writePairs(const std::uint8_t* characters, std::size_t pairCount) {
    static constexpr std::uint8_t lineEnd[2] = {13, 10};
    // Copied in whole chunks of one output line: a fixed-size copy is a few moves, and what it
    // copies past the pairs lies beyond used_, to be overwritten by the bytes that follow.
    while (pairCount > 0) {
      std::uint8_t* to = buffer_.data() + used_;
      std::memcpy(to, characters, readAhead);
      const auto room = static_cast<std::size_t>(pairsPerLine - pairCounter_);
      if (pairCount < room) {
        pairCounter_ += static_cast<int>(pairCount);
        advance(2 * pairCount);
        return;
      }
      std::memcpy(to + 2 * room, lineEnd, sizeof lineEnd);
      pairCounter_ = 0;
      characters += 2 * room;
      pairCount -= room;
      advance(2 * room + sizeof lineEnd);
    }
  }

  // Writes one character without counting a pair (the first half of a pair whose second
  // position is out of bounds).
  void writeCharacter(std::uint8_t character) {
    buffer_[used_] = character;
    advance(1);
  }

  // What the buffer still holds: the close hands it to the system, a failure drops it.
  std::span<const std::uint8_t> unwritten() const { return {buffer_.data(), used_}; }

 private:
  // Bytes are laid down first and counted after, so the buffer has room behind the block for
  // the longest single write: a line's pairs copied in one chunk and its line end.
  static constexpr std::size_t spare = readAhead + 2;

  // Counts size more bytes as written; once a whole block is there it goes to the sink, and
  // what lay past it moves to the front.
  void advance(std::size_t size) {
    used_ += size;
    if (used_ < fileBufferSize) return;
    sink_.takeBlock({buffer_.data(), fileBufferSize});
    used_ -= fileBufferSize;
    std::memcpy(buffer_.data(), buffer_.data() + fileBufferSize, used_);
  }

  BlockSink& sink_;
  std::array<std::uint8_t, fileBufferSize + spare> buffer_;
  std::size_t used_ = 0;
  int pairCounter_ = 0;
};

}  // namespace srec2zlt
