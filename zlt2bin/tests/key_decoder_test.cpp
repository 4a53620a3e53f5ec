// The key decoder: bytes as a terminal sends them in, keys out, with the 100 ms wait after an
// unfinished sequence standing in as timeout().
#include "key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cp437.h"

namespace zlt2bin {
namespace {

std::vector<Key> takeAll(KeyDecoder& decoder) {
  std::vector<Key> keys;
  while (decoder.hasKey()) keys.push_back(decoder.takeKey());
  return keys;
}

// All bytes in one go, as one read may deliver them; then the wait runs out if the decoder
// still awaits more.
std::vector<Key> decode(std::string_view bytes) {
  KeyDecoder decoder;
  for (const char b : bytes) decoder.feed(static_cast<unsigned char>(b));
  if (decoder.awaitingMore()) decoder.timeout();
  EXPECT_FALSE(decoder.awaitingMore()) << "bytes [" << bytes << "]";
  return takeAll(decoder);
}

struct Case {
  std::string bytes;
  std::vector<Key> keys;
};

void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string shown;
    for (const char b : c.bytes) shown += b == '\x1b' ? std::string("ESC") : std::string(1, b);
    EXPECT_EQ(decode(c.bytes), c.keys) << "bytes [" << shown << "]";
  }
}

TEST(KeyDecoder, PlainBytesAreTheirCodes) {
  expectCases({
      {"aZ9 ~", {'a', 'Z', '9', ' ', '~'}},
      {std::string("\0\x01\x03\x09\x0a\x0d\x1c\x1f", 8), {0, 1, 3, 9, 10, 13, 28, 31}},
      {"\x7f\x08", {KeyBackspace, KeyBackspace}},
  });
}

TEST(KeyDecoder, CursorKeysInCsiAndSs3Form) {
  expectCases({
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {KeyUp, KeyDown, KeyRight, KeyLeft}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {KeyUp, KeyDown, KeyRight, KeyLeft}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", {KeyHome, KeyEnd, KeyHome, KeyEnd}},
      {"\x1b[1;1C", {KeyRight}},
  });
}

TEST(KeyDecoder, CtrlModifierAndRxvtForms) {
  expectCases({
      {"\x1b[1;5C\x1b[1;5D\x1b[1;5F", {KeyCtrlRight, KeyCtrlLeft, KeyCtrlEnd}},
      {"\x1b[5C\x1bO5D", {KeyCtrlRight, KeyCtrlLeft}},  // older xterm: the modifier alone
      {"\x1bOc\x1bOd", {KeyCtrlRight, KeyCtrlLeft}},
      {"\x1b[8^\x1b[4^\x1b[4;5~\x1b[8;5~", {KeyCtrlEnd, KeyCtrlEnd, KeyCtrlEnd, KeyCtrlEnd}},
      // Other modifiers and Ctrl with keys that have no Ctrl action.
      {"\x1b[1;2C\x1b[1;3D\x1b[1;5A\x1b[1;5H", {KeyNoAction, KeyNoAction, KeyNoAction, KeyNoAction}},
      {"\x1b[3;5~\x1b[5;5~\x1b[3^\x1b[7^", {KeyNoAction, KeyNoAction, KeyNoAction, KeyNoAction}},
      {"\x1bOa\x1b[c", {KeyNoAction, KeyNoAction}},
      {"\x1b[2;5C", {KeyNoAction}},  // the modifier stands behind a 1, never behind a key number
  });
}

TEST(KeyDecoder, NumberedKeys) {
  expectCases({
      {"\x1b[1~\x1b[7~\x1b[4~\x1b[8~", {KeyHome, KeyHome, KeyEnd, KeyEnd}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {KeyInsert, KeyDelete, KeyPageUp, KeyPageDown}},
      {"\x1b[3;1~", {KeyDelete}},
      {"\x1b[~\x1b[9~\x1b[15~\x1b[200~", {KeyNoAction, KeyNoAction, KeyNoAction, KeyNoAction}},
      {"\x1b[99999999999999999999~", {KeyNoAction}},
      {"\x1b[4294967299~", {KeyNoAction}},  // 2^32 + 3 must not wrap round to Del
  });
}

TEST(KeyDecoder, FunctionKeysAndOtherSequencesHaveNoAction) {
  expectCases({
      {"\x1bOP\x1b[Z\x1b[E", {KeyNoAction, KeyNoAction, KeyNoAction}},
      {"\x1b[[A\x1b[[Ex", {KeyNoAction, KeyNoAction, 'x'}},  // Linux console F1, F5
      {"\x1b[?5C\x1b[1:5C\x1b[1;5;1C", {KeyNoAction, KeyNoAction, KeyNoAction}},
      {"\x1b[ Ax", {KeyNoAction, 'x'}},  // an intermediate byte
  });
}

TEST(KeyDecoder, SeveralKeysInOneRead) {
  expectCases({
      {"a\x1b[Db\x1b[3~\r", {'a', KeyLeft, 'b', KeyDelete, KeyEnter}},
      {"\x1b[A\x1b[A\x7f", {KeyUp, KeyUp, KeyBackspace}},
  });
}

TEST(KeyDecoder, EscapeAndAlt) {
  expectCases({
      {"\x1b", {KeyEscape}},
      {"\x1bx", {KeyNoAction}},
      {"\x1bxy", {KeyNoAction, 'y'}},
      {"\x1b\x7f", {KeyNoAction}},
      {"\x1b\x1b", {KeyNoAction}},
      {"\x1b\x1b[A", {KeyNoAction}},  // rxvt's Alt+Up
      {"\x1b\x1b\x1b", {KeyNoAction, KeyEscape}},
      {"\x1b\xc3\xa9z", {KeyNoAction, 'z'}},  // Alt with a two-byte character
      {"\x1b[", {KeyNoAction}},               // Alt+[ and Alt+O when nothing follows
      {"\x1bO", {KeyNoAction}},
      {"\x1b[1;", {KeyNoAction}},
      {"\x1b[[", {KeyNoAction}},
  });
}

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeout) {
  KeyDecoder decoder;
  decoder.feed(0x1b);
  EXPECT_TRUE(decoder.awaitingMore());
  EXPECT_FALSE(decoder.hasKey());
  decoder.timeout();
  EXPECT_EQ(takeAll(decoder), std::vector<Key>{KeyEscape});
  EXPECT_FALSE(decoder.awaitingMore());
  decoder.timeout();  // nothing pending: nothing happens
  EXPECT_FALSE(decoder.hasKey());
}

TEST(KeyDecoder, SequenceSplitOverReads) {
  KeyDecoder decoder;
  for (const char b : std::string_view("\x1b[1;5")) decoder.feed(static_cast<unsigned char>(b));
  EXPECT_TRUE(decoder.awaitingMore());
  EXPECT_FALSE(decoder.hasKey());
  decoder.feed('C');
  EXPECT_EQ(takeAll(decoder), std::vector<Key>{KeyCtrlRight});
}

TEST(KeyDecoder, CutShortSequenceLeavesTheNextKey) {
  expectCases({
      {"\x1b[1;\r", {KeyNoAction, KeyEnter}},
      {"\x1b[1\x1b[A", {KeyNoAction, KeyUp}},
      {"\x1bO\x03", {KeyNoAction, 3}},
      {"\x1b[[\x1b[B", {KeyNoAction, KeyDown}},
      {"\x1b[1\xc3\xa9", {KeyNoAction, 130}},
  });
}

TEST(KeyDecoder, LongSequenceIsReadToItsFinalByte) {
  const std::string longCsi = "\x1b[" + std::string(10000, '1') + ";5C";
  expectCases({
      {longCsi + "b\x1b[D", {KeyNoAction, 'b', KeyLeft}},
      {"\x1b[" + std::string(40, '0') + "1~", {KeyNoAction}},
  });
}

// Leading zeros keep the number, so only the count of parameter bytes decides: 32 are read,
// a 33rd makes the sequence no key, neither cut to its first 32 bytes (which read as 2~, Ins)
// nor read whole.
TEST(KeyDecoder, ThirtyTwoParameterBytesAtMost) {
  expectCases({
      {"\x1b[" + std::string(31, '0') + "2~", {KeyInsert}},
      {"\x1b[" + std::string(32, '0') + "2~", {KeyNoAction}},
      {"\x1b[" + std::string(31, '0') + "22~", {KeyNoAction}},
  });
}

TEST(KeyDecoder, Utf8CharactersMapToCodePage437) {
  expectCases({
      {"\xc3\xa9", {130}},                    // é
      {"\xc2\xa0", {255}},                    // no-break space
      {"\xe2\x8c\x82", {127}},                // ⌂
      {"\xe2\x96\xa0", {254}},                // ■
      {"\xe2\x82\xac", {KeyUnmappable}},      // €
      {"\xe2\x99\xa5", {KeyUnmappable}},      // ♥, the glyph of 3, is no break
      {"\xf0\x9f\x98\x80", {KeyUnmappable}},  // one key for a four-byte character
      {"\xc2\x80", {KeyUnmappable}},          // a C1 control
  });
}

TEST(KeyDecoder, MalformedUtf8SwallowsNoValidKey) {
  expectCases({
      {"\x80"
       "a",
       {KeyUnmappable, 'a'}},
      {"\xc3"
       "a",
       {KeyUnmappable, 'a'}},
      {"\xe2\x82"
       "a",
       {KeyUnmappable, 'a'}},
      {"\xc3", {KeyUnmappable}},  // cut off by the timeout
      {"\xe2\x82", {KeyUnmappable}},
      {"\xc3\xc3\xa9", {KeyUnmappable, 130}},
      {"\xc3\x1b[A", {KeyUnmappable, KeyUp}},
      {"\xc3\r", {KeyUnmappable, KeyEnter}},
      {"\xc0\xaf"
       "a",
       {KeyUnmappable, KeyUnmappable, 'a'}},  // overlong '/'
      // Past the first continuation byte only 80 to BF continue a character; C0 breaks it off
      // and, as a lead no character uses, is a key of its own.
      {"\xe2\x96\xc0"
       "a",
       {KeyUnmappable, KeyUnmappable, 'a'}},
      {"\xf0\x9f\x98\xc0", {KeyUnmappable, KeyUnmappable}},
      {"\xe0\x80\xaf", {KeyUnmappable, KeyUnmappable, KeyUnmappable}},
      {"\xed\xa0\x80", {KeyUnmappable, KeyUnmappable, KeyUnmappable}},  // a surrogate
      {"\xf4\x90\x80\x80", {KeyUnmappable, KeyUnmappable, KeyUnmappable, KeyUnmappable}},
      {"\xfe\xff"
       "a",
       {KeyUnmappable, KeyUnmappable, 'a'}},
  });
}

// Every character of codes 127 to 255 typed as its glyph comes back as its code; the glyphs of
// the control codes do not.
TEST(KeyDecoder, EveryGlyphTypedRoundTrips) {
  for (int code = 1; code <= 255; ++code) {
    const Key expected = code < 32 ? KeyUnmappable : code;
    EXPECT_EQ(decode(glyphUtf8(static_cast<unsigned char>(code))), std::vector<Key>{expected}) << "code " << code;
  }
}

}  // namespace
}  // namespace zlt2bin
