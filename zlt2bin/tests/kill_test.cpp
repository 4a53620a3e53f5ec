// A run killed outright (SIGKILL, nothing of the program runs) in the middle of a long input:
// NAME.bin holds every byte whose pair line had been shown, because each byte is handed to the
// system before the next pair is read.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t countOf(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST(KilledRun, OutputHoldsEveryByteWhosePairLineWasShown) {
  std::string directory = (fs::temp_directory_path() / "zlt2bin-kill-XXXXXX").string();
  ASSERT_NE(::mkdtemp(directory.data()), nullptr);
  const fs::path work(directory);
  {
    std::ofstream zlt(work / "BIG.zlt", std::ios::binary);
    for (int line = 0; line < 40000; ++line) zlt << std::string(32, 'A') << std::string(32, '5') << "\r\n";
  }
  std::ofstream(work / "stem") << "BIG\r";

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The program starts with every signal at its default action and none blocked.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signo = 1; signo < NSIG; ++signo) ::sigaction(signo, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();  // no controlling terminal: both standard handles count as redirected
    if (::chdir(work.c_str()) != 0) ::_exit(126);
    // The read end first: with the test's standard input closed it may be fd 0.
    ::close(pipeFds[0]);
    const int in = ::open("stem", O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::execl(ZLT2BIN_PATH, ZLT2BIN_PATH, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);

  // Read pair lines until a good part of the run is through, then kill it where it stands.
  std::string shown;
  char buffer[4096];
  while (countOf(shown, "\r\n") < 20000) {
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    ASSERT_GT(got, 0) << "the run ended early: " << shown.substr(0, 200);
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Whatever the pipe still holds was shown before the kill too.
  for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeFds[0]);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended before the kill";

  const std::size_t linesShown = countOf(shown, "AA 170 \r\n") + countOf(shown, "55 85 \r\n");
  const std::string written = readAll(work / "BIG.bin");
  // A pair line goes out just before its byte, so the byte of the last line may be missing.
  EXPECT_GE(written.size() + 1, linesShown);
  EXPECT_LE(written.size(), linesShown);
  std::string expected;
  for (std::size_t i = 0; i < written.size(); ++i) expected.push_back(i % 32 < 16 ? '\xAA' : '\x55');
  EXPECT_EQ(written, expected) << "the bytes are the decoded pairs, in order";
  fs::remove_all(work);
}

}  // namespace
