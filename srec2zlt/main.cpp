// srec2zlt: copies the data fields of the S1 records of NAME.HEX into NAME.ZLT, 32 data pairs
// to a line. The run, top to bottom; every check site ends the run through endWithError.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "command_line.h"
#include "display.h"
#include "ending.h"
#include "errno_table.h"
#include "files.h"
#include "hex_digit_table.h"
#include "srec_converter.h"
#include "standard_handles.h"
#include "zlt_writer.h"

using namespace srec2zlt;

namespace {

constexpr char titleLine[] = " Pretvorba iz S recordov v ZELTA HEX format \r\n";

// The break key and /dev/tty. The display is never switched, cleared or coloured: the title goes
// out at the cursor in whatever attributes the terminal has.
void setUpDisplay() {
  installSignalHandlers();
  openDisplay();
}

// Each file step either succeeds or ends the run with its error number and check site.
void checkOrEnd(int error, FileStep step, CheckSite site, bool directoryMissing = false) {
  if (error != 0) endWithError(errorNumberFor(step, error, directoryMissing), site);
}

// An open that a break cut short (EINTR, files.h) ends here too: the ending finds the break
// pending and ends as a break does, with the notice instead of a report.
FileDescriptor openOrEnd(OpenResult opened, CheckSite site) {
  checkOrEnd(opened.error, opened.step, site, opened.directoryMissing);
  return std::move(opened.file);
}

void writeOrEnd(const FileDescriptor& file, std::span<const std::uint8_t> bytes, CheckSite site) {
  checkOrEnd(writeBlock(file, bytes), FileStep::Write, site);
}

void closeOrEnd(FileDescriptor& file, CheckSite site) {
  checkOrEnd(file.close(), FileStep::Close, site);
}

// Reads NAME.HEX in blocks of up to 10240 bytes into its buffer, each over the last.
class HexFileSource final : public BlockSource {
 public:
  explicit HexFileSource(const FileDescriptor& file) : file_(file) {}
  std::span<const std::uint8_t> nextBlock(bool betweenLines) override {
    // Between lines the read is the test for the end of the input; else it is the line's.
    const CheckSite site = betweenLines ? CheckSite::ReadAtEndTest : CheckSite::ReadLine;
    const ReadResult got = readBlock(file_, buffer_);
    checkOrEnd(got.error, FileStep::Read, site);
    return std::span<const std::uint8_t>(buffer_).first(got.count);
  }

 private:
  const FileDescriptor& file_;
  std::array<std::uint8_t, fileBufferSize> buffer_;
};

// Hands each full 10240-byte block of the output buffer to the system as it fills.
class ZltFileSink final : public BlockSink {
 public:
  explicit ZltFileSink(const FileDescriptor& file) : file_(file) {}
  void takeBlock(std::span<const std::uint8_t> block) override { writeOrEnd(file_, block, CheckSite::WriteBlock); }

 private:
  const FileDescriptor& file_;
};

// A break that is pending once the title is out ends the run here, before the first line is
// read; the ending is the only other place where it is acted on.
void showTitle() {
  writeToDisplay(titleLine, sizeof titleLine - 1);
  checkPendingBreak();
}

}  // namespace

int main(int argc, char** argv) {
  host::openClosedStandardHandles();  // before any open, so no file takes a standard handle's number
  endRunWhenMemoryRunsOut();
  setUpDisplay();
  const HexDigitTable hexDigits = makeHexDigitTable();
  const std::string stem = stemFrom(commandTail(argc, argv));

  FileDescriptor hexFile = openOrEnd(openForReading(fileNameFor(stem, ".HEX")), CheckSite::OpenHexFile);
  FileDescriptor zltFile = openOrEnd(createForWriting(fileNameFor(stem, ".ZLT"), hexFile), CheckSite::CreateZltFile);

  // The two 10240-byte buffers live for the whole run: static, off the stack.
  static HexFileSource hexSource(hexFile);
  ZltFileSink zltSink(zltFile);
  static ZltWriter zltWriter(zltSink);  // holds the pair counter, 0 at the start

  showTitle();

  if (convertInput(hexSource, hexDigits, zltWriter) == LineResult::PositionBeyondLine)
    endWithError(positionBeyondLineError, CheckSite::PairPosition);

  closeOrEnd(hexFile, CheckSite::CloseHexFile);
  // Closing NAME.ZLT first hands over what its buffer still holds; no line end is added.
  writeOrEnd(zltFile, zltWriter.unwritten(), CheckSite::WriteLastBlock);
  closeOrEnd(zltFile, CheckSite::CloseZltFile);
  endRun(0);
}
