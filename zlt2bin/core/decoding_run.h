// The decoding loop of a run: NAME.zlt paired by position into the bytes of NAME.bin. The
// program, its tests and the fuzz target all run this one loop; what reads a pair and what
// becomes of a decoded byte are theirs to give.
#pragma once

#include <cstdint>

#include "pair_decoding.h"

namespace zlt2bin {

// What reading one pair found: how many of its 2 bytes were still there (0, 1 or 2), or an
// errno when the read failed.
struct PairRead {
  int got = 0;
  int error = 0;
};

// Why the loop stopped: 0 after the last pair, else the errno of the read or of the byte's
// output that failed.
struct DecodingOutcome {
  enum class Failed { Nothing, Read, Output };
  Failed failed = Failed::Nothing;
  int error = 0;
};

// Pairs are taken by position, not by line: bytes 1 and 2, 3 and 4, ... Every line of a ZLT
// file has an even length, so its CR LF forms a pair of its own, worth -598, which the range
// test passes over. The loop ends after the first pair with fewer than 2 bytes left; that last
// pair is still decoded, its missing bytes 0x00.
//
// readPair(offset, pair) reads the 2 bytes at the 0-based offset into pair, setting those not
// there to 0x00, and returns a PairRead. putByte(hiChar, loChar, value, offset) takes each
// value in 0..255 in order, for the 0-based offset of NAME.bin it belongs at, and returns 0 or
// an errno. Offsets are whole 64-bit numbers, exact for inputs of any size.
template <typename ReadPair, typename PutByte>
DecodingOutcome decodePairs(ReadPair&& readPair, PutByte&& putByte) {
  std::int64_t readOffset = 0;
  std::int64_t writeOffset = 0;
  bool atEnd = false;
  do {
    unsigned char pair[2] = {0, 0};
    const PairRead read = readPair(readOffset, pair);
    if (read.error != 0) return {DecodingOutcome::Failed::Read, read.error};
    atEnd = read.got < 2;
    const unsigned char hiChar = upperCase(pair[0]);
    const unsigned char loChar = upperCase(pair[1]);
    const int value = decodePair(hiChar, loChar);
    if (value >= 0 && value <= 255) {
      const int error = putByte(hiChar, loChar, static_cast<unsigned char>(value), writeOffset);
      if (error != 0) return {DecodingOutcome::Failed::Output, error};
      ++writeOffset;
    }
    readOffset += 2;
  } while (!atEnd);
  return {};
}

}  // namespace zlt2bin
