// Fuzz target: the line editor fed arbitrary keys. Each input byte is the key of that code,
// except 0xFF, which takes the next byte: below 15 it is the named key 256 + n, else the code
// n itself (so 0xFF 0xFF types code 255). After every key the line must be what the reference
// editing gives, with at most 255 characters, linePos within it and only codes that a key
// types. Enter and a break end the line; the next key starts a fresh one, as each prompt does.
#include <cstddef>
#include <cstdint>

#include "editor_check.h"

using namespace zlt2bin;
using namespace zlt2bin::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LineEditor editor;
  EditorReference reference;
  for (std::size_t i = 0; i < size; ++i) {
    Key key = data[i];
    if (data[i] == 0xFF && i + 1 < size) {
      const std::uint8_t n = data[++i];
      key = n < 15 ? 256 + n : n;
    }
    if (editorStep(editor, reference, key)) {
      editor = LineEditor();
      reference = EditorReference();
    }
  }
  return 0;
}
