// The case-insensitive lookup against a real directory tree.
#include "name_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_descriptor.h"
#include "host_faults.h"
#include "test_files.h"

namespace host {
namespace {

namespace fs = std::filesystem;

class NameLookup : public ::testing::Test {
 protected:
  std::string path(const std::string& relative) const { return dir_ + "/" + relative; }
  void put(const std::string& relative) const { testing::writeFile(path(relative), ""); }

  testing::TemporaryDirectory scratch_{"host-lookup"};
  std::string dir_ = scratch_.path().string();
};

TEST_F(NameLookup, ExactSpellingFirstElseFirstMatchInByteOrder) {
  fs::create_directories(path("Sub"));
  put("PROG.ZLT");
  put("Sub/Prog.Zlt");
  put("both/prog.zlt");
  put("both/PROG.ZLT");
  // The same two names made in both orders, so the choice cannot come from directory order.
  put("two/Prog.zlt");
  put("two/PROG.ZLT");
  put("owt/PROG.ZLT");
  put("owt/Prog.zlt");
  put("a@b");
  put("\xE9.zlt");
  fs::create_symlink("nowhere", path("dangling"));

  struct Case {
    std::string asked;
    std::string found;
  };
  const Case cases[] = {
      {"prog.zlt", "PROG.ZLT"},
      {"PROG.ZLT", "PROG.ZLT"},
      {"Prog.Zlt", "PROG.ZLT"},
      {"sub/PROG.ZLT", "Sub/Prog.Zlt"},
      {"SUB\\prog.zlt", "Sub/Prog.Zlt"},
      {"SUB/new.bin", "Sub/new.bin"},
      {"missing/Prog.zlt", "missing/Prog.zlt"},
      {"prog.zlt/x", "PROG.ZLT/x"},
      {"both/prog.zlt", "both/prog.zlt"},
      {"both/Prog.zlt", "both/PROG.ZLT"},
      {"two/prog.zlt", "two/PROG.ZLT"},
      {"owt/prog.zlt", "owt/PROG.ZLT"},
      {"sub/../prog.zlt", "Sub/../PROG.ZLT"},
      {"./sub/./prog.zlt", "./Sub/./Prog.Zlt"},
      {"sub//prog.zlt", "Sub/Prog.Zlt"},
      {"SUB/", "Sub/"},
      {"DANGLING", "dangling"},
      // Only ASCII letters fold: '@' and '`' differ by the same bit, and so do the Latin-1 e's.
      {"a`b", "a`b"},
      {"\xC9.zlt", "\xC9.zlt"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolveIgnoringCase(path(c.asked)).path, path(c.found)) << c.asked;
  std::string fromTheRootByBackslash = path("prog.zlt");
  fromTheRootByBackslash.front() = '\\';
  EXPECT_EQ(resolveIgnoringCase(fromTheRootByBackslash).path, path("PROG.ZLT"));
}

TEST_F(NameLookup, TellsAMissingDirectoryFromAMissingFile) {
  put("file");
  fs::create_directories(path("Sub"));
  fs::create_symlink("nowhere", path("dangling"));
  fs::create_symlink("Sub", path("link"));
  struct Case {
    std::string asked;
    bool directoryMissing;
  };
  const Case cases[] = {
      {"new.zlt", false},         {"sub/new.zlt", false}, {"link/new.zlt", false},
      {"nodir/new.zlt", true},    {"nodir/x/y", true},    {"file/new.zlt", true},
      {"dangling/new.zlt", true}, {"dangling", false},    {"SUB", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveIgnoringCase(path(c.asked)).directoryMissing, c.directoryMissing) << c.asked;
  }
}

// A dangling link names no file yet: a real file of another spelling goes first, and the link
// is taken only when nothing else matches, so that creating through it makes the file it names.
TEST_F(NameLookup, ADanglingLinkGivesWayToARealFile) {
  put("PROG.ZLT");
  fs::create_symlink("nowhere", path("PROG.zlt"));
  fs::create_symlink("nowhere", path("LINK.bin"));
  fs::create_symlink("nowhere", path("Out.bin"));
  fs::create_symlink("nowhere", path("OUT.BIN"));
  fs::create_directories(path("Sub"));
  fs::create_symlink("nowhere", path("sub"));
  struct Case {
    std::string asked;
    std::string found;
  };
  const Case cases[] = {
      {"PROG.zlt", "PROG.ZLT"}, {"prog.zlt", "PROG.ZLT"}, {"link.bin", "LINK.bin"}, {"LINK.bin", "LINK.bin"},
      {"Out.bin", "Out.bin"},   {"out.bin", "OUT.BIN"},   {"sub/x", "Sub/x"},
  };
  for (const Case& c : cases) {
    const ResolvedPath resolved = resolveIgnoringCase(path(c.asked));
    EXPECT_EQ(resolved.path, path(c.found)) << c.asked;
    EXPECT_EQ(resolved.error, 0) << c.asked;
    EXPECT_FALSE(resolved.directoryMissing) << c.asked;
  }
}

// A directory that cannot be listed (a drop box, mode 733, to anyone but its owner) tells
// nothing about other spellings: a look-up that needs its listing fails with the refusal. An
// exact spelling needs no listing.
TEST_F(NameLookup, ADirectoryThatCannotBeListedIsAnError) {
  put("box/PROG.ZLT");
  fs::create_directories(path("box/Sub"));
  ::chmod(dir_.c_str(), 0755);
  ::chmod(path("box").c_str(), static_cast<mode_t>(testing::searchOnlyMode()));
  // Each case gives 1 when the outcome is as wanted; the look-ups run as a user the mode binds.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    const ResolvedPath exact = resolveIgnoringCase(path("box/PROG.ZLT"));
    const ResolvedPath otherCase = resolveIgnoringCase(path("box/prog.zlt"));
    const ResolvedPath below = resolveIgnoringCase(path("box/sub/new.bin"));
    const ResolvedPath exactBelow = resolveIgnoringCase(path("box/Sub/new.bin"));
    const bool asWanted = exact.error == 0 && exact.path == path("box/PROG.ZLT") && otherCase.error == EACCES &&
                          below.error == EACCES && exactBelow.error == 0 && exactBelow.path == path("box/Sub/new.bin");
    ::_exit(asWanted ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(path("box").c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST_F(NameLookup, RelativeNamesStayRelative) {
  put("PROG.ZLT");
  FileDescriptor previous(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(previous.isOpen());
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  const std::string base = fs::path(dir_).filename();
  const std::string plain = resolveIgnoringCase("prog.zlt").path;
  const std::string climbing = resolveIgnoringCase("../" + base + "/prog.zlt").path;
  const std::string missing = resolveIgnoringCase("new.bin").path;
  const std::string empty = resolveIgnoringCase("").path;
  ASSERT_EQ(::fchdir(previous.get()), 0);
  EXPECT_EQ(plain, "PROG.ZLT");
  EXPECT_EQ(climbing, "../" + base + "/PROG.ZLT");
  EXPECT_EQ(missing, "new.bin");
  EXPECT_EQ(empty, "");
}

}  // namespace
}  // namespace host
