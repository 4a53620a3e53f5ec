/*
 * Starts the built program on an emulated terminal and collects how it ended. The constructor
 * sends standard output to a file in the scratch directory, which keeps it apart from the terminal
 * text that waitForScreen searches. waitForExit then joins the emulator's exit state with that
 * file's contents.
 */
#include "terminal_runs.h"

namespace srec2zlt::testing {

std::vector<std::string> programWords(const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& launcher) {
  std::vector<std::string> words = launcher;
  words.push_back(toolPath());
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

TerminalRun::TerminalRun(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                         const std::function<void()>& inChild, const std::vector<std::string>& launcher,
                         const TerminalOptions& options)
    : outputPath_(scratch_ / "stdout") {
  TerminalOptions withFiles = options;
  withFiles.workingDirectory = directory;
  withFiles.standardOutput = outputPath_;
  // An empty inChild leaves in place a beforeExec that came with options.
  if (inChild) withFiles.beforeExec = inChild;
  terminal_ = std::make_unique<TerminalEmulator>(80, 25, programWords(arguments, launcher), withFiles);
}

bool TerminalRun::waitForScreen(std::string_view wanted, std::chrono::milliseconds limit) {
  return terminal_->waitFor([&] { return screen().find(wanted) != std::string::npos; }, limit);
}

ChildEnd TerminalRun::waitForExit(std::chrono::milliseconds limit) {
  ChildEnd end;
  end.timedOut = !terminal_->waitForExit(limit);
  if (!end.timedOut) {
    // -1 marks an end by signal; after a timeout both fields keep ChildEnd's defaults.
    end.exitStatus = terminal_->exitedNormally() ? terminal_->exitStatus() : -1;
    end.signal = terminal_->termSignal();
  }
  end.standardOutput = standardOutput();
  return end;
}

}  // namespace srec2zlt::testing
