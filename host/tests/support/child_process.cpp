/*
 * Starts programs for the tests through fork and exec, and runs test code in plain forked
 * children. startChild builds a PreparedChild before the fork, the child calls execInChild, and
 * the parent blocks in throwIfFailed until the report pipe yields a failed step or closes at a
 * good exec. runToEnd and commandOutput capture output on top of startChild, the former under a
 * deadline that ends in waitForChild. runInChild and inBackgroundGroup skip exec and turn a wait
 * status into a result. Whoever calls startChild has to reap the pid it returns.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "default_signals.h"
#include "file_descriptor.h"
#include "polling.h"
#include "test_files.h"

extern char** environ;

namespace host::testing {

namespace {

// What the child reports through the close-on-exec pipe when it cannot get to the program.
enum Step : int { stepSession, stepDirectory, stepInput, stepOutput, stepError, stepLimit, stepExec };

// Crosses the pipe as raw bytes between two copies of one process, and is small enough for the
// pipe to take it in one piece. step indexes both tables in throwIfFailed, so their order must
// follow Step.
struct ChildFailure {
  int step;
  int error;
};

// The program as the child's PATH finds it, looked up before the fork.
std::string findProgram(const std::string& name, const std::optional<std::string>& path) {
  if (name.find('/') != std::string::npos) return name;
  const std::string dirs = path ? *path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // The bound includes the end so that a trailing empty entry counts, and an empty entry means the
  // current directory: "/bin:" tries "/bin", then start is 5, equal to the size, and "." is tried.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  throw std::runtime_error("cannot start " + name + ": not found in PATH");
}

// Puts the handle onto target; false with errno set when that fails.
bool placeHandle(const ChildHandle& handle, const std::string& path, int flags, int target) {
  if (handle.descriptor >= 0) return ::dup2(handle.descriptor, target) >= 0;  // clears close-on-exec
  if (!handle.file) return true;
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // The open lands on target itself when that handle was closed before. dup2 onto itself would
  // change nothing, so close-on-exec is cleared here, or the handle would vanish at exec.
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
  const bool placed = ::dup2(fd, target) >= 0;
  ::close(fd);
  return placed;
}

}  // namespace

PreparedChild::PreparedChild(const ChildSetup& setup) : setup_(setup) {
  if (setup_.argv.empty()) throw std::invalid_argument("a child needs a program");
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t eq = text.find('=');
    // The split is at the first '=', so "A=b=c" gives A the value "b=c"; an entry without '=' is
    // dropped.
    if (eq != std::string_view::npos) environment[std::string(text.substr(0, eq))] = std::string(text.substr(eq + 1));
  }
  for (const auto& [name, value] : setup_.environment) {
    if (value) {
      environment[name] = *value;
    } else {
      environment.erase(name);
    }
  }
  for (const auto& [name, value] : environment) environmentStrings_.push_back(name + "=" + value);
  // Pointers are taken only once environmentStrings_ is full, since growing the vector moves its
  // strings and would leave earlier pointers dangling.
  for (std::string& entry : environmentStrings_) envp_.push_back(entry.data());
  envp_.push_back(nullptr);
  for (std::string& word : setup_.argv) argv_.push_back(word.data());
  argv_.push_back(nullptr);
  const auto path = environment.find("PATH");
  program_ =
      findProgram(setup_.argv[0], path == environment.end() ? std::nullopt : std::optional<std::string>(path->second));
  // Gives exactly three entries, indexed 0, 1 and 2 later, with an empty string for a handle that
  // has no file.
  for (const ChildHandle* handle : {&setup_.standardInput, &setup_.standardOutput, &setup_.standardError})
    handlePaths_.push_back(handle->file ? handle->file->string() : std::string());
}

void PreparedChild::execInChild(int reportFd, int releaseFd) const noexcept {
  resetSignalsToDefault();
  if (releaseFd >= 0) {
    char byte = 0;
    // One byte or end of file releases the child; only an interrupted read is repeated.
    while (::read(releaseFd, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(releaseFd);
  }
  const auto fail = [reportFd](Step step) {
    // errno is saved before write can change it.
    const ChildFailure failure{step, errno};
    const ssize_t ignored = ::write(reportFd, &failure, sizeof failure);
    (void)ignored;
    ::_exit(127);
  };
  if (setup_.newSession && ::setsid() < 0) fail(stepSession);
  if (!setup_.workingDirectory.empty() && ::chdir(setup_.workingDirectory.c_str()) != 0) fail(stepDirectory);
  if (!placeHandle(setup_.standardInput, handlePaths_[0], O_RDONLY, STDIN_FILENO)) fail(stepInput);
  if (!placeHandle(setup_.standardOutput, handlePaths_[1], O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO))
    fail(stepOutput);
  // Standard output must already be in place, because its descriptor is what gets duplicated.
  if (setup_.standardErrorToOutput) {
    if (::dup2(STDOUT_FILENO, STDERR_FILENO) < 0) fail(stepError);
  } else if (!placeHandle(setup_.standardError, handlePaths_[2], O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO)) {
    fail(stepError);
  }
  // Limits follow the opening of the handles, so a low RLIMIT_NOFILE or RLIMIT_FSIZE cannot make
  // those steps fail.
  for (const auto& [resource, value] : setup_.limits) {
    const rlimit limit{value, value};
    if (::setrlimit(resource, &limit) != 0) fail(stepLimit);
  }
  // Has to come after resetSignalsToDefault, which would undo it; an ignored signal stays ignored
  // across exec.
  for (int signo : setup_.ignoredSignals) ::signal(signo, SIG_IGN);
  // Descriptors of the test process (another run's pipe or pty master) stay out of the program.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  // The descriptors above 2 are only marked to close at exec, so reportFd still works if execve
  // fails.
  if (setup_.beforeExec) setup_.beforeExec();
  ::execve(program_.c_str(), argv_.data(), envp_.data());
  fail(stepExec);
  ::_exit(127);  // not reached: fail exits
}

void PreparedChild::throwIfFailed(FileDescriptor report) const {
  ChildFailure failure{};
  ssize_t got = 0;
  while ((got = ::read(report.get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  // End of file without a record means exec closed the child's end, so the program is running.
  if (got <= 0) return;
  static const char* const steps[] = {
      "setsid",      "chdir to ", "open standard input ", "open standard output ", "open standard error ",
      "set a limit", "exec "};
  const std::string subjects[] = {
      "", setup_.workingDirectory.string(), handlePaths_[0], handlePaths_[1], handlePaths_[2], "", program_};
  throw std::runtime_error("cannot start " + setup_.argv[0] + ": " + steps[failure.step] + subjects[failure.step] +
                           ": " + std::strerror(failure.error));
}

Pipe makePipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
  Pipe pipe{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
  // With standard input closed, pipe2 can return 0 and 3; the 0 is then duplicated to the first
  // free number from 3 up, here 4.
  for (FileDescriptor* end : {&pipe.readEnd, &pipe.writeEnd}) {
    if (end->get() > STDERR_FILENO) continue;
    const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) throw std::runtime_error(std::string("fcntl F_DUPFD_CLOEXEC: ") + std::strerror(errno));
    *end = FileDescriptor(moved);
  }
  return pipe;
}

pid_t startChild(const ChildSetup& setup) {
  const PreparedChild child(setup);
  Pipe report = makePipe();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    (void)report.readEnd.close();
    child.execInChild(report.writeEnd.get());
  }
  (void)report.writeEnd.close();
  // The parent's write end is closed by now; while it stayed open, the read would never see end of
  // file. A child that failed is reaped before the exception goes on, so no zombie remains.
  try {
    child.throwIfFailed(std::move(report.readEnd));
  } catch (...) {
    ::waitpid(pid, nullptr, 0);
    throw;
  }
  return pid;
}

ChildEnd endOf(int status) {
  ChildEnd end;
  if (WIFEXITED(status)) end.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

ChildEnd waitForChild(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  // WNOHANG gives 0 while the child runs, so the poll succeeds only when it has been reaped. Until
  // then the pid cannot be reused, which keeps the later kill on the right process.
  const bool ended = pollUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ChildEnd end = endOf(status);
  end.timedOut = !ended;
  return end;
}

namespace {

// Reads the pipe until every writer has closed it; false when the deadline passes first.
bool readUntilClosed(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{fd, POLLIN, 0};
    // A negative timeout would make poll wait without end, so a passed deadline becomes 0.
    const int ready = ::poll(&readable, 1, static_cast<int>(std::max<long>(0, left.count())));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    into.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

ChildEnd runToEnd(ChildSetup setup, const RunOptions& options) {
  const TemporaryDirectory scratch("zelta-run");
  const auto deadline = std::chrono::steady_clock::now() + options.limit;
  Pipe output;
  if (options.outputThroughPipe) output = makePipe();
  setup.standardOutput =
      options.outputThroughPipe ? ChildHandle::onto(output.writeEnd.get()) : ChildHandle::of(scratch / "stdout");
  if (!setup.standardErrorToOutput) setup.standardError = ChildHandle::of(scratch / "stderr");
  const pid_t pid = startChild(setup);
  (void)output.writeEnd.close();
  std::string piped;
  // The pipe is drained before the wait, since a program that fills it would block and never end.
  const bool pipeClosed = !options.outputThroughPipe || readUntilClosed(output.readEnd.get(), piped, deadline);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  ChildEnd end = waitForChild(pid, std::max(left, std::chrono::milliseconds(0)));
  // A process the program left behind may still hold the pipe open after the program ended; that
  // counts as a timeout too.
  end.timedOut = end.timedOut || !pipeClosed;
  end.standardOutput = options.outputThroughPipe ? std::move(piped) : readFileOrEmpty(scratch / "stdout");
  if (!setup.standardErrorToOutput) end.standardError = readFileOrEmpty(scratch / "stderr");
  return end;
}

std::string commandOutput(const std::vector<std::string>& argv) {
  Pipe out = makePipe();
  ChildSetup setup;
  setup.argv = argv;
  setup.newSession = false;
  setup.standardOutput = ChildHandle::onto(out.writeEnd.get());
  const pid_t pid = startChild(setup);
  (void)out.writeEnd.close();
  std::string text;
  char buffer[4096];
  // Reads to end of file before reaping, with no time limit; the exit status is not reported.
  for (ssize_t got; (got = ::read(out.readEnd.get(), buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::waitpid(pid, nullptr, 0);
  return text;
}

ChildEnd runInChild(const std::function<int()>& body, bool onTerminal) {
  int master = -1;
  const pid_t pid = onTerminal ? ::forkpty(&master, nullptr, nullptr, nullptr) : ::fork();
  if (pid == 0) {
    resetSignalsToDefault();
    ::_exit(body());
  }
  // The master end stays open until the child has ended, as closing it would hang up the child's
  // terminal. Without a terminal it holds -1.
  const FileDescriptor terminal(master);
  int status = 0;
  const bool waited = pid > 0 && ::waitpid(pid, &status, 0) == pid;
  return waited ? endOf(status) : ChildEnd{};
}

int inBackgroundGroup(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setpgid(0, 0) != 0) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  // WUNTRACED makes waitpid return for a stopped child as well; a background write stopped by
  // SIGTTOU (22) gives 122. 98 stands for a failed fork or wait, 99 for a failed setpgid.
  if (pid < 0 || ::waitpid(pid, &status, WUNTRACED) != pid) return 98;
  if (WIFSTOPPED(status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return 100 + WSTOPSIG(status);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}  // namespace host::testing
