/*
 * Drives a shell through the tmux command line: keystrokes go in with send-keys, and the screen
 * comes back with capture-pane. Every such call passes through tmux(), which names this object's
 * own server. Results of commands do not come from the screen but from files that the typed
 * command line writes and renames in the scratch directory. Waiting is polling, so a condition is
 * evaluated afresh, often by another tmux call.
 */
#include "tmux_shell.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "child_process.h"
#include "file_descriptor.h"
#include "polling.h"
#include "test_files.h"
#include "text_search.h"

namespace host::testing {

namespace {

std::string withoutLineEnds(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

bool tmuxWorks() {
  return std::system("command -v tmux >/dev/null 2>&1 && command -v bash >/dev/null 2>&1") == 0;
}

// The quote is closed, an escaped quote added and the quoting opened again: it's becomes
// 'it'\''s'.
std::string shellQuoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

TmuxShell::TmuxShell(const std::filesystem::path& directory, int historyLimit) : directory_(directory) {
  static std::atomic<int> counter{0};
  // The process id separates test processes running at once, the counter the objects within one
  // process.
  socket_ = "zelta-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  // The history limit holds for windows made after it is set, so the server starts first.
  tmux({"start-server",
        ";",
        "set",
        "-g",
        "history-limit",
        std::to_string(historyLimit),
        ";",
        "new-session",
        "-d",
        "-x",
        "80",
        "-y",
        "25",
        "-c",
        directory.string(),
        "env",
        "-i",
        "PATH=/usr/bin:/bin",
        "HOME=" + directory.string(),
        "TERM=xterm-256color",
        "PS1=$ ",
        "HISTFILE=/dev/null",
        "bash",
        "--norc",
        "--noprofile",
        "-i"});
  // Asked now because the destructor needs the path after the server has gone and can no longer
  // answer.
  socketPath_ = withoutLineEnds(tmux({"display-message", "-p", "#{socket_path}"}));
  if (!waitFor([&] { return atPrompt(); })) throw std::runtime_error("the shell did not start\n" + screen());
}

TmuxShell::~TmuxShell() {
  try {
    tmux({"kill-server"});
  } catch (const std::exception&) {
    // The server goes with its last session in any case.
  }
  if (!socketPath_.empty()) ::unlink(socketPath_.c_str());  // the server leaves it behind
}

std::string TmuxShell::tmux(std::vector<std::string> words) const {
  // With /dev/null as its configuration the server ignores the user's own tmux settings.
  words.insert(words.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
  return commandOutput(words);
}

void TmuxShell::type(const std::string& text) const {
  tmux({"send-keys", "-l", text});
}

void TmuxShell::key(const std::string& name) const {
  tmux({"send-keys", name});
}

void TmuxShell::line(const std::string& text) const {
  type(text);
  key("Enter");
}

int TmuxShell::run(const std::string& command, std::chrono::milliseconds timeout) {
  // The status goes into a file of its own, complete once it has its name.
  const std::string marker = "status." + std::to_string(runs_++);
  // The first call with false types "false; echo $? > status.0.tmp; mv status.0.tmp status.0" and
  // returns 1. The names are relative, so the shell must still be in directory_.
  line(command + "; echo $? > " + marker + ".tmp; mv " + marker + ".tmp " + marker);
  if (!waitFor([&] { return std::filesystem::exists(directory_ / marker); }, timeout))
    throw std::runtime_error("the command did not end: " + command + "\n" + screen());
  return std::stoi(readFileOrEmpty(directory_ / marker));
}

std::string TmuxShell::answer(const std::string& commandLine, const std::string& file) {
  // Kept short: a command line that wraps makes the shell redraw rows the test looks at.
  std::filesystem::remove(directory_ / file);
  // The result of an earlier call is removed first, so the wait cannot end on it. After a failing
  // command && skips the mv, the file never appears, and the wait lasts its full 20 seconds before
  // the empty answer.
  line(commandLine + " > " + file + ".part && mv " + file + ".part " + file);
  waitFor([&] { return fileExists(directory_ / file); }, std::chrono::seconds(20));
  return withoutLineEnds(readFileOrEmpty(directory_ / file));
}

std::string TmuxShell::screen() const {
  return tmux({"capture-pane", "-p"});
}

std::vector<std::string> TmuxShell::rows(std::size_t count) const {
  std::vector<std::string> lines = linesOf(screen());
  // Pads with empty strings when the capture has fewer lines, so callers can index up to count -
  // 1.
  lines.resize(count);
  return lines;
}

std::vector<std::string> TmuxShell::history() const {
  return linesOf(tmux({"capture-pane", "-p", "-S", "-", "-E", "-"}));
}

std::string TmuxShell::format(const std::string& text) const {
  return withoutLineEnds(tmux({"display-message", "-p", text}));
}

bool TmuxShell::atPrompt() const {
  const std::vector<std::string> lines = rows();
  for (auto row = lines.rbegin(); row != lines.rend(); ++row) {
    // Only the lowest row with text decides. The prompt "$ " is compared as "$" because
    // capture-pane drops trailing blanks; a row such as "$ ls" is a command being typed, not a
    // waiting prompt.
    if (!row->empty()) return *row == "$";
  }
  return false;
}

std::string TmuxShell::paneTty() const {
  return format("#{pane_tty}");
}

termios TmuxShell::paneMode() const {
  termios mode{};
  // O_NOCTTY keeps the pane from becoming the test process's controlling terminal.
  const FileDescriptor pane(::open(paneTty().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (pane.isOpen()) ::tcgetattr(pane.get(), &mode);
  return mode;
}

bool TmuxShell::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const {
  return pollUntil(condition, timeout);
}

bool TmuxShell::waitForScreen(const std::string& wanted) const {
  return waitFor([&] { return screen().find(wanted) != std::string::npos; });
}

}  // namespace host::testing
