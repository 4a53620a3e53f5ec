// The report and "*Break*" meet a terminal standard output as plain text; the files are
// closed, NAME.bin cut to the bytes written, before the closing prompt, which is shown only when
// both standard handles are the console.
#include "ending.h"

#include <unistd.h>

#include <string_view>

#include "code_location.h"
#include "errno_table.h"
#include "fatal_signals.h"
#include "files.h"
#include "messages.h"

namespace zlt2bin {
namespace {

// Text for standard output. When standard output is this terminal, the terminal takes it as a
// plain text from the model's cursor on.
void writePlainText(Session& session, std::string_view text) {
  if (!session.redirected.output) session.screen.handOverToTerminal();
  session.out.toStandardOutput(text);
  // Text that went to a file or a pipe leaves the screen's cursor where it was.
  if (!session.redirected.output) session.screen.followPlainText(text);
  session.flusher.flush();
}

// Every ending after NAME.bin is open cuts it to the bytes written, so an older, longer file
// never keeps its tail behind the new image.
void closeFiles(Session& session) {
  session.zltFile.close();
  cutAndClose(session.binFile);
}

// The closing prompt's pause before the waiting keys are discarded: keys typed until then do
// not end the wait.
void pause() {
  // A busy count, as short as the machine is fast; the volatile counter keeps the compiler
  // from dropping it.
  volatile int count = 0;
  for (int round = 0; round < 200; ++round) {
    for (int step = 0; step < 1000; ++step) count = count + 1;
  }
}

void showClosingPrompt(Session& session) {
  // Ctrl-C is a key again here, as at the prompt, not the interrupt it was while decoding.
  terminal::startClosingPrompt();
  writePlainText(session, "\r\n");
  writePlainText(session, messageText(messageHitAnyKey));
  pause();
  session.keyboard.discardWaiting();
  // Any key ends the wait, Ctrl-C too; an escape sequence is read whole with its key. A
  // window change is no key: the screen follows it and the wait goes on.
  while (session.keyboard.nextKey() == KeyWindowChanged) session.flusher.flush();
  writePlainText(session, "\r\n");
}

[[noreturn]] void finish() {
  terminal::restore();
  host::exitProcess(0);
}

[[noreturn]] void endAfterFailureOrBreak(Session& session) {
  closeFiles(session);
  if (!session.redirected.output && !session.redirected.input) showClosingPrompt(session);
  finish();
}

}  // namespace

void endWithError(Session& session, int errorNumber, CheckSite site) {
  writePlainText(session, formatFailureReport(errorNumber, host::locationHigh(), site));
  endAfterFailureOrBreak(session);
}

void endOnBreak(Session& session) {
  if (!session.redirected.input) session.keyboard.discardWaiting();
  writePlainText(session, messageText(messageBreak));
  endAfterFailureOrBreak(session);
}

void endNormally(Session& session) {
  session.flusher.flush();  // the last lines are shown before NAME.bin is cut to them
  if (int error = cutOutput(); error != 0) {
    endWithError(session, errorNumberFor(FileStep::Close, error), CheckSite::CloseOutput);
  }
  if (int error = session.zltFile.close(); error != 0) {
    endWithError(session, errorNumberFor(FileStep::Close, error), CheckSite::CloseInput);
  }
  stopCutting();
  if (int error = session.binFile.close(); error != 0) {
    endWithError(session, errorNumberFor(FileStep::Close, error), CheckSite::CloseOutput);
  }
  finish();
}

}  // namespace zlt2bin
