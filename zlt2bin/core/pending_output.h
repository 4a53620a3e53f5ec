// Bytes waiting to be handed to the system, in the order they were produced, each for the
// terminal or for standard output. The screen and the dialogue only append here (no system
// calls); the platform layer sends what has gathered and clears it, each chunk as one write:
// one screen change, or many listing lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zlt2bin {

enum class OutputTarget { Terminal, StandardOutput };

struct OutputChunk {
  OutputTarget target;
  std::string bytes;
};

class PendingOutput {
 public:
  void toTerminal(std::string_view bytes) { append(OutputTarget::Terminal, bytes); }
  void toStandardOutput(std::string_view bytes) { append(OutputTarget::StandardOutput, bytes); }

  // Forgets the bytes but keeps the chunks' storage, so a long run allocates nothing per pair.
  void clear() {
    for (std::size_t i = 0; i < used_; ++i) chunks_[i].bytes.clear();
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
    for (std::size_t i = 0; i < used_; ++i) send(chunks_[i].target, std::string_view(chunks_[i].bytes));
  }

 private:
  void append(OutputTarget target, std::string_view bytes) {
    if (bytes.empty()) return;
    size_ += bytes.size();
    if (used_ == 0 || chunks_[used_ - 1].target != target) {
      if (used_ == chunks_.size()) chunks_.push_back({target, {}});
      chunks_[used_].target = target;
      ++used_;
    }
    chunks_[used_ - 1].bytes.append(bytes);
  }

  std::vector<OutputChunk> chunks_;
  std::size_t used_ = 0;
  std::size_t size_ = 0;
};

}  // namespace zlt2bin
