// srec2zlt on a real terminal, as the terminal and shell tests start and watch it: the title it
// shows, the built program's path and the words that start it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "polling.h"
#include "proc_readers.h"
#include "terminal_emulator.h"
#include "test_files.h"

namespace srec2zlt::testing {

using namespace host::testing;

// The title a run shows on its terminal, between its blanks.
inline constexpr std::string_view title = " Pretvorba iz S recordov v ZELTA HEX format ";

inline std::string toolPath() {
  return SREC2ZLT_PATH;
}

// The words that start the program with the arguments; a launcher (env, setpriv, a tracer) comes
// first, with the program and its arguments behind its own words.
std::vector<std::string> programWords(const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& launcher = {});

// A run of srec2zlt on an 80 x 25 terminal of its own (the pty + libvterm harness), with
// standard output to a file. inChild runs just before exec, after the signals have been reset;
// a launcher (a tracer, say) is started with the program and its arguments behind its own words.
class TerminalRun {
 public:
  TerminalRun(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
              const std::function<void()>& inChild = {}, const std::vector<std::string>& launcher = {},
              const TerminalOptions& options = {});
  TerminalRun(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
              const TerminalOptions& options)
      : TerminalRun(directory, arguments, {}, {}, options) {}

  pid_t pid() const { return terminal_->pid(); }
  int master() const { return terminal_->master(); }
  // Reads the terminal until its text so far contains wanted or the deadline passes.
  bool waitForScreen(std::string_view wanted, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Waits until the run sleeps reading NAME.HEX: past the title and its check for a pending
  // break, with every byte written so far taken in.
  bool waitUntilReading() const {
    return pollUntil([&] { return waitsForInput(pid()); });
  }
  // Waits for the exit and reads what the terminal still holds: how the run ended (timedOut
  // when the limit passed first), with its standard output.
  ChildEnd waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Every byte the program wrote to the terminal.
  const std::string& screen() const { return terminal_->output(); }
  std::string standardOutput() const { return readFileOrEmpty(outputPath_); }
  termios modeNow() const { return terminal_->currentSettings(); }
  // The mode the terminal was made with, before the program started.
  const termios& modeAtStart() const { return terminal_->initialSettings(); }

 private:
  TemporaryDirectory scratch_{"srec2zlt-out"};
  std::filesystem::path outputPath_;
  std::unique_ptr<TerminalEmulator> terminal_;
};

}  // namespace srec2zlt::testing
