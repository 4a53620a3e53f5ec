// zlt2bin: asks for a file name stem, decodes NAME.zlt pair by pair into the raw image
// NAME.bin and lists every byte it writes.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "ending.h"
#include "error_mapping.h"
#include "file_names.h"
#include "files.h"
#include "name_lookup.h"
#include "pair_decoding.h"
#include "session.h"
#include "standard_handles.h"
#include "terminal.h"

using namespace zlt2bin;

namespace {

std::string currentDirectory() {
  std::string directory(256, '\0');
  while (::getcwd(directory.data(), directory.size()) == nullptr) {
    if (errno != ERANGE) return {};
    directory.resize(directory.size() * 2);
  }
  directory.resize(directory.find('\0'));
  return directory;
}

// Applies the name rules to stem + extension; a name that breaks them ends the run before any
// file is touched. The current directory is learned only for a relative name. Returns the path
// to open, each existing component found without regard to case.
std::string systemPathOrEnd(Session& session, const std::string& name, CheckSite site) {
  const bool relative = name.empty() || (name.front() != '/' && name.front() != '\\');
  const std::string directory = relative ? currentDirectory() : std::string();
  if (relative && directory.empty()) endWithError(session, errorDeviceUnavailable, site);
  const CheckedName checked = checkFileName(name, directory);
  if (checked.errorNumber != 0) endWithError(session, checked.errorNumber, site);
  return host::resolveIgnoringCase(checked.systemPath).path;
}

FileDescriptor openOrEnd(Session& session, OpenResult opened, CheckSite site) {
  if (opened.error != 0) endWithError(session, errorNumberFor(opened.step, opened.error), site);
  return std::move(opened.file);
}

// The terminal's mode is changed only when a standard handle is the console: otherwise a pager
// in the same pipeline may own it. When standard input is redirected the keyboard is never
// read, so Ctrl-C and Ctrl-\ end the run the Unix way from the start.
void startDisplay(Session& session) {
  terminal::start(!session.outputRedirected || !session.inputRedirected, session.inputRedirected);
  if (session.facts.present) {
    terminal::noteScreenDrawn(session.screen.rows(), session.facts.kind);
    session.screen.start();
  }
}

std::string askForStem(Session& session) {
  StemAnswer answer = session.dialogue.askStem(session.keys());
  if (answer.ending == StemAnswer::Ending::Break) endOnBreak(session);
  if (answer.ending == StemAnswer::Ending::InputEnded) endWithError(session, errorInputPastEnd, CheckSite::prompt);
  return std::move(answer.stem);
}

}  // namespace

int main() {
  host::openClosedStandardHandles();  // before any open, so no file takes a standard handle's number
  terminal::setSignalCleanup([] { (void)cutOutput(); });
  // The old start-up checks (system version, extended break checking) have no work on Linux.
  const bool outputRedirected = !terminal::isConsole(STDOUT_FILENO);
  const bool inputRedirected = !terminal::isConsole(STDIN_FILENO);
  Session session(terminal::open(), outputRedirected, inputRedirected);
  startDisplay(session);

  session.dialogue.clearScreen();
  // Positions count from 1, as whole numbers; they are exact for inputs of any size.
  std::int64_t readPos = 1;
  std::int64_t writePos = 0;
  const std::string stem = askForStem(session);

  session.input = openOrEnd(session, openInput(systemPathOrEnd(session, stem + ".zlt", CheckSite::openInput)),
                            CheckSite::openInput);
  const std::string outputPath = systemPathOrEnd(session, stem + ".bin", CheckSite::openOutput);
  session.output = openOrEnd(session, openOutput(outputPath, session.input), CheckSite::openOutput);
  cutAtEveryEnding(session.output.get());

  terminal::allowInterruptKeys(true);
  // Pairs are taken by position, not by line: every line of a ZLT file has an even length, so
  // its CR LF forms a pair of its own, worth -598, which the range test passes over.
  bool atEnd = false;
  do {
    unsigned char pair[2] = {0, 0};
    const ssize_t got = readPairAt(session.input.get(), pair, readPos - 1);
    if (got < 0) endWithError(session, errorNumberFor(FileStep::read, errno), CheckSite::readPair);
    // A short read leaves its missing bytes 0x00; the last pair is still decoded.
    atEnd = got < 2;
    const unsigned char hiChar = upperCase(pair[0]);
    const unsigned char loChar = upperCase(pair[1]);
    const int value = decodePair(hiChar, loChar);
    if (value >= 0 && value <= 255) {
      // The byte goes to NAME.bin before its pair line is shown, so every byte shown is in the
      // file whenever the run stops, by SIGKILL too.
      // Lines gather into one write, and NAME.bin is cut to the bytes of the lines shown.
      const int error = writeByteAt(session.output.get(), static_cast<unsigned char>(value), writePos);
      if (error == 0) session.flusher.noteListedLength(++writePos);
      session.dialogue.showPairLine(hiChar, loChar, value);
      if (error != 0) {
        // A failed write closes NAME.bin before the report, so it keeps every byte written.
        session.flusher.flush();
        cutAndClose(session.output);
        endWithError(session, errorNumberFor(FileStep::write, error), CheckSite::writeByte);
      }
    }
    readPos += 2;
  } while (!atEnd);

  endNormally(session);
}
