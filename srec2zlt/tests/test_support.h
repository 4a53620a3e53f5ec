// Helpers for srec2zlt's tests on top of the shared test support: S-record and ZELTA HEX text,
// runs of the built program with its standard output and exit status kept apart, with or
// without a terminal, and named pipes as its files.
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

// count S1 records of 16 data bytes each, every data digit fill.
std::string dataRecords(int count, char fill);

// The ZELTA HEX bytes for the given data pairs (already as characters), 32 pairs to a line.
std::string zeltaHexOf(const std::string& pairCharacters);

// Runs srec2zlt (runToEnd) in directory with the arguments, in a session of its own without a
// controlling terminal, standard input from /dev/null, standard error into standardOutput.
// inChild runs just before exec, after the signals have been reset; a launcher (env, setpriv, a
// tracer) is started with the program and its arguments behind its own words.
ChildEnd runProgram(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                    const std::function<void()>& inChild = {}, const std::vector<std::string>& launcher = {});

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

// A named pipe as NAME.HEX: the run waits in its open and its reads until the test writes, so
// each step happens at a known point of the run.
class FifoInput {
 public:
  explicit FifoInput(const std::string& path);
  ~FifoInput();
  FifoInput(const FifoInput&) = delete;
  FifoInput& operator=(const FifoInput&) = delete;
  // Succeeds once the program has opened NAME.HEX.
  bool waitForReader();
  void write(const std::string& bytes);
  void close();

 private:
  std::string path_;
  int fd_ = -1;
};

// The S-record file that objcopy makes from the bytes (16 data bytes to a record by default).
std::string srecordsByObjcopy(const std::string& bytes, const std::string& extraOptions = "");

}  // namespace srec2zlt::testing
