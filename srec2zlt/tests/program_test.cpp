// Runs the built srec2zlt in a temporary directory: exit status, standard output and files apart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <regex>
#include <string>

#include "case_names.h"
#include "host_faults.h"
#include "program_runs.h"
#include "terminal_runs.h"

namespace srec2zlt::testing {
namespace {

// Parameterised cases show as their descriptions in failure messages (googletest looks the
// printer up in the case's own namespace, so clang-tidy sees no use of it).
using host::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

const std::string smallHex = "S0030000FC\r\nS1070000AABBCCDDEA\r\nS1050004ee11F7\r\nS9030000FC\r\n";
const std::string smallZlt = "AABBCCDDee11";

::testing::AssertionResult isReport(const std::string& output, int errorNumber) {
  char number[4];
  std::snprintf(number, sizeof number, "%03d", errorNumber);
  const std::regex form(std::string("Runtime error ") + number + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
  if (std::regex_match(output, form)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "standard output was \"" << output << "\"";
}

std::string bytesWithAllValues(std::size_t size) {
  std::string bytes;
  unsigned state = 12345;
  for (std::size_t index = 0; index < size; ++index) {
    state = state * 1103515245u + 12345u;
    bytes += static_cast<char>(state >> 16);
  }
  return bytes;
}

// Binary image back from a ZELTA HEX file, by xxd.
std::string xxdReverse(const TemporaryDirectory& directory, const std::string& zltName) {
  // xxd -r writes into an existing file without truncating it.
  std::filesystem::remove(directory / "back.bin");
  const std::string command = "xxd -r -p " + (directory / zltName).string() + " " + (directory / "back.bin").string();
  EXPECT_EQ(std::system(command.c_str()), 0);
  return readFileOrEmpty(directory / "back.bin");
}

// Runs the child as nobody when the tests run as root, so that permissions apply.
void dropRootPrivileges() {
  if (geteuid() != 0) return;
  if (setgid(65534) != 0 || setuid(65534) != 0) _exit(253);
}

class Program : public ::testing::Test {
 protected:
  TemporaryDirectory dir;
};

TEST_F(Program, ConvertsAndWritesNothingToStandardOutput) {
  writeFile(dir / "PROG.HEX", smallHex);
  const ChildEnd run = runProgram(dir.path(), {"PROG"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(readFile(dir / "PROG.ZLT"), smallZlt);
}

TEST_F(Program, NoArgumentConvertsTheTorb65Example) {
  std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/TORB65.HEX", dir / "TORB65.HEX");
  const ChildEnd run = runProgram(dir.path(), {});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardOutput, "");
  const std::string zlt = readFileOrEmpty(dir / "TORB65.ZLT");
  const std::string command =
      "objcopy -I srec -O binary " + (dir / "TORB65.HEX").string() + " " + (dir / "image.bin").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string image = readFileOrEmpty(dir / "image.bin");
  ASSERT_GE(image.size(), 2048u);
  EXPECT_EQ(zlt.size(), 2 * image.size() + 2 * (image.size() / 32));
  EXPECT_EQ(xxdReverse(dir, "TORB65.ZLT"), image);
}

TEST_F(Program, OnlyTheFirstWordCounts) {
  writeFile(dir / "PROG.HEX", smallHex);
  writeFile(dir / "other.HEX", "S1040000FFFB\r\n");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"PROG", "other"}, {"PROG other"}, {"", "\tPROG\x01other"}}) {
    std::filesystem::remove(dir / "PROG.ZLT");
    const ChildEnd run = runProgram(dir.path(), arguments);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(readFile(dir / "PROG.ZLT"), smallZlt);
    EXPECT_FALSE(fileExists(dir / "other.ZLT"));
  }
}

TEST_F(Program, EmptyInputGivesAnEmptyFile) {
  writeFile(dir / "E.HEX", "");
  writeFile(dir / "E.ZLT", "old contents");
  const ChildEnd run = runProgram(dir.path(), {"E"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(fileExists(dir / "E.ZLT"));
  EXPECT_EQ(readFile(dir / "E.ZLT"), "");
}

TEST_F(Program, NamesAreFoundWithoutRegardToCase) {
  writeFile(dir / "PROG.HEX", smallHex);
  writeFile(dir / "prog.zlt", "junk that must go");
  struct stat before;
  ASSERT_EQ(stat((dir / "prog.zlt").c_str(), &before), 0);
  const ChildEnd run = runProgram(dir.path(), {"prog"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(readFile(dir / "prog.zlt"), smallZlt);  // rewritten in place
  struct stat after;
  ASSERT_EQ(stat((dir / "prog.zlt").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_FALSE(fileExists(dir / "prog.ZLT"));
  EXPECT_FALSE(fileExists(dir / "PROG.ZLT"));
}

TEST_F(Program, DirectoriesToo_AndBothSeparators) {
  std::filesystem::create_directories(dir / "Sub/Deeper");
  writeFile(dir / "Sub/Deeper/PROG.HEX", smallHex);
  const ChildEnd run = runProgram(dir.path(), {"sub\\DEEPER/prog"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(readFile(dir / "Sub/Deeper/prog.ZLT"), smallZlt);  // new file: the stem's own spelling
}

TEST_F(Program, ExactSpellingFirstElseFirstMatchInByteOrder) {
  writeFile(dir / "prog.hex", "S1040000AAFB\r\n");
  writeFile(dir / "PROG.HEX", "S1040000BBFB\r\n");
  writeFile(dir / "Prog.Hex", "S1040000CCFB\r\n");
  EXPECT_EQ(runProgram(dir.path(), {"prog"}).exitStatus, 0);  // prog.HEX: no exact match
  EXPECT_EQ(readFile(dir / "prog.ZLT"), "BB");                // "PROG.HEX" sorts first
  writeFile(dir / "x.HEX", "S1040000DDFB\r\n");
  writeFile(dir / "X.HEX", "S1040000EEFB\r\n");
  EXPECT_EQ(runProgram(dir.path(), {"X"}).exitStatus, 0);
  EXPECT_EQ(readFile(dir / "X.ZLT"), "EE");
}

TEST_F(Program, NamesAreCutTo79Characters) {
  const std::string stem(76, 'n');
  writeFile(dir / (stem + ".HE"), smallHex);
  const ChildEnd run = runProgram(dir.path(), {stem});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(readFile(dir / (stem + ".ZL")), smallZlt);
}

TEST_F(Program, NeverEmptiesItsOwnInput) {
  // From 78 characters on, the cut makes both names one file; a link can do the same.
  const std::string stem(78, 's');
  writeFile(dir / (stem + "."), smallHex);
  ChildEnd run = runProgram(dir.path(), {stem});
  EXPECT_EQ(run.exitStatus, 5);
  EXPECT_TRUE(isReport(run.standardOutput, 5));
  EXPECT_EQ(readFile(dir / (stem + ".")), smallHex);

  writeFile(dir / "L.HEX", smallHex);
  std::filesystem::create_symlink("L.HEX", dir / "L.ZLT");
  run = runProgram(dir.path(), {"L"});
  EXPECT_EQ(run.exitStatus, 5);
  EXPECT_EQ(readFile(dir / "L.HEX"), smallHex);
}

struct FailureCase {
  const char* what;
  std::function<void(const TemporaryDirectory&)> prepare;
  std::string stem;
  int errorNumber;
  std::function<void()> inChild;
};

class Failures : public ::testing::TestWithParam<FailureCase> {};

void writeHex(const TemporaryDirectory& dir) {
  writeFile(dir / "PROG.HEX", smallHex);
}

void makeSocket(const std::string& path) {
  const host::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(socket.isOpen());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

void limitOpenFiles(rlim_t count) {
  const rlimit limit{count, count};
  setrlimit(RLIMIT_NOFILE, &limit);
}

const FailureCase failureCases[] = {
    {"missing NAME.HEX", [](const TemporaryDirectory&) {}, "PROG", 2, {}},
    {"missing directory", [](const TemporaryDirectory&) {}, "nodir/PROG", 3, {}},
    {"a file where a directory should be",
     [](const TemporaryDirectory& d) { writeFile(d / "file", ""); },
     "file/PROG",
     3,
     {}},
    {"a dangling link where a directory should be",
     [](const TemporaryDirectory& d) { std::filesystem::create_symlink("nowhere", d / "d"); },
     "d/PROG",
     3,
     {}},
    // (The dynamic loader needs a free descriptor itself, so the limit can only be met at the
    // second open.)
    {"too many open files at the create", writeHex, "PROG", 4, [] { limitOpenFiles(4); }},
    {"NAME.ZLT a directory",
     [](const TemporaryDirectory& d) {
       writeHex(d);
       std::filesystem::create_directory(d / "PROG.ZLT");
     },
     "PROG",
     5,
     {}},
    {"NAME.HEX a directory",
     [](const TemporaryDirectory& d) { std::filesystem::create_directory(d / "PROG.HEX"); },
     "PROG",
     5,
     {}},
    {"NAME.HEX unreadable",
     [](const TemporaryDirectory& d) {
       writeHex(d);
       chmod(d.path().c_str(), 0777);
       chmod((d / "PROG.HEX").c_str(), 0);
     },
     "PROG", 5, dropRootPrivileges},
    {"NAME.HEX a socket (no such device)",
     [](const TemporaryDirectory& d) { makeSocket(d / "PROG.HEX"); },
     "PROG",
     151,
     {}},
    {"NAME.HEX a link loop (other errno: ELOOP)",
     [](const TemporaryDirectory& d) { std::filesystem::create_symlink("PROG.HEX", d / "PROG.HEX"); },
     "PROG",
     ELOOP,
     {}},
    {"position beyond 255",
     [](const TemporaryDirectory& d) {
       writeFile(d / "PROG.HEX", "S1070000AABBCCDDEA\r\nS17F0000" + std::string(300, 'A') + "\r\n");
     },
     "PROG",
     201,
     {}},
};

TEST_P(Failures, ReportOnStandardOutputAndStatus) {
  TemporaryDirectory dir;
  GetParam().prepare(dir);
  const ChildEnd run = runProgram(dir.path(), {GetParam().stem}, GetParam().inChild);
  EXPECT_EQ(run.exitStatus, GetParam().errorNumber);
  EXPECT_TRUE(isReport(run.standardOutput, GetParam().errorNumber));
}

INSTANTIATE_TEST_SUITE_P(Cases, Failures, ::testing::ValuesIn(failureCases), host::testing::caseName);

// A dangling link in the place of NAME.ZLT is followed, as the shell's > does.
TEST_F(Program, DanglingLinkAsTheOutputCreatesTheFileItNames) {
  writeHex(dir);
  std::filesystem::create_symlink("image.zlt", dir / "PROG.ZLT");
  const ChildEnd run = runProgram(dir.path(), {"PROG"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(readFile(dir / "image.zlt"), smallZlt);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "PROG.ZLT"));
}

// Standard input and output closed by the shell (srec2zlt PROG <&- >&-): they are opened on
// /dev/null first, so NAME.HEX and NAME.ZLT do not take their numbers and the failure report
// is lost instead of landing in NAME.ZLT.
TEST_F(Program, ClosedStandardHandlesKeepTheReportOutOfTheOutput) {
  writeFile(dir / "PROG.HEX", "S1070000AABBCCDDEA\r\nS17F0000" + std::string(300, 'A') + "\r\n");
  const ChildEnd run = runProgram(dir.path(), {"PROG"}, [] {
    close(0);
    close(1);
  });
  EXPECT_EQ(run.exitStatus, 201);
  EXPECT_EQ(readFile(dir / "PROG.ZLT"), "") << "the failure drops what the buffer held";
  EXPECT_EQ(readFileOrEmpty(dir / "PROG.HEX").substr(0, 8), "S1070000");
}

TEST_F(Program, MissingInputLeavesAnExistingOutputAlone) {
  writeFile(dir / "PROG.ZLT", "earlier output");
  const ChildEnd run = runProgram(dir.path(), {"PROG"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_TRUE(isReport(run.standardOutput, 2));
  EXPECT_EQ(readFile(dir / "PROG.ZLT"), "earlier output");
  const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()), {});
  EXPECT_EQ(entries, 1) << "nothing is created beside it";
}

TEST_F(Program, ReadOnlyOutputIsRefusedAndKept) {
  writeHex(dir);
  writeFile(dir / "PROG.ZLT", "read-only contents");
  chmod(dir.path().c_str(), 0777);
  chmod((dir / "PROG.ZLT").c_str(), 0444);
  // As root the mode bits do not stop a write, so the run happens as nobody.
  const ChildEnd run = runProgram(dir.path(), {"PROG"}, dropRootPrivileges);
  EXPECT_EQ(run.exitStatus, 5);
  EXPECT_TRUE(isReport(run.standardOutput, 5));
  EXPECT_EQ(readFile(dir / "PROG.ZLT"), "read-only contents");
}

TEST_F(Program, DiskFullAtTheCloseAndInTheLoop) {
  writeHex(dir);
  std::filesystem::create_symlink("/dev/full", dir / "PROG.ZLT");
  ChildEnd run = runProgram(dir.path(), {"PROG"});
  EXPECT_EQ(run.exitStatus, 101);
  EXPECT_TRUE(isReport(run.standardOutput, 101));

  std::string big;
  for (int index = 0; index < 1000; ++index) big += "S1130000" + std::string(32, 'B') + "CS\r\n";
  writeFile(dir / "PROG.HEX", big);
  run = runProgram(dir.path(), {"PROG"});
  EXPECT_EQ(run.exitStatus, 101);
  EXPECT_TRUE(isReport(run.standardOutput, 101));
}

TEST_F(Program, FileSizeLimitKeepsWhatTheSystemTook) {
  std::string big;
  for (int index = 0; index < 1000; ++index) big += "S1130000" + std::string(32, 'C') + "CS\r\n";
  writeFile(dir / "PROG.HEX", big);
  const ChildEnd run = runProgram(dir.path(), {"PROG"}, [] {
    const rlimit limit{15000, 15000};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(run.exitStatus, 101);
  EXPECT_TRUE(isReport(run.standardOutput, 101));
  const std::string zlt = readFileOrEmpty(dir / "PROG.ZLT");
  EXPECT_EQ(zlt.size(), 15000u);
  EXPECT_TRUE(zlt == zeltaHexOf(std::string(32000, 'C')).substr(0, 15000));
}

TEST_F(Program, PositionFailureKeepsOnlyTheBlocksHandedOn) {
  // 20 000 data pairs (40 625 bytes of output) go before the failing record: the failure
  // drops the buffer, so NAME.ZLT holds the three whole blocks written by then.
  std::string hex;
  for (int index = 0; index < 1250; ++index) hex += "S1130000" + std::string(32, 'D') + "CS\r\n";
  hex += "S17F0000" + std::string(300, 'E') + "\r\n";
  writeFile(dir / "PROG.HEX", hex);
  const ChildEnd run = runProgram(dir.path(), {"PROG"});
  EXPECT_EQ(run.exitStatus, 201);
  EXPECT_TRUE(isReport(run.standardOutput, 201));
  const std::string converted = zeltaHexOf(std::string(40000, 'D') + std::string(246, 'E')) + "E";
  const std::string zlt = readFileOrEmpty(dir / "PROG.ZLT");
  EXPECT_EQ(zlt.size(), converted.size() / 10240 * 10240);
  EXPECT_TRUE(zlt == converted.substr(0, converted.size() / 10240 * 10240));

  writeFile(dir / "PROG.HEX", "S1070000AABBCCDDEA\r\nS17F0000" + std::string(300, 'A') + "\r\n");
  EXPECT_EQ(runProgram(dir.path(), {"PROG"}).exitStatus, 201);
  EXPECT_EQ(readFile(dir / "PROG.ZLT"), "");
}

TEST_F(Program, RoundTripWithObjcopyAndXxd) {
  const std::string lsSlice = readFileOrEmpty("/bin/ls").substr(0, 60000);
  ASSERT_EQ(lsSlice.size(), 60000u);
  struct Source {
    std::string bytes;
    std::string options;
  };
  for (const Source& source : {Source{lsSlice, ""}, Source{lsSlice.substr(0, 4097), "--srec-len 32"},
                               Source{bytesWithAllValues(12345), "--srec-len 123"},
                               Source{bytesWithAllValues(3000), "--srec-len 1 --change-addresses 0x8000"}}) {
    writeFile(dir / "RT.HEX", srecordsByObjcopy(source.bytes, source.options));
    const ChildEnd run = runProgram(dir.path(), {"RT"});
    EXPECT_EQ(run.exitStatus, 0) << source.options;
    const std::string back = xxdReverse(dir, "RT.ZLT");
    EXPECT_EQ(back.size(), source.bytes.size()) << source.options;
    EXPECT_TRUE(back == source.bytes) << source.options;
  }
}

// ---------------------------------------------------------------------------------------------
// A host that does not answer as usual: directories that cannot be listed, faults injected into
// the look-up, interrupted calls, short reads, a second run on the same output, memory that
// runs out.

std::string bigHex() {
  return dataRecords(2000, 'B');  // 64,000 data digits: several 10240-byte blocks of NAME.ZLT
}

// A drop box: its names can be opened but not listed. An exact spelling is used without a
// listing; a name that would need one fails its open as the directory's refusal, not as
// "file not found".
TEST_F(Program, DirectoryThatCannotBeListed) {
  writeHex(dir);
  writeFile(dir / "PROG.ZLT", "old");
  chmod((dir / "PROG.ZLT").c_str(), 0666);
  chmod(dir.path().c_str(), host::testing::searchOnlyMode());
  const ChildEnd exact = runProgram(dir.path(), {"PROG"}, {}, host::testing::asAnOrdinaryUser());
  const ChildEnd otherCase = runProgram(dir.path(), {"prog"}, {}, host::testing::asAnOrdinaryUser());
  chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(exact.exitStatus, 0) << exact.standardOutput;
  EXPECT_EQ(readFile(dir / "PROG.ZLT"), smallZlt);
  EXPECT_EQ(otherCase.exitStatus, 5);
  EXPECT_TRUE(isReport(otherCase.standardOutput, 5));
  EXPECT_FALSE(fileExists(dir / "prog.ZLT"));
}

// EIO where the look-up lists the directory or reads a name's status fails the open with it.
// Its number is EIO's own value, 5, by the rule for errno values the table does not name.
TEST_F(Program, FaultsInTheLookUpFailTheOpen) {
  if (!host::testing::straceWorks()) GTEST_SKIP() << "needs strace";
  writeHex(dir);
  struct Case {
    const char* what;
    std::vector<std::string> launcher;
  };
  const Case cases[] = {
      {"opening the directory", host::testing::straceInjecting("openat:error=EIO", dir.path())},
      {"listing the directory", host::testing::straceInjecting("getdents64:error=EIO")},
      {"the status of the name", host::testing::straceInjecting("newfstatat:error=EIO", dir / "prog.HEX")},
  };
  for (const Case& c : cases) {
    const ChildEnd run = runProgram(dir.path(), {dir / "prog"}, {}, c.launcher);
    EXPECT_EQ(run.exitStatus, EIO) << c.what;
    EXPECT_TRUE(isReport(run.standardOutput, EIO)) << c.what;
    EXPECT_FALSE(fileExists(dir / "prog.ZLT")) << c.what;
  }
}

// A dangling link is no existing file for the look-up: the real file of the other spelling is.
TEST_F(Program, DanglingLinkDoesNotHideTheInput) {
  writeFile(dir / "prog.hex", smallHex);
  std::filesystem::create_symlink("nowhere", dir / "PROG.HEX");
  const ChildEnd run = runProgram(dir.path(), {"PROG"});
  EXPECT_EQ(run.exitStatus, 0) << run.standardOutput;
  EXPECT_EQ(readFile(dir / "PROG.ZLT"), smallZlt);
  EXPECT_FALSE(fileExists(dir / "nowhere"));
}

// An interrupted open, status, cut or close is made again or counts as done: the run completes.
TEST_F(Program, InterruptedCallsDoNotFailTheRun) {
  if (!host::testing::straceWorks()) GTEST_SKIP() << "needs strace";
  writeFile(dir / "BIG.HEX", bigHex());
  const std::string expected = zeltaHexOf(std::string(64000, 'B'));
  struct Case {
    const char* what;
    std::vector<std::string> launcher;
  };
  const Case cases[] = {
      {"closing NAME.HEX", host::testing::straceInjecting("close:error=EINTR", dir / "BIG.HEX")},
      // In a plain build this is the run's fourth close (inject=close:error=EINTR:when=4); the
      // loaders of other builds close more files first.
      {"closing NAME.ZLT", host::testing::straceInjecting("close:error=EINTR", dir / "BIG.ZLT")},
      {"opening NAME.HEX", host::testing::straceInjecting("openat:error=EINTR:when=1", dir / "BIG.HEX")},
      {"creating NAME.ZLT", host::testing::straceInjecting("openat:error=EINTR:when=1", dir / "BIG.ZLT")},
      {"the status of NAME.ZLT", host::testing::straceInjecting("newfstatat:error=EINTR:when=1+2", dir / "BIG.ZLT")},
      {"emptying NAME.ZLT", host::testing::straceInjecting("ftruncate:error=EINTR:when=1", dir / "BIG.ZLT")},
  };
  for (const Case& c : cases) {
    writeFile(dir / "BIG.ZLT", std::string(70000, 'x'));  // longer than the output: it is emptied
    const ChildEnd run = runProgram(dir.path(), {"BIG"}, {}, c.launcher);
    EXPECT_EQ(run.exitStatus, 0) << c.what << ": " << run.standardOutput;
    EXPECT_TRUE(readFile(dir / "BIG.ZLT") == expected) << c.what;
  }
}

// EINTR at any call of the case-insensitive look-up (the directory's open, its status and flags
// that fdopendir asks for, its listing, the status of each name) is made again: the run
// completes as it does without the fault. Every such call of a clean run is met once.
TEST_F(Program, InterruptedCallsOfTheLookUpAreMadeAgain) {
  if (!host::testing::straceWorks()) GTEST_SKIP() << "needs strace";
  writeFile(dir / "real.hex", smallHex);
  std::filesystem::create_symlink("real.hex", dir / "prog.hex");  // a link: its status is read twice
  writeFile(dir / "Prog.zlt", "older");
  // The directory, the spellings tried first and the names found.
  const std::vector<std::string> paths = {dir.path(), dir / "PROG.HEX", dir / "PROG.ZLT", dir / "prog.hex",
                                          dir / "Prog.zlt"};
  const std::string calls = "openat,newfstatat,fcntl,getdents64";
  const TemporaryDirectory traces;
  const ChildEnd clean =
      runProgram(dir.path(), {dir / "PROG"}, {}, host::testing::straceTracing(traces / "trace", calls, paths));
  ASSERT_EQ(clean.exitStatus, 0) << clean.standardOutput;
  const std::string trace = readFileOrEmpty(traces / "trace");
  for (const char* call : {"getdents64(", "fcntl(", "newfstatat(", "openat("})
    ASSERT_NE(trace.find(call), std::string::npos) << call << " missing from the trace:\n" << trace;
  const std::vector<std::string> injections = host::testing::injectionAtEachCall(trace, "error=EINTR");
  for (const std::string& injection : injections) {
    writeFile(dir / "Prog.zlt", "older");
    const ChildEnd run = runProgram(dir.path(), {dir / "PROG"}, {}, host::testing::straceInjecting(injection, paths));
    EXPECT_EQ(run.exitStatus, 0) << injection << ": " << run.standardOutput;
    EXPECT_EQ(readFile(dir / "Prog.zlt"), smallZlt) << injection;
    EXPECT_FALSE(fileExists(dir / "PROG.ZLT")) << injection;
  }
}

// The create's failures by their step: a create refused for want of room (ENOSPC, or EDQUOT
// for the user's quota) is access denied, 5; EIO while an older NAME.ZLT is emptied is a write
// fault, 160, while EIO at the open itself keeps its own value, 5. Nothing is written.
TEST_F(Program, CreateFailuresByTheirStep) {
  if (!host::testing::straceWorks()) GTEST_SKIP() << "needs strace";
  writeHex(dir);
  struct Case {
    const char* what;
    std::string injection;
    bool older;  // an older NAME.ZLT is there
    int errorNumber;
  };
  const Case cases[] = {
      {"ENOSPC at the create", "openat:error=ENOSPC", false, 5},
      {"EDQUOT at the create", "openat:error=EDQUOT", false, 5},
      {"EDQUOT at the open of an older file", "openat:error=EDQUOT", true, 5},
      {"EIO at the create", "openat:error=EIO", false, EIO},
      {"EIO while emptying an older file", "ftruncate:error=EIO", true, 160},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir / "PROG.ZLT");
    if (c.older) writeFile(dir / "PROG.ZLT", "older");
    const ChildEnd run =
        runProgram(dir.path(), {dir / "PROG"}, {}, host::testing::straceInjecting(c.injection, dir / "PROG.ZLT"));
    EXPECT_EQ(run.exitStatus, c.errorNumber) << c.what;
    EXPECT_TRUE(isReport(run.standardOutput, c.errorNumber)) << c.what;
    EXPECT_EQ(readFile(dir / "PROG.ZLT"), c.older ? std::optional<std::string>("older") : std::nullopt) << c.what;
  }
}

// Reads that return half of what they ask for (a network or FUSE file system).
TEST_F(Program, ShortReadsConvertTheWholeInput) {
  writeFile(dir / "BIG.HEX", bigHex());
  const ChildEnd run = runProgram(dir.path(), {"BIG"}, {}, host::testing::withHalvedReads());
  EXPECT_EQ(run.exitStatus, 0) << run.standardOutput;
  EXPECT_TRUE(readFile(dir / "BIG.ZLT") == zeltaHexOf(std::string(64000, 'B')));
}

// Two runs on one NAME.ZLT (make -j with one target twice): the second is refused before it
// empties the file or writes a byte, and the first completes.
TEST_F(Program, SecondRunOnTheSameOutputIsRefused) {
  FifoInput input(dir / "PROG.HEX");
  const std::string records = bigHex();
  // The first run goes on beside the second, so it is started, not run to its end: in a
  // session of its own, every standard handle /dev/null.
  ChildSetup firstRun;
  firstRun.argv = {toolPath(), "PROG"};
  firstRun.workingDirectory = dir.path();
  const pid_t first = startChild(firstRun);
  ASSERT_TRUE(input.waitForReader());
  // Enough for one block, which the first run hands to the system while it waits for the rest.
  input.write(records.substr(0, records.size() / 2));
  ASSERT_TRUE(pollUntil([&] { return readFileOrEmpty(dir / "PROG.ZLT").size() >= 10240; }));
  const std::string meanwhile = readFileOrEmpty(dir / "PROG.ZLT");
  // The first run holds both kinds of lock, so that a holder of either kind would be refused.
  // (/proc/locks names a file by device and inode, and a lock that a leftover process holds on a
  // deleted file can show under a number used again: at least one of each, then.)
  const std::vector<std::string> kinds = host::testing::locksOn(dir / "PROG.ZLT");
  EXPECT_GE(std::count(kinds.begin(), kinds.end(), "OFDLCK"), 1);
  EXPECT_GE(std::count(kinds.begin(), kinds.end(), "FLOCK"), 1);

  // The second run opens the same named pipe and would empty the same NAME.ZLT.
  const ChildEnd second = runProgram(dir.path(), {"PROG"});
  EXPECT_EQ(second.exitStatus, 5);
  EXPECT_TRUE(isReport(second.standardOutput, 5));
  EXPECT_TRUE(readFile(dir / "PROG.ZLT") == meanwhile) << "the second run changed the first one's output";

  input.write(records.substr(records.size() / 2));
  input.close();
  const ChildEnd firstEnd = waitForChild(first, std::chrono::seconds(20));
  EXPECT_EQ(firstEnd.exitStatus, 0);
  EXPECT_FALSE(firstEnd.timedOut);
  EXPECT_TRUE(readFile(dir / "PROG.ZLT") == zeltaHexOf(std::string(64000, 'B')));
}

// NAME.ZLT held locked by another program, with a BSD lock (flock(1)) or a record lock
// (lockf(3)): the run is refused before it empties the file, and once the holder has let go
// the same run completes.
TEST_F(Program, AnOutputThatAnotherProgramHoldsLockedIsRefused) {
  using host::testing::LockKind;
  for (const LockKind kind : {LockKind::Bsd, LockKind::Record}) {
    const char* const what = kind == LockKind::Bsd ? "flock(1)" : "lockf(3)";
    writeHex(dir);
    writeFile(dir / "PROG.ZLT", "older");
    {
      const host::testing::LockHolder holder(dir / "PROG.ZLT", kind);
      ASSERT_TRUE(holder.holds()) << what;
      const ChildEnd refused = runProgram(dir.path(), {"PROG"});
      EXPECT_EQ(refused.exitStatus, 5) << what;
      EXPECT_TRUE(isReport(refused.standardOutput, 5)) << what;
      EXPECT_EQ(readFile(dir / "PROG.ZLT"), "older") << what;
    }
    const ChildEnd after = runProgram(dir.path(), {"PROG"});
    EXPECT_EQ(after.exitStatus, 0) << what << ": " << after.standardOutput;
    EXPECT_EQ(readFile(dir / "PROG.ZLT"), smallZlt) << what;
  }
}

// Memory that runs out, at any step of a run, ends it with runtime error 203, never with an
// abort. The limits scanned lie just below the least the run needs.
TEST_F(Program, MemoryThatRunsOutIsARuntimeError) {
  if (host::testing::underAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs more address space";
  writeHex(dir);
  const auto runUnder = [&](long limitKiB) {
    return runProgram(dir.path(), {"PROG"}, [limitKiB] {
      const rlimit limit{static_cast<rlim_t>(limitKiB) * 1024, static_cast<rlim_t>(limitKiB) * 1024};
      setrlimit(RLIMIT_AS, &limit);
    });
  };
  const host::testing::LimitBand band =
      host::testing::limitsJustBelowTheLeast([&](long limitKiB) { return runUnder(limitKiB).exitStatus == 0; }, 4, 512);
  ASSERT_GT(band.leastKiB, 0);
  bool reported = false;
  for (const long limitKiB : band.belowKiB) {
    const ChildEnd run = runUnder(limitKiB);
    // Low in the band the dynamic loader itself gives up (127) before the program runs.
    ASSERT_TRUE(run.exitStatus == 203 || run.exitStatus == 127 || run.exitStatus == 0)
        << "under " << limitKiB << " KiB: status " << run.exitStatus << ", " << run.standardOutput;
    if (run.exitStatus == 203) {
      EXPECT_TRUE(isReport(run.standardOutput, 203)) << limitKiB;
      reported = true;
    }
  }
  EXPECT_TRUE(reported) << "no limit in the " << band.belowKiB.size() << " steps below " << band.leastKiB
                        << " KiB met an allocation";
}

}  // namespace
}  // namespace srec2zlt::testing
