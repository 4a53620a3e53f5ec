// srec2zlt: copies the data fields of the S1 records of NAME.HEX into NAME.ZLT, 32 data pairs
// to a line. The run, top to bottom; every check site ends the run through endWithError.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "command_line.h"
#include "console.h"
#include "ending.h"
#include "error_numbers.h"
#include "files.h"
#include "hex_digit_table.h"
#include "signals.h"
#include "srec_converter.h"
#include "zlt_writer.h"

using namespace srec2zlt;

namespace {

constexpr char titleLine[] = " Pretvorba iz S recordov v ZELTA HEX format \r\n";

// The old system's display set-up has nothing to do here: device failures already come back as
// errno values, the display mode is never switched and no colour is set, and all output goes
// through the terminal's own character handling.
void setUpConsole() {
  installSignalHandlers();
  openConsole();
}

FileDescriptor openHexFile(const std::string& name) {
  OpenResult opened = openForReading(name);
  if (opened.error != 0)
    endWithError(errorNumberFor(FileOperation::openInput, opened.error, opened.directoryMissing),
                 CheckSite::openHexFile);
  return std::move(opened.file);
}

FileDescriptor createZltFile(const std::string& name, const FileDescriptor& hexFile) {
  OpenResult created = createForWriting(name, hexFile);
  if (created.error != 0)
    endWithError(errorNumberFor(FileOperation::createOutput, created.error, created.directoryMissing),
                 CheckSite::createZltFile);
  return std::move(created.file);
}

// Hands each full 10240-byte block of the output buffer to the system as it fills.
class ZltFileSink final : public BlockSink {
 public:
  explicit ZltFileSink(const FileDescriptor& file) : file_(file) {}
  void takeBlock(std::span<const std::uint8_t> block) override {
    if (const int error = writeAll(file_, block); error != 0)
      endWithError(errorNumberFor(FileOperation::write, error), CheckSite::writeBlock);
  }

 private:
  const FileDescriptor& file_;
};

std::span<const std::uint8_t> readHexBlock(const FileDescriptor& hexFile, std::span<std::uint8_t> buffer,
                                           CheckSite site) {
  const ReadResult got = readBlock(hexFile, buffer);
  if (got.error != 0) endWithError(errorNumberFor(FileOperation::read, got.error), site);
  return buffer.first(got.count);
}

void showTitle() {
  writeToConsole(titleLine, sizeof titleLine - 1);
  checkPendingBreak();  // the console writer checks the pending break after each batch
}

void closeHexFile(FileDescriptor& hexFile) {
  if (const int error = hexFile.close(); error != 0)
    endWithError(errorNumberFor(FileOperation::close, error), CheckSite::closeHexFile);
}

// Closing NAME.ZLT first hands over what its buffer still holds; no line end is added.
void closeZltFile(FileDescriptor& zltFile, std::span<const std::uint8_t> unwritten) {
  if (const int error = writeAll(zltFile, unwritten); error != 0)
    endWithError(errorNumberFor(FileOperation::write, error), CheckSite::writeLastBlock);
  if (const int error = zltFile.close(); error != 0)
    endWithError(errorNumberFor(FileOperation::close, error), CheckSite::closeZltFile);
}

}  // namespace

int main(int argc, char** argv) {
  setUpConsole();
  const HexDigitTable hexDigits = makeHexDigitTable();
  const std::string stem = stemFrom(commandTail(argc, argv));

  FileDescriptor hexFile = openHexFile(fileNameFor(stem, ".HEX"));
  FileDescriptor zltFile = createZltFile(fileNameFor(stem, ".ZLT"), hexFile);

  static std::array<std::uint8_t, fileBufferSize> hexBuffer;
  ZltFileSink zltSink(zltFile);
  static ZltWriter zltWriter(zltSink);  // holds the pair counter, 0 at the start

  showTitle();

  SrecConverter conversion(hexDigits, zltWriter);
  while (!conversion.inputEnded()) {
    // Between lines the read is the test for the end of the input; else it is the line's.
    const CheckSite readSite = conversion.atLineStart() ? CheckSite::readAtEndTest : CheckSite::readLine;
    if (conversion.feed(readHexBlock(hexFile, hexBuffer, readSite)) == LineResult::positionBeyondLine)
      endWithError(positionBeyondLineError, CheckSite::pairPosition);
  }

  closeHexFile(hexFile);
  closeZltFile(zltFile, zltWriter.unwritten());
  endRun(0);
}
