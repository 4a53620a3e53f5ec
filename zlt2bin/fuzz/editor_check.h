// Runs one key through the line editor and the reference side by side and checks that they
// agree and that the line stays within its bounds.
#pragma once

#include <cstdio>

#include "editor_reference.h"
#include "line_editor.h"
#include "property_broken.h"

namespace zlt2bin::fuzzing {

using host::testing::fail;

inline bool typedCode(unsigned char c) {
  return c >= 32 || c == 1 || c == 4 || (c >= 15 && c <= 17) || c == 19 || (c >= 22 && c <= 26);
}

// Returns true when the key ended the line (Enter or a break).
inline bool editorStep(LineEditor& editor, EditorReference& reference, Key key) {
  const LineEditor::Result result = editor.handleKey(key);
  const Outcome expected = reference.key(key);
  if (static_cast<int>(result) != static_cast<int>(expected)) {
    std::fprintf(stderr, "key %d: result %d, reference %d\n", key, static_cast<int>(result),
                 static_cast<int>(expected));
    fail("the key's result differs from the reference");
  }
  if (editor.lineText.size() > LineEditor::maxLength) fail("the line is longer than 255");
  if (editor.linePos > editor.lineText.size()) fail("linePos is beyond the line");
  for (char c : editor.lineText) {
    if (!typedCode(static_cast<unsigned char>(c))) fail("the line holds a code that no key types");
  }
  if (editor.lineText != reference.text || editor.linePos != reference.pos || editor.insertMode != reference.insert) {
    std::fprintf(stderr, "key %d: line of %zu at %zu (%s), reference %zu at %zu (%s)\n", key, editor.lineText.size(),
                 editor.linePos, editor.insertMode ? "insert" : "overwrite", reference.text.size(), reference.pos,
                 reference.insert ? "insert" : "overwrite");
    fail("the line differs from the reference");
  }
  return result == LineEditor::Result::Enter || result == LineEditor::Result::Break;
}

}  // namespace zlt2bin::fuzzing
