// Taking and putting back a real terminal's mode, in a child whose controlling terminal is a
// pseudo-terminal of its own: only the flipped bits go back, on the mode read again, and nothing
// is changed from the background.
#include "terminal_mode.h"

#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"

namespace host {
namespace {

ModeChange quiet() {
  ModeChange change;
  change.local = {ECHO | ECHOCTL, NOFLSH};
  change.setCharacter(VMIN, 1);
  change.setCharacter(VSUSP, 0);
  return change;
}

termios modeOf(int fd) {
  termios mode{};
  ::tcgetattr(fd, &mode);
  return mode;
}

bool holdsQuiet(int fd) {
  const termios mode = modeOf(fd);
  return (mode.c_lflag & (ECHO | ECHOCTL)) == 0 && (mode.c_lflag & NOFLSH) != 0 && mode.c_cc[VSUSP] == 0;
}

int onOwnTerminal(const std::function<int()>& body) {
  const testing::ChildEnd end = testing::runInChild(body, true);
  return end.signal != 0 ? 1000 + end.signal : end.exitStatus;
}

TEST(TerminalMode, PutsBackTheFlippedBitsOnTheModeReadAgain) {
  EXPECT_EQ(onOwnTerminal([] {
              const termios user = modeOf(0);
              TerminalMode mode;
              if (mode.changed()) return 10;
              if (!mode.take(0, quiet()) || !holdsQuiet(0) || !mode.changed()) return 11;
              // Another program changes a setting the run never touched.
              termios other = modeOf(0);
              other.c_iflag ^= IXANY;
              if (::tcsetattr(0, TCSANOW, &other) != 0) return 12;
              mode.putBack(0);
              termios expected = user;
              expected.c_iflag ^= IXANY;
              if (!sameSettings(modeOf(0), expected)) return 13;
              if (mode.changed()) return 14;
              // Nothing is left to put back: a later change by someone else stays.
              other = modeOf(0);
              other.c_lflag &= ~static_cast<tcflag_t>(ECHO);
              ::tcsetattr(0, TCSANOW, &other);
              mode.putBack(0);
              return (modeOf(0).c_lflag & ECHO) == 0 ? 0 : 15;
            }),
            0);
}

TEST(TerminalMode, TwoRunsOnOneTerminalLeaveTheUsersModeInEitherOrder) {
  for (const bool firstEndsFirst : {true, false}) {
    SCOPED_TRACE(firstEndsFirst ? "the first to take ends first" : "the first to take ends last");
    EXPECT_EQ(onOwnTerminal([firstEndsFirst] {
                const termios user = modeOf(0);
                TerminalMode first;
                TerminalMode second;
                if (!first.take(0, quiet()) || !second.take(0, quiet())) return 10;
                if (second.changed()) return 11;  // it found the first run's mode: nothing to put back
                (firstEndsFirst ? first : second).putBack(0);
                (firstEndsFirst ? second : first).putBack(0);
                return sameSettings(modeOf(0), user) ? 0 : 12;
              }),
              0);
  }
}

TEST(TerminalMode, TakenAgainAfterAStopKeepsWhatTheUserHad) {
  EXPECT_EQ(onOwnTerminal([] {
              const termios user = modeOf(0);
              TerminalMode mode;
              if (!mode.take(0, quiet())) return 10;
              // A shell that leaves the stopped run's mode in place (dash): taking again finds
              // nothing new to flip, and the first record still says what to put back.
              if (!mode.take(0, quiet())) return 11;
              mode.putBack(0);
              return sameSettings(modeOf(0), user) ? 0 : 12;
            }),
            0);
}

TEST(TerminalMode, NothingChangesFromTheBackground) {
  EXPECT_EQ(onOwnTerminal([] {
              TerminalMode early;
              if (!early.take(0, quiet())) return 10;
              return testing::inBackgroundGroup([&early] {
                TerminalMode late;
                ModeChange stopOnOutput;
                stopOnOutput.local.set = TOSTOP;
                if (late.take(0, stopOnOutput) || (modeOf(0).c_lflag & TOSTOP) != 0) return 12;
                // Left to the shell, which puts its own mode back when a job stops.
                early.putBack(0);
                return holdsQuiet(0) && early.changed() ? 0 : 13;
              });
            }),
            0);
}

TEST(TerminalMode, WithoutATerminalNothingIsTaken) {
  TerminalMode mode;
  EXPECT_FALSE(mode.take(-1, quiet()));
  mode.putBack(-1);
  EXPECT_FALSE(mode.changed());
}

}  // namespace
}  // namespace host
