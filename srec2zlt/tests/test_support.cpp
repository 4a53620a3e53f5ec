// Helpers for the tests: temporary directories, files, and runs of the built program.
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "default_signals.h"

namespace srec2zlt::testing {

namespace {

// Runs in the forked child and never returns. A failure leaves through _exit, which skips the exit
// handlers and stdio buffers copied from the test runner; 250 means the directory could not be
// entered, 251 that exec failed.
[[noreturn]] void execProgram(const std::string& directory, const std::vector<std::string>& arguments,
                              const std::vector<std::string>& launcher = {}) {
  if (chdir(directory.c_str()) != 0) _exit(250);
  std::vector<std::string> words = launcher;
  words.emplace_back(SREC2ZLT_PATH);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change from here on.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // With a launcher, argv[0] may be a bare name, which execvp looks up in PATH.
  execvp(argv[0], argv.data());
  _exit(251);
}

// Returns the exit status, -1 for an end by signal, or -2 when the limit passed. In the last case
// the child is killed and reaped first, so no process is left behind.
int waitWithDeadline(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  const bool done = pollUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
  if (!done) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The process id separates test processes running side by side, the counter the calls within one:
// process 4321 gets names ending in 4321-0, then 4321-1. Only a name is made here, no file.
std::string temporaryName() {
  static int counter = 0;
  return std::filesystem::temp_directory_path().string() + "/srec2zlt-out-" + std::to_string(getpid()) + "-" +
         std::to_string(counter++);
}

// The mode a fresh pseudo-terminal gets from the system, made explicit so that a run can be
// compared with it afterwards.
termios ordinaryTerminalMode() {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  termios mode{};
  tcgetattr(slave, &mode);
  close(slave);
  close(master);
  return mode;
}

}  // namespace

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/srec2zlt-test-XXXXXX";
  // mkdtemp replaces the six X's in place, so pattern holds the real name only after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string, so a caller cannot tell it from an empty
// file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string dataRecords(int count, char fill) {
  std::string hex;
  // S1, then the count 0x13 = 19 (2 address bytes, 16 data bytes, 1 checksum byte), address 0000
  // and 32 data digits. The letters CS take the place of the checksum digits. With its line end a
  // record is 44 characters.
  for (int index = 0; index < count; ++index) hex += "S1130000" + std::string(32, fill) + "CS\r\n";
  return hex;
}

bool fileExists(const std::string& path) {
  struct stat status;
  // lstat looks at the name itself, so a symbolic link counts even when its target is missing.
  return lstat(path.c_str(), &status) == 0;
}

std::string zeltaHexOf(const std::string& pairCharacters) {
  std::string out;
  for (std::size_t index = 0; index < pairCharacters.size(); index += 2) {
    out += pairCharacters.substr(index, 2);
    // The line ends after its 32nd pair: at index 62, 62 / 2 + 1 = 32. A shorter last line gets no
    // line end, so 8 characters come back unchanged.
    if ((index / 2 + 1) % 32 == 0) out += "\r\n";
  }
  return out;
}

// The condition is tested before the clock, so it runs at least once even with a limit of zero,
// and once more after the last sleep.
bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

ProgramResult runProgram(const std::string& directory, const std::vector<std::string>& arguments,
                         const std::function<void()>& inChild, const std::vector<std::string>& launcher) {
  const std::string outputPath = temporaryName();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A new session has no controlling terminal, so the program cannot reach the one the tests
    // were started from.
    setsid();
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) _exit(252);
    // (Either may have taken a standard number itself, when the test runner had it closed.)
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    closefrom(3);  // whatever the test runner left open would count against the limits
    // Ignored signals and the signal mask survive exec, so the runner's settings would otherwise
    // reach the program. inChild comes afterwards so that its own signal changes last.
    host::testing::resetSignalsToDefault();
    if (inChild) inChild();
    execProgram(directory, arguments, launcher);
  }
  ProgramResult result;
  // A run cut off after 60 seconds shows up as exit status -2.
  result.exitStatus = waitWithDeadline(pid, std::chrono::seconds(60));
  result.standardOutput = readFile(outputPath);
  unlink(outputPath.c_str());
  return result;
}

TerminalRun::TerminalRun(const std::string& directory, const std::vector<std::string>& arguments,
                         const std::function<void()>& inChild, const std::vector<std::string>& launcher)
    : outputPath_(temporaryName()) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  modeAtStart_ = ordinaryTerminalMode();
  // forkpty makes the slave side the child's controlling terminal and its standard input, output
  // and error, with the mode and size given here.
  pid_ = forkpty(&master_, nullptr, &modeAtStart_, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    const int out = open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) _exit(252);
    // Only standard output moves to the file; standard input and error stay on the terminal.
    dup2(out, 1);
    close(out);
    closefrom(3);
    host::testing::resetSignalsToDefault();
    if (inChild) inChild();
    execProgram(directory, arguments, launcher);
  }
  // With O_NONBLOCK a read of the drained master returns at once instead of hanging the test.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

TerminalRun::~TerminalRun() {
  // After a reaped exit the process id may belong to another process, so the kill is only for a
  // run that was not waited for to its end.
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  unlink(outputPath_.c_str());
}

// Appends to screen_ until the terminal has been quiet for timeoutMs. The timeout starts anew with
// each poll: 0 takes just what is there, 200 also waits for stragglers.
void TerminalRun::readAvailable(int timeoutMs) {
  pollfd entry{master_, POLLIN, 0};
  while (poll(&entry, 1, timeoutMs) > 0) {
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return;  // EIO once every slave side has gone
    screen_.append(buffer, static_cast<std::size_t>(got));
  }
}

bool TerminalRun::waitForScreen(const std::string& wanted, std::chrono::milliseconds limit) {
  return pollUntil(
      [&] {
        readAvailable(0);
        return screen_.find(wanted) != std::string::npos;
      },
      limit);
}

// Returns the exit status, -1 for an end by signal (kept in terminatingSignal_), or -2 at the
// limit. After -2 exited_ stays false, so the destructor still kills the run.
int TerminalRun::waitForExit(std::chrono::milliseconds limit) {
  int status = 0;
  const bool done = pollUntil(
      [&] {
        // The terminal must be emptied while waiting: a program blocked on a full terminal buffer
        // would never exit.
        readAvailable(0);
        return waitpid(pid_, &status, WNOHANG) == pid_;
      },
      limit);
  if (!done) return -2;
  exited_ = true;
  readAvailable(200);
  if (WIFSIGNALED(status)) terminatingSignal_ = WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TerminalRun::standardOutput() const {
  return readFile(outputPath_);
}

termios TerminalRun::modeNow() const {
  termios mode{};
  // The master side stays open here, so the mode can still be read after the program has gone.
  tcgetattr(master_, &mode);
  return mode;
}

bool sameTerminalSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

FifoInput::FifoInput(const std::string& path) : path_(path) {
  if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path);
}

FifoInput::~FifoInput() {
  if (fd_ >= 0) ::close(fd_);
}

bool FifoInput::waitForReader() {
  return pollUntil([&] {
    // A non-blocking open of a pipe for writing fails until some process has it open for reading,
    // so success shows that the reader has arrived.
    fd_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    return fd_ >= 0;
  });
}

void FifoInput::write(const std::string& bytes) {
  // Clears O_NONBLOCK, left from waitForReader, so a full pipe makes the write wait instead of
  // failing. waitForReader must have succeeded before.
  fcntl(fd_, F_SETFL, 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (written <= 0) throw std::runtime_error("write to the named pipe failed");
    done += static_cast<std::size_t>(written);
  }
}

void FifoInput::close() {
  ::close(fd_);
  // Keeps the destructor from closing the same number again, which by then could be another
  // file's.
  fd_ = -1;
}

std::string srecordsByObjcopy(const std::string& bytes, const std::string& extraOptions) {
  TemporaryDirectory work;
  writeFile(work / "image.bin", bytes);
  // extraOptions goes into the shell command as it is, so it may hold several options separated by
  // blanks.
  const std::string command =
      "objcopy -I binary -O srec " + extraOptions + " " + work / "image.bin" + " " + work / "image.srec";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("objcopy failed: " + command);
  return readFile(work / "image.srec");
}

}  // namespace srec2zlt::testing
