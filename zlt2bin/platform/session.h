// Everything a run holds from its start to its end: the screen and its text output, the redirection
// flags, the key source and the two files. main.cpp builds it; the endings take it down.
#pragma once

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

 protected:
  ~OutputSender() = default;
};

// The run's own: the terminal through the terminal layer, standard output with one write per
// chunk.
OutputSender& systemOutput();

// Sends pending output chunk by chunk, and tells the terminal layer where the model's cursor
// now is. After a stop and continue it repaints the whole screen.
class SystemFlusher : public Flusher {
 public:
  SystemFlusher(PendingOutput& out, Screen& screen, OutputSender& sender)
      : out_(out), screen_(screen), sender_(sender) {}
  void flush() override;

 private:
  void send();

  PendingOutput& out_;
  Screen& screen_;
  OutputSender& sender_;
};

struct Session {
  // sender is where the output goes: the system's, unless a test records it.
  explicit Session(const terminal::Facts& facts, bool outputRedirected, bool inputRedirected,
                   OutputSender& sender = systemOutput());
  // The parts refer to one another, so a copy or a move would refer to the original's parts.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  terminal::Facts facts;
  bool outputRedirected;
  bool inputRedirected;
  // Members are built in the order they are declared here, and each part after out holds
  // references to the parts above it: a part moved above what it refers to would keep a
  // reference to a part not yet built, and no compiler says so.
  PendingOutput out;
  Screen screen;          // writes into out
  TextOutput textOutput;  // into screen or out
  SystemFlusher flusher;  // sends out, reads screen's cursor
  Dialogue dialogue;      // uses screen, textOutput, flusher
  TerminalKeys keyboard;  // flushes through flusher
  RedirectedKeys standardInput;
  FileDescriptor input;
  FileDescriptor output;

  KeySource& keys() { return inputRedirected ? static_cast<KeySource&>(standardInput) : keyboard; }
};

}  // namespace zlt2bin
