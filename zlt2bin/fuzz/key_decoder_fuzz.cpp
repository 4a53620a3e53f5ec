// Fuzz target: arbitrary bytes from the terminal through the key decoder into the line editor.
// The last four input bytes, when there are more than four, say after which bytes the wait
// for the rest of a sequence runs out (bit i % 32 for byte i), as a slow terminal would have
// it; the input's end runs it out too.
//
// Decoder: one byte gives at most two keys and a timeout at most one; after a timeout no
// sequence is pending; every key is a code 0..255 or a named key; a byte fed while nothing is
// pending is a key of its own when it is plain ASCII; and a started sequence never vanishes:
// by the time nothing is pending again, it has given a key. Bounded memory: the decoder's
// size is fixed, the keys are taken as they come, and the sanitizers watch its own buffers.
// Editor: every key through the reference check of editor_check.h.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "editor_check.h"
#include "key_decoder.h"

using namespace zlt2bin;
using namespace zlt2bin::fuzzing;

namespace {

struct Run {
  LineEditor editor;
  EditorReference reference;
  int keysSinceIdle = 0;
  std::size_t bytesSinceIdle = 0;
  Key firstKey = -1;  // the first key of the last step

  // Takes every finished key; returns how many there were.
  int drain(KeyDecoder& decoder) {
    int taken = 0;
    firstKey = -1;
    while (decoder.hasKey()) {
      const Key key = decoder.takeKey();
      if (taken++ == 0) firstKey = key;
      if (taken > 2) fail("more than two keys from one step");
      if (key < 0 || key > KeyUnmappable) fail("a key outside the codes and the named keys");
      if (editorStep(editor, reference, key)) {
        editor = LineEditor();
        reference = EditorReference();
      }
    }
    keysSinceIdle += taken;
    return taken;
  }

  void noteIdle(const KeyDecoder& decoder) {
    if (decoder.awaitingMore()) return;
    if (bytesSinceIdle > 0 && keysSinceIdle == 0) fail("bytes vanished without a key");
    bytesSinceIdle = 0;
    keysSinceIdle = 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint32_t timeouts = 0;
  if (size > 4) {
    size -= 4;
    for (int i = 0; i < 4; ++i) timeouts = timeouts << 8 | data[size + static_cast<std::size_t>(i)];
  }
  static_assert(!std::is_polymorphic_v<KeyDecoder>);

  KeyDecoder decoder;
  Run run;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    const bool idle = !decoder.awaitingMore();
    decoder.feed(byte);
    ++run.bytesSinceIdle;
    const int taken = run.drain(decoder);
    if (idle && byte >= 0x20 && byte < 0x7F && (taken != 1 || run.firstKey != byte || decoder.awaitingMore()))
      fail("a plain character fed at rest is not the one key of its code");
    run.noteIdle(decoder);
    if (decoder.awaitingMore() && (timeouts >> (i % 32) & 1)) {
      decoder.timeout();
      if (decoder.awaitingMore()) fail("still waiting after a timeout");
      if (run.drain(decoder) > 1) fail("more than one key from a timeout");
      run.noteIdle(decoder);
    }
  }
  if (decoder.awaitingMore()) {
    decoder.timeout();
    if (decoder.awaitingMore()) fail("still waiting after a timeout");
    if (run.drain(decoder) > 1) fail("more than one key from a timeout");
    run.noteIdle(decoder);
  }
  return 0;
}
