// An interactive shell in tmux for the tests of what a user does at a real terminal (job
// control, pipelines, pagers): `bash --norc -i` on an 80 x 25 pane of a tmux server of its own
// (a private -L socket, killed with the object), in a scratch directory.
#pragma once

#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host::testing {

// True when tmux and bash can be run here.
bool tmuxWorks();

// The text as one word for sh: in single quotes, a quote inside written '\''.
std::string shellQuoted(std::string_view text);

class TmuxShell {
 public:
  // Starts the shell with a bare environment (PATH=/usr/bin:/bin, HOME the directory, TERM
  // xterm-256color, prompt "$ ", no history) and waits for its prompt. The pane keeps
  // historyLimit rows that scrolled off its top.
  explicit TmuxShell(const std::filesystem::path& directory, int historyLimit = 2000);
  ~TmuxShell();
  TmuxShell(const TmuxShell&) = delete;
  TmuxShell& operator=(const TmuxShell&) = delete;

  // A tmux command on this server; returns what it printed.
  std::string tmux(std::vector<std::string> words) const;

  // Keys as text (send-keys -l), without Enter.
  void type(const std::string& text) const;
  // One key by its tmux name ("Enter", "C-c").
  void key(const std::string& name) const;
  // The text, then Enter.
  void line(const std::string& text) const;
  // Types the command line and waits until it has ended; returns its exit status.
  int run(const std::string& command, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Runs the command line with its standard output into file (in the directory) and returns
  // that output without its trailing line ends; empty when the command fails.
  std::string answer(const std::string& commandLine, const std::string& file);

  std::string screen() const;
  // The pane's first count rows (25, or the size it was resized to), as capture-pane shows them.
  std::vector<std::string> rows(std::size_t count = 25) const;
  // The rows kept above the screen, then the screen's own.
  std::vector<std::string> history() const;
  // A tmux format ("#{cursor_x}") for the pane.
  std::string format(const std::string& text) const;
  // The last row with text is the shell's prompt.
  bool atPrompt() const;
  // The pane's terminal device.
  std::string paneTty() const;
  // The pane's terminal mode as a program on it would read it; all zero when it cannot be read.
  termios paneMode() const;

  bool waitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool waitForScreen(const std::string& wanted) const;

 private:
  std::filesystem::path directory_;
  std::string socket_;
  std::string socketPath_;
  int runs_ = 0;
};

}  // namespace host::testing
