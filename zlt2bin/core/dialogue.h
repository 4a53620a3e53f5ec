// The dialogue of a run: clearing the screen, asking for the file name stem with the line
// editor, and the pair line shown for every written byte. Keys come from a KeySource and
// output goes through PendingOutput, sent by a Flusher after each step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "keys.h"
#include "line_editor.h"
#include "line_view.h"
#include "pending_output.h"
#include "screen.h"
#include "text_output.h"

namespace zlt2bin {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key; nothing when a redirected standard input has ended.
  virtual std::optional<Key> nextKey() = 0;
  // The line has been read: no key is wanted until nextKey() is called again.
  virtual void lineRead() {}
};

class Flusher {
 public:
  explicit Flusher(const PendingOutput& pending) : pending_(pending) {}
  virtual ~Flusher() = default;
  // Hands everything pending to the system and clears it.
  virtual void flush() = 0;
  // After a listing line: hands the pending output over once it has been held long enough to
  // matter to the eye, so that many lines share one write. It runs for every byte, so inline it
  // only counts: lookAgain() decides once the lines it allowed have come or the batch is full.
  void flushWhenDue() {
    if (--linesToLook_ > 0 && !batchFull()) return;
    lookAgain();
  }

 protected:
  // Decides after a listing line. The default flushes: each line is a write of its own.
  virtual void lookAgain() { flush(); }
  // The next look comes after this many more lines, or with the line that fills the batch.
  void lookAfter(std::int64_t lines) { linesToLook_ = lines; }
  // Lines gather between looks up to this many pending bytes (0, the default: none do).
  void gatherUpTo(std::size_t batchBytes) { batchBytes_ = batchBytes; }
  bool batchFull() const { return pending_.size() >= batchBytes_; }

 private:
  const PendingOutput& pending_;
  std::size_t batchBytes_ = 0;
  std::int64_t linesToLook_ = 1;
};

struct StemAnswer {
  enum class Ending { Accepted, Break, InputEnded };
  Ending ending = Ending::Accepted;
  std::string stem;
};

inline constexpr std::string_view namePrompt = "Vpisi ime fajla, ki ga hoces pretvoriti (brez ekstenzije) ";

class Dialogue {
 public:
  Dialogue(Screen& screen, TextOutput& textOutput, Flusher& flusher, const Redirection& redirected)
      : screen_(screen), textOutput_(textOutput), flusher_(flusher), redirected_(redirected) {}

  void clearScreen();
  StemAnswer askStem(KeySource& keys);
  // The pair line of a byte to be written; value is 0..255. Inline: it runs for every byte.
  void showPairLine(unsigned char hiChar, unsigned char loChar, int value) {
    textOutput_.putPairLine(hiChar, loChar, value);
    flusher_.flushWhenDue();
  }

 private:
  // Edits one input line; returns how the editing ended (Enter, Break or the input's end).
  StemAnswer::Ending editLine(KeySource& keys, LineEditor& editor);
  void toggleFunctionKeyLine();
  void showFunctionKeyLine();
  // The window has a new size: the prompt and the line are drawn again from the prompt's row.
  void redrawPrompt(LineView& view, const LineEditor& editor);
  int promptRowNow() const;
  bool showsEditing() const { return !(redirected_.input && redirected_.output); }

  Screen& screen_;
  TextOutput& textOutput_;
  Flusher& flusher_;
  const Redirection& redirected_;
  bool functionKeyLineShown_ = false;
  // Where the prompt began: its row when drawn, and how far the screen had scrolled then.
  int promptRow_ = 1;
  long promptScrolledRows_ = 0;
};

}  // namespace zlt2bin
