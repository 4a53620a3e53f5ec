// Building the run's state, and sending its output to the system.
#include "session.h"

#include <unistd.h>

#include <algorithm>

#include "write_all.h"

namespace zlt2bin {
namespace {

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
};

}  // namespace

OutputSender& systemOutput() {
  static SystemOutput output;
  return output;
}

void SystemFlusher::flush() {
  const bool repaint = terminal::prepareOutput();
  send();
  if (repaint) {
    // What was just sent met a screen that the shell may have drawn over: draw it all again.
    screen_.repaint();
    send();
    terminal::noteRepainted();
  }
}

void SystemFlusher::send() {
  out_.forEach([this](OutputTarget target, std::string_view bytes) { sender_.send(target, bytes); });
  out_.clear();
  terminal::noteCursor(screen_.cursorRow(), std::min(screen_.cursorColumn(), screen_.columns()));
}

Session::Session(const terminal::Facts& terminalFacts, bool outputIsRedirected, bool inputIsRedirected,
                 OutputSender& sender)
    : facts(terminalFacts),
      outputRedirected(outputIsRedirected),
      inputRedirected(inputIsRedirected),
      screen(facts.columns, facts.rows, facts.kind, out),
      textOutput(screen, out, outputRedirected),
      flusher(out, screen, sender),
      dialogue(screen, textOutput, flusher, inputRedirected),
      keyboard(flusher) {}

}  // namespace zlt2bin
