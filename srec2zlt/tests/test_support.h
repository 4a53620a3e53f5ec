// Helpers for the tests: temporary directories, files, and running the built program with its
// standard output and exit status kept apart, with or without a pseudo-terminal.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace srec2zlt::testing {

class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);
bool fileExists(const std::string& path);

// count S1 records of 16 data bytes each, every data digit fill.
std::string dataRecords(int count, char fill);

// The ZELTA HEX bytes for the given data pairs (already as characters), 32 pairs to a line.
std::string zeltaHexOf(const std::string& pairCharacters);

struct ProgramResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string standardOutput;
};

// Runs srec2zlt in directory with the arguments, in a session of its own without a
// controlling terminal, standard input from /dev/null. inChild runs just before exec, after
// the signals have been reset; a launcher (env, setpriv, a tracer) is started with the program
// and its arguments behind its own words.
ProgramResult runProgram(const std::string& directory, const std::vector<std::string>& arguments,
                         const std::function<void()>& inChild = {}, const std::vector<std::string>& launcher = {});

// A run of srec2zlt on a pseudo-terminal of its own, with standard output to a file. inChild
// runs just before exec, after the signals have been reset; a launcher (a tracer, say) is
// started with the program and its arguments behind its own words.
class TerminalRun {
 public:
  TerminalRun(const std::string& directory, const std::vector<std::string>& arguments,
              const std::function<void()>& inChild = {}, const std::vector<std::string>& launcher = {});
  ~TerminalRun();

  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  // Reads the terminal until its text so far contains wanted or the deadline passes.
  bool waitForScreen(const std::string& wanted, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Waits for the exit, then reads the terminal until nothing more comes: the exit status, -1
  // after a signal (then terminatingSignal() names it), -2 when the limit passed.
  int waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(20));
  int terminatingSignal() const { return terminatingSignal_; }
  const std::string& screen() const { return screen_; }
  std::string standardOutput() const;
  termios modeNow() const;
  // The mode the terminal was made with, before the program started.
  const termios& modeAtStart() const { return modeAtStart_; }

 private:
  void readAvailable(int timeoutMs);
  pid_t pid_ = -1;
  int master_ = -1;
  std::string outputPath_;
  std::string screen_;
  termios modeAtStart_{};
  int terminatingSignal_ = 0;
  bool exited_ = false;
};

// The settings that `stty -g` shows: input, output, control and local flags and the control
// characters.
bool sameTerminalSettings(const termios& a, const termios& b);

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

// Polls condition every millisecond until it holds or the limit passes.
bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20));

// The S-record file that objcopy makes from the bytes (16 data bytes to a record by default).
std::string srecordsByObjcopy(const std::string& bytes, const std::string& extraOptions = "");

}  // namespace srec2zlt::testing
