// Everything a run holds from its start to its end: the screen and its text output, the redirection
// flags, the key source and the two files. main.cpp builds it; the endings take it down.
#pragma once

#include <cstdint>

#include "dialogue.h"
#include "files.h"
#include "keyboard.h"
#include "pending_output.h"
#include "screen.h"
#include "terminal.h"
#include "text_output.h"

namespace zlt2bin {

// Where the run's output goes, one chunk at a time: the terminal and standard output, or what
// a test records of them.
class OutputSender {
 public:
  virtual void send(OutputTarget target, std::string_view bytes) = 0;
  // Waits, with every signal deliverable, until a write of up to PIPE_BUF bytes to the target
  // would not block (a pipe nobody reads, a terminal that lags), so that the send itself, made
  // with the ending signals held, cannot hold them back for good.
  virtual void waitUntilWritable(OutputTarget /*target*/) {}
  // Who reads standard output as it comes; asked once, when it is redirected.
  virtual OutputReader standardOutputReader() { return OutputReader::Live; }

 protected:
  ~OutputSender() = default;
};

// The run's own: the terminal through the terminal layer, standard output with one write per
// chunk.
OutputSender& systemOutput();

// Sends pending output with one write per target and chunk, and tells the terminal layer
// what the terminal now shows: the model's cursor, and what the end must blank. After a stop
// and continue it repaints the whole screen; after a window change the screen takes the new
// size first.
//
// Listing lines gather for up to about 20 ms and then go out together, each chunk one write.
// Where someone may read them as they come (the terminal, a pipe), a batch ends at 3840 bytes
// and goes out with every signal but the stops held back: a Ctrl-C ends the run only between
// writes, when NAME.bin's cut length (noteListedLength) matches the lines shown. Such a batch
// stays within PIPE_BUF and is sent only once its targets can take it, so the held signals
// wait for one short write at most, also on a full pipe. Where nobody does (a regular file,
// /dev/null), a batch holds up to 64 KiB and goes out as it is, neither waited for nor held:
// a signal's cut then learns from the file's offset whether the batch in flight went out.
//
// A batch is looked at once it begins and then only every so many lines: at the pace it has
// kept, about half the time it has left. Only then is the clock read, and a window change or a
// continue taken up.
class SystemFlusher final : public Flusher {
 public:
  SystemFlusher(PendingOutput& out, Screen& screen, OutputSender& sender, const Redirection& redirected);
  void flush() override;
  // NAME.bin holds `length` bytes once the lines pending now are shown.
  void noteListedLength(std::int64_t length) { listedLength_ = length; }

 private:
  void lookAgain() override;
  void send();
  void sendHeld();
  void sendUnheld();
  void tellTerminal();

  PendingOutput& out_;
  Screen& screen_;
  OutputSender& sender_;
  const Redirection& redirected_;
  const OutputReader reader_;  // of standard output, when it is redirected; else Live
  std::int64_t listedLength_ = 0;
  bool gathering_ = false;
  std::int64_t gatheringSince_ = 0;  // monotonic nanoseconds
  std::int64_t linesGathered_ = 0;   // since the first line of the batch, up to the last look
  std::int64_t linesApart_ = 0;      // between the last look and the next
};

struct Session {
  // sender is where the output goes: the system's, unless a test records it.
  Session(const terminal::Facts& facts, const Redirection& redirection, OutputSender& sender = systemOutput());
  // The parts refer to one another, so a copy or a move would refer to the original's parts.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  terminal::Facts facts;
  const Redirection redirected;
  // Members are built in the order they are declared here, and each part after out holds
  // references to the parts above it: a part moved above what it refers to would keep a
  // reference to a part not yet built, and no compiler says so.
  PendingOutput out;
  Screen screen;                  // writes into out
  TextOutput textOutput;          // into screen or out
  SystemFlusher flusher;          // sends out, reads screen's cursor, resizes it
  Dialogue dialogue;              // uses screen, textOutput, flusher
  TerminalKeys keyboard;          // flushes through flusher
  RedirectedKeys redirectedKeys;  // the keys when standard input is not the console
  FileDescriptor zltFile;         // NAME.zlt, once open
  FileDescriptor binFile;         // NAME.bin, once open

  KeySource& keys() { return redirected.input ? static_cast<KeySource&>(redirectedKeys) : keyboard; }
};

}  // namespace zlt2bin
