// The file layer against a real file system: the case-insensitive lookup, creating a missing
// file, not shortening an existing one, the positioned reads and writes, and the open failures
// that can be provoked even when the tests run as root.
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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace zlt2bin {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, std::string_view contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// Sets the immutable attribute, which stops root as well; false where the file system or the
// process's capabilities do not allow it.
bool makeImmutable(const std::string& path, bool on) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  int flags = 0;
  if (!file.isOpen() || ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  return ::ioctl(file.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zlt2bin-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }

  void TearDown() override {
    for (const std::string& path : immutable_) makeImmutable(path, false);
    fs::remove_all(dir_);
  }

  std::string path(std::string_view relative) const { return dir_ + "/" + std::string(relative); }

  bool immutable(const std::string& path) {
    if (!makeImmutable(path, true)) return false;
    immutable_.push_back(path);
    return true;
  }

  std::string dir_;
  std::vector<std::string> immutable_;
};

TEST_F(FilesTest, FindExistingMatchesEachComponentIgnoringCase) {
  fs::create_directories(path("Sub"));
  fs::create_directories(path("both"));
  fs::create_directories(path("two"));
  fs::create_directories(path("owt"));
  writeFile(path("PROG.ZLT"), "");
  writeFile(path("Sub/Prog.Zlt"), "");
  writeFile(path("both/prog.zlt"), "");
  writeFile(path("both/PROG.ZLT"), "");
  // The same two names made in both orders, so the choice cannot come from directory order.
  writeFile(path("two/Prog.zlt"), "");
  writeFile(path("two/PROG.ZLT"), "");
  writeFile(path("owt/PROG.ZLT"), "");
  writeFile(path("owt/Prog.zlt"), "");
  writeFile(path("a@b"), "");
  writeFile(path("\xE9.zlt"), "");

  struct Case {
    std::string asked;
    std::string found;
  };
  const Case cases[] = {
      {"prog.zlt", "PROG.ZLT"},
      {"PROG.ZLT", "PROG.ZLT"},
      {"Prog.Zlt", "PROG.ZLT"},
      {"sub/PROG.ZLT", "Sub/Prog.Zlt"},
      {"SUB/new.bin", "Sub/new.bin"},
      {"missing/Prog.zlt", "missing/Prog.zlt"},
      {"prog.zlt/x", "PROG.ZLT/x"},
      {"both/prog.zlt", "both/prog.zlt"},
      {"both/Prog.zlt", "both/PROG.ZLT"},
      {"two/prog.zlt", "two/PROG.ZLT"},
      {"owt/prog.zlt", "owt/PROG.ZLT"},
      {"sub/../prog.zlt", "Sub/../PROG.ZLT"},
      {"./sub/./prog.zlt", "./Sub/./Prog.Zlt"},
      // Only ASCII letters fold: '@' and '`' differ by the same bit, and so do the Latin-1 e's.
      {"a`b", "a`b"},
      {"\xC9.zlt", "\xC9.zlt"},
  };
  for (const Case& c : cases) EXPECT_EQ(findExisting(path(c.asked)), path(c.found)) << c.asked;
}

TEST_F(FilesTest, FindExistingKeepsRelativePathsRelative) {
  writeFile(path("PROG.ZLT"), "");
  FileDescriptor previous(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(previous.isOpen());
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  const std::string base = fs::path(dir_).filename();
  const std::string plain = findExisting("prog.zlt");
  const std::string climbing = findExisting("../" + base + "/prog.zlt");
  const std::string missing = findExisting("new.bin");
  ASSERT_EQ(::fchdir(previous.get()), 0);
  EXPECT_EQ(plain, "PROG.ZLT");
  EXPECT_EQ(climbing, "../" + base + "/PROG.ZLT");
  EXPECT_EQ(missing, "new.bin");
}

TEST_F(FilesTest, MissingFilesAreCreatedEmptyThenOpened) {
  const mode_t previousMask = ::umask(022);
  Opened input = openInput(path("new.zlt"));
  Opened output = openOutput(path("new.bin"));
  ::umask(previousMask);
  ASSERT_EQ(input.errorNumber, 0);
  ASSERT_EQ(output.errorNumber, 0);

  for (const char* name : {"new.zlt", "new.bin"}) {
    struct stat status {};
    ASSERT_EQ(::stat(path(name).c_str(), &status), 0) << name;
    EXPECT_TRUE(S_ISREG(status.st_mode)) << name;
    EXPECT_EQ(status.st_size, 0) << name;
    EXPECT_EQ(status.st_mode & 0777, 0644u) << name;
  }
  EXPECT_EQ(::fcntl(input.file.get(), F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(::fcntl(output.file.get(), F_GETFL) & O_ACCMODE, O_WRONLY);
  EXPECT_NE(::fcntl(input.file.get(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(::fcntl(output.file.get(), F_GETFD) & FD_CLOEXEC, 0);

  unsigned char pair[2] = {0x55, 0x55};
  EXPECT_EQ(readPairAt(input.file.get(), pair, 0), 0);
  EXPECT_EQ(pair[0], 0x00);
  EXPECT_EQ(pair[1], 0x00);
}

TEST_F(FilesTest, ExistingFilesAreOpenedAsTheyAre) {
  writeFile(path("prog.zlt"), "ABC");
  writeFile(path("prog.bin"), "hello, world");
  Opened input = openInput(path("prog.zlt"));
  Opened output = openOutput(path("prog.bin"));
  ASSERT_EQ(input.errorNumber, 0);
  ASSERT_EQ(output.errorNumber, 0);
  EXPECT_EQ(::fcntl(input.file.get(), F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(::fcntl(output.file.get(), F_GETFL) & O_ACCMODE, O_WRONLY);
  EXPECT_NE(::fcntl(input.file.get(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(::fcntl(output.file.get(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(contentsOf(path("prog.zlt")), "ABC");
  EXPECT_EQ(contentsOf(path("prog.bin")), "hello, world");
}

TEST_F(FilesTest, PairsAreReadAtTheirPositionAndPaddedWithZero) {
  writeFile(path("odd.zlt"), "ABC");
  Opened input = openInput(path("odd.zlt"));
  ASSERT_EQ(input.errorNumber, 0);
  struct Case {
    off_t offset;
    ssize_t got;
    unsigned char first;
    unsigned char second;
  };
  const Case cases[] = {
      {0, 2, 'A', 'B'}, {2, 1, 'C', 0x00}, {4, 0, 0x00, 0x00}, {1, 2, 'B', 'C'}, {1000, 0, 0x00, 0x00}};
  for (const Case& c : cases) {
    unsigned char pair[2] = {0x55, 0x55};
    EXPECT_EQ(readPairAt(input.file.get(), pair, c.offset), c.got) << "offset " << c.offset;
    EXPECT_EQ(pair[0], c.first) << "offset " << c.offset;
    EXPECT_EQ(pair[1], c.second) << "offset " << c.offset;
  }

  // A failed read reports errno and leaves no stale bytes behind.
  Opened output = openOutput(path("odd.bin"));
  ASSERT_EQ(output.errorNumber, 0);
  unsigned char pair[2] = {0x55, 0x55};
  EXPECT_EQ(readPairAt(output.file.get(), pair, 0), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(pair[0], 0x00);
  EXPECT_EQ(pair[1], 0x00);
}

// Each byte is in the file as soon as it is written, and an older file is overwritten in place.
TEST_F(FilesTest, BytesLandAtTheirPositionAtOnce) {
  writeFile(path("prog.bin"), "hello");
  Opened output = openOutput(path("prog.bin"));
  ASSERT_EQ(output.errorNumber, 0);
  EXPECT_EQ(writeByteAt(output.file.get(), 'J', 0), 0);
  EXPECT_EQ(contentsOf(path("prog.bin")), "Jello");
  EXPECT_EQ(writeByteAt(output.file.get(), '!', 5), 0);
  EXPECT_EQ(writeByteAt(output.file.get(), 0x00, 2), 0);
  EXPECT_EQ(contentsOf(path("prog.bin")), std::string("Je\0lo!", 6));

  Opened input = openInput(path("prog.bin"));
  ASSERT_EQ(input.errorNumber, 0);
  EXPECT_EQ(writeByteAt(input.file.get(), 'x', 0), 75);  // EBADF: not open for writing
  EXPECT_EQ(output.file.close(), 0);
  EXPECT_EQ(contentsOf(path("prog.bin")), std::string("Je\0lo!", 6));
}

TEST_F(FilesTest, WritingToAFullDeviceIsDiskFull) {
  fs::create_symlink("/dev/full", path("full.bin"));
  Opened output = openOutput(path("full.bin"));
  ASSERT_EQ(output.errorNumber, 0);
  EXPECT_EQ(writeByteAt(output.file.get(), 0x41, 0), 61);
}

TEST_F(FilesTest, OpenFailuresGiveTheirErrorNumbers) {
  fs::create_directories(path("dir.zlt"));
  fs::create_directories(path("dir.bin"));
  writeFile(path("plain"), "");
  fs::create_symlink("loop.zlt", path("loop.zlt"));
  fs::create_symlink("nowhere/x", path("dangling.bin"));

  // Opening a socket gives ENXIO, a device that is not there.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  FileDescriptor socketHolder(sock);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = path("sock.bin");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  using Open = Opened (*)(const std::string&);
  struct Case {
    std::string name;
    Open open;
    int errorNumber;
  };
  const Case cases[] = {
      {"nodir/x.zlt", openInput, 76},
      {"nodir/x.bin", openOutput, 76},
      {"plain/x.zlt", openInput, 76},
      {"plain/x.bin", openOutput, 76},
      {"dir.zlt", openInput, 75},
      {"dir.bin", openOutput, 75},
      {"loop.zlt", openInput, 75},
      {"dangling.bin", openOutput, 76},
      {"sock.bin", openOutput, 68},
      {"sock.bin", openInput, 68},
      {std::string(300, 'n') + ".zlt", openInput, 64},
      {std::string(300, 'n') + ".bin", openOutput, 64},
  };
  for (const Case& c : cases) {
    const Opened opened = c.open(path(c.name));
    EXPECT_EQ(opened.errorNumber, c.errorNumber) << c.name;
    EXPECT_FALSE(opened.file.isOpen()) << c.name;
  }
  EXPECT_FALSE(fs::exists(path("nodir")));
  EXPECT_FALSE(fs::exists(path("nowhere")));
}

// A read-only output and a directory that refuses a new file. chmod does not stop root, the
// immutable attribute does; without either the test cannot provoke the refusal.
TEST_F(FilesTest, RefusedOpenOrCreateIsAnAccessError) {
  writeFile(path("readonly.bin"), "kept");
  fs::create_directories(path("locked"));
  if (::geteuid() == 0) {
    if (!immutable(path("readonly.bin")) || !immutable(path("locked"))) {
      GTEST_SKIP() << "running as root where the immutable attribute cannot be set";
    }
  } else {
    fs::permissions(path("readonly.bin"), fs::perms::owner_read | fs::perms::group_read);
    fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_EQ(openOutput(path("readonly.bin")).errorNumber, 75);
  EXPECT_EQ(openInput(path("locked/new.zlt")).errorNumber, 75);
  EXPECT_EQ(openOutput(path("locked/new.bin")).errorNumber, 75);
  EXPECT_EQ(contentsOf(path("readonly.bin")), "kept");
  EXPECT_FALSE(fs::exists(path("locked/new.zlt")));
  if (::geteuid() != 0) fs::permissions(path("locked"), fs::perms::owner_all);
}

// Runs body in a child whose descriptor limit leaves no descriptor free; returns its result.
int withNoFreeDescriptor(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowestFree < 0) std::_Exit(255);
    ::close(lowestFree);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(lowestFree);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(254);
    std::_Exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(FilesTest, NoFreeDescriptorIsAnAccessError) {
  writeFile(path("prog.zlt"), "AB");
  writeFile(path("prog.bin"), "");
  const std::string input = path("prog.zlt");
  const std::string output = path("prog.bin");
  const std::string missing = path("missing.zlt");
  EXPECT_EQ(withNoFreeDescriptor([&] { return openInput(input).errorNumber; }), 75);
  EXPECT_EQ(withNoFreeDescriptor([&] { return openOutput(output).errorNumber; }), 75);
  EXPECT_EQ(withNoFreeDescriptor([&] { return openInput(missing).errorNumber; }), 75);
  EXPECT_FALSE(fs::exists(missing));
}

bool isOpenDescriptor(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(FileDescriptor, ClosesWhatItOwnsExactlyOnce) {
  const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  {
    FileDescriptor a(first);
    FileDescriptor b(std::move(a));
    EXPECT_EQ(a.get(), -1);
    EXPECT_EQ(b.get(), first);
    FileDescriptor c(second);
    c = std::move(b);  // the descriptor c held is closed
    EXPECT_FALSE(isOpenDescriptor(second));
    EXPECT_TRUE(isOpenDescriptor(first));
    EXPECT_EQ(c.get(), first);
  }
  EXPECT_FALSE(isOpenDescriptor(first));

  const int third = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(third, 0);
  FileDescriptor d(third);
  EXPECT_EQ(d.close(), 0);
  EXPECT_FALSE(isOpenDescriptor(third));
  EXPECT_EQ(d.close(), 0);
  EXPECT_FALSE(d.isOpen());
}

TEST(FileDescriptor, CloseReportsTheFailure) {
  int unused = 1000;
  while (isOpenDescriptor(unused)) ++unused;
  FileDescriptor stale(unused);
  EXPECT_EQ(stale.close(), EBADF);
  EXPECT_EQ(stale.close(), 0);
}

}  // namespace
}  // namespace zlt2bin
