// The terminal's own calls failing, one at a time: whichever of them fails (a fault injected by
// strace at each ioctl of a run), the prompt can still be answered or ends at once with a
// report, and the terminal's mode after the run is the mode before it.
#include <gtest/gtest.h>

#include <string>

#include "host_faults.h"
#include "terminal_emulator.h"
#include "terminal_runs.h"
#include "test_files.h"
#include "text_search.h"

namespace zlt2bin::testing {
namespace {

using namespace host::testing;

std::vector<std::string> behind(std::vector<std::string> launcher) {
  launcher.push_back(toolPath());
  return launcher;
}

// One run on its own terminal: the stem typed at the prompt, a key at the closing prompt.
// Returns what the run showed of its ending (the report's text, or "" after a normal end).
std::string answeredRun(const TemporaryDirectory& dir, const std::vector<std::string>& argv) {
  TerminalEmulator t(80, 25, argv, inDirectory(dir.path()));
  const auto prompted = [&] { return t.screenContains("(brez ekstenzije)") && t.cursorVisible(); };
  const auto reported = [&] { return t.screenContains(" in module TORB "); };
  EXPECT_TRUE(t.waitFor([&] { return t.exited() || prompted() || reported(); })) << t.screenDump();
  if (!t.exited() && !reported()) {
    t.type("NAME\r");
    // It ends, or reports, soon after the Enter; it never waits for a key it cannot recognise.
    EXPECT_TRUE(t.waitFor([&] { return t.exited() || reported(); }, 3s)) << "the prompt did not end\n"
                                                                         << t.screenDump();
  }
  // Under strace the test cannot see the run wait for the closing key: keys typed before the
  // wait are discarded, so one is typed again until the run ends.
  for (int key = 0; key < 50 && !t.exited() && reported(); ++key) {
    if (t.screenContains(closingPrompt)) t.type("x");
    t.waitFor([&] { return t.exited(); }, 100ms);
  }
  EXPECT_TRUE(t.waitForExit()) << t.screenDump();
  EXPECT_EQ(t.exitStatus(), 0) << t.exitDescription();
  const int row = t.findRow(" in module TORB ");
  std::string report = row == 0 ? std::string() : t.trimmedRowText(row);
  expectTerminalPutBack(t);
  return report;
}

TEST(TerminalFaults, EveryTerminalCallFailingOnceLeavesTheModeAsItWasAndThePromptAnswerable) {
  if (!straceWorks()) GTEST_SKIP() << "strace is needed";
  TemporaryDirectory dir;
  writeFile(dir.path() / "NAME.zlt", "4F50");
  const std::string trace = (dir.path() / "ioctl.trace").string();
  EXPECT_EQ(answeredRun(dir, behind(straceTracing(trace, "ioctl", {}))), "");
  const std::size_t calls = linesOf(readFileOrEmpty(trace)).size();
  ASSERT_GT(calls, 5u) << readFileOrEmpty(trace);
  for (std::size_t call = 1; call <= calls + 1; ++call) {
    SCOPED_TRACE("EIO at the terminal call " + std::to_string(call) + " of " + std::to_string(calls));
    writeFile(dir.path() / "NAME.bin", "");
    const std::string report =
        answeredRun(dir, behind(straceInjecting("ioctl:error=EIO:when=" + std::to_string(call))));
    if (report.empty()) {
      EXPECT_EQ(readFileOrEmpty(dir.path() / "NAME.bin"), "\x4F\x50");
    } else {
      // The one terminal failure that ends the run: a keyboard that cannot be put in its mode.
      EXPECT_EQ(report.rfind("Device I/O error in module TORB ", 0), 0u) << report;
    }
  }
}

}  // namespace
}  // namespace zlt2bin::testing
