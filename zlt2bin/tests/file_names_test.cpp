// The file-name rules: which names pass, what each rejecting rule catches, and the path that
// Linux is handed.
#include "file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zlt2bin {
namespace {

constexpr std::string_view cwd = "/home/user/work";

struct Case {
  std::string name;
  int errorNumber;
  std::string systemPath;  // only compared when the name is accepted
};

void expectCases(const std::vector<Case>& cases, std::string_view currentDirectory = cwd) {
  for (const Case& c : cases) {
    const CheckedName checked = checkFileName(c.name, currentDirectory);
    EXPECT_EQ(checked.errorNumber, c.errorNumber) << "name \"" << c.name << "\"";
    if (c.errorNumber == 0) {
      EXPECT_EQ(checked.systemPath, c.systemPath) << "name \"" << c.name << "\"";
    }
  }
}

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(CheckFileName, GoodNamesKeepTheUsersLetterCase) {
  expectCases({
      {"PROG.zlt", 0, "PROG.zlt"},
      {"prog.bin", 0, "prog.bin"},
      {"Prog.zlt", 0, "Prog.zlt"},
      {"abcdefgh.zlt", 0, "abcdefgh.zlt"},
      {".zlt", 0, ".zlt"},
      {".bin", 0, ".bin"},
      {"my prog.zlt", 0, "my prog.zlt"},
      {"!#$%&'()/-@^_`{}~.zlt", 0, "!#$%&'()/-@^_`{}~.zlt"},
      {"x.longextension", 0, "x.longextension"},
      {"sub\\prog.zlt", 0, "sub/prog.zlt"},
      {"Sub/Deeper\\prog.zlt", 0, "Sub/Deeper/prog.zlt"},
      {"/tmp/prog.zlt", 0, "/tmp/prog.zlt"},
      {"\\tmp\\prog.zlt", 0, "/tmp/prog.zlt"},
      // Directories may be long, or dotted once, as long as no second dot follows. They are looked
      // up as the old system held them: a long one with the dot after its eighth character, one
      // whose dot has nothing behind it without the dot.
      {"longdirectoryname/prog.zlt", 0, "longdire.ctoryname/prog.zlt"},
      {"ABCDEFGHIJ\\PROG.zlt", 0, "ABCDEFGH.IJ/PROG.zlt"},
      {"my.dir/prog.zlt", 0, "my.dir/prog.zlt"},
      {"abcdefgh.ijklmnop/prog.zlt", 0, "abcdefgh.ijklmnop/prog.zlt"},
      {"D./prog.zlt", 0, "D/prog.zlt"},
      {"/tmp./x./prog.zlt", 0, "/tmp/x/prog.zlt"},
  });
}

TEST(CheckFileName, DotsEmptyComponentsAndClimbsResolve) {
  expectCases({
      {"./prog.zlt", 0, "prog.zlt"},
      {"sub/./prog.zlt", 0, "sub/prog.zlt"},
      {"sub//prog.zlt", 0, "sub/prog.zlt"},
      {"sub\\/\\prog.zlt", 0, "sub/prog.zlt"},
      {"//tmp//prog.zlt", 0, "/tmp/prog.zlt"},
      {"sub/../prog.zlt", 0, "prog.zlt"},
      {"a/b/../../prog.zlt", 0, "prog.zlt"},
      {"../prog.zlt", 0, "../prog.zlt"},
      {"..\\..\\..\\prog.zlt", 0, "../../../prog.zlt"},
      {"a/../../../../prog.zlt", 0, "../../../prog.zlt"},
      {"../sibling/prog.zlt", 0, "../sibling/prog.zlt"},
      {"/tmp/../prog.zlt", 0, "/prog.zlt"},
      // Not reachable with an extension behind the stem, but a directory left over names it.
      {"sub/..", 0, "."},
      {"/", 0, "/"},
      // Climbing above the root, from the current directory or from an absolute name.
      {"../../../../prog.zlt", 64, ""},
      {"a/../../../../../prog.zlt", 64, ""},
      {"/../prog.zlt", 64, ""},
      {"/tmp/../../prog.zlt", 64, ""},
  });
}

TEST(CheckFileName, ClimbsStopAtTheRootOfTheCurrentDirectory) {
  expectCases({{"prog.zlt", 0, "prog.zlt"}, {"../prog.zlt", 64, ""}}, "/");
}

TEST(CheckFileName, StemsThatBreakTheEightThreeRule) {
  expectCases({
      {"abcdefghi.zlt", 64, ""},  // nine characters: a dot goes after the eighth
      {"averylongstem.bin", 64, ""},
      {"ab.cd.zlt", 64, ""},  // dotted stem
      {"prog..zlt", 64, ""},
      {"..zlt", 64, ""},   // stem "."
      {"...zlt", 64, ""},  // stem ".."
      {"sub/abcdefghi.zlt", 64, ""},
      {"my.dir.old/prog.zlt", 64, ""},     // a directory with two dots
      {"verylongdir.x/prog.zlt", 64, ""},  // a long directory with a dot
      {".../prog.zlt", 64, ""},
      {"bad.dir.name/../prog.zlt", 64, ""},
  });
}

TEST(CheckFileName, ForbiddenBytesAnywhereInTheName) {
  const unsigned char forbidden[] = {'"', '+', ',',  ':',  ';',  '<',  '=',  '>',  '[',  ']',  '|',
                                     '*', '?', 0x00, 0x01, '\t', 0x1B, 0x1F, 0x7F, 0x80, 0xE8, 0xFF};
  for (unsigned char byte : forbidden) {
    const std::string inStem = std::string("ab") + char(byte) + "c.zlt";
    const std::string inDirectory = std::string("dd") + char(byte) + "/abc.zlt";
    const std::string first = std::string(1, char(byte)) + "abc.zlt";
    for (const std::string& name : {inStem, inDirectory, first}) {
      EXPECT_EQ(checkFileName(name, cwd).errorNumber, 64) << "byte " << int(byte) << " in " << name;
    }
  }
}

TEST(CheckFileName, ADrivePartIsAnUnavailableDevice) {
  expectCases({
      {"C:prog.zlt", 68, ""},
      {"c:\\prog.zlt", 68, ""},
      {"A:/tmp/prog.zlt", 68, ""},
      // The drive is looked up before the rest of the name is checked.
      {"C:abcdefghi.zlt", 68, ""},
      {"C:*.zlt", 68, ""},
      {"::x.zlt", 68, ""},
      // Only the second character makes a drive part.
      {":prog.zlt", 64, ""},
      {"ab:prog.zlt", 64, ""},
  });
}

TEST(CheckFileName, TheCurrentDirectoryIsNeitherCheckedNorCounted) {
  const std::string oddDirectory = "/home/User Name/with.many.dots/" + repeat("d", 200) + "/a*b";
  expectCases({{"prog.zlt", 0, "prog.zlt"}, {"../prog.zlt", 0, "../prog.zlt"}}, oddDirectory);
}

// Each "\dddddddd" counts 9; 13 of them and "\abcdefg.zlt" make 129.
TEST(CheckFileName, FullPathOfAtMost129Characters) {
  const std::string dirs = repeat("dddddddd/", 13);
  expectCases({
      {dirs + "abcdefg.zlt", 0, dirs + "abcdefg.zlt"},
      {dirs + "abcdefgh.zlt", 64, ""},
      {"/" + dirs + "abcdefg.zlt", 0, "/" + dirs + "abcdefg.zlt"},
      {"/" + dirs + "abcdefgh.zlt", 64, ""},
      // Climbs into the current directory and resolved components are not part of the count.
      {"../../" + dirs + "abcdefg.zlt", 0, "../../" + dirs + "abcdefg.zlt"},
      {repeat("xxxxxxxx/../", 20) + "prog.zlt", 0, "prog.zlt"},
      {dirs + "./abcdefg.zlt", 0, dirs + "abcdefg.zlt"},
      {dirs + "/abcdefg.zlt", 0, dirs + "abcdefg.zlt"},
  });
}

// A long directory name is held with a dot after its eighth character, which counts: eleven
// "\ddddddddd" make 11 x 11 = 121, and "\abc.zlt" brings 129.
TEST(CheckFileName, InsertedDotsCountTowardsTheLimit) {
  const std::string dirs = repeat("ddddddddd/", 11);
  expectCases({
      {dirs + "abc.zlt", 0, repeat("dddddddd.d/", 11) + "abc.zlt"},
      {dirs + "abcd.zlt", 64, ""},
  });
}

}  // namespace
}  // namespace zlt2bin
