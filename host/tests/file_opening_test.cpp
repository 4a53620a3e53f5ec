// The output opening both tools share: the name found without regard to case, then the claim
// (refused for the input, and for standard output's file when asked; a regular file locked).
#include "file_opening.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "test_files.h"

namespace host {
namespace {

using testing::TemporaryDirectory;
using testing::writeFile;

enum class Step { Open, Claim };

OpenResult<Step> openForWriting(const std::string& path) {
  OpenResult<Step> result;
  result.step = Step::Open;
  result.file = FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!result.file.isOpen()) result.error = errno;
  return result;
}

OpenResult<Step> openOutputAt(const std::string& name, const FileDescriptor& input, StandardOutput standardOutput) {
  struct stat status {};
  return openOutput(name, input, Step::Claim, standardOutput, status, openForWriting);
}

class FileOpening : public ::testing::Test {
 protected:
  FileOpening() {
    writeFile(folder_ / "INPUT.DAT", "in");
    writeFile(folder_ / "Out.Dat", "old");
    input_ = FileDescriptor(::open((folder_ / "INPUT.DAT").c_str(), O_RDONLY | O_CLOEXEC));
  }
  std::string path(const char* name) const { return (folder_ / name).string(); }

  TemporaryDirectory folder_;
  FileDescriptor input_;
};

TEST_F(FileOpening, FindsTheOutputInAnotherSpellingAndLocksIt) {
  OpenResult<Step> first = openOutputAt(path("OUT.DAT"), input_, StandardOutput::Allowed);
  ASSERT_EQ(first.error, 0);
  EXPECT_FALSE(testing::fileExists(folder_ / "OUT.DAT")) << "the existing spelling is opened";
  // A second claim, by another open of the same file, finds it locked.
  const OpenResult<Step> second = openOutputAt(path("out.dat"), input_, StandardOutput::Allowed);
  EXPECT_EQ(second.error, EAGAIN);
  EXPECT_EQ(second.step, Step::Claim);
  EXPECT_FALSE(second.file.isOpen());
  ASSERT_EQ(first.file.close(), 0);
  EXPECT_EQ(openOutputAt(path("out.dat"), input_, StandardOutput::Allowed).error, 0) << "free once closed";
}

TEST_F(FileOpening, RefusesTheInputInAnySpelling) {
  const OpenResult<Step> opened = openOutputAt(path("input.dat"), input_, StandardOutput::Allowed);
  EXPECT_EQ(opened.error, EACCES);
  EXPECT_EQ(opened.step, Step::Claim);
  EXPECT_FALSE(opened.file.isOpen());
}

// Standard output's regular file is refused only when the tool asks for it.
TEST_F(FileOpening, RefusesStandardOutputsFileWhenAsked) {
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  FileDescriptor keep(saved);
  {
    const FileDescriptor redirected(::open(path("Out.Dat").c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_EQ(::dup2(redirected.get(), STDOUT_FILENO), STDOUT_FILENO);
  }
  const OpenResult<Step> refused = openOutputAt(path("OUT.DAT"), input_, StandardOutput::Refused);
  const OpenResult<Step> allowed = openOutputAt(path("OUT.DAT"), input_, StandardOutput::Allowed);
  ASSERT_EQ(::dup2(keep.get(), STDOUT_FILENO), STDOUT_FILENO);
  EXPECT_EQ(refused.error, EACCES);
  EXPECT_EQ(allowed.error, 0);
}

// A look-up that cannot be made fails at the step given, and nothing is opened or created.
TEST_F(FileOpening, LookUpFailureFailsWithoutOpening) {
  std::string longName(300, 'a');
  bool opened = false;
  const OpenResult<Step> result = openFound(path("") + longName + "/x", Step::Claim, [&](const std::string& name) {
    opened = true;
    return openForWriting(name);
  });
  EXPECT_EQ(result.error, ENAMETOOLONG);
  EXPECT_EQ(result.step, Step::Claim);
  EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace host
