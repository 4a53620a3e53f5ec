// A run stopped or killed outright (SIGSTOP, SIGKILL: nothing of the program runs) in the middle
// of a long input: NAME.bin holds every byte whose pair line had been shown, because each byte
// is handed to the system before its line is shown.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "child_process.h"
#include "terminal_runs.h"
#include "test_files.h"
#include "text_search.h"

namespace {

using host::testing::countOf;
using host::testing::readFileOrEmpty;
using host::testing::TemporaryDirectory;
using host::testing::writeFile;

// A run of BIG.zlt (40000 lines of 32 pairs) without a controlling terminal, its standard output
// a pipe that the test reads; BIG.bin holds olderOutput before the run.
class BigRun {
 public:
  explicit BigRun(const std::string& olderOutput = {}) {
    std::string zlt;
    for (int line = 0; line < 40000; ++line) zlt += std::string(32, 'A') + std::string(32, '5') + "\r\n";
    writeFile(work_ / "BIG.zlt", zlt);
    writeFile(work_ / "stem", "BIG\r");
    if (!olderOutput.empty()) writeFile(work_ / "BIG.bin", olderOutput);
    host::testing::Pipe output = host::testing::makePipe();
    // In a session of its own without a terminal: both standard handles count as redirected.
    host::testing::ChildSetup setup;
    setup.argv = {zlt2bin::testing::toolPath()};
    setup.workingDirectory = work_.path();
    setup.standardInput = host::testing::ChildHandle::of(work_ / "stem");
    setup.standardOutput = host::testing::ChildHandle::onto(output.writeEnd.get());
    setup.limits = {{RLIMIT_CORE, 0}};  // SIGQUIT would leave a core dump behind
    pid_ = host::testing::startChild(setup);
    out_ = std::move(output.readEnd);
  }
  ~BigRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  BigRun(const BigRun&) = delete;
  BigRun& operator=(const BigRun&) = delete;

  bool started() const { return pid_ > 0 && out_.isOpen(); }
  pid_t pid() const { return pid_; }
  // Reads standard output until at least lines pair lines have come, or it ends.
  bool readLines(std::size_t lines) {
    while (lineEnds_ < lines) {
      if (!readSome(-1)) return false;
    }
    return true;
  }
  // Reads what the pipe holds now, without waiting.
  void drain() {
    while (readSome(0)) {
    }
  }
  std::size_t linesShown() const { return countOf(shown_, "AA 170 \r\n") + countOf(shown_, "55 85 \r\n"); }
  std::string written() const { return readFileOrEmpty(work_ / "BIG.bin"); }
  off_t sizeWritten() const {
    struct stat status {};
    return ::stat((work_ / "BIG.bin").c_str(), &status) == 0 ? status.st_size : -1;
  }
  const std::string& shown() const { return shown_; }
  std::size_t lineEnds() const { return lineEnds_; }

 private:
  bool readSome(int timeoutMs) {
    pollfd readable{out_.get(), POLLIN, 0};
    if (::poll(&readable, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(out_.get(), buffer, sizeof buffer);
    if (got <= 0) return false;
    shown_.append(buffer, static_cast<std::size_t>(got));
    lineEnds_ += static_cast<std::size_t>(std::count(buffer, buffer + got, '\n'));
    return true;
  }

  TemporaryDirectory work_{"zlt2bin-kill"};
  pid_t pid_ = -1;
  host::FileDescriptor out_;
  std::string shown_;
  std::size_t lineEnds_ = 0;
};

TEST(KilledRun, OutputHoldsEveryByteWhosePairLineWasShown) {
  BigRun run;
  ASSERT_TRUE(run.started());
  // Read pair lines until a good part of the run is through, then kill it where it stands.
  ASSERT_TRUE(run.readLines(20000)) << "the run ended early: " << run.shown().substr(0, 200);
  ::kill(run.pid(), SIGKILL);
  int status = 0;
  ::waitpid(run.pid(), &status, 0);
  run.drain();  // whatever the pipe still holds was shown before the kill too
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended before the kill";

  const std::size_t linesShown = run.linesShown();
  const std::string written = run.written();
  // A byte goes out before its pair line joins the lines gathered for the next write, so the
  // bytes of at most one write's lines (8 KiB of lines of at least 7 bytes, and the line that
  // reached it) may be there too.
  EXPECT_GE(written.size(), linesShown);
  EXPECT_LE(written.size(), linesShown + 8 * 1024 / 7 + 1);
  std::string expected;
  for (std::size_t i = 0; i < written.size(); ++i) expected.push_back(i % 32 < 16 ? '\xAA' : '\x55');
  EXPECT_EQ(written, expected) << "the bytes are the decoded pairs, in order";
}

// A signal that ends the run cuts an older, longer NAME.bin to the bytes of this run, so that no
// tail of the old image stays behind the new bytes.
TEST(KilledRun, SignalEndingCutsAnOlderLongerOutput) {
  for (const int signo : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(::strsignal(signo));
    BigRun run(std::string(3000000, 'x'));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.readLines(1000));
    ::kill(run.pid(), signo);
    int status = 0;
    ::waitpid(run.pid(), &status, 0);
    run.drain();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signo) << "status " << status;
    const std::string written = run.written();
    EXPECT_EQ(written.find('x'), std::string::npos) << written.size() << " bytes, the old tail among them";
    EXPECT_GE(written.size(), run.linesShown());
    EXPECT_LE(written.size(), run.linesShown() + 1);
  }
}

// Stopped again and again wherever it happens to be, most often right after a system call: at
// every stop each pair line shown so far has its byte on disk. A SIGKILL at that moment would
// leave the file as it is.
TEST(KilledRun, EveryStopFindsTheShownBytesOnDisk) {
  BigRun run;
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.readLines(100));
  int stops = 0;
  int missing = 0;
  for (; stops < 300; ++stops) {
    ::kill(run.pid(), SIGSTOP);
    int status = 0;
    ASSERT_EQ(::waitpid(run.pid(), &status, WUNTRACED), run.pid());
    if (!WIFSTOPPED(status)) break;  // the run came to its end
    run.drain();
    if (run.sizeWritten() < static_cast<off_t>(run.linesShown())) ++missing;
    ::kill(run.pid(), SIGCONT);
    run.readLines(run.lineEnds() + 50);
  }
  EXPECT_GT(stops, 100) << "the run ended too soon to be stopped often";
  EXPECT_EQ(missing, 0) << "stops that found a shown byte missing, of " << stops;
}

}  // namespace
