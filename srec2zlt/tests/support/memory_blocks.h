// NAME.HEX from memory for the conversion's tests and fuzz target, in blocks of any size. Every
// block is read into the same buffer over the last one, as the program reads, and the bytes the
// last block left there are overwritten first, so a line still read from a block that is gone
// shows. Free of GoogleTest: the fuzz target uses it too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "line_splitter.h"

namespace srec2zlt::testing {

class MemoryBlocks final : public BlockSource {
 public:
  // nextSize gives the size of each block asked for (cut to what is left); the end of the
  // input is an empty block.
  MemoryBlocks(std::span<const std::uint8_t> input, std::function<std::size_t()> nextSize)
      : input_(input), nextSize_(std::move(nextSize)), buffer_(input.size()) {}
  MemoryBlocks(std::string_view input, std::function<std::size_t()> nextSize)
      : MemoryBlocks(std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()),
                     std::move(nextSize)) {}

  std::span<const std::uint8_t> nextBlock(bool betweenLines) override {
    if (endGiven_) askedPastEnd_ = true;
    const std::size_t count = std::min(nextSize_(), input_.size() - handed_);
    std::fill_n(buffer_.begin(), previous_, std::uint8_t{0xEE});
    if (count > 0) std::memcpy(buffer_.data(), input_.data() + handed_, count);
    handed_ += count;
    previous_ = count;
    endGiven_ = count == 0;
    betweenLines_.push_back(betweenLines);
    return {buffer_.data(), count};
  }

  // How many bytes of the input the blocks have held so far.
  std::size_t handed() const { return handed_; }
  // True when a block was asked for after the end of the file had been given.
  bool askedPastEnd() const { return askedPastEnd_; }
  // True when the last block given was the end of the file.
  bool endGiven() const { return endGiven_; }
  // For each read so far, whether it was the test for the end of the input.
  const std::vector<bool>& betweenLines() const { return betweenLines_; }

 private:
  std::span<const std::uint8_t> input_;
  std::function<std::size_t()> nextSize_;
  std::vector<std::uint8_t> buffer_;
  std::size_t handed_ = 0;
  std::size_t previous_ = 0;
  bool endGiven_ = false;
  bool askedPastEnd_ = false;
  std::vector<bool> betweenLines_;
};

// Blocks of one fixed size.
inline std::function<std::size_t()> blocksOf(std::size_t size) {
  return [size] { return size; };
}

// Blocks that end at the given offsets of the input (ascending), then one with the rest.
inline std::function<std::size_t()> blocksEndingAt(std::vector<std::size_t> cuts) {
  return [cuts = std::move(cuts), index = std::size_t{0}, from = std::size_t{0}]() mutable {
    if (index == cuts.size()) return ~std::size_t{0};
    const std::size_t size = cuts[index] - from;
    from = cuts[index++];
    return size;
  };
}

}  // namespace srec2zlt::testing
