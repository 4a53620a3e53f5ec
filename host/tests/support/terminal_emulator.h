// A real terminal for the screen tests of both tools: the program runs on the slave side of a pty (its
// controlling terminal, in the terminal's foreground process group) and everything it writes to
// the terminal is fed into libvterm, which the tests read back as cells, cursor position, cursor
// shape and visibility, and bells.
//
// Waiting is always "until a condition holds or a deadline passes": the master is polled, never
// slept on. Nothing here is thread-safe; one test drives one emulator.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host::testing {

using namespace std::chrono_literals;

enum class CursorShape { Block, Underline, Bar };
std::ostream& operator<<(std::ostream& out, CursorShape shape);

struct TerminalOptions {
  // The child's current directory; empty keeps the test's own.
  std::filesystem::path workingDirectory;
  // TERM for the child; nullopt removes TERM from its environment.
  std::optional<std::string> term = "xterm-256color";
  // Applied after TERM, on top of the test's environment: a value sets the variable, nullopt
  // removes it.
  std::map<std::string, std::optional<std::string>> environment;
  // Files opened in the child after it has taken the pty as its controlling terminal, so that
  // /dev/tty is still the pty while fd 0, 1 or 2 is the file. Standard input is opened
  // read-only; standard output and standard error are created or truncated (mode 0644).
  std::optional<std::filesystem::path> standardInput;
  std::optional<std::filesystem::path> standardOutput;
  std::optional<std::filesystem::path> standardError;
  // The pty's mode when the child starts; nullopt leaves the kernel's defaults for a new pty
  // (cooked: ICANON, ECHO, ISIG, ICRNL, OPOST|ONLCR, ...).
  std::optional<termios> settings;
  // Resource limits for the child, soft and hard alike ({RLIMIT_CORE, 0}).
  std::vector<std::pair<int, rlim_t>> limits;
  // Signals the caller has set to be ignored before the program starts (nohup, say).
  std::vector<int> ignoredSignals;
  // The last step in the child before exec: async-signal-safe calls only.
  std::function<void()> beforeExec;
};

// Options for a program that starts in directory, all else as the defaults above.
inline TerminalOptions inDirectory(const std::filesystem::path& directory) {
  TerminalOptions options;
  options.workingDirectory = directory;
  return options;
}

class TerminalEmulator {
 public:
  static constexpr std::chrono::milliseconds defaultTimeout = 10s;

  // Starts argv[0] (a path, or a name looked up in PATH) on a columns x rows pty. The window
  // size is set before the child runs. Throws std::runtime_error when the program cannot be
  // started (not found, a redirection file that cannot be opened, exec failing).
  TerminalEmulator(int columns, int rows, std::vector<std::string> argv, TerminalOptions options = {});
  // Kills (SIGKILL to the child's process group) and reaps a child that is still running, then
  // closes the master.
  ~TerminalEmulator();
  TerminalEmulator(const TerminalEmulator&) = delete;
  TerminalEmulator& operator=(const TerminalEmulator&) = delete;

  // ---- input ----
  // Writes the bytes to the master as if typed, reading the child's output meanwhile so that
  // neither side can block the other. Throws when the bytes cannot be written within
  // defaultTimeout or the terminal is gone.
  void type(std::string_view bytes);

  // Fills the terminal's output queue with NUL bytes (which the screen ignores), as another
  // program writing to the terminal would, without reading any of it: the program's next write
  // to the terminal waits until the test reads again. Reading resumes with the next wait.
  void fillOutputQueue();

  // Feeds bytes to the screen as if the terminal had received them, after the program has
  // ended: how the terminal it left behind treats the next program's output.
  void feedScreen(std::string_view bytes);

  // ---- waiting ----
  // Feeds the child's output into the screen until condition() holds or the timeout passes.
  // The condition is checked after every chunk of output and at least every 50 ms, so it may
  // also look at files or the exit of the child. Returns early, with the condition's value,
  // once the child has been reaped and its output is complete.
  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = defaultTimeout);
  // Waits until some row, or the given row, contains text.
  bool waitForText(std::string_view text, std::chrono::milliseconds timeout = defaultTimeout);
  bool waitForText(int row, std::string_view text, std::chrono::milliseconds timeout = defaultTimeout);
  // Keeps feeding output for a fixed time: only for the few waits that are about time itself
  // (a lone Esc is told from a sequence by the silence after it).
  void pumpFor(std::chrono::milliseconds duration);
  // Waits until the child has ended and been reaped, feeding its output meanwhile, then reads
  // all it wrote before it ended that is still on its way through the pty (drainAfterExit).
  // False when the child is still running at the deadline.
  bool waitForExit(std::chrono::milliseconds timeout = defaultTimeout);

  // ---- the screen (rows and columns count from 1) ----
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // The row's cells as UTF-8, one character per column: an empty cell is a blank, trailing
  // blanks are kept (the second half of a double-width character adds nothing).
  std::string rowText(int row) const;
  // rowText without the blanks at its end.
  std::string trimmedRowText(int row) const;
  // One cell as UTF-8 (a blank for an empty cell, "" for the second half of a wide character).
  std::string cellText(int row, int column) const;
  // The cell as libvterm holds it (attributes, colours, width), for checks beyond the text.
  VTermScreenCell cell(int row, int column) const;
  bool screenContains(std::string_view text) const;
  // The first row containing text, or 0.
  int findRow(std::string_view text) const;

  // Cursor position as the terminal has it; after the last column has been written (a wrap
  // still pending) the column is the last one.
  int cursorRow() const;
  int cursorColumn() const;
  bool cursorVisible() const { return cursorVisible_; }
  bool cursorBlinking() const { return cursorBlink_; }
  // Set by DECSCUSR (ESC [ n SP q): 0, 1, 2 block; 3, 4 underline; 5, 6 bar.
  CursorShape cursorShape() const { return cursorShape_; }
  // The last Linux console cursor style (ESC [ ? n c), which libvterm itself ignores; 0 until
  // one is seen (0 is also the Linux console's "default").
  int consoleCursorStyle() const { return consoleCursorStyle_; }
  bool alternateScreen() const { return alternateScreen_; }
  int bellCount() const { return bellCount_; }

  // Every byte the child has written to the terminal so far.
  const std::string& output() const { return output_; }
  // The whole screen with row numbers, the cursor and the child's state, for failure messages.
  std::string screenDump() const;

  // ---- the process ----
  pid_t pid() const { return pid_; }
  // The pty's master side, for a test that types or reads past the harness.
  int master() const { return master_; }
  bool exited() const { return reaped_; }
  bool exitedNormally() const;
  // The exit status when exitedNormally(), else -1.
  int exitStatus() const;
  // The signal that ended the child, else 0.
  int termSignal() const;
  // "running", "exit status N" or "killed by signal N (name)".
  std::string exitDescription() const;
  // Sends signo to the child (not to its process group); nothing once it has been reaped.
  void sendSignal(int signo);

  // ---- the terminal's mode ----
  // The pty's mode read just before the child was let go (it waits for this), so nothing the
  // program does can have changed it yet.
  const termios& initialSettings() const { return initialSettings_; }
  // The pty's mode now (tcgetattr on the master reads the slave's mode), also after the child
  // has ended.
  termios currentSettings() const;
  // The terminal's window size now.
  std::pair<int, int> windowSize() const;  // {columns, rows}

 private:
  void shutDown();
  void readAvailable();
  void pump(std::chrono::milliseconds wait);
  void tryReap();
  void drainAfterExit();
  void flushResponses();
  void checkCell(int row, int column) const;

  static int onBell(void* user);
  static int onTermProp(VTermProp prop, VTermValue* value, void* user);
  static int onUnrecognisedCsi(const char* leader, const long args[], int argcount, const char* intermed, char command,
                               void* user);
  static void onOutput(const char* bytes, size_t length, void* user);

  struct FreeVTerm {
    void operator()(VTerm* vterm) const { vterm_free(vterm); }
  };

  int columns_;
  int rows_;
  std::unique_ptr<VTerm, FreeVTerm> vterm_;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  int pidfd_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int waitStatus_ = 0;
  bool hangup_ = false;  // the last read found the slave side closed
  termios initialSettings_{};
  std::string output_;
  std::string responses_;  // what the terminal answers to queries, still to be written
  int bellCount_ = 0;
  bool cursorVisible_ = true;
  bool cursorBlink_ = true;
  CursorShape cursorShape_ = CursorShape::Block;
  int consoleCursorStyle_ = 0;
  bool alternateScreen_ = false;
};

// The mode as `stty -g` prints it: iflag:oflag:cflag:lflag:cc0:cc1:... in hex.
std::string settingsText(const termios& settings);
// "" when the two modes are the same (flags and control characters), else which parts differ.
std::string settingsDifference(const termios& before, const termios& after);
bool sameSettings(const termios& a, const termios& b);

// The UTF-8 of one code point, as a libvterm cell holds it.
std::string utf8Of(uint32_t codePoint);

}  // namespace host::testing
