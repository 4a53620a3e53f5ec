// Turns the bytes the terminal's keyboard sends into keys: plain codes, UTF-8 characters mapped
// to code page 437, and the escape sequences of the named keys.
#pragma once

#include <array>
#include <cstddef>
#include <deque>

#include "keys.h"

namespace zlt2bin {

// Bytes go in with feed(); finished keys queue up for takeKey(), since one read of the
// terminal may hold several keys. While a sequence is unfinished, awaitingMore() is true: the
// caller waits a short while for its next byte and calls timeout() when none comes. A lone ESC
// then becomes the Esc key, a started but unfinished escape sequence (an Alt combination such
// as ESC [ or ESC O) becomes KeyNoAction, and an unfinished UTF-8 character KeyUnmappable.
class KeyDecoder {
 public:
  void feed(unsigned char byte);
  bool hasKey() const { return !keys_.empty(); }
  // The oldest finished key; KeyNoAction when there is none (call hasKey() first).
  Key takeKey();
  bool awaitingMore() const { return state_ != State::Ground; }
  void timeout();

 private:
  enum class State { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8 };

  void feedGround(unsigned char byte);
  void feedEscape(unsigned char byte);
  void feedSequence(unsigned char byte);
  void feedUtf8(unsigned char byte);
  void startUtf8(unsigned char lead);
  void startSequence(State state);
  void finishSequence(unsigned char finalByte);
  void abandon(Key key, unsigned char byte);
  void emit(Key key);

  State state_ = State::Ground;
  std::deque<Key> keys_;
  // ESC before an escape sequence or a character (Alt): the key it finishes has no action.
  bool alt_ = false;

  // The parameter bytes of the sequence being read, kept up to a bound; a longer or malformed
  // sequence is still read to its final byte, but only marked as unreadable.
  static constexpr std::size_t maxParameters = 32;
  std::array<char, maxParameters> parameters_{};
  std::size_t parameterCount_ = 0;
  bool intermediates_ = false;
  bool unreadable_ = false;

  char32_t codePoint_ = 0;
  int continuationsLeft_ = 0;
  unsigned char continuationLow_ = 0x80;
  unsigned char continuationHigh_ = 0xBF;
};

}  // namespace zlt2bin
