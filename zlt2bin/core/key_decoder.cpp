// The keyboard's byte stream decoded into keys. Terminals send the named keys as ECMA-48
// sequences (CSI: ESC [ parameters intermediates final; SS3: ESC O final), with the xterm
// modifier parameter (5 = Ctrl), the rxvt forms (ESC O c, ESC [ 8 ^) and the Linux console's
// function keys (ESC [ [ A).
#include "key_decoder.h"

#include <string_view>

#include "cp437.h"

namespace zlt2bin {
namespace {

constexpr unsigned char esc = 0x1B;
constexpr unsigned char del = 0x7F;  // what most terminals send for Backspace
constexpr int ctrlModifier = 5;      // xterm: 1 + 4 for Ctrl

bool isParameter(unsigned char b) {
  return b >= 0x30 && b <= 0x3F;
}
bool isIntermediate(unsigned char b) {
  return b >= 0x20 && b <= 0x2F;
}
bool isFinal(unsigned char b) {
  return b >= 0x40 && b <= 0x7E;
}

// Up to two numeric fields separated by ';'; an empty field is 0. False for anything else
// (private markers, sub-parameters, more fields), which no key of ours sends.
struct Fields {
  int values[2] = {0, 0};
  int count = 0;
};

bool parseFields(std::string_view text, Fields& fields) {
  if (text.empty()) return true;
  fields.count = 1;
  for (const char c : text) {
    if (c == ';') {
      if (fields.count == 2) return false;
      ++fields.count;
    } else if (c >= '0' && c <= '9') {
      int& value = fields.values[fields.count - 1];
      if (value < 10000) value = value * 10 + (c - '0');  // large enough to be no key number
    } else {
      return false;
    }
  }
  return true;
}

// Keys whose sequence ends in a letter: the arrows, Home and End. The modifier is the only
// field (old xterm: ESC [ 5 C) or the second one behind a 1 (ESC [ 1 ; 5 C).
Key letterKey(const Fields& fields, unsigned char finalByte) {
  int modifier = 1;
  if (fields.count == 1) modifier = fields.values[0];
  if (fields.count == 2) {
    if (fields.values[0] > 1) return KeyNoAction;
    modifier = fields.values[1];
  }
  if (modifier <= 1) {
    switch (finalByte) {
      case 'A':
        return KeyUp;
      case 'B':
        return KeyDown;
      case 'C':
        return KeyRight;
      case 'D':
        return KeyLeft;
      case 'H':
        return KeyHome;
      case 'F':
        return KeyEnd;
      default:
        return KeyNoAction;
    }
  }
  if (modifier == ctrlModifier) {
    switch (finalByte) {
      case 'C':
        return KeyCtrlRight;
      case 'D':
        return KeyCtrlLeft;
      case 'F':
        return KeyCtrlEnd;
      default:
        return KeyNoAction;
    }
  }
  return KeyNoAction;
}

// Keys sent as ESC [ n ~ (VT220), with an optional modifier field, or as ESC [ n ^ (rxvt's Ctrl).
Key numberedKey(const Fields& fields, unsigned char finalByte) {
  if (fields.count == 0) return KeyNoAction;
  const int number = fields.values[0];
  const bool isEnd = number == 4 || number == 8;
  const int modifier = fields.count == 2 ? fields.values[1] : 1;
  if (finalByte == '^') return fields.count == 1 && isEnd ? KeyCtrlEnd : KeyNoAction;
  if (modifier == ctrlModifier) return isEnd ? KeyCtrlEnd : KeyNoAction;
  if (modifier > 1) return KeyNoAction;
  switch (number) {
    case 1:
    case 7:
      return KeyHome;
    case 2:
      return KeyInsert;
    case 3:
      return KeyDelete;
    case 4:
    case 8:
      return KeyEnd;
    case 5:
      return KeyPageUp;
    case 6:
      return KeyPageDown;
    default:
      return KeyNoAction;
  }
}

Key decodeSequence(bool ss3, std::string_view parameters, unsigned char finalByte) {
  Fields fields;
  if (!parseFields(parameters, fields)) return KeyNoAction;
  if (ss3 && fields.count == 0) {
    if (finalByte == 'c') return KeyCtrlRight;  // rxvt
    if (finalByte == 'd') return KeyCtrlLeft;
  }
  if (finalByte == '~' || finalByte == '^') return ss3 ? KeyNoAction : numberedKey(fields, finalByte);
  return letterKey(fields, finalByte);
}

}  // namespace

void KeyDecoder::feed(unsigned char byte) {
  switch (state_) {
    case State::Ground:
      feedGround(byte);
      break;
    case State::Escape:
      feedEscape(byte);
      break;
    case State::Csi:
    case State::Ss3:
      feedSequence(byte);
      break;
    case State::LinuxFunction:
      if (isFinal(byte)) {
        emit(KeyNoAction);
      } else {
        abandon(KeyNoAction, byte);
      }
      break;
    case State::Utf8:
      feedUtf8(byte);
      break;
  }
}

Key KeyDecoder::takeKey() {
  if (keys_.empty()) return KeyNoAction;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::timeout() {
  switch (state_) {
    case State::Ground:
      break;
    case State::Escape:
      emit(KeyEscape);
      break;  // after ESC ESC, emit makes this no action
    case State::Csi:
    case State::Ss3:
    case State::LinuxFunction:
      emit(KeyNoAction);
      break;
    case State::Utf8:
      emit(KeyUnmappable);
      break;
  }
}

void KeyDecoder::feedGround(unsigned char byte) {
  if (byte == esc) {
    state_ = State::Escape;
  } else if (byte == del || byte == KeyBackspace) {
    emit(KeyBackspace);
  } else if (byte < 0x80) {
    emit(byte);
  } else {
    startUtf8(byte);
  }
}

void KeyDecoder::feedEscape(unsigned char byte) {
  if (byte == '[') {
    startSequence(State::Csi);
  } else if (byte == 'O') {
    startSequence(State::Ss3);
  } else if (byte == esc) {
    // ESC ESC is Alt with Esc, or Alt with a key whose sequence follows (rxvt's ESC ESC [ A).
    // A third ESC starts afresh, so a run of them cannot hold the decoder.
    if (alt_) {
      emit(KeyNoAction);
      state_ = State::Escape;
    } else {
      alt_ = true;
    }
  } else {
    // Alt with an ordinary key, a character included.
    alt_ = true;
    state_ = State::Ground;
    feedGround(byte);
  }
}

void KeyDecoder::startSequence(State state) {
  state_ = state;
  parameterCount_ = 0;
  intermediates_ = false;
  unreadable_ = false;
}

void KeyDecoder::feedSequence(unsigned char byte) {
  const bool first = parameterCount_ == 0 && !intermediates_ && !unreadable_;
  if (state_ == State::Csi && first && byte == '[') {
    state_ = State::LinuxFunction;
  } else if (isParameter(byte)) {
    if (intermediates_ || parameterCount_ == maxParameters) {
      unreadable_ = true;
    } else {
      parameters_[parameterCount_++] = static_cast<char>(byte);
    }
  } else if (isIntermediate(byte)) {
    intermediates_ = true;
  } else if (isFinal(byte)) {
    finishSequence(byte);
  } else {
    // A control code or a non-ASCII byte cannot be part of a sequence: the sequence is cut
    // short, and the byte is a key of its own.
    abandon(KeyNoAction, byte);
  }
}

void KeyDecoder::finishSequence(unsigned char finalByte) {
  if (unreadable_ || intermediates_) {
    emit(KeyNoAction);
    return;
  }
  const std::string_view parameters(parameters_.data(), parameterCount_);
  emit(decodeSequence(state_ == State::Ss3, parameters, finalByte));
}

// UTF-8 as the Unicode standard restricts it: no overlong forms, no surrogates, nothing above
// U+10FFFF. The allowed range of the next continuation byte is narrowed to enforce that.
void KeyDecoder::startUtf8(unsigned char lead) {
  continuationLow_ = 0x80;
  continuationHigh_ = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuationsLeft_ = 1;
    codePoint_ = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuationsLeft_ = 2;
    codePoint_ = lead & 0x0F;
    if (lead == 0xE0) continuationLow_ = 0xA0;
    if (lead == 0xED) continuationHigh_ = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuationsLeft_ = 3;
    codePoint_ = lead & 0x07;
    if (lead == 0xF0) continuationLow_ = 0x90;
    if (lead == 0xF4) continuationHigh_ = 0x8F;
  } else {
    emit(KeyUnmappable);  // a stray continuation byte or a lead that no character uses
    return;
  }
  state_ = State::Utf8;
}

void KeyDecoder::feedUtf8(unsigned char byte) {
  if (byte < continuationLow_ || byte > continuationHigh_) {
    // The character is broken off; the byte that broke it may well start the next key.
    abandon(KeyUnmappable, byte);
    return;
  }
  codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
  continuationLow_ = 0x80;
  continuationHigh_ = 0xBF;
  if (--continuationsLeft_ > 0) return;
  const int code = cp437FromCodePoint(codePoint_);
  emit(code < 0 ? KeyUnmappable : code);
}

void KeyDecoder::abandon(Key key, unsigned char byte) {
  emit(key);
  feedGround(byte);
}

void KeyDecoder::emit(Key key) {
  keys_.push_back(alt_ ? KeyNoAction : key);
  alt_ = false;
  state_ = State::Ground;
}

}  // namespace zlt2bin
