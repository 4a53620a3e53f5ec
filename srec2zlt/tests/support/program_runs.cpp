/*
 * Builds S-record input and the matching expected output, runs the program to its end through a
 * ChildSetup, and feeds it through a named pipe. A FifoInput must exist before the run opens its
 * path; waitForReader then has to succeed before write, and close ends the input.
 */
#include "program_runs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "polling.h"
#include "test_files.h"

namespace srec2zlt::testing {

std::string dataRecords(int count, char fill) {
  std::string hex;
  // Count byte 13 hex is 19: two address bytes, 16 data bytes and one checksum byte. The address
  // stays 0000 and the checksum is the literal letters CS, not a computed value.
  for (int index = 0; index < count; ++index) hex += "S1130000" + std::string(32, fill) + "CS\r\n";
  return hex;
}

std::string zeltaHexOf(const std::string& pairCharacters) {
  std::string out;
  for (std::size_t index = 0; index < pairCharacters.size(); index += 2) {
    out += pairCharacters.substr(index, 2);
    // A last line of fewer than 32 pairs gets no CR LF; 320 characters make 160 pairs, so five
    // full lines.
    if ((index / 2 + 1) % 32 == 0) out += "\r\n";
  }
  return out;
}

ChildEnd runProgram(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                    const std::function<void()>& inChild, const std::vector<std::string>& launcher) {
  ChildSetup setup;
  setup.argv = programWords(arguments, launcher);
  setup.workingDirectory = directory;
  setup.standardErrorToOutput = true;
  setup.beforeExec = inChild;
  return runToEnd(setup);
}

FifoInput::FifoInput(const std::string& path) : path_(path) {
  if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path);
}

FifoInput::~FifoInput() = default;

bool FifoInput::waitForReader() {
  return pollUntil([&] {
    // With O_NONBLOCK this open fails while the pipe has no reader, so polling can retry instead
    // of hanging.
    fd_ = host::FileDescriptor(open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    return fd_.isOpen();
  });
}

void FifoInput::write(const std::string& bytes) {
  // Clears O_NONBLOCK, so a full pipe makes the write wait rather than fail.
  fcntl(fd_.get(), F_SETFL, 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd_.get(), bytes.data() + done, bytes.size() - done);
    if (written <= 0) throw std::runtime_error("write to the named pipe failed");
    done += static_cast<std::size_t>(written);
  }
}

void FifoInput::close() {
  (void)fd_.close();
}

std::string srecordsByObjcopy(const std::string& bytes, const std::string& extraOptions) {
  TemporaryDirectory work("srec2zlt-objcopy");
  writeFile(work / "image.bin", bytes);
  const std::string command = "objcopy -I binary -O srec " + extraOptions + " " + (work / "image.bin").string() + " " +
                              (work / "image.srec").string();
  if (std::system(command.c_str()) != 0) throw std::runtime_error("objcopy failed: " + command);
  return readFileOrEmpty(work / "image.srec");
}

}  // namespace srec2zlt::testing
