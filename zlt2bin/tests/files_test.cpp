// The file layer against a real file system: creating a missing file, not shortening an
// existing one, the positioned reads and writes, and the open failures that can be provoked
// even when the tests run as root, with the error numbers their check sites report.
#include "files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_files.h"

namespace zlt2bin {
namespace {

namespace fs = std::filesystem;

using host::testing::readFile;
using host::testing::setImmutable;
using host::testing::writeFile;

// The error number the check site of an open reports for its outcome; 0 when it succeeded.
int numberOf(const OpenResult& opened) {
  // Success is filtered out first, so errorNumberFor is only handed a real errno, together with
  // the step of the open that failed.
  return opened.error == 0 ? 0 : errorNumberFor(opened.step, opened.error);
}

class FilesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // An immutable file cannot be deleted, not even by root, so the attribute has to go while dir_
    // still exists. GoogleTest calls TearDown before the fixture's members are destroyed, and also
    // after a skipped test or a failed ASSERT.
    for (const std::string& path : immutable_) setImmutable(path, false);
  }

  std::string path(std::string_view relative) const { return (dir_ / relative).string(); }

  // Opens an output with an input that is another file.
  OpenResult openOutput(const std::string& systemPath) const { return zlt2bin::openOutput(systemPath, otherInput_); }

  // Returns false where the attribute cannot be set, which the caller turns into a skip. A path is
  // recorded only once it is really immutable, so TearDown has just those to undo.
  bool immutable(const std::string& path) {
    if (!setImmutable(path, true)) return false;
    immutable_.push_back(path);
    return true;
  }

  host::testing::TemporaryDirectory dir_{"zlt2bin-files"};
  std::vector<std::string> immutable_;
  // Opened with the fixture, before a test forks a child or lowers a limit, so openOutput has its
  // input at hand even when no descriptor is free.
  FileDescriptor otherInput_{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
};

TEST_F(FilesTest, MissingFilesAreCreatedEmptyThenOpened) {
  // The mode of a new file depends on the process's umask; a fixed 022 makes the 0644 expected
  // below hold in any environment. The old mask is put back before the first ASSERT, which may
  // leave the test early.
  const mode_t previousMask = ::umask(022);
  OpenResult input = openInput(path("new.zlt"));
  OpenResult output = openOutput(path("new.bin"));
  ::umask(previousMask);
  ASSERT_EQ(input.error, 0);
  ASSERT_EQ(output.error, 0);

  for (const char* name : {"new.zlt", "new.bin"}) {
    struct stat status {};
    ASSERT_EQ(::stat(path(name).c_str(), &status), 0) << name;
    EXPECT_TRUE(S_ISREG(status.st_mode)) << name;
    EXPECT_EQ(status.st_size, 0) << name;
    EXPECT_EQ(status.st_mode & 0777, 0644u) << name;
  }
  // The access mode is a field, not a set of flags: O_RDONLY is 0, so it can only be told by
  // masking with O_ACCMODE and comparing.
  EXPECT_EQ(::fcntl(input.file.get(), F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(::fcntl(output.file.get(), F_GETFL) & O_ACCMODE, O_WRONLY);
  EXPECT_NE(::fcntl(input.file.get(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(::fcntl(output.file.get(), F_GETFD) & FD_CLOEXEC, 0);

  // Filled with a value that is neither file content nor padding, so the zeros below prove that
  // the read at the end of an empty file cleared both bytes.
  unsigned char pair[2] = {0x55, 0x55};
  EXPECT_EQ(readPairAt(input.file.get(), pair, 0).got, 0);
  EXPECT_EQ(pair[0], 0x00);
  EXPECT_EQ(pair[1], 0x00);
}

TEST_F(FilesTest, ExistingFilesAreOpenedAsTheyAre) {
  writeFile(path("prog.zlt"), "ABC");
  writeFile(path("prog.bin"), "hello, world");
  OpenResult input = openInput(path("prog.zlt"));
  OpenResult output = openOutput(path("prog.bin"));
  ASSERT_EQ(input.error, 0);
  ASSERT_EQ(output.error, 0);
  EXPECT_EQ(::fcntl(input.file.get(), F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(::fcntl(output.file.get(), F_GETFL) & O_ACCMODE, O_WRONLY);
  EXPECT_NE(::fcntl(input.file.get(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(::fcntl(output.file.get(), F_GETFD) & FD_CLOEXEC, 0);
  // Checked while both descriptors are still open: opening the output must leave all twelve old
  // bytes in place.
  EXPECT_EQ(readFile(path("prog.zlt")), "ABC");
  EXPECT_EQ(readFile(path("prog.bin")), "hello, world");
}

TEST_F(FilesTest, PairsAreReadAtTheirPositionAndPaddedWithZero) {
  writeFile(path("odd.zlt"), "ABC");
  OpenResult input = openInput(path("odd.zlt"));
  ASSERT_EQ(input.error, 0);
  struct Case {
    off_t offset;
    ssize_t got;
    unsigned char first;
    unsigned char second;
  };
  // "ABC" has three bytes, so offset 2 yields C and one zero, while 4 and 1000 lie past the end.
  // Offset 1 comes after 4 to show that a read does not depend on where the previous one ended.
  const Case cases[] = {
      {0, 2, 'A', 'B'}, {2, 1, 'C', 0x00}, {4, 0, 0x00, 0x00}, {1, 2, 'B', 'C'}, {1000, 0, 0x00, 0x00}};
  for (const Case& c : cases) {
    unsigned char pair[2] = {0x55, 0x55};
    EXPECT_EQ(readPairAt(input.file.get(), pair, c.offset).got, c.got) << "offset " << c.offset;
    EXPECT_EQ(pair[0], c.first) << "offset " << c.offset;
    EXPECT_EQ(pair[1], c.second) << "offset " << c.offset;
  }

  // A failed read reports errno and leaves no stale bytes behind.
  OpenResult output = openOutput(path("odd.bin"));
  ASSERT_EQ(output.error, 0);
  unsigned char pair[2] = {0x55, 0x55};
  // The output is open for writing only, so the read fails with EBADF although the descriptor
  // itself is valid.
  EXPECT_EQ(readPairAt(output.file.get(), pair, 0).error, EBADF);
  EXPECT_EQ(pair[0], 0x00);
  EXPECT_EQ(pair[1], 0x00);
}

// Each byte is in the file as soon as it is written, and an older file is overwritten in place.
TEST_F(FilesTest, BytesLandAtTheirPositionAtOnce) {
  writeFile(path("prog.bin"), "hello");
  OpenResult output = openOutput(path("prog.bin"));
  ASSERT_EQ(output.error, 0);
  EXPECT_EQ(writeByteAt(output.file.get(), 'J', 0), 0);
  EXPECT_EQ(readFile(path("prog.bin")), "Jello");
  // Position 5 is just past the end and lengthens the file to "Jello!"; the next write goes back
  // to position 2 and replaces the first l.
  EXPECT_EQ(writeByteAt(output.file.get(), '!', 5), 0);
  EXPECT_EQ(writeByteAt(output.file.get(), 0x00, 2), 0);
  // The length is given because a string built from the literal alone would end at the zero byte.
  EXPECT_EQ(readFile(path("prog.bin")), std::string("Je\0lo!", 6));

  OpenResult input = openInput(path("prog.bin"));
  ASSERT_EQ(input.error, 0);
  EXPECT_EQ(writeByteAt(input.file.get(), 'x', 0), EBADF);  // not open for writing
  EXPECT_EQ(output.file.close(), 0);
  EXPECT_EQ(readFile(path("prog.bin")), std::string("Je\0lo!", 6));
}

TEST_F(FilesTest, WritingToAFullDeviceIsDiskFull) {
  // Linux's /dev/full opens normally and refuses writes with ENOSPC, so the error shows up in the
  // write and not in the open.
  fs::create_symlink("/dev/full", path("full.bin"));
  OpenResult output = openOutput(path("full.bin"));
  ASSERT_EQ(output.error, 0);
  EXPECT_EQ(writeByteAt(output.file.get(), 0x41, 0), ENOSPC);
}

TEST_F(FilesTest, OpenFailuresGiveTheirErrorNumbers) {
  fs::create_directories(path("dir.zlt"));
  fs::create_directories(path("dir.bin"));
  writeFile(path("plain"), "");
  fs::create_symlink("loop.zlt", path("loop.zlt"));
  // Creating the output through this link fails because the directory nowhere is missing, hence 76
  // as for nodir.
  fs::create_symlink("nowhere/x", path("dangling.bin"));

  // Opening a socket gives ENXIO, a device that is not there.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  FileDescriptor socketHolder(sock);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = path("sock.bin");
  // Strictly less, to leave room for the terminating zero: copy adds none, and the zeroed address
  // supplies it.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    std::string name;
    bool output;
    int errorNumber;
  };
  // A missing directory and a plain file used as one both give 76. The last two names have 304
  // characters, over the 255 that Linux file systems commonly allow for one component.
  const Case cases[] = {
      {"nodir/x.zlt", false, 76},
      {"nodir/x.bin", true, 76},
      {"plain/x.zlt", false, 76},
      {"plain/x.bin", true, 76},
      {"dir.zlt", false, 75},
      {"dir.bin", true, 75},
      {"loop.zlt", false, 75},
      {"dangling.bin", true, 76},
      {"sock.bin", true, 68},
      {"sock.bin", false, 68},
      {std::string(300, 'n') + ".zlt", false, 64},
      {std::string(300, 'n') + ".bin", true, 64},
  };
  for (const Case& c : cases) {
    const OpenResult opened = c.output ? openOutput(path(c.name)) : openInput(path(c.name));
    EXPECT_EQ(numberOf(opened), c.errorNumber) << c.name;
    EXPECT_FALSE(opened.file.isOpen()) << c.name;
  }
  // A failed creation must not have made the missing directories on its way.
  EXPECT_FALSE(fs::exists(path("nodir")));
  EXPECT_FALSE(fs::exists(path("nowhere")));
}

// A read-only output and a directory that refuses a new file. chmod does not stop root, the
// immutable attribute does; without either the test cannot provoke the refusal.
TEST_F(FilesTest, RefusedOpenOrCreateIsAnAccessError) {
  writeFile(path("readonly.bin"), "kept");
  fs::create_directories(path("locked"));
  if (::geteuid() == 0) {
    // If only the first of the two can be made immutable, it is already recorded, so TearDown
    // still clears it after the skip.
    if (!immutable(path("readonly.bin")) || !immutable(path("locked"))) {
      GTEST_SKIP() << "running as root where the immutable attribute cannot be set";
    }
  } else {
    fs::permissions(path("readonly.bin"), fs::perms::owner_read | fs::perms::group_read);
    // The execute bit stays, so names inside can still be looked up; what is refused is adding a
    // new one.
    fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_EQ(numberOf(openOutput(path("readonly.bin"))), 75);
  EXPECT_EQ(numberOf(openInput(path("locked/new.zlt"))), 75);
  EXPECT_EQ(numberOf(openOutput(path("locked/new.bin"))), 75);
  EXPECT_EQ(readFile(path("readonly.bin")), "kept");
  EXPECT_FALSE(fs::exists(path("locked/new.zlt")));
  // Without write permission the directory's owner could not remove entries from it, so it is
  // restored before the cleanup.
  if (::geteuid() != 0) fs::permissions(path("locked"), fs::perms::owner_all);
}

// Runs body in a child whose descriptor limit leaves no descriptor free; returns its result.
int withNoFreeDescriptor(const std::function<int()>& body) {
  // The lowered limit applies to the whole process, so it is set in a child and ends with it.
  return host::testing::runInChild([&] {
           // open returns the lowest free number, and the limit is one above the highest number
           // allowed. If 5 is the lowest free, 0 to 4 are in use and a limit of 5 refuses the next
           // open.
           const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
           // 255 and 254 lie outside the error numbers the tests expect, so a failed setup cannot
           // pass for a result of body.
           if (lowestFree < 0) return 255;
           ::close(lowestFree);
           rlimit limit{};
           ::getrlimit(RLIMIT_NOFILE, &limit);
           limit.rlim_cur = static_cast<rlim_t>(lowestFree);
           if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 254;
           return body();
         })
      .exitStatus;
}

TEST_F(FilesTest, NoFreeDescriptorIsAnAccessError) {
  writeFile(path("prog.zlt"), "AB");
  writeFile(path("prog.bin"), "");
  const std::string input = path("prog.zlt");
  const std::string output = path("prog.bin");
  const std::string missing = path("missing.zlt");
  EXPECT_EQ(withNoFreeDescriptor([&] { return numberOf(openInput(input)); }), 75);
  EXPECT_EQ(withNoFreeDescriptor([&] { return numberOf(openOutput(output)); }), 75);
  // The child works on the same file system, so the parent can check afterwards that the refused
  // open created nothing.
  EXPECT_EQ(withNoFreeDescriptor([&] { return numberOf(openInput(missing)); }), 75);
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace zlt2bin
