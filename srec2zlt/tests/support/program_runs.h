// srec2zlt run to its end without a terminal, as the program tests start it, with its standard
// output and exit status kept apart; the S-record and ZELTA HEX text of its files, and named
// pipes as its files.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "file_descriptor.h"
#include "terminal_runs.h"

namespace srec2zlt::testing {

using namespace host::testing;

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
  host::FileDescriptor fd_;
};

// The S-record file that objcopy makes from the bytes (16 data bytes to a record by default).
std::string srecordsByObjcopy(const std::string& bytes, const std::string& extraOptions = "");

}  // namespace srec2zlt::testing
