// Key sources for the dialogue: the terminal's keyboard (through the key decoder) and a
// redirected standard input (each byte is the key that sends its code).
#pragma once

#include <optional>

#include "dialogue.h"
#include "key_decoder.h"
#include "terminal.h"

namespace zlt2bin {

class TerminalKeys : public KeySource {
 public:
  // After a stop and continue the flusher repaints the screen while keys are awaited.
  explicit TerminalKeys(Flusher& flusher) : flusher_(flusher) {}
  std::optional<Key> nextKey() override;
  void lineRead() override;
  // Forgets keys already decoded or half-decoded, with the terminal's waiting input.
  void discardWaiting();

 private:
  bool readByte(int timeoutMilliseconds);
  bool waitReadable(int fd, int timeoutMilliseconds);
  unsigned char typedAhead(unsigned char byte);
  Flusher& flusher_;
  KeyDecoder decoder_;
  bool typeAheadTaken_ = false;
  terminal::TypeAhead typeAhead_;
};

class RedirectedKeys : public KeySource {
 public:
  // No key at the end of the input, or when reading it failed (then readError() says why). A
  // standard input left non-blocking by the caller is waited on, not taken for its end.
  std::optional<Key> nextKey() override;
  // 0, or the errno of the read that failed.
  int readError() const { return readError_; }

 private:
  int readError_ = 0;
};

}  // namespace zlt2bin
