// zlt2bin: asks for a file name stem, decodes NAME.zlt pair by pair into the raw image
// NAME.bin and lists every byte it writes.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "decoding_run.h"
#include "ending.h"
#include "errno_table.h"
#include "file_names.h"
#include "files.h"
#include "out_of_memory.h"
#include "session.h"
#include "standard_handles.h"
#include "terminal.h"

using namespace zlt2bin;

namespace {

// Applies the name rules to stem + extension; a name that breaks them ends the run before any
// file is touched. The current directory is learned only for a relative name. Returns the path
// to open; the opens find each existing component without regard to case.
std::string systemPathOrEnd(Session& session, const std::string& name, CheckSite site) {
  const bool relative = name.empty() || (name.front() != '/' && name.front() != '\\');
  const std::string directory = relative ? currentDirectory() : std::string();
  if (relative && directory.empty()) endWithError(session, errorDeviceUnavailable, site);
  const CheckedName checked = checkFileName(name, directory);
  if (checked.errorNumber != 0) endWithError(session, checked.errorNumber, site);
  return checked.systemPath;
}

FileDescriptor openOrEnd(Session& session, OpenResult opened, CheckSite site) {
  if (opened.error != 0) endWithError(session, errorNumberFor(opened.step, opened.error), site);
  return std::move(opened.file);
}

// The terminal's mode is changed only when a standard handle is the console: otherwise a pager
// in the same pipeline may own it.
void startDisplay(Session& session) {
  terminal::start(session.redirected);
  if (session.facts.present) {
    terminal::noteScreenDrawn(session.screen.rows(), session.facts.kind);
    session.screen.start();
  }
}

std::string askForStem(Session& session) {
  // A keyboard without its mode would pass Enter over (it comes as LF): the prompt could not end.
  if (const int refusal = terminal::keyboardRefusal(); refusal != 0)
    endWithError(session, errorNumberFor(FileStep::Read, refusal), CheckSite::Prompt);
  StemAnswer answer = session.dialogue.askStem(session.keys());
  if (answer.ending == StemAnswer::Ending::Break) endOnBreak(session);
  if (answer.ending == StemAnswer::Ending::InputEnded) {
    // A read that failed is reported as what it is (EIO as a device error), not as the end.
    const int readError = session.redirected.input ? session.redirectedKeys.readError() : 0;
    endWithError(session, readError != 0 ? errorNumberFor(FileStep::Read, readError) : errorInputPastEnd,
                 CheckSite::Prompt);
  }
  return std::move(answer.stem);
}

// Decodes NAME.zlt into NAME.bin, listing every byte. The byte goes to NAME.bin before its pair
// line is shown, so every byte shown is in the file whenever the run stops, by SIGKILL too.
void decodeOrEnd(Session& session) {
  const int input = session.zltFile.get();
  const int output = session.binFile.get();
  const auto readPair = [input](std::int64_t offset, unsigned char(&pair)[2]) {
    return readPairAt(input, pair, offset);
  };
  const auto putByte = [&session, output](unsigned char hiChar, unsigned char loChar, unsigned char value,
                                          std::int64_t offset) {
    const int error = writeByteAt(output, value, offset);
    // Lines gather into one write, and NAME.bin is cut to the bytes of the lines shown.
    if (error == 0) session.flusher.noteListedLength(offset + 1);
    session.dialogue.showPairLine(hiChar, loChar, value);
    return error;
  };
  const DecodingOutcome outcome = decodePairs(readPair, putByte);
  if (outcome.failed == DecodingOutcome::Failed::Read)
    endWithError(session, errorNumberFor(FileStep::Read, outcome.error), CheckSite::ReadPair);
  if (outcome.failed == DecodingOutcome::Failed::Output) {
    // A failed write closes NAME.bin before the report, so it keeps every byte written.
    session.flusher.flush();
    cutAndClose(session.binFile);
    endWithError(session, errorNumberFor(FileStep::Write, outcome.error), CheckSite::WriteByte);
  }
}

}  // namespace

int main() {
  host::openClosedStandardHandles();  // before any open, so no file takes a standard handle's number
  endRunWhenMemoryRunsOut(nullptr);
  terminal::setSignalCleanup([] { (void)cutOutput(); });
  // Linux has no system version to check and no extended break switch to save and restore: the
  // start goes straight to the redirection facts.
  const Redirection redirected{!host::isConsole(STDOUT_FILENO), !host::isConsole(STDIN_FILENO)};
  Session session(terminal::open(), redirected);
  endRunWhenMemoryRunsOut(&session);
  startDisplay(session);

  session.dialogue.clearScreen();
  const std::string stem = askForStem(session);

  session.zltFile = openOrEnd(session, openInput(systemPathOrEnd(session, stem + ".zlt", CheckSite::OpenInput)),
                              CheckSite::OpenInput);
  const std::string outputPath = systemPathOrEnd(session, stem + ".bin", CheckSite::OpenOutput);
  session.binFile = openOrEnd(session, openOutput(outputPath, session.zltFile), CheckSite::OpenOutput);
  cutAtEveryEnding(session.binFile.get());

  terminal::startListing();
  decodeOrEnd(session);
  endNormally(session);
}
