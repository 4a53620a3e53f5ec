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
  explicit ZltWriter(BlockSink& sink) : sink_(sink) {}
  ZltWriter(const ZltWriter&) = delete;
  ZltWriter& operator=(const ZltWriter&) = delete;

  // Writes pairCount data pairs (2 * pairCount characters, unchanged). The pair counter runs on
  // over the whole file, so output lines do not follow record boundaries.
  void writePairs(const std::uint8_t* characters, std::size_t pairCount) {
    static constexpr std::uint8_t lineEnd[2] = {13, 10};
    while (pairCount > 0) {
      std::size_t run = static_cast<std::size_t>(pairsPerLine - pairCounter_);
      if (run > pairCount) run = pairCount;
      put(characters, 2 * run);
      characters += 2 * run;
      pairCount -= run;
      pairCounter_ += static_cast<int>(run);
      if (pairCounter_ == pairsPerLine) {
        put(lineEnd, 2);
        pairCounter_ = 0;
      }
    }
  }

  // Writes one character without counting a pair (the first half of a pair whose second
  // position is out of bounds).
  void writeCharacter(std::uint8_t character) { put(&character, 1); }

  // What the buffer still holds: the close hands it to the system, a failure drops it.
  std::span<const std::uint8_t> unwritten() const { return {buffer_.data(), used_}; }

 private:
  void put(const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
      std::size_t count = fileBufferSize - used_;
      if (count > size) count = size;
      std::memcpy(buffer_.data() + used_, bytes, count);
      used_ += count;
      bytes += count;
      size -= count;
      if (used_ == fileBufferSize) {
        sink_.takeBlock({buffer_.data(), fileBufferSize});
        used_ = 0;
      }
    }
  }

  BlockSink& sink_;
  std::array<std::uint8_t, fileBufferSize> buffer_;
  std::size_t used_ = 0;
  int pairCounter_ = 0;
};

}  // namespace srec2zlt
