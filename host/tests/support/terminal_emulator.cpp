#include "terminal_emulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "child_process.h"
#include "file_descriptor.h"

namespace host::testing {

namespace {

using Clock = std::chrono::steady_clock;

// The longest single wait inside a pump round: conditions that do not depend on terminal output
// (a file's contents, the child's end without a pidfd) are looked at this often.
constexpr std::chrono::milliseconds pollSlice = 50ms;

[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::chrono::milliseconds remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max(left, 0ms);
}

constexpr uint32_t wideContinuation = 0xFFFFFFFF;  // libvterm's mark for a wide glyph's second cell

std::string cellUtf8(const VTermScreenCell& cell) {
  if (cell.chars[0] == wideContinuation) return "";
  if (cell.chars[0] == 0) return " ";
  std::string text;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) text += utf8Of(cell.chars[i]);
  return text;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, CursorShape shape) {
  switch (shape) {
    case CursorShape::Block:
      return out << "block";
    case CursorShape::Underline:
      return out << "underline";
    case CursorShape::Bar:
      return out << "bar";
  }
  return out << "unknown";
}

TerminalEmulator::TerminalEmulator(int columns, int rows, std::vector<std::string> argv, TerminalOptions options)
    : columns_(columns), rows_(rows) {
  if (argv.empty()) throw std::invalid_argument("TerminalEmulator: empty argv");
  if (columns < 1 || rows < 1 || columns > 0xFFFF || rows > 0xFFFF)
    throw std::invalid_argument("TerminalEmulator: bad window size");

  // Everything the child needs is prepared here: between fork and exec it only makes system calls.
  // forkpty has made it a session leader with the pty as its controlling terminal and as fd
  // 0, 1 and 2; the files named replace those only afterwards, so /dev/tty stays the pty.
  ChildSetup setup;
  setup.argv = std::move(argv);
  setup.workingDirectory = options.workingDirectory;
  setup.newSession = false;
  const auto handle = [](const std::optional<std::filesystem::path>& file) {
    return file ? ChildHandle::of(*file) : ChildHandle::kept();
  };
  setup.standardInput = handle(options.standardInput);
  setup.standardOutput = handle(options.standardOutput);
  setup.standardError = handle(options.standardError);
  setup.limits = options.limits;
  setup.ignoredSignals = options.ignoredSignals;
  setup.beforeExec = options.beforeExec;
  setup.environment = options.environment;
  if (!options.environment.contains("TERM")) setup.environment["TERM"] = options.term;
  const PreparedChild child(setup);

  vterm_.reset(vterm_new(rows, columns));
  vterm_set_utf8(vterm_.get(), 1);
  vterm_output_set_callback(vterm_.get(), &TerminalEmulator::onOutput, this);
  screen_ = vterm_obtain_screen(vterm_.get());
  static const VTermScreenCallbacks screenCallbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = &TerminalEmulator::onTermProp,
      .bell = &TerminalEmulator::onBell,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
  };
  static const VTermParserCallbacks fallbacks = {
      .text = nullptr,
      .control = nullptr,
      .escape = nullptr,
      .csi = &TerminalEmulator::onUnrecognisedCsi,
      .osc = nullptr,
      .dcs = nullptr,
      .resize = nullptr,
  };
  vterm_screen_set_callbacks(screen_, &screenCallbacks, this);
  vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  // release: the child waits for its end to close before it does anything to the terminal.
  // report: close-on-exec, so it reads empty when exec succeeded.
  Pipe release = makePipe();
  Pipe report = makePipe();

  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  termios* initial = options.settings ? &*options.settings : nullptr;

  pid_ = forkpty(&master_, nullptr, initial, &size);
  if (pid_ < 0) throwErrno("forkpty");

  if (pid_ == 0) {
    (void)release.writeEnd.close();
    (void)report.readEnd.close();
    child.execInChild(report.writeEnd.get(), release.readEnd.get());
  }

  // The parent.
  (void)release.readEnd.close();
  (void)report.writeEnd.close();
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
#ifdef SYS_pidfd_open
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ >= 0) fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
#endif
  // The child is still waiting on release, so this is the mode before the program runs. Should
  // that fail, the child is killed before it is let go.
  if (tcgetattr(master_, &initialSettings_) != 0) {
    const int saved = errno;
    shutDown();
    errno = saved;
    throwErrno("tcgetattr on the pty master");
  }
  (void)release.writeEnd.close();

  try {
    child.throwIfFailed(std::move(report.readEnd));
  } catch (...) {
    shutDown();
    throw;
  }
}

TerminalEmulator::~TerminalEmulator() {
  shutDown();
}

void TerminalEmulator::shutDown() {
  if (pid_ > 0 && !reaped_) {
    // The child is the leader of its own process group; a zombie still holds the group id, so
    // this cannot reach anyone else.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    while (waitpid(pid_, &waitStatus_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  if (pidfd_ >= 0) close(pidfd_);
  if (master_ >= 0) close(master_);
  vterm_.reset();
  pidfd_ = master_ = -1;
}

// ---- libvterm callbacks ----

int TerminalEmulator::onBell(void* user) {
  ++static_cast<TerminalEmulator*>(user)->bellCount_;
  return 1;
}

int TerminalEmulator::onTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      self->cursorVisible_ = value->boolean;
      break;
    case VTERM_PROP_CURSORBLINK:
      self->cursorBlink_ = value->boolean;
      break;
    case VTERM_PROP_ALTSCREEN:
      self->alternateScreen_ = value->boolean;
      break;
    case VTERM_PROP_CURSORSHAPE:
      switch (value->number) {
        case VTERM_PROP_CURSORSHAPE_UNDERLINE:
          self->cursorShape_ = CursorShape::Underline;
          break;
        case VTERM_PROP_CURSORSHAPE_BAR_LEFT:
          self->cursorShape_ = CursorShape::Bar;
          break;
        default:
          self->cursorShape_ = CursorShape::Block;
          break;
      }
      break;
    default:
      break;
  }
  return 1;
}

int TerminalEmulator::onUnrecognisedCsi(const char* leader, const long args[], int argcount, const char* intermed,
                                        char command, void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  bool noIntermediate = intermed == nullptr || intermed[0] == '\0';
  if (command == 'c' && leader && std::strcmp(leader, "?") == 0 && noIntermediate) {
    self->consoleCursorStyle_ = argcount > 0 ? static_cast<int>(CSI_ARG_OR(args[0], 0)) : 0;
    return 1;
  }
  return 0;
}

void TerminalEmulator::onOutput(const char* bytes, size_t length, void* user) {
  static_cast<TerminalEmulator*>(user)->responses_.append(bytes, length);
}

// ---- feeding output ----

void TerminalEmulator::readAvailable() {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      hangup_ = false;
      output_.append(buffer, static_cast<size_t>(n));
      vterm_input_write(vterm_.get(), buffer, static_cast<size_t>(n));
      // One read per round, so that a waiting condition is looked at between reads even when
      // the program writes faster than the screen takes it in.
      break;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      hangup_ = false;
    } else {
      // EIO (or 0): no process has the slave open at the moment. The child may open /dev/tty
      // again later; only its end makes this final.
      hangup_ = true;
    }
    break;
  }
  flushResponses();
}

void TerminalEmulator::flushResponses() {
  while (!responses_.empty()) {
    ssize_t n = write(master_, responses_.data(), responses_.size());
    if (n > 0) {
      responses_.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // full or gone: tried again after the next read
    }
  }
}

void TerminalEmulator::tryReap() {
  if (reaped_) return;
  pid_t r;
  while ((r = waitpid(pid_, &waitStatus_, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (r == pid_) {
    reaped_ = true;
  } else if (r < 0) {
    // ECHILD: someone else reaped it (SIGCHLD ignored); there is no status to give.
    reaped_ = true;
    waitStatus_ = -1;
  }
}

void TerminalEmulator::pump(std::chrono::milliseconds wait) {
  wait = std::min(wait, pollSlice);
  pollfd fds[2];
  nfds_t count = 0;
  bool usePidfd = pidfd_ >= 0 && !reaped_;
  if (hangup_) {
    // The master reports a hangup at once while the slave is closed: wait on the child instead,
    // and look at the master again shortly.
    wait = std::min(wait, 10ms);
  } else {
    fds[count++] = {master_, POLLIN, 0};
  }
  if (usePidfd) fds[count++] = {pidfd_, POLLIN, 0};
  if (count > 0) {
    poll(fds, count, static_cast<int>(wait.count()));
  } else if (wait > 0ms) {
    poll(nullptr, 0, static_cast<int>(wait.count()));
  }
  readAvailable();
  tryReap();
}

bool TerminalEmulator::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  readAvailable();
  tryReap();
  for (;;) {
    if (condition()) return true;
    if (reaped_ && hangup_) return condition();
    if (Clock::now() >= deadline) return false;
    pump(remaining(deadline));
  }
}

bool TerminalEmulator::waitForText(std::string_view text, std::chrono::milliseconds timeout) {
  return waitFor([&] { return screenContains(text); }, timeout);
}

bool TerminalEmulator::waitForText(int row, std::string_view text, std::chrono::milliseconds timeout) {
  checkCell(row, 1);
  return waitFor([&] { return rowText(row).find(text) != std::string::npos; }, timeout);
}

void TerminalEmulator::pumpFor(std::chrono::milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  readAvailable();
  while (Clock::now() < deadline) pump(remaining(deadline));
}

bool TerminalEmulator::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  readAvailable();
  tryReap();
  while (!reaped_) {
    if (Clock::now() >= deadline) return false;
    pump(remaining(deadline));
  }
  drainAfterExit();
  return true;
}

// Whatever the child wrote before it ended is in the pty, in order, but may not have reached the
// master yet. A marker written through the slave now comes after all of it, so the drain reads
// up to the marker, whoever else (a test's keyboard, a grandchild) holds the slave open. Where
// no marker can be written (the slave gone, its output stopped by Ctrl-S) it reads until the
// slave is closed, for at most 2 s. The marker is an OSC string that the screen ignores, and it
// is taken out of output().
void TerminalEmulator::drainAfterExit() {
  static constexpr std::string_view marker = "\x1b]zelta-drained\x07";
  const auto deadline = Clock::now() + 2s;
  readAvailable();
  if (hangup_) return;  // the slave is closed and everything on the master read
  const std::size_t from = output_.size();
  bool marked = false;
  if (const char* slave = ptsname(master_); slave != nullptr) {
    const host::FileDescriptor writer(open(slave, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    marked =
        writer.isOpen() && write(writer.get(), marker.data(), marker.size()) == static_cast<ssize_t>(marker.size());
  }
  while (Clock::now() < deadline) {
    if (marked) {
      if (const std::size_t at = output_.find(marker, from); at != std::string::npos) {
        output_.erase(at, marker.size());
        return;
      }
    } else if (hangup_) {
      return;
    }
    pump(remaining(deadline));
  }
}

void TerminalEmulator::type(std::string_view bytes) {
  const auto deadline = Clock::now() + defaultTimeout;
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) throwErrno("typing into the terminal");
    // The slave's input queue is full: let the child run (and write) until it reads some.
    if (Clock::now() >= deadline)
      throw std::runtime_error("typing into the terminal: the program reads no input\n" + screenDump());
    pollfd fd{master_, POLLIN | POLLOUT, 0};
    poll(&fd, 1, static_cast<int>(std::min(remaining(deadline), pollSlice).count()));
    readAvailable();
    tryReap();
  }
  readAvailable();
}

void TerminalEmulator::fillOutputQueue() {
  const char* slave = ptsname(master_);
  if (slave == nullptr) throwErrno("ptsname");
  const FileDescriptor slaveEnd(open(slave, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!slaveEnd.isOpen()) throwErrno(std::string("open ") + slave);
  const int fd = slaveEnd.get();
  const std::string zeros(4096, '\0');
  // A write that needs a new buffer can fail while the last one still has room for a shorter
  // one, so the chunks shrink down to one byte; and the kernel moves queued bytes on to the
  // master's own line buffer a moment later, which makes room again: the queue is full once a
  // round after a pause takes nothing.
  for (bool tookSome = true; tookSome;) {
    tookSome = false;
    for (std::size_t chunk = zeros.size(); chunk > 0;) {
      const ssize_t n = write(fd, zeros.data(), chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        chunk /= 2;  // EAGAIN: no room for this much now
        continue;
      }
      tookSome = true;
    }
    poll(nullptr, 0, 20);
  }
}

void TerminalEmulator::feedScreen(std::string_view bytes) {
  vterm_input_write(vterm_.get(), bytes.data(), bytes.size());
}

// ---- read-back ----

void TerminalEmulator::checkCell(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_)
    throw std::out_of_range("no cell at row " + std::to_string(row) + " column " + std::to_string(column) + " on a " +
                            std::to_string(columns_) + "x" + std::to_string(rows_) + " screen");
}

VTermScreenCell TerminalEmulator::cell(int row, int column) const {
  checkCell(row, column);
  VTermScreenCell result{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &result);
  return result;
}

std::string TerminalEmulator::cellText(int row, int column) const {
  return cellUtf8(cell(row, column));
}

std::string TerminalEmulator::rowText(int row) const {
  checkCell(row, 1);
  std::string text;
  for (int column = 1; column <= columns_; ++column) text += cellUtf8(cell(row, column));
  return text;
}

std::string TerminalEmulator::trimmedRowText(int row) const {
  std::string text = rowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool TerminalEmulator::screenContains(std::string_view text) const {
  return findRow(text) != 0;
}

int TerminalEmulator::findRow(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row)
    if (rowText(row).find(text) != std::string::npos) return row;
  return 0;
}

int TerminalEmulator::cursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_.get()), &pos);
  return pos.row + 1;
}

int TerminalEmulator::cursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_.get()), &pos);
  return pos.col + 1;
}

std::string TerminalEmulator::screenDump() const {
  std::ostringstream out;
  out << "screen " << columns_ << "x" << rows_ << ", cursor at row " << cursorRow() << " column " << cursorColumn()
      << " (" << cursorShape_ << (cursorVisible_ ? ", shown" : ", hidden") << "), bells " << bellCount_ << ", "
      << exitDescription() << "\n";
  for (int row = 1; row <= rows_; ++row) {
    char number[16];
    std::snprintf(number, sizeof number, "%3d", row);
    out << number << " |" << rowText(row) << "|\n";
  }
  return out.str();
}

// ---- the process ----

bool TerminalEmulator::exitedNormally() const {
  return reaped_ && waitStatus_ != -1 && WIFEXITED(waitStatus_);
}

int TerminalEmulator::exitStatus() const {
  return exitedNormally() ? WEXITSTATUS(waitStatus_) : -1;
}

int TerminalEmulator::termSignal() const {
  return reaped_ && waitStatus_ != -1 && WIFSIGNALED(waitStatus_) ? WTERMSIG(waitStatus_) : 0;
}

std::string TerminalEmulator::exitDescription() const {
  if (!reaped_) return "running";
  if (exitedNormally()) return "exit status " + std::to_string(exitStatus());
  if (int signo = termSignal()) return "killed by signal " + std::to_string(signo) + " (" + strsignal(signo) + ")";
  return "ended, status unknown";
}

void TerminalEmulator::sendSignal(int signo) {
  tryReap();
  if (!reaped_ && kill(pid_, signo) != 0) throwErrno("kill");
}

// ---- the terminal's mode ----

termios TerminalEmulator::currentSettings() const {
  termios settings{};
  if (tcgetattr(master_, &settings) != 0) throwErrno("tcgetattr on the pty master");
  return settings;
}

std::pair<int, int> TerminalEmulator::windowSize() const {
  winsize size{};
  if (ioctl(master_, TIOCGWINSZ, &size) != 0) throwErrno("TIOCGWINSZ on the pty master");
  return {size.ws_col, size.ws_row};
}

std::string settingsText(const termios& settings) {
  std::string text;
  char part[48];
  std::snprintf(part, sizeof part, "%lx:%lx:%lx:%lx", static_cast<unsigned long>(settings.c_iflag),
                static_cast<unsigned long>(settings.c_oflag), static_cast<unsigned long>(settings.c_cflag),
                static_cast<unsigned long>(settings.c_lflag));
  text = part;
  for (size_t i = 0; i < NCCS; ++i) {
    std::snprintf(part, sizeof part, ":%lx", static_cast<unsigned long>(settings.c_cc[i]));
    text += part;
  }
  return text;
}

std::string settingsDifference(const termios& before, const termios& after) {
  std::ostringstream out;
  out << std::hex;
  auto flag = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b)
      out << name << " " << a << " -> " << b << " (bits " << (a & ~b) << " cleared, " << (b & ~a) << " set); ";
  };
  flag("iflag", before.c_iflag, after.c_iflag);
  flag("oflag", before.c_oflag, after.c_oflag);
  flag("cflag", before.c_cflag, after.c_cflag);
  flag("lflag", before.c_lflag, after.c_lflag);
  for (size_t i = 0; i < NCCS; ++i)
    if (before.c_cc[i] != after.c_cc[i])
      out << "c_cc[" << std::dec << i << std::hex << "] " << unsigned{before.c_cc[i]} << " -> "
          << unsigned{after.c_cc[i]} << "; ";
  std::string text = out.str();
  if (!text.empty()) text = "stty -g " + settingsText(before) + " -> " + settingsText(after) + ": " + text;
  return text;
}

bool sameSettings(const termios& a, const termios& b) {
  return settingsDifference(a, b).empty();
}

std::string utf8Of(uint32_t codePoint) {
  std::string out;
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}

}  // namespace host::testing
