// Key sources for the dialogue: the terminal's keyboard (through the key decoder) and a
// redirected standard input (each byte is the key that sends its code).
#pragma once

#include <optional>

#include "dialogue.h"
#include "key_decoder.h"

namespace zlt2bin {

class TerminalKeys : public KeySource {
 public:
  // After a stop and continue the flusher repaints the screen while keys are awaited.
  explicit TerminalKeys(Flusher& flusher) : flusher_(flusher) {}
  std::optional<Key> nextKey() override;
  // Forgets keys already decoded or half-decoded, with the terminal's waiting input.
  void discardWaiting();

 private:
  bool readByte(int timeoutMilliseconds);
  bool waitReadable(int fd, int timeoutMilliseconds);
  Flusher& flusher_;
  KeyDecoder decoder_;
};

class RedirectedKeys : public KeySource {
 public:
  std::optional<Key> nextKey() override;
};

}  // namespace zlt2bin
