// Bytes waiting to be handed to the system, in the order they were produced, each for the
// terminal or for standard output. The screen and the dialogue only append here (no system
// calls); the platform layer sends what has gathered and clears it, each chunk as one write:
// one screen change, or many listing lines.
#pragma once

#include <cstring>
#include <string_view>
#include <vector>

namespace zlt2bin {

enum class OutputTarget { Terminal, StandardOutput };

class PendingOutput {
 public:
  void toTerminal(std::string_view bytes) { append(OutputTarget::Terminal, bytes); }
  void toStandardOutput(std::string_view bytes) { append(OutputTarget::StandardOutput, bytes); }

  // Room for up to `most` more bytes, to be written in place and kept for the target with
  // commit(target, count): a listing line goes in without a copy of its own.
  char* room(std::size_t most) {
    if (size_ + most > bytes_.size()) bytes_.resize(2 * (size_ + most));
    return bytes_.data() + size_;
  }
  void commit(OutputTarget target, std::size_t count) {
    if (count == 0) return;
    if (used_ == 0 || lastTarget_ != target) openChunk(target);
    size_ += count;
  }

  // Forgets the bytes but keeps their storage, so a long run allocates nothing per pair.
  void clear() {
    used_ = 0;
    size_ = 0;
  }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  bool holds(OutputTarget target) const {
    for (std::size_t i = 0; i < used_; ++i) {
      if (chunks_[i].target == target) return true;
    }
    return false;
  }

  template <typename Send>
  void forEach(Send&& send) const {
    for (std::size_t i = 0; i < used_; ++i) {
      const std::size_t end = i + 1 < used_ ? chunks_[i + 1].begin : size_;
      send(chunks_[i].target, std::string_view(bytes_.data() + chunks_[i].begin, end - chunks_[i].begin));
    }
  }

 private:
  // The bytes of a chunk begin at `begin` and end where the next one begins, the last at size_:
  // a line added to the last chunk touches nothing but size_.
  struct Chunk {
    OutputTarget target;
    std::size_t begin;
  };

  void append(OutputTarget target, std::string_view bytes) {
    if (bytes.empty()) return;
    std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    commit(target, bytes.size());
  }

  void openChunk(OutputTarget target) {
    if (used_ == chunks_.size()) chunks_.push_back({target, size_});
    chunks_[used_] = {target, size_};
    ++used_;
    lastTarget_ = target;
  }

  std::vector<Chunk> chunks_;
  std::size_t used_ = 0;
  OutputTarget lastTarget_ = OutputTarget::Terminal;  // that of chunks_[used_ - 1]
  std::vector<char> bytes_;
  std::size_t size_ = 0;
};

}  // namespace zlt2bin
