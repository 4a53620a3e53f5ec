// The terminal's own calls failing, one at a time (a fault injected by strace at each ioctl of a
// run): the conversion is not disturbed, and the terminal's mode after the run is the mode
// before it.
#include <gtest/gtest.h>

#include <string>

#include "host_faults.h"
#include "terminal_runs.h"
#include "text_search.h"

namespace srec2zlt::testing {
namespace {

void expectConvertedWithTheModePutBack(const TemporaryDirectory& dir, const std::vector<std::string>& launcher) {
  std::filesystem::remove(dir / "PROG.ZLT");
  TerminalRun run(dir.path(), {"PROG"}, {}, launcher);
  EXPECT_EQ(run.waitForExit().exitStatus, 0) << run.screen();
  EXPECT_EQ(readFileOrEmpty(dir / "PROG.ZLT"), "AABBCCDD");
  EXPECT_TRUE(sameSettings(run.modeNow(), run.modeAtStart())) << settingsDifference(run.modeAtStart(), run.modeNow());
}

TEST(TerminalFaults, EveryTerminalCallFailingOnceLeavesTheModeAsItWas) {
  if (!straceWorks()) GTEST_SKIP() << "strace is needed";
  TemporaryDirectory dir;
  writeFile(dir / "PROG.HEX", "S1070000AABBCCDDEA\r\n");
  const std::string trace = (dir / "ioctl.trace").string();
  expectConvertedWithTheModePutBack(dir, straceTracing(trace, "ioctl", {}));
  const std::size_t calls = linesOf(readFileOrEmpty(trace)).size();
  ASSERT_GT(calls, 3u) << readFileOrEmpty(trace);
  for (std::size_t call = 1; call <= calls + 1; ++call) {
    SCOPED_TRACE("EIO at the terminal call " + std::to_string(call) + " of " + std::to_string(calls));
    expectConvertedWithTheModePutBack(dir, straceInjecting("ioctl:error=EIO:when=" + std::to_string(call)));
  }
}

}  // namespace
}  // namespace srec2zlt::testing
