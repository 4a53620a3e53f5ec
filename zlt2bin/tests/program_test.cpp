// The built zlt2bin run as a user runs it with standard input and output redirected: the bytes
// it writes to standard output and into NAME.bin, the files it creates or leaves alone, its
// failure reports and its exit status. Each run gets a directory of its own, a session without
// a controlling terminal, standard input from a file and standard output to a file (a pipe
// where a file-size limit would cut the output file too).
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "case_names.h"
#include "child_process.h"
#include "default_signals.h"
#include "host_faults.h"
#include "polling.h"
#include "proc_readers.h"
#include "terminal_emulator.h"
#include "terminal_runs.h"
#include "test_files.h"
#include "text_search.h"

namespace zlt2bin {
namespace {

// Parameterised cases show as their descriptions in failure messages (googletest looks the
// printer up in the case's own namespace, so clang-tidy sees no use of it).
using host::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string zlt2binPath = zlt2bin::testing::toolPath();
constexpr const char* srec2zltPath = SREC2ZLT_PATH;

const std::string prompt(zlt2bin::testing::prompt);

// What standard output holds once the prompt has been answered with line and Enter.
std::string answered(const std::string& line) {
  return prompt + line + "\r\n";
}

using host::testing::pollUntil;
using host::testing::readFile;
using host::testing::setImmutable;
using host::testing::writeFile;

struct Limits {
  rlim_t openFiles = RLIM_INFINITY;
  rlim_t fileSize = RLIM_INFINITY;       // SIGXFSZ is ignored, so a write past it fails with EFBIG
  rlim_t addressSpace = RLIM_INFINITY;   // bytes of address space: memory that runs out
  bool fixedLoadAddress = false;         // address space randomisation off for the child
  bool workingDirectoryRemoved = false;  // the child's working directory is removed before exec
};

using host::testing::ChildEnd;

// A scratch root holding the standard input and output files, and the program's working
// directory "work" below it, so that the working directory holds only what a test puts there.
class Sandbox {
 public:
  Sandbox() { fs::create_directory(work()); }
  ~Sandbox() {
    for (const fs::path& path : immutable_) setImmutable(path, false);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  fs::path work() const { return root_ / "work"; }
  fs::path standardInputFile() const { return root_ / "stdin"; }
  fs::path operator/(const std::string& name) const { return work() / name; }

  void put(const std::string& name, const std::string& bytes) const { writeFile(work() / name, bytes); }
  std::optional<std::string> bytesOf(const std::string& name) const { return readFile(work() / name); }

  bool makeImmutable(const std::string& name) {
    if (!setImmutable(work() / name, true)) return false;
    immutable_.push_back(work() / name);
    return true;
  }

  // Every entry below the working directory, relative, directories with a trailing '/', symlinks
  // as "name -> target"; sorted.
  std::vector<std::string> tree() const {
    std::vector<std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(work())) {
      std::string name = entry.path().lexically_relative(work()).string();
      if (entry.is_symlink()) {
        name += " -> " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_directory()) {
        name += '/';
      }
      entries.push_back(std::move(name));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  ChildEnd zlt2bin(const std::string& standardInput, const Limits& limits = {}) const {
    return run({zlt2binPath}, standardInput, limits);
  }

  ChildEnd run(const std::vector<std::string>& arguments, const std::string& standardInput,
               const Limits& limits = {}) const;

 private:
  host::testing::TemporaryDirectory root_{"zlt2bin-program"};
  std::vector<fs::path> immutable_;
};

ChildEnd Sandbox::run(const std::vector<std::string>& arguments, const std::string& standardInput,
                      const Limits& limits) const {
  writeFile(standardInputFile(), standardInput);
  host::testing::ChildSetup setup;
  setup.argv = arguments;
  setup.workingDirectory = work();
  setup.standardInput = host::testing::ChildHandle::of(standardInputFile());
  if (limits.fileSize != RLIM_INFINITY) setup.limits.emplace_back(RLIMIT_FSIZE, limits.fileSize);
  if (limits.openFiles != RLIM_INFINITY) setup.limits.emplace_back(RLIMIT_NOFILE, limits.openFiles);
  if (limits.addressSpace != RLIM_INFINITY) setup.limits.emplace_back(RLIMIT_AS, limits.addressSpace);
  setup.beforeExec = [&limits] {
    if (limits.workingDirectoryRemoved &&
        (::mkdir("gone", 0700) != 0 || ::chdir("gone") != 0 || ::rmdir("../gone") != 0)) {
      ::_exit(126);
    }
    if (limits.fixedLoadAddress) ::personality(ADDR_NO_RANDOMIZE);
  };
  host::testing::RunOptions options;
  // A file-size limit applies to every file the child writes, its standard output included.
  options.outputThroughPipe = limits.fileSize != RLIM_INFINITY;
  options.limit = std::chrono::seconds(20);
  return host::testing::runToEnd(setup, options);
}

// The two halves of a report's code location, as printed.
struct Location {
  std::string high;
  std::string low;
};

bool isUpperHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Checks that out is exactly before, then the report of text, and nothing after it (so no
// closing prompt either); the location must be four upper-case hex digits, ':', four more.
::testing::AssertionResult isReport(const std::string& out, const std::string& before, const std::string& text,
                                    Location* location = nullptr) {
  const std::string head = before + "\r\n" + text + " in module TORB     at address ";
  const std::size_t size = head.size() + 11;
  if (out.size() != size || out.compare(0, head.size(), head) != 0) {
    return ::testing::AssertionFailure() << "standard output is " << ::testing::PrintToString(out) << "\nwanted "
                                         << ::testing::PrintToString(head) << " and then XXXX:XXXX\\r\\n";
  }
  const std::string tail = out.substr(head.size());
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 8u}) {
    if (!isUpperHex(tail[i])) return ::testing::AssertionFailure() << "location " << ::testing::PrintToString(tail);
  }
  if (tail[4] != ':' || tail.compare(9, 2, "\r\n") != 0) {
    return ::testing::AssertionFailure() << "location " << ::testing::PrintToString(tail);
  }
  if (location != nullptr) *location = {tail.substr(0, 4), tail.substr(5, 4)};
  return ::testing::AssertionSuccess();
}

void expectCleanExit(const ChildEnd& run) {
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardError, "") << "nothing is written to standard error";
}

// ---------------------------------------------------------------------------------------------
// Decoding: NAME.zlt in, pair lines on standard output and bytes in NAME.bin out.

struct DecodingCase {
  const char* what;
  std::string zlt;
  std::string pairLines;  // what follows the answered prompt on standard output
  std::string bin;
};
class ProgramDecoding : public ::testing::TestWithParam<DecodingCase> {};

TEST_P(ProgramDecoding, WritesPairLinesAndBytes) {
  const DecodingCase& c = GetParam();
  Sandbox box;
  box.put("PROG.zlt", c.zlt);
  const ChildEnd run = box.zlt2bin("PROG\r");
  expectCleanExit(run);
  EXPECT_EQ(run.standardOutput, answered("PROG") + c.pairLines);
  EXPECT_EQ(box.bytesOf("PROG.bin"), c.bin);
  EXPECT_EQ(box.bytesOf("PROG.zlt"), c.zlt) << "the input is only read";
}

INSTANTIATE_TEST_SUITE_P(
    Program, ProgramDecoding,
    ::testing::Values(
        // Odd lengths: the last byte is paired with 0x00, which standard output never shows.
        DecodingCase{"lone 4", "4", "4 16 \r\n", "\x10"}, DecodingCase{"lone 3", "3", "3 0 \r\n", "\x00"s},
        DecodingCase{"lone F", "F", "F 192 \r\n", "\xC0"}, DecodingCase{"lone I", "I", "I 240 \r\n", "\xF0"},
        DecodingCase{"lone i", "i", "I 240 \r\n", "\xF0"}, DecodingCase{"lone 0", "0", "", ""},
        DecodingCase{"lone 1", "1", "", ""}, DecodingCase{"lone 2", "2", "", ""}, DecodingCase{"lone J", "J", "", ""},
        DecodingCase{"pair then lone 2", "4F2", "4F 79 \r\n", "\x4F"},
        // Pairing by position, not by line: C pairs with CR, LF with D, E with the added 0x00.
        DecodingCase{"ABC CR LF DE", "ABC\r\nDE", "AB 171 \r\nC\r\n 157 \r\nE 176 \r\n", "\xAB\x9D\xB0"},
        DecodingCase{"lower case", "ff", "FF 255 \r\n", "\xFF"},
        DecodingCase{"mixed case", "aB4f", "AB 171 \r\n4F 79 \r\n", "\xAB\x4F"},
        DecodingCase{"zero", "000A", "00 0 \r\n0A 10 \r\n", "\x00\x0A"s},
        // Bytes that are no hex digits pass whenever the value fits in a byte.
        DecodingCase{"0G", "0G", "0G 16 \r\n", "\x10"}, DecodingCase{"1 blank", "1 ", "1  0 \r\n", "\x00"s},
        DecodingCase{"colon 0", ":0", ":0 160 \r\n", "\xA0"}, DecodingCase{"question F", "?F", "?F 255 \r\n", "\xFF"},
        DecodingCase{"G0 is 256", "G0", "", ""}, DecodingCase{"at 0 is 256", "@0", "", ""},
        // A control code in a pair goes to standard output as its byte; LF becomes CR LF.
        DecodingCase{"9 tab", "9\t", "9\t 105 \r\n", "\x69"}, DecodingCase{"9 LF", "9\n", "9\r\n 106 \r\n", "\x6A"},
        // Line ends drop out and leave no gap in NAME.bin; 0x1A is data, not an end mark.
        DecodingCase{"line end between pairs", "4F\r\n41", "4F 79 \r\n41 65 \r\n", "\x4F\x41"},
        DecodingCase{"pairs passed over",
                     "G0\r\n\x1A\x1A"
                     "41",
                     "41 65 \r\n", "\x41"},
        DecodingCase{"input ends with line end", "41\r\n", "41 65 \r\n", "\x41"},
        DecodingCase{"empty input", "", "", ""}),
    host::testing::caseName);

TEST(ProgramFiles, MissingInputIsCreatedEmptyAndReadAsEmpty) {
  Sandbox box;
  const ChildEnd run = box.zlt2bin("PROG\r");
  expectCleanExit(run);
  EXPECT_EQ(run.standardOutput, answered("PROG"));
  EXPECT_EQ(box.bytesOf("PROG.zlt"), "");
  EXPECT_EQ(box.bytesOf("PROG.bin"), "");
  EXPECT_EQ(box.tree(), (std::vector<std::string>{"PROG.bin", "PROG.zlt"}));
}

// An older, longer NAME.bin is cut to the bytes of this run at a normal end, so it never keeps
// the tail of an earlier image.
TEST(ProgramFiles, LongerExistingOutputIsCutToTheBytesWritten) {
  struct Case {
    std::string zlt, bin;
  };
  for (const Case& c : {Case{"4142", "AB"}, Case{"", ""}, Case{"G0\r\n", ""}}) {
    SCOPED_TRACE(::testing::PrintToString(c.zlt));
    Sandbox box;
    box.put("PROG.zlt", c.zlt);
    box.put("PROG.bin", "0123456789");
    const ChildEnd run = box.zlt2bin("PROG\r");
    expectCleanExit(run);
    EXPECT_EQ(box.bytesOf("PROG.bin"), c.bin);
  }
}

TEST(ProgramFiles, ShorterExistingOutputIsOverwrittenFromItsStart) {
  Sandbox box;
  box.put("PROG.zlt", "414243");
  box.put("PROG.bin", "z");
  expectCleanExit(box.zlt2bin("PROG\r"));
  EXPECT_EQ(box.bytesOf("PROG.bin"), "ABC");
}

// Existing names are found without regard to case, directory by directory, and a file that
// does not exist yet gets the stem as typed with the tool's own extension.
struct NameCase {
  const char* what;
  std::string stem;
  std::vector<std::pair<std::string, std::string>> files;  // put before the run
  std::vector<std::string> tree;                           // after the run
  std::string binPath;                                     // holds 0x4F afterwards
};
class ProgramNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProgramNames, FindsAndCreatesTheRightFiles) {
  const NameCase& c = GetParam();
  Sandbox box;
  for (const auto& [path, bytes] : c.files) box.put(path, bytes);
  const ChildEnd run = box.zlt2bin(c.stem + "\r");
  expectCleanExit(run);
  EXPECT_EQ(run.standardOutput, answered(c.stem) + "4F 79 \r\n");
  EXPECT_EQ(box.tree(), c.tree);
  EXPECT_EQ(box.bytesOf(c.binPath), "\x4F");
}

INSTANTIATE_TEST_SUITE_P(
    Program, ProgramNames,
    ::testing::Values(
        NameCase{"upper case extension", "PROG", {{"PROG.ZLT", "4F"}}, {"PROG.ZLT", "PROG.bin"}, "PROG.bin"},
        NameCase{"stem as typed", "prog", {{"PROG.ZLT", "4F"}}, {"PROG.ZLT", "prog.bin"}, "prog.bin"},
        NameCase{"existing output in other case",
                 "prog",
                 {{"PROG.ZLT", "4F"}, {"PROG.BIN", "xyz"}},
                 {"PROG.BIN", "PROG.ZLT"},
                 "PROG.BIN"},
        NameCase{
            "eight characters", "ABCDEFGH", {{"ABCDEFGH.zlt", "4F"}}, {"ABCDEFGH.bin", "ABCDEFGH.zlt"}, "ABCDEFGH.bin"},
        NameCase{"backslash and directory case",
                 "SUB\\prog",
                 {{"sub/PROG.ZLT", "4F"}},
                 {"sub/", "sub/PROG.ZLT", "sub/prog.bin"},
                 "sub/prog.bin"},
        NameCase{"dot and dot dot",
                 "./sub/../PROG",
                 {{"PROG.zlt", "4F"}, {"sub/keep", ""}},
                 {"PROG.bin", "PROG.zlt", "sub/", "sub/keep"},
                 "PROG.bin"},
        NameCase{"blanks around the stem", "  PROG  ", {{"PROG.zlt", "4F"}}, {"PROG.bin", "PROG.zlt"}, "PROG.bin"}),
    host::testing::caseName);

// A dangling symbolic link in the place of either file is followed, as the shell's > does: the
// file it names is created.
TEST(ProgramFiles, DanglingLinkCreatesTheFileItNames) {
  struct Case {
    const char* link;
    const char* target;
    std::string zlt;  // PROG.zlt, unless it is the link
    std::vector<std::string> tree;
    std::string out;  // after the answered prompt
    std::string targetBytes;
  };
  for (const Case& c :
       {Case{"PROG.bin", "image.bin", "4F", {"PROG.bin -> image.bin", "PROG.zlt", "image.bin"}, "4F 79 \r\n", "\x4F"},
        Case{"PROG.zlt", "text.zlt", "", {"PROG.bin", "PROG.zlt -> text.zlt", "text.zlt"}, "", ""}}) {
    SCOPED_TRACE(c.link);
    Sandbox box;
    if (std::string(c.link) != "PROG.zlt") box.put("PROG.zlt", c.zlt);
    fs::create_symlink(c.target, box / c.link);
    const ChildEnd run = box.zlt2bin("PROG\r");
    expectCleanExit(run);
    EXPECT_EQ(run.standardOutput, answered("PROG") + c.out);
    EXPECT_EQ(box.tree(), c.tree);
    EXPECT_EQ(box.bytesOf(c.target), c.targetBytes);
  }
}

// The current directory is needed only for a relative name: with it removed, an absolute stem
// still works, and a relative one finds no current directory to name (68).
TEST(ProgramFiles, RemovedWorkingDirectoryKeepsAbsoluteStemsWorking) {
  const host::testing::TemporaryDirectory elsewhere("z", "/tmp");  // components the name rules accept
  writeFile(elsewhere / "PROG.zlt", "4F");
  Sandbox box;
  Limits limits;
  limits.workingDirectoryRemoved = true;
  const std::string stem = (elsewhere / "PROG").string();
  const ChildEnd absolute = box.zlt2bin(stem + "\r", limits);
  const ChildEnd relative = box.zlt2bin("PROG\r", limits);
  const std::optional<std::string> bin = readFile(elsewhere / "PROG.bin");
  expectCleanExit(absolute);
  EXPECT_EQ(absolute.standardOutput, answered(stem) + "4F 79 \r\n");
  EXPECT_EQ(bin, "\x4F");
  expectCleanExit(relative);
  EXPECT_TRUE(isReport(relative.standardOutput, answered("PROG"), "Device unavailable"));
}

// ---------------------------------------------------------------------------------------------
// The dialogue on redirected standard input and output.

// Each byte of standard input acts as the key with its code; standard output gets the edited
// line once, whole, when Enter ends it.
struct AnswerCase {
  const char* what;
  std::string input;
  std::string shownLine;
};
class ProgramAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ProgramAnswer, ShowsTheEditedLineAndUsesItsStem) {
  const AnswerCase& c = GetParam();
  Sandbox box;
  box.put("PROG.zlt", "4F");
  const ChildEnd run = box.zlt2bin(c.input);
  expectCleanExit(run);
  EXPECT_EQ(run.standardOutput, answered(c.shownLine) + "4F 79 \r\n");
  EXPECT_EQ(box.bytesOf("PROG.bin"), "\x4F");
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramAnswer,
                         ::testing::Values(AnswerCase{"enter", "PROG\r", "PROG"},
                                           AnswerCase{"enter then line feed", "PROG\r\n", "PROG"},
                                           AnswerCase{"bytes after enter are not read", "PROG\rJUNK\r", "PROG"},
                                           AnswerCase{"blanks kept on the line", "  PROG  \r", "  PROG  "},
                                           AnswerCase{"quoted", "\"PROG\"\r", "\"PROG\""},
                                           AnswerCase{"backspace", "PROX\bG\r", "PROG"},
                                           AnswerCase{"escape", "JUNK\x1BPROG\r", "PROG"},
                                           AnswerCase{"left arrows then overwrite", "PRXX\x1D\x1DOG\r", "PROG"},
                                           AnswerCase{"line feed does nothing", "PR\nOG\r", "PROG"}),
                         host::testing::caseName);

TEST(ProgramDialogue, RejectedLineIsFollowedByRedoFromStartAndThePromptAgain) {
  struct Case {
    std::string input, out;
  };
  const std::string redo = "\r\nRedo from start\r\n";
  for (const Case& c : {
           Case{"A,B\rPROG\r", answered("A,B") + redo + answered("PROG")},
           Case{"\"PROG\"X\rPROG\r", answered("\"PROG\"X") + redo + answered("PROG")},
           Case{"A,\rB,\rPROG\r", answered("A,") + redo + answered("B,") + redo + answered("PROG")},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    Sandbox box;
    box.put("PROG.zlt", "41");
    const ChildEnd run = box.zlt2bin(c.input);
    expectCleanExit(run);
    EXPECT_EQ(run.standardOutput, c.out + "41 65 \r\n");
    EXPECT_EQ(box.tree(), (std::vector<std::string>{"PROG.bin", "PROG.zlt"})) << "only the accepted stem is used";
  }
}

// The line holds at most 255 characters: a 256th is refused with the bell (byte 7 on standard
// output, sounded when the key comes, so before the line), while typing over is always allowed.
// The 255-character stem then breaks the name rules.
TEST(ProgramDialogue, TwoHundredFiftySixthCharacterRingsTheBell) {
  struct Case {
    std::string input, before;
  };
  const std::string full(255, 'A');
  for (const Case& c : {
           Case{full + "B\r", prompt + "\a" + full + "\r\n"},
           Case{full + "BC\r", prompt + "\a\a" + full + "\r\n"},
           Case{full + "\x0B"
                       "B\r",
                prompt + "B" + full.substr(1) + "\r\n"},  // Home, then overwrite
           Case{std::string(254, 'A') + "B\r", prompt + std::string(254, 'A') + "B\r\n"},
       }) {
    SCOPED_TRACE(c.input.substr(250));
    Sandbox box;
    const ChildEnd run = box.zlt2bin(c.input);
    expectCleanExit(run);
    EXPECT_TRUE(isReport(run.standardOutput, c.before, "Bad file name"));
    EXPECT_EQ(box.tree(), std::vector<std::string>{});
  }
}

// ---------------------------------------------------------------------------------------------
// The round trip: bytes, S-records made by objcopy, srec2zlt, zlt2bin, the same bytes again.

std::string pairLineOf(unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string{digits[byte >> 4], digits[byte & 15]} + " " + std::to_string(byte) + " \r\n";
}

// Runs a program from PATH with its arguments and waits for it; true when it exited with 0.
bool runTool(const std::vector<std::string>& arguments) {
  host::testing::ChildSetup setup;
  setup.argv = arguments;
  setup.newSession = false;
  setup.standardInput = setup.standardOutput = setup.standardError = host::testing::ChildHandle::kept();
  return host::testing::waitForChild(host::testing::startChild(setup)).exitStatus == 0;
}

struct RoundTripCase {
  const char* what;
  std::string (*bytes)();
};
std::string oneByte() {
  return "\x5A";
}
std::string oneLine() {  // 32 pairs: NAME.ZLT ends with its line end
  std::string bytes;
  for (int i = 0; i < 32; ++i) bytes.push_back(static_cast<char>(i * 7 + 1));
  return bytes;
}
std::string oneLineAndOne() {
  return oneLine() + "\xFE";
}
std::string everyValueBothWays() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  for (int i = 255; i >= 0; --i) bytes.push_back(static_cast<char>(i));
  return bytes;
}
std::string sliceOfTheProgram() {  // 5000 bytes of a real binary, from its ELF header on
  return readFile(zlt2binPath).value_or("").substr(0, 5000);
}

class ProgramRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ProgramRoundTrip, BinaryComesBackFromSRecordsThroughBothTools) {
  const std::string original = GetParam().bytes();
  ASSERT_FALSE(original.empty());
  ASSERT_LT(original.size(), 65536u) << "S1 records carry 16-bit addresses";
  Sandbox box;
  box.put("image.raw", original);
  ASSERT_TRUE(
      runTool({"objcopy", "-I", "binary", "-O", "srec", (box / "image.raw").string(), (box / "image.srec").string()}));
  fs::rename(box / "image.srec", box / "PROG.HEX");
  fs::remove(box / "image.raw");
  const std::string records = box.bytesOf("PROG.HEX").value_or("");
  ASSERT_NE(records.find("\nS1"), std::string::npos) << records;

  const ChildEnd converted = box.run({srec2zltPath, "PROG"}, "");
  ASSERT_EQ(converted.exitStatus, 0) << converted.standardOutput;
  ASSERT_TRUE(box.bytesOf("PROG.ZLT").has_value());

  const ChildEnd run = box.zlt2bin("PROG\r");
  expectCleanExit(run);
  EXPECT_EQ(box.bytesOf("PROG.bin"), original);
  std::string pairLines;
  for (char byte : original) pairLines += pairLineOf(static_cast<unsigned char>(byte));
  EXPECT_EQ(run.standardOutput, answered("PROG") + pairLines);
  EXPECT_EQ(box.tree(), (std::vector<std::string>{"PROG.HEX", "PROG.ZLT", "PROG.bin"}))
      << "PROG.ZLT is found as PROG.zlt, not created beside it";
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramRoundTrip,
                         ::testing::Values(RoundTripCase{"one_byte", oneByte}, RoundTripCase{"one_line", oneLine},
                                           RoundTripCase{"one_line_and_one", oneLineAndOne},
                                           RoundTripCase{"every_value_both_ways", everyValueBothWays},
                                           RoundTripCase{"slice_of_a_program", sliceOfTheProgram}),
                         host::testing::caseName);

// ---------------------------------------------------------------------------------------------
// Failure reports: exit status 0, the report as the last bytes of standard output, no closing
// prompt with both standard handles redirected.

TEST(ProgramFailureReport, EmptyStandardInputEndsAtThePrompt) {
  Sandbox box;
  box.put("PROG.zlt", "4F");
  const ChildEnd run = box.zlt2bin("");
  expectCleanExit(run);
  EXPECT_TRUE(isReport(run.standardOutput, prompt, "Input past end of file"));
  EXPECT_EQ(run.standardOutput.find("Hit any key"), std::string::npos);
  EXPECT_EQ(box.tree(), std::vector<std::string>{"PROG.zlt"});
}

TEST(ProgramFailureReport, StandardInputEndingBeforeACarriageReturnEndsAtThePrompt) {
  // A lone line feed is no Enter; a line already rejected does not help either.
  for (const std::string& input : {"PROG\n"s, "PROG"s, "A,B\rPROG"s}) {
    SCOPED_TRACE(::testing::PrintToString(input));
    Sandbox box;
    const ChildEnd run = box.zlt2bin(input);
    expectCleanExit(run);
    const std::string before = input == "A,B\rPROG" ? answered("A,B") + "\r\nRedo from start\r\n" + prompt : prompt;
    EXPECT_TRUE(isReport(run.standardOutput, before, "Input past end of file"));
    EXPECT_EQ(box.tree(), std::vector<std::string>{}) << "no file is opened or created";
  }
}

// Names refused before either file is touched: the files of that name stay as they were and
// nothing is created.
struct RefusedNameCase {
  const char* what;
  std::string stem;
  std::vector<std::pair<std::string, std::string>> files;
  std::string text;
};
class ProgramRefusedName : public ::testing::TestWithParam<RefusedNameCase> {};

TEST_P(ProgramRefusedName, ReportsAndTouchesNothing) {
  const RefusedNameCase& c = GetParam();
  Sandbox box;
  for (const auto& [path, bytes] : c.files) box.put(path, bytes);
  const std::vector<std::string> before = box.tree();
  const ChildEnd run = box.zlt2bin(c.stem + "\r");
  expectCleanExit(run);
  EXPECT_TRUE(isReport(run.standardOutput, answered(c.stem), c.text));
  EXPECT_EQ(box.tree(), before);
  for (const auto& [path, bytes] : c.files) EXPECT_EQ(box.bytesOf(path), bytes) << path;
}

INSTANTIATE_TEST_SUITE_P(
    Program, ProgramRefusedName,
    ::testing::Values(
        RefusedNameCase{
            "nine characters", "ABCDEFGHI", {{"ABCDEFGHI.zlt", "4F"}, {"ABCDEFGHI.bin", "old"}}, "Bad file name"},
        RefusedNameCase{"dotted stem", "PRO.G", {{"PRO.G.zlt", "4F"}, {"PRO.G.bin", "old"}}, "Bad file name"},
        RefusedNameCase{"wildcard", "PR*G", {{"PR*G.zlt", "4F"}}, "Bad file name"},
        RefusedNameCase{
            "above the root", "../../../../../../../../../../../../../../../../../../../../PROG", {}, "Bad file name"},
        RefusedNameCase{"drive", "C:PROG", {{"C:PROG.zlt", "4F"}}, "Device unavailable"},
        RefusedNameCase{"missing directory", "nodir/PROG", {}, "Path not found"},
        RefusedNameCase{"missing directory with backslash", "nodir\\PROG", {}, "Path not found"},
        RefusedNameCase{"file as directory", "PLAIN/PROG", {{"PLAIN", "not a directory"}}, "Path not found"}),
    host::testing::caseName);

// A file the run cannot use as its input or output, or a disk that fills up: the report follows
// the pair lines of the bytes written before (none before the open of the output), NAME.bin
// holds just those bytes, and nothing else is created.
struct FailedFileCase {
  const char* what;
  void (*prepare)(Sandbox&);
  Limits limits;
  std::string pairLines;  // the pair lines before the report
  std::string text;
  std::vector<std::string> tree;   // the working directory afterwards
  std::optional<std::string> bin;  // NAME.bin afterwards, where it is a file
};
class ProgramFailedFile : public ::testing::TestWithParam<FailedFileCase> {};

TEST_P(ProgramFailedFile, ReportsAfterTheBytesWrittenBefore) {
  const FailedFileCase& c = GetParam();
  Sandbox box;
  c.prepare(box);
  const ChildEnd run = box.zlt2bin("PROG\r", c.limits);
  expectCleanExit(run);
  EXPECT_TRUE(isReport(run.standardOutput, answered("PROG") + c.pairLines, c.text));
  EXPECT_EQ(box.tree(), c.tree);
  if (c.bin) {
    EXPECT_EQ(box.bytesOf("PROG.bin"), c.bin);
  }
}

Limits fileSizeOf(rlim_t bytes) {
  Limits limits;
  limits.fileSize = bytes;
  return limits;
}

INSTANTIATE_TEST_SUITE_P(
    Program, ProgramFailedFile,
    ::testing::Values(FailedFileCase{"directory named as the input",
                                     [](Sandbox& box) { fs::create_directory(box / "PROG.zlt"); },
                                     {},
                                     "",
                                     "Path/File access error",
                                     {"PROG.zlt/"},
                                     std::nullopt},
                      FailedFileCase{"directory named as the output",
                                     [](Sandbox& box) {
                                       box.put("PROG.zlt", "4F41");
                                       fs::create_directory(box / "PROG.bin");
                                     },
                                     {},
                                     "",
                                     "Path/File access error",
                                     {"PROG.bin/", "PROG.zlt"},
                                     std::nullopt},
                      FailedFileCase{"full device after the first byte",
                                     [](Sandbox& box) {
                                       box.put("PROG.zlt", "4F4142");
                                       fs::create_symlink("/dev/full", box / "PROG.bin");
                                     },
                                     {},
                                     "4F 79 \r\n",
                                     "Disk full",
                                     {"PROG.bin -> /dev/full", "PROG.zlt"},
                                     std::nullopt},
                      // A file-size limit stands for a disk that fills up after some bytes.
                      FailedFileCase{"disk full after two bytes",
                                     [](Sandbox& box) { box.put("PROG.zlt", "41\r\n4243"); },
                                     fileSizeOf(2),
                                     "41 65 \r\n42 66 \r\n43 67 \r\n",
                                     "Disk full",
                                     {"PROG.bin", "PROG.zlt"},
                                     "AB"},
                      // A read that the system refuses: the process's own memory file fails with EIO at
                      // offset 0.
                      FailedFileCase{"failed read",
                                     [](Sandbox& box) { fs::create_symlink("/proc/self/mem", box / "PROG.zlt"); },
                                     {},
                                     "",
                                     "Device I/O error",
                                     {"PROG.bin", "PROG.zlt -> /proc/self/mem"},
                                     ""},
                      // An ending after a failure cuts an older, longer NAME.bin to the bytes of this run too.
                      FailedFileCase{"failed read over an older longer output",
                                     [](Sandbox& box) {
                                       fs::create_symlink("/proc/self/mem", box / "PROG.zlt");
                                       box.put("PROG.bin", "0123456789");
                                     },
                                     {},
                                     "",
                                     "Device I/O error",
                                     {"PROG.bin", "PROG.zlt -> /proc/self/mem"},
                                     ""}),
    host::testing::caseName);

TEST(ProgramFailureReport, ReadOnlyOutputIsRefusedAndKept) {
  Sandbox box;
  box.put("PROG.zlt", "4F41");
  box.put("PROG.bin", "old bytes");
  if (!box.makeImmutable("PROG.bin")) {
    if (::geteuid() == 0) {
      GTEST_SKIP() << "running as root where the immutable attribute cannot be set";
    }
    fs::permissions(box / "PROG.bin", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  const ChildEnd run = box.zlt2bin("PROG\r");
  expectCleanExit(run);
  EXPECT_TRUE(isReport(run.standardOutput, answered("PROG"), "Path/File access error"));
  EXPECT_EQ(box.bytesOf("PROG.bin"), "old bytes");
}

// NAME.bin that is NAME.zlt under another name would take the image over its own input.
TEST(ProgramFailureReport, OutputThatIsTheInputIsRefused) {
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    Sandbox box;
    box.put("PROG.ZLT", "4F41");
    if (symbolic) {
      fs::create_symlink("PROG.ZLT", box / "PROG.bin");
    } else {
      fs::create_hard_link(box / "PROG.ZLT", box / "PROG.bin");
    }
    const std::vector<std::string> before = box.tree();
    const ChildEnd run = box.zlt2bin("PROG\r");
    expectCleanExit(run);
    EXPECT_TRUE(isReport(run.standardOutput, answered("PROG"), "Path/File access error")) << "before any pair line";
    EXPECT_EQ(box.bytesOf("PROG.ZLT"), "4F41");
    EXPECT_EQ(box.tree(), before);
  }
}

// Named pipes cannot be read or written at a position: the run reports at once instead of
// waiting in the open, where Ctrl-C would still be a key.
TEST(ProgramFailureReport, NamedPipesEndWithAReportInsteadOfWaiting) {
  struct Case {
    const char* what;
    const char* pipe;
    const char* text;
  };
  for (const Case& c : {Case{"input", "PROG.zlt", "Path/File access error"},
                        Case{"output without a reader", "PROG.bin", "Device unavailable"}}) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    if (std::string(c.pipe) != "PROG.zlt") box.put("PROG.zlt", "4F");
    ASSERT_EQ(::mkfifo((box / c.pipe).c_str(), 0600), 0);
    const ChildEnd run = box.zlt2bin("PROG\r");
    expectCleanExit(run);
    EXPECT_TRUE(isReport(run.standardOutput, answered("PROG"), c.text));
  }
}

// Whether a child may switch address space randomisation off (a seccomp filter may refuse it).
bool loadAddressCanBeFixed() {
  return host::testing::runInChild([] {
           const bool fixed =
               ::personality(ADDR_NO_RANDOMIZE) != -1 && (::personality(0xffffffff) & ADDR_NO_RANDOMIZE) != 0;
           return fixed ? 0 : 1;
         }).exitStatus == 0;
}

// The second half of the location names the failing step; the first half names where the
// program was loaded, so with the load address held still it is the same for every step.
TEST(ProgramFailureReport, LocationNamesTheFailingStep) {
  struct Step {
    const char* what;
    void (*prepare)(Sandbox&);
    std::string input;
    std::string text;
  };
  const Step steps[] = {
      {"prompt", [](Sandbox&) {}, "", "Input past end of file"},
      {"open input", [](Sandbox& box) { fs::create_directory(box / "PROG.zlt"); }, "PROG\r", "Path/File access error"},
      {"open output",
       [](Sandbox& box) {
         box.put("PROG.zlt", "4F");
         fs::create_directory(box / "PROG.bin");
       },
       "PROG\r", "Path/File access error"},
      {"read", [](Sandbox& box) { fs::create_symlink("/proc/self/mem", box / "PROG.zlt"); }, "PROG\r",
       "Device I/O error"},
      {"write",
       [](Sandbox& box) {
         box.put("PROG.zlt", "4F");
         fs::create_symlink("/dev/full", box / "PROG.bin");
       },
       "PROG\r", "Disk full"},
  };
  const bool canFixLoadAddress = loadAddressCanBeFixed();
  std::set<std::string> highs;
  std::set<std::string> lows;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    std::optional<std::string> low;
    for (bool fixed : {false, true}) {
      Sandbox box;
      step.prepare(box);
      Limits limits;
      limits.fixedLoadAddress = fixed && canFixLoadAddress;
      const ChildEnd run = box.zlt2bin(step.input, limits);
      expectCleanExit(run);
      const std::size_t reportStart = run.standardOutput.rfind("\r\n" + step.text);
      ASSERT_NE(reportStart, std::string::npos) << run.standardOutput;
      Location location;
      ASSERT_TRUE(isReport(run.standardOutput, run.standardOutput.substr(0, reportStart), step.text, &location));
      if (low) {
        EXPECT_EQ(location.low, *low) << "the same step gives the same second half in every run";
      }
      low = location.low;
      if (limits.fixedLoadAddress) highs.insert(location.high);
    }
    lows.insert(*low);
  }
  EXPECT_EQ(lows.size(), std::size(steps)) << "each failing step has a second half of its own";
  if (canFixLoadAddress) {
    EXPECT_EQ(highs.size(), 1u) << "the first half does not depend on the step";
  }
}

// Too few file descriptors. Below four the dynamic loader itself cannot start the program; with
// four, the standard three and one more, the input opens and the output cannot; with five the
// run completes. The refusal is "Path/File access error", reported at the output's open (the
// same second half as another refusal there) and before NAME.bin is created.
TEST(ProgramFailureReport, TooManyOpenFilesFailsTheOutputOpen) {
  std::string openOutputLow;
  {
    Sandbox box;
    box.put("PROG.zlt", "4F");
    fs::create_directory(box / "PROG.bin");
    Location location;
    ASSERT_TRUE(isReport(box.zlt2bin("PROG\r").standardOutput, answered("PROG"), "Path/File access error", &location));
    openOutputLow = location.low;
  }
  {
    Sandbox box;
    box.put("PROG.zlt", "4F");
    Limits limits;
    limits.openFiles = 4;
    const ChildEnd run = box.zlt2bin("PROG\r", limits);
    expectCleanExit(run);
    Location location;
    EXPECT_TRUE(isReport(run.standardOutput, answered("PROG"), "Path/File access error", &location));
    EXPECT_EQ(location.low, openOutputLow);
    EXPECT_EQ(box.tree(), std::vector<std::string>{"PROG.zlt"});
  }
  {
    Sandbox box;
    box.put("PROG.zlt", "4F");
    Limits limits;
    limits.openFiles = 5;
    const ChildEnd run = box.zlt2bin("PROG\r", limits);
    expectCleanExit(run);
    EXPECT_EQ(run.standardOutput, answered("PROG") + "4F 79 \r\n");
    EXPECT_EQ(box.bytesOf("PROG.bin"), "\x4F");
  }
}

// ---------------------------------------------------------------------------------------------
// Standard handles that the shell closed (<&-, >&-), on a terminal: each is opened on /dev/null
// before anything else, so that neither the terminal nor a file takes its number.

using host::testing::inDirectory;
using host::testing::TerminalEmulator;

TEST(ProgramClosedHandles, ClosedStandardInputEndsThePromptAtOnce) {
  Sandbox box;
  box.put("PROG.zlt", "4F");
  host::testing::TerminalOptions options = inDirectory(box.work());
  options.standardOutput = box / "out.txt";
  TerminalEmulator t(80, 25, {"/bin/sh", "-c", "exec \"$0\" <&-", zlt2binPath}, options);
  ASSERT_TRUE(t.waitForExit(std::chrono::seconds(5))) << "the run waits for keys\n" << t.screenDump();
  EXPECT_EQ(t.exitStatus(), 0) << t.exitDescription();
  EXPECT_TRUE(isReport(box.bytesOf("out.txt").value_or(""), prompt, "Input past end of file"));
  EXPECT_FALSE(fs::exists(box / "PROG.bin"));
}

TEST(ProgramClosedHandles, ClosedStandardOutputLosesItsBytes) {
  Sandbox box;
  box.put("PROG.zlt", "4F");
  TerminalEmulator t(80, 25, {"/bin/sh", "-c", "exec \"$0\" >&-", zlt2binPath}, inDirectory(box.work()));
  // With standard output redirected the editor waits at the start of row 1, its cursor shaped
  // for overwrite mode, which also says that the keyboard is in raw mode.
  ASSERT_TRUE(t.waitFor([&] {
    return t.cursorVisible() && t.cursorShape() == host::testing::CursorShape::Underline && t.cursorRow() == 1 &&
           t.cursorColumn() == 1;
  })) << t.screenDump();
  t.type("PROG\r");
  ASSERT_TRUE(t.waitForExit()) << t.screenDump();
  EXPECT_EQ(t.exitStatus(), 0) << t.exitDescription();
  EXPECT_EQ(t.trimmedRowText(1), "PROG") << "the screen shows only the typed line\n" << t.screenDump();
  EXPECT_EQ(t.findRow("Vpisi"), 0) << t.screenDump();
  EXPECT_EQ(t.findRow("4F 79"), 0) << t.screenDump();
  EXPECT_EQ(box.bytesOf("PROG.bin"), "\x4F");
}

// ---------------------------------------------------------------------------------------------
// A host that does not answer as usual: directories that cannot be listed, faults injected into
// the look-up and the file calls, short reads, a second run on the same files, a standard
// output that is one of the run's files, memory that runs out.

// The program's path as the shell would find it on PATH.
std::string onPath(const std::string& name) {
  const char* const path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= directories.size();) {
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    const fs::path candidate = fs::path(directories.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return name;
}

// Words that start zlt2bin behind a launcher (strace, env, setpriv).
std::vector<std::string> behind(std::vector<std::string> launcher) {
  if (!launcher.empty()) launcher.front() = onPath(launcher.front());
  launcher.emplace_back(zlt2binPath);
  return launcher;
}

// A drop box: its names can be opened but not listed. A name whose exact spelling exists is
// used without a listing; one that needs a listing fails its open as the directory's refusal:
// no empty NAME.zlt is created and no NAME.bin is cut.
TEST(ProgramHostFaults, DirectoryThatCannotBeListed) {
  Sandbox box;
  fs::permissions(box.work().parent_path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  box.put("PROG.ZLT", "4142");
  box.put("prog.bin", "old bytes");
  box.put("EXACT.zlt", "4142");
  box.put("EXACT.bin", "old bytes");
  for (const char* name : {"prog.bin", "EXACT.bin"}) fs::permissions(box / name, fs::perms::all);
  const std::vector<std::string> before = box.tree();
  ::chmod(box.work().c_str(), static_cast<mode_t>(host::testing::searchOnlyMode()));
  const ChildEnd otherCase = box.run(behind(host::testing::asAnOrdinaryUser()), "PROG\r");
  const ChildEnd exact = box.run(behind(host::testing::asAnOrdinaryUser()), "EXACT\r");
  ::chmod(box.work().c_str(), 0755);
  expectCleanExit(otherCase);
  EXPECT_TRUE(isReport(otherCase.standardOutput, answered("PROG"), "Path/File access error"));
  EXPECT_EQ(box.bytesOf("prog.bin"), "old bytes");
  expectCleanExit(exact);
  EXPECT_EQ(exact.standardOutput, answered("EXACT") + "41 65 \r\n42 66 \r\n");
  EXPECT_EQ(box.bytesOf("EXACT.bin"), "AB");
  EXPECT_EQ(box.tree(), before);
}

// EIO where the look-up opens or lists the directory or reads a name's status is the open's
// device error.
TEST(ProgramHostFaults, FaultsInTheLookUpFailTheOpen) {
  if (!host::testing::straceWorks()) GTEST_SKIP() << "needs strace";
  struct Case {
    const char* what;
    std::vector<std::string> launcher;
  };
  const Case cases[] = {
      {"opening the directory", host::testing::straceInjecting("openat:error=EIO", ".")},
      {"listing the directory", host::testing::straceInjecting("getdents64:error=EIO")},
      {"the status of the name", host::testing::straceInjecting("newfstatat:error=EIO", "prog.zlt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    box.put("PROG.ZLT", "4142");
    box.put("prog.bin", "old bytes");
    const ChildEnd run = box.run(behind(c.launcher), "prog\r");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(isReport(run.standardOutput, answered("prog"), "Device I/O error"));
    EXPECT_EQ(box.tree(), (std::vector<std::string>{"PROG.ZLT", "prog.bin"}));
    EXPECT_EQ(box.bytesOf("prog.bin"), "old bytes");
  }
}

// EINTR at any call of the case-insensitive look-up (the directory's open, its status and flags
// that fdopendir asks for, its listing, the status of each name) is made again: the run
// decodes as it does without the fault. Every such call of a clean run is met once.
TEST(ProgramHostFaults, InterruptedCallsOfTheLookUpAreMadeAgain) {
  if (!host::testing::straceWorks()) GTEST_SKIP() << "needs strace";
  // The directory (as the run names it, "."), the spellings tried first and the names found.
  const std::vector<std::string> paths = {".", "prog.zlt", "prog.bin", "PROG.ZLT", "Prog.bin"};
  const std::string calls = "openat,newfstatat,fcntl,getdents64";
  const host::testing::TemporaryDirectory traces;
  const auto runUnder = [&](const std::vector<std::string>& launcher) {
    Sandbox box;
    box.put("PROG.ZLT", "4142");
    box.put("Prog.bin", "older bytes");
    const ChildEnd run = box.run(behind(launcher), "prog\r");
    // strace names on standard error each path it resolved: no check of it here.
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, answered("prog") + "41 65 \r\n42 66 \r\n");
    EXPECT_EQ(box.tree(), (std::vector<std::string>{"PROG.ZLT", "Prog.bin"}));
    EXPECT_EQ(box.bytesOf("Prog.bin"), "AB");
  };
  runUnder(host::testing::straceTracing(traces / "trace", calls, paths));
  const std::string trace = readFile(traces / "trace").value_or("");
  for (const char* call : {"getdents64(", "fcntl(", "newfstatat(", "openat("})
    ASSERT_NE(trace.find(call), std::string::npos) << call << " missing from the trace:\n" << trace;
  for (const std::string& injection : host::testing::injectionAtEachCall(trace, "error=EINTR")) {
    SCOPED_TRACE(injection);
    runUnder(host::testing::straceInjecting(injection, paths));
  }
}

// A ZELTA HEX file of 6,400 data pairs in 200 full lines.
std::string fullLines() {
  std::string zlt;
  for (int line = 0; line < 200; ++line) {
    for (int pair = 0; pair < 32; ++pair) {
      constexpr char digits[] = "0123456789ABCDEF";
      const int value = (line * 32 + pair) % 256;
      zlt += digits[value / 16];
      zlt += digits[value % 16];
    }
    zlt += "\r\n";
  }
  return zlt;
}

std::string imageOf(const std::string& zlt) {
  std::string image;
  for (std::size_t at = 0; at + 1 < zlt.size(); at += 2) {
    if (zlt[at] == '\r') continue;
    image += static_cast<char>(std::stoi(zlt.substr(at, 2), nullptr, 16));
  }
  return image;
}

// Reads that return fewer bytes than remain (network and FUSE file systems) are not the end.
TEST(ProgramHostFaults, ShortReadsDecodeTheWholeInput) {
  Sandbox box;
  const std::string zlt = fullLines();
  box.put("PROG.zlt", zlt);
  const ChildEnd run = box.run(behind(host::testing::withHalvedReads()), "PROG\r");
  expectCleanExit(run);
  EXPECT_TRUE(box.bytesOf("PROG.bin") == imageOf(zlt)) << box.bytesOf("PROG.bin").value_or("").size() << " bytes";
}

// An interrupted open, status query, cut or close is made again or counts as done, and a
// status that cannot be learnt before the final cut does not keep an older tail.
TEST(ProgramHostFaults, InterruptedAndFailingCallsStillGiveTheWholeImage) {
  if (!host::testing::straceWorks()) GTEST_SKIP() << "needs strace";
  struct Case {
    const char* what;
    std::string injection;
    std::string path;
    bool inputMissing;  // NAME.zlt is created (and closed) first
  };
  const Case cases[] = {
      {"opening NAME.zlt", "openat:error=EINTR:when=1", "PROG.zlt", false},
      {"opening NAME.bin", "openat:error=EINTR:when=1", "PROG.bin", false},
      {"creating NAME.zlt", "openat:error=EINTR:when=1", "PROG.zlt", true},
      {"closing the created NAME.zlt", "close:error=EINTR:when=1", "PROG.zlt", true},
      {"every status of NAME.bin", "newfstatat:error=EINTR:when=1+2", "PROG.bin", false},
      {"the cut", "ftruncate:error=EINTR:when=1", "PROG.bin", false},
      {"closing NAME.bin", "close:error=EINTR", "PROG.bin", false},
      {"the status before the cuts", "newfstatat:error=EIO:when=3+", "PROG.bin", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    if (!c.inputMissing) box.put("PROG.zlt", "4142");
    box.put("PROG.bin", "0123456789");
    const ChildEnd run = box.run(behind(host::testing::straceInjecting(c.injection, c.path)), "PROG\r");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, answered("PROG") + (c.inputMissing ? "" : "41 65 \r\n42 66 \r\n"));
    EXPECT_EQ(box.bytesOf("PROG.bin"), c.inputMissing ? "" : "AB");
  }
}

// The file calls of NAME.zlt and NAME.bin, from a trace of openat, pread64 and pwrite64: each
// read as "read OFFSET COUNT = GOT", each write as "write OFFSET COUNT = PUT", in order. The
// descriptors are those the last successful opens of the two names gave.
std::vector<std::string> fileCallsOf(const std::string& trace) {
  static const std::regex open(R"re(^openat\(.*"(.*/)?PROG\.(zlt|bin)", .*\) += ([0-9]+)$)re");
  static const std::regex call(R"re(^(pread64|pwrite64)\(([0-9]+), ".*", ([0-9]+), ([0-9]+)\) += (-?[0-9]+)$)re");
  std::string input;
  std::string output;
  std::vector<std::string> calls;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, open)) {
      (m[2] == "zlt" ? input : output) = m[3];
    } else if (std::regex_match(line, m, call) && (m[2] == input || m[2] == output)) {
      const bool read = m[1] == "pread64";
      if (read != (m[2] == input)) return {"a " + m[1].str() + " on the other file: " + line};
      calls.push_back((read ? "read " : "write ") + m[4].str() + " " + m[3].str() + " = " + m[5].str());
    }
  }
  return calls;
}

// The file calls are the decoding's own and nothing more: one positioned read of 2 bytes for
// each pair, the last one short, and one positioned write of 1 byte for each byte written,
// right after the read of its pair. A last pair that finds one byte asks once more for the
// other, which is not there.
TEST(ProgramFileCalls, OneReadOfTwoBytesForEachPairAndOneWriteOfOneByteForEachByte) {
  if (!host::testing::straceWorks()) GTEST_SKIP() << "needs strace";
  // Lines of 64 digits and CR LF, as srec2zlt writes them: each line end is a pair of its own.
  std::string lines;
  std::vector<std::string> lineCalls;
  int written = 0;
  for (int line = 0; line < 3; ++line) {
    for (int pair = 0; pair < 32; ++pair) {
      lines += "4F";
      lineCalls.push_back("read " + std::to_string(lines.size() - 2) + " 2 = 2");
      lineCalls.push_back("write " + std::to_string(written++) + " 1 = 1");
    }
    lines += "\r\n";
    lineCalls.push_back("read " + std::to_string(lines.size() - 2) + " 2 = 2");
  }
  const std::string end = std::to_string(lines.size());
  const std::string last = std::to_string(written);
  struct Case {
    const char* what;
    std::string zlt;
    std::vector<std::string> after;  // the calls after those of the lines
  };
  const Case cases[] = {
      {"an even length", lines, {"read " + end + " 2 = 0"}},
      {"an odd length",
       lines + "4",
       {"read " + end + " 2 = 1", "read " + std::to_string(lines.size() + 1) + " 1 = 0", "write " + last + " 1 = 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    box.put("PROG.zlt", c.zlt);
    const fs::path trace = box.work().parent_path() / "trace";
    const ChildEnd run =
        box.run(behind(host::testing::straceTracing(trace.string(), "openat,pread64,pwrite64", {})), "PROG\r");
    expectCleanExit(run);
    std::vector<std::string> expected = lineCalls;
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(fileCallsOf(readFile(trace).value_or("")), expected);
  }
}

// With standard output a regular file the listing goes out in large writes with no signal held
// back. A signal that ends the run while lines gather, or as a write of them returns, leaves
// NAME.bin holding exactly the bytes whose pair lines reached the file. (Under strace each
// batch is bound by its 20 ms, a few hundred lines.)
TEST(ProgramHostFaults, ASignalLeavesTheBytesOfTheLinesInTheOutputFile) {
  if (!host::testing::straceWorks()) GTEST_SKIP() << "needs strace";
  struct Case {
    const char* what;
    std::string injection;  // the signal comes as the call begins and is handled as it returns
    bool atWrite;           // at a write to standard output, else at a read of NAME.zlt
    int signo;
  };
  const Case cases[] = {
      // The first two writes are the prompt and the answered line; the third holds pair lines.
      {"as the first write of lines returns", "write:signal=SIGTERM:when=3", true, SIGTERM},
      {"as a later write of lines returns", "write:signal=SIGINT:when=5", true, SIGINT},
      {"while lines gather", "pread64:signal=SIGHUP:when=5001", false, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    std::string zlt;
    for (int pair = 0; pair < 8000; ++pair) zlt += "4F";
    box.put("PROG.zlt", zlt);
    box.put("PROG.bin", std::string(10000, 'x'));  // an older, longer image loses its tail
    // Without a terminal (the run has a session of its own) every write goes to standard output.
    const std::string traced = c.atWrite ? std::string() : (box / "PROG.zlt").string();
    const ChildEnd run = box.run(behind(host::testing::straceInjecting(c.injection, traced)), "PROG\r");
    EXPECT_EQ(run.signal, c.signo) << "exit status " << run.exitStatus;
    const std::size_t linesShown = host::testing::countOf(run.standardOutput, "4F 79 \r\n");
    EXPECT_GT(linesShown, 0u);
    EXPECT_EQ(run.standardOutput.size(), answered("PROG").size() + 8 * linesShown) << "lines only in whole";
    EXPECT_EQ(box.bytesOf("PROG.bin"), std::string(linesShown, '\x4F'));
  }
}

// zlt2bin started in the sandbox's working directory with the given standard input and
// output; returns at once.
pid_t startZlt2bin(const Sandbox& box, int in, int out) {
  host::testing::ChildSetup setup;
  setup.argv = {zlt2binPath};
  setup.workingDirectory = box.work();
  setup.standardInput = host::testing::ChildHandle::onto(in);
  setup.standardOutput = host::testing::ChildHandle::onto(out);
  return host::testing::startChild(setup);
}

// Two runs on one NAME.bin: the first holds it for its whole run, and the second is refused
// before it writes a byte or cuts anything, so an ending of either cannot cut the other's image.
TEST(ProgramHostFaults, SecondRunOnTheSameOutputIsRefused) {
  Sandbox box;
  std::string zlt;
  for (int pair = 0; pair < 40000; ++pair) zlt += "4F";
  box.put("PROG.zlt", zlt);
  box.put("PROG.bin", std::string(50000, 'x'));
  host::testing::Pipe keys = host::testing::makePipe();
  host::testing::Pipe listing = host::testing::makePipe();
  // The first run's listing goes into a pipe that nobody reads: it stops once the pipe is full.
  const pid_t first = startZlt2bin(box, keys.readEnd.get(), listing.writeEnd.get());
  // Should a check fail half-way, the first run must not stay behind, stopped for good.
  struct EndAtLast {
    pid_t pid;
    ~EndAtLast() {
      if (::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
    }
  } endAtLast{first};
  (void)keys.readEnd.close();
  (void)listing.writeEnd.close();
  ASSERT_EQ(::write(keys.writeEnd.get(), "PROG\r", 5), 5);
  (void)keys.writeEnd.close();
  ASSERT_TRUE(pollUntil([&] { return host::testing::lockedByAnother((box / "PROG.bin").string()); }));
  // Once its listing pipe is full, the first run waits until it can write its listing (standard
  // output) again and writes no more bytes.
  ASSERT_TRUE(pollUntil([&] {
    int queued = 0;
    return ::ioctl(listing.readEnd.get(), FIONREAD, &queued) == 0 && queued > 0 &&
           host::testing::sleepsIn(first, {SYS_poll, SYS_ppoll, SYS_write});
  }));
  const std::optional<std::string> meanwhile = box.bytesOf("PROG.bin");
  // The first run holds both kinds of lock, so that a holder of either kind would be refused.
  // (/proc/locks names a file by device and inode, and a lock that a leftover process holds on a
  // deleted file can show under a number used again: at least one of each, then.)
  const std::vector<std::string> kinds = host::testing::locksOn((box / "PROG.bin").string());
  EXPECT_GE(std::count(kinds.begin(), kinds.end(), "OFDLCK"), 1);
  EXPECT_GE(std::count(kinds.begin(), kinds.end(), "FLOCK"), 1);

  const ChildEnd second = box.zlt2bin("PROG\r");
  expectCleanExit(second);
  EXPECT_TRUE(isReport(second.standardOutput, answered("PROG"), "Permission denied"));
  EXPECT_EQ(box.bytesOf("PROG.bin"), meanwhile) << "the second run changed the first one's output";

  ::kill(first, SIGTERM);
  const host::testing::ChildEnd end = host::testing::waitForChild(first, std::chrono::seconds(20));
  (void)listing.readEnd.close();
  EXPECT_EQ(end.signal, SIGTERM);
  const std::string written = box.bytesOf("PROG.bin").value_or("");
  EXPECT_EQ(written, std::string(written.size(), 'O')) << "the first run's ending cuts to its own bytes";
  EXPECT_GT(written.size(), 0u);
}

// NAME.bin held locked by another program, with a BSD lock (flock(1)) or a record lock
// (lockf(3)): the run is refused with "Permission denied" before it writes or cuts a byte, and
// once the holder has let go the same run decodes.
TEST(ProgramHostFaults, AnOutputThatAnotherProgramHoldsLockedIsRefused) {
  using host::testing::LockKind;
  for (const LockKind kind : {LockKind::Bsd, LockKind::Record}) {
    SCOPED_TRACE(kind == LockKind::Bsd ? "flock(1)" : "lockf(3)");
    Sandbox box;
    box.put("PROG.zlt", "4142");
    box.put("PROG.bin", "older bytes");
    {
      const host::testing::LockHolder holder((box / "PROG.bin").string(), kind);
      ASSERT_TRUE(holder.holds());
      const ChildEnd refused = box.zlt2bin("PROG\r");
      expectCleanExit(refused);
      EXPECT_TRUE(isReport(refused.standardOutput, answered("PROG"), "Permission denied"));
      EXPECT_EQ(box.bytesOf("PROG.bin"), "older bytes");
    }
    const ChildEnd after = box.zlt2bin("PROG\r");
    expectCleanExit(after);
    EXPECT_EQ(after.standardOutput, answered("PROG") + "41 65 \r\n42 66 \r\n");
    EXPECT_EQ(box.bytesOf("PROG.bin"), "AB");
  }
}

// A standard output that is NAME.zlt would feed the listing back into the input until the disk
// is full; one that is NAME.bin would mix the listing into the image. Both are refused before
// anything is decoded.
TEST(ProgramHostFaults, StandardOutputIntoItsOwnFilesIsRefused) {
  struct Case {
    const char* redirection;
    const char* shown;  // the file standard output writes into
    std::vector<std::string> tree;
  };
  for (const Case& c : {Case{"> RUN.zlt", "RUN.zlt", {"RUN.zlt"}}, Case{"> run.ZLT", "run.ZLT", {"run.ZLT"}},
                        Case{"> RUN.bin", "RUN.bin", {"RUN.bin", "RUN.ZLT"}}}) {
    SCOPED_TRACE(c.redirection);
    Sandbox box;
    if (std::string(c.shown) == "RUN.bin") box.put("RUN.ZLT", "4142");
    const ChildEnd run = box.run({"/bin/sh", "-c", "exec \"$0\" " + std::string(c.redirection), zlt2binPath}, "RUN\r");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(isReport(box.bytesOf(c.shown).value_or(""), answered("RUN"), "Path/File access error"));
    std::vector<std::string> tree = c.tree;
    std::sort(tree.begin(), tree.end());
    EXPECT_EQ(box.tree(), tree);
  }
}

// A dangling link is no existing file for the look-up: the real file of the other spelling is.
TEST(ProgramHostFaults, DanglingLinkDoesNotHideTheInput) {
  Sandbox box;
  box.put("PROG.ZLT", "4142");
  fs::create_symlink("nowhere", box / "PROG.zlt");
  const ChildEnd run = box.zlt2bin("PROG\r");
  expectCleanExit(run);
  EXPECT_EQ(run.standardOutput, answered("PROG") + "41 65 \r\n42 66 \r\n");
  EXPECT_EQ(box.tree(), (std::vector<std::string>{"PROG.ZLT", "PROG.bin", "PROG.zlt -> nowhere"}));
}

// Directories are looked up as the name rules spell them.
TEST(ProgramHostFaults, DirectoriesAreLookedUpAsTheNameRulesSpellThem) {
  struct Case {
    std::string stem;
    std::string directory;
    std::string bin;  // empty when the run ends with "Path not found"
  };
  for (const Case& c : {Case{"ABCDEFGHIJ/PROG", "ABCDEFGH.IJ", "ABCDEFGH.IJ/PROG.bin"},
                        Case{"abcdefghij/PROG", "ABCDEFGH.IJ", "ABCDEFGH.IJ/PROG.bin"},
                        Case{"D./PROG", "D", "D/PROG.bin"}, Case{"ABCDEFGHIJ/PROG", "ABCDEFGHIJ", ""}}) {
    SCOPED_TRACE(c.stem + " in " + c.directory);
    Sandbox box;
    box.put(c.directory + "/PROG.zlt", "4142");
    const ChildEnd run = box.zlt2bin(c.stem + "\r");
    expectCleanExit(run);
    if (c.bin.empty()) {
      EXPECT_TRUE(isReport(run.standardOutput, answered(c.stem), "Path not found"));
      EXPECT_EQ(box.tree(), (std::vector<std::string>{c.directory + "/", c.directory + "/PROG.zlt"}));
    } else {
      EXPECT_EQ(run.standardOutput, answered(c.stem) + "41 65 \r\n42 66 \r\n");
      EXPECT_EQ(box.bytesOf(c.bin), "AB");
    }
  }
}

// A standard input that fails is reported as what it is, and one left non-blocking by the
// caller is waited on: neither is the end of the input.
TEST(ProgramHostFaults, StandardInputThatFailsIsADeviceError) {
  if (!host::testing::straceWorks()) GTEST_SKIP() << "needs strace";
  Sandbox box;
  const ChildEnd run =
      box.run(behind(host::testing::straceInjecting("read:error=EIO", box.standardInputFile().string())), "PROG\r");
  expectCleanExit(run);
  EXPECT_TRUE(isReport(run.standardOutput, prompt, "Device I/O error"));
  EXPECT_FALSE(fs::exists(box / "PROG.zlt"));
}

TEST(ProgramHostFaults, NonBlockingStandardInputIsWaitedOn) {
  Sandbox box;
  box.put("PROG.zlt", "4F");
  host::testing::Pipe keys = host::testing::makePipe();
  ASSERT_EQ(::fcntl(keys.readEnd.get(), F_SETFL, O_NONBLOCK), 0);
  host::FileDescriptor out(::open((box / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  ASSERT_TRUE(out.isOpen());
  const pid_t pid = startZlt2bin(box, keys.readEnd.get(), out.get());
  (void)keys.readEnd.close();
  (void)out.close();
  // Without a wait the first read finds no byte yet and the run would end there.
  const auto waitsInPoll = [pid] { return host::testing::sleepsIn(pid, {SYS_poll, SYS_ppoll}); };
  const bool waited = pollUntil([&] { return waitsInPoll() || ::waitpid(pid, nullptr, WNOHANG) == pid; });
  if (!waited || !waitsInPoll()) {
    (void)keys.writeEnd.close();
    host::testing::waitForChild(pid, std::chrono::seconds(20));
    FAIL() << "the run did not wait for its standard input: " << ::testing::PrintToString(box.bytesOf("out.txt"));
  }
  ASSERT_EQ(::write(keys.writeEnd.get(), "PROG\r", 5), 5);
  (void)keys.writeEnd.close();
  host::testing::waitForChild(pid, std::chrono::seconds(20));
  EXPECT_EQ(box.bytesOf("out.txt"), answered("PROG") + "4F 79 \r\n");
  EXPECT_EQ(box.bytesOf("PROG.bin"), "\x4F");
}

// Memory that runs out, at any step of a run, ends it with "Out of memory", never with an
// abort. The limits scanned lie just below the least a run needs.
TEST(ProgramHostFaults, MemoryThatRunsOutIsReported) {
  if (host::testing::underAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs more address space";
  Sandbox box;
  box.put("PROG.zlt", "4142");
  const auto runUnder = [&](long limitKiB) {
    Limits limits;
    limits.addressSpace = static_cast<rlim_t>(limitKiB) * 1024;
    return box.zlt2bin("PROG\r", limits);
  };
  const std::string complete = answered("PROG") + "41 65 \r\n42 66 \r\n";
  const host::testing::LimitBand band = host::testing::limitsJustBelowTheLeast(
      [&](long limitKiB) { return runUnder(limitKiB).standardOutput == complete; }, 4, 512);
  ASSERT_GT(band.leastKiB, 0);
  bool reported = false;
  for (const long limitKiB : band.belowKiB) {
    const ChildEnd run = runUnder(limitKiB);
    // Low in the band the dynamic loader itself gives up (127) before the program runs.
    ASSERT_EQ(run.signal, 0) << "under " << limitKiB << " KiB: " << run.standardError;
    ASSERT_TRUE(run.exitStatus == 0 || run.exitStatus == 127) << "under " << limitKiB << " KiB: " << run.standardError;
    if (run.exitStatus != 0 || run.standardOutput == complete) continue;
    const std::size_t reportAt = run.standardOutput.rfind("\r\nOut of memory");
    ASSERT_NE(reportAt, std::string::npos)
        << "under " << limitKiB << " KiB: " << ::testing::PrintToString(run.standardOutput);
    EXPECT_TRUE(isReport(run.standardOutput.substr(reportAt), "", "Out of memory")) << limitKiB;
    reported = true;
  }
  EXPECT_TRUE(reported) << "no limit in the " << band.belowKiB.size() << " steps below " << band.leastKiB
                        << " KiB met an allocation";
}

}  // namespace
}  // namespace zlt2bin
