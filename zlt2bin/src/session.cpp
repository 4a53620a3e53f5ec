// Building the run's state, and sending its output to the system.
#include "session.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "files.h"
#include "write_all.h"

namespace zlt2bin {
namespace {

// Listing lines are held no longer than this, so the listing still looks live.
constexpr std::int64_t gatherNanoseconds = 20'000'000;
// Nor do they gather past this many bytes: a Ctrl-C waits for at most one such write.
constexpr std::size_t gatherBytes = std::size_t{8} * 1024;

std::int64_t monotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Standard output failures are not noticed: what the system does not take is lost.
void writeToStandardOutput(std::string_view bytes) {
  (void)host::writeAll(STDOUT_FILENO, bytes);
}

// Holds back every signal but the stops and SIGCONT while it lives, so that a signal that ends
// the run finds each write either not begun or complete. A stop may still come: it neither
// cuts nor ends, and its handler waits for the continue.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t held;
    sigfillset(&held);
    for (int signo : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT}) sigdelset(&held, signo);
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

void SystemFlusher::flush() {
  gathering_ = false;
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

void SystemFlusher::flushWhenDue() {
  if (terminal::windowChangePending() || terminal::continuedPending()) {
    flush();
    return;
  }
  const std::int64_t now = monotonicNanoseconds();
  if (!gathering_) {
    gathering_ = true;
    gatheringSince_ = now;
  }
  if (now - gatheringSince_ >= gatherNanoseconds || out_.size() >= gatherBytes) flush();
}

void SystemFlusher::send() {
  if (out_.empty()) return;
  const EndingSignalsHeld held;
  out_.forEach([](OutputTarget target, std::string_view bytes) {
    if (target == OutputTarget::Terminal) {
      terminal::writeToTerminal(bytes);
    } else {
      writeToStandardOutput(bytes);
    }
  });
  out_.clear();
  noteOutputLength(listedLength_);
  tellTerminal();
}

// What the end (or a signal's handler) puts back: row R only when something of ours is on it;
// the cursor at the model's, unless standard output is not this terminal, where another
// program's output (a pipeline's `head`) may have moved it since.
void SystemFlusher::tellTerminal() {
  terminal::noteScreenDrawn(screen_.bottomRowBlank() ? 0 : screen_.rows(), screen_.kind());
  if (outputRedirected_) {
    terminal::noteCursor(0, 0);
  } else {
    terminal::noteCursor(screen_.cursorRow(), std::min(screen_.cursorColumn(), screen_.columns()));
  }
}

Session::Session(const terminal::Facts& terminalFacts, bool outputIsRedirected, bool inputIsRedirected)
    : facts(terminalFacts),
      outputRedirected(outputIsRedirected),
      inputRedirected(inputIsRedirected),
      screen(facts.columns, facts.rows, facts.kind, out, facts.sizeKnown),
      textOutput(screen, out, outputRedirected),
      flusher(out, screen, outputRedirected),
      dialogue(screen, textOutput, flusher, inputRedirected),
      keyboard(flusher) {}

}  // namespace zlt2bin
