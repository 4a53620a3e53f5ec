// Building the run's state, and sending its output to the system.
#include "session.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

#include "files.h"
#include "held_signals.h"
#include "write_all.h"

namespace zlt2bin {
namespace {

// Listing lines are held no longer than this, so the listing still looks live.
constexpr std::int64_t gatherNanoseconds = 20'000'000;
// Nor do they gather past this many bytes where someone may read them as they come: with the
// line that passes it and the write's closing sequences the batch stays within PIPE_BUF (4096),
// which a pipe that polls writable takes whole, so a Ctrl-C waits for at most one such write.
constexpr std::size_t liveBatchBytes = 3840;
// Where nobody does, a batch is as large as makes the writes' own cost vanish.
constexpr std::size_t unheldBatchBytes = std::size_t{64} * 1024;
// A batch's pace is learnt from its first lines; after that it is looked at at least this
// often, so that a pace that slows down is noticed soon.
constexpr std::int64_t firstLinesToLook = 8;
constexpr std::int64_t mostLinesToLook = 256;

std::int64_t monotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

class SystemOutput final : public OutputSender {
 public:
  void send(OutputTarget target, std::string_view bytes) override {
    if (target == OutputTarget::Terminal) {
      terminal::writeToTerminal(bytes);
    } else {
      // Standard output failures are not noticed: what the system does not take is lost.
      (void)host::writeAll(STDOUT_FILENO, bytes);
    }
  }
  void waitUntilWritable(OutputTarget target) override {
    const int fd = target == OutputTarget::Terminal ? terminal::descriptor() : STDOUT_FILENO;
    if (fd < 0) return;
    pollfd writable{fd, POLLOUT, 0};
    // A signal's handler runs meanwhile (a fatal one ends the run here, before the batch is
    // shown); a handle that fails or hangs up lets the write report it, or lose the bytes.
    while (::poll(&writable, 1, -1) < 0 && errno == EINTR) {
    }
  }
  OutputReader standardOutputReader() override { return zlt2bin::standardOutputReader(); }
};

}  // namespace

OutputSender& systemOutput() {
  static SystemOutput output;
  return output;
}

SystemFlusher::SystemFlusher(PendingOutput& out, Screen& screen, OutputSender& sender, const Redirection& redirected)
    : Flusher(out),
      out_(out),
      screen_(screen),
      sender_(sender),
      redirected_(redirected),
      reader_(redirected.output ? sender.standardOutputReader() : OutputReader::Live) {
  gatherUpTo(reader_ == OutputReader::Live ? liveBatchBytes : unheldBatchBytes);
}

void SystemFlusher::flush() {
  gathering_ = false;
  lookAfter(1);  // the next line begins a batch
  int columns = 0;
  int rows = 0;
  if (terminal::takeWindowChange(columns, rows)) screen_.resize(columns, rows);
  const bool repaint = terminal::prepareOutput();
  screen_.endWrite();
  send();
  if (repaint) {
    // What was just sent met a screen that the shell may have drawn over: draw it all again.
    screen_.repaint();
    screen_.endWrite();
    send();
    terminal::noteRepainted();
  }
}

void SystemFlusher::lookAgain() {
  if (batchFull() || terminal::windowChangePending() || terminal::continuedPending()) {
    flush();
    return;
  }
  const std::int64_t now = monotonicNanoseconds();
  if (!gathering_) {
    gathering_ = true;
    gatheringSince_ = now;
    linesGathered_ = 0;
    linesApart_ = firstLinesToLook;
    lookAfter(linesApart_);
    return;
  }
  linesGathered_ += linesApart_;
  const std::int64_t held = now - gatheringSince_;
  if (held >= gatherNanoseconds) {
    flush();
    return;
  }
  // At the pace so far, half the time left is worth this many lines.
  const std::int64_t perLine = std::max<std::int64_t>(1, held / linesGathered_);
  linesApart_ = std::clamp<std::int64_t>((gatherNanoseconds - held) / 2 / perLine, 1, mostLinesToLook);
  lookAfter(linesApart_);
}

void SystemFlusher::send() {
  if (out_.empty()) return;
  if (reader_ != OutputReader::Live && !out_.holds(OutputTarget::Terminal)) {
    sendUnheld();
  } else {
    sendHeld();
  }
}

void SystemFlusher::sendHeld() {
  bool targets[2] = {false, false};
  out_.forEach([&targets](OutputTarget target, std::string_view) { targets[static_cast<int>(target)] = true; });
  for (const OutputTarget target : {OutputTarget::Terminal, OutputTarget::StandardOutput}) {
    if (targets[static_cast<int>(target)]) sender_.waitUntilWritable(target);
  }
  // A signal that ends the run finds the batch either not begun or sent, with NAME.bin's cut
  // length and the terminal's state noted for it. A stop may still come: it neither cuts nor
  // ends, and its handler waits for the continue.
  const host::HeldSignals held(host::HeldSignals::Stops::LetThrough);
  out_.forEach([this](OutputTarget target, std::string_view bytes) { sender_.send(target, bytes); });
  out_.clear();
  noteOutputLength(listedLength_);
  tellTerminal();
}

// Lines for standard output alone, which nobody waits on: no wait and no signals held. The null
// device takes every write whole at once and shows nobody anything, so its lines count as shown
// from the write on; a regular file's offset tells a signal's cut whether the write was made.
void SystemFlusher::sendUnheld() {
  if (reader_ == OutputReader::NullDevice) {
    noteOutputLength(listedLength_);
  } else {
    noteOutputLengthOnceWritten(listedLength_);
  }
  out_.forEach([this](OutputTarget target, std::string_view bytes) { sender_.send(target, bytes); });
  out_.clear();
  noteOutputLength(listedLength_);
  tellTerminal();
}

// What the end (or a signal's handler) puts back: row R only when something of ours is on it;
// the cursor at the model's, unless standard output is not this terminal, where another
// program's output (a pipeline's `head`) may have moved it since.
void SystemFlusher::tellTerminal() {
  terminal::noteScreenDrawn(screen_.bottomRowBlank() ? 0 : screen_.rows(), screen_.kind());
  if (redirected_.output) {
    terminal::noteCursor(0, 0);
  } else {
    terminal::noteCursor(screen_.cursorRow(), std::min(screen_.cursorColumn(), screen_.columns()));
  }
}

Session::Session(const terminal::Facts& terminalFacts, const Redirection& redirection, OutputSender& sender)
    : facts(terminalFacts),
      redirected(redirection),
      screen(facts.columns, facts.rows, facts.kind, out, facts.sizeKnown),
      textOutput(screen, out, redirected),
      flusher(out, screen, sender, redirected),
      dialogue(screen, textOutput, flusher, redirected),
      keyboard(flusher) {}

}  // namespace zlt2bin
