// A mode change and its undo, as values: what a change flips, what putting back restores, and
// what several runs on one terminal leave behind whatever order they take and end in.
#include "mode_change.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

// A terminal mode as a user's shell has it: echo on, no NOFLSH, lines, signals.
termios userMode() {
  termios mode{};
  mode.c_iflag = ICRNL | IXON;
  mode.c_oflag = OPOST | ONLCR;
  mode.c_cflag = CS7 | CREAD;
  mode.c_lflag = ECHO | ECHOCTL | ICANON | ISIG | IEXTEN;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  mode.c_cc[VSUSP] = 26;
  return mode;
}

ModeChange localChange(tcflag_t clear, tcflag_t set) {
  ModeChange change;
  change.local = {clear, set};
  return change;
}

// srec2zlt's change: no echo, no "^C" echo, no flush on an interrupt.
ModeChange quiet() {
  return localChange(ECHO | ECHOCTL, NOFLSH);
}

TEST(ModeChange, UndoNamesOnlyWhatTheChangeFlipped) {
  struct Case {
    const char* what;
    tcflag_t localBefore;
    ModeChange change;
    tcflag_t localAfter;
    FlagChange undo;
  };
  const tcflag_t user = ECHO | ECHOCTL | ICANON;
  const Case cases[] = {
      {"all three flipped", user, quiet(), ICANON | NOFLSH, {NOFLSH, ECHO | ECHOCTL}},
      {"echo already off: only ECHOCTL and NOFLSH", ECHOCTL | ICANON, quiet(), ICANON | NOFLSH, {NOFLSH, ECHOCTL}},
      {"NOFLSH already on: only the echoes", user | NOFLSH, quiet(), ICANON | NOFLSH, {0, ECHO | ECHOCTL}},
      {"a sibling's mode: nothing flipped", ICANON | NOFLSH, quiet(), ICANON | NOFLSH, {0, 0}},
      {"an empty change", user, ModeChange{}, user, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    termios before = userMode();
    before.c_lflag = c.localBefore;
    const ModeChange undo = undoOf(before, c.change);
    EXPECT_EQ(withChange(before, c.change).c_lflag, c.localAfter);
    EXPECT_EQ(undo.local.clear, c.undo.clear);
    EXPECT_EQ(undo.local.set, c.undo.set);
    EXPECT_EQ(undo.empty(), c.undo.clear == 0 && c.undo.set == 0);
    EXPECT_TRUE(sameSettings(withChange(withChange(before, c.change), undo), before));
  }
}

TEST(ModeChange, FieldsAndControlCharactersComeBackExactly) {
  // A raw mode: every word and three control characters.
  ModeChange raw;
  raw.input.clear = ICRNL | IXON | ISTRIP;
  raw.output.clear = OPOST;
  raw.control = {CSIZE, CS8};
  raw.local.clear = ECHO | ICANON | ISIG | IEXTEN;
  raw.setCharacter(VMIN, 1);  // as the user has it: not flipped
  raw.setCharacter(VTIME, 0);
  raw.setCharacter(VSUSP, 0);
  const termios before = userMode();
  const termios after = withChange(before, raw);
  EXPECT_EQ(after.c_iflag, 0u);
  EXPECT_EQ(after.c_oflag, static_cast<tcflag_t>(ONLCR));
  EXPECT_EQ(after.c_cflag, static_cast<tcflag_t>(CS8 | CREAD));
  EXPECT_EQ(after.c_lflag, static_cast<tcflag_t>(ECHOCTL));
  EXPECT_EQ(after.c_cc[VSUSP], 0);
  const ModeChange undo = undoOf(before, raw);
  EXPECT_FALSE(undo.setsCharacter[VMIN]) << "unchanged characters are not the run's to put back";
  EXPECT_FALSE(undo.setsCharacter[VTIME]);
  ASSERT_TRUE(undo.setsCharacter[VSUSP]);
  EXPECT_EQ(undo.characters[VSUSP], 26);
  EXPECT_EQ(undo.control.clear, static_cast<tcflag_t>(CS8 & ~CS7)) << "CS7 comes back from CS8";
  EXPECT_TRUE(sameSettings(withChange(after, undo), before));
}

TEST(ModeChange, TakenAgainTheUsersValuesWinAndWhatIsNoLongerNamedGoesBack) {
  const termios user = userMode();
  ModeChange keys = localChange(ECHO | ISIG, 0);  // the prompt: Ctrl-C is a key, Ctrl-Z too
  keys.input.clear = IXON;
  keys.setCharacter(VSUSP, 0);
  const TakenMode first = takenAgain(user, ModeChange{}, keys);
  // The listing names neither IXON nor VSUSP: both go back to the user's, ISIG is set again.
  const ModeChange listing = localChange(ECHO, ISIG | NOFLSH);
  const TakenMode second = takenAgain(first.mode, first.undo, listing);
  EXPECT_EQ(second.mode.c_iflag & IXON, user.c_iflag & IXON);
  EXPECT_EQ(second.mode.c_cc[VSUSP], user.c_cc[VSUSP]);
  EXPECT_EQ(second.mode.c_lflag & (ECHO | ISIG | NOFLSH), static_cast<tcflag_t>(ISIG | NOFLSH));
  EXPECT_FALSE(second.undo.setsCharacter[VSUSP]) << "nothing of VSUSP is left to put back";
  EXPECT_TRUE(sameSettings(withChange(second.mode, second.undo), user));
  // Taken again on a mode that shows the run's own bits (a shell that left them at a stop):
  // the user's values are still what goes back.
  const TakenMode third = takenAgain(second.mode, second.undo, keys);
  EXPECT_TRUE(sameSettings(third.mode, first.mode));
  EXPECT_TRUE(sameSettings(withChange(third.mode, third.undo), user));
}

TEST(ModeChange, SameSettingsComparesFlagsAndCharacters) {
  const termios a = userMode();
  termios b = a;
  EXPECT_TRUE(sameSettings(a, b));
  b.c_cc[VEOF] = 9;
  EXPECT_FALSE(sameSettings(a, b));
  b = a;
  b.c_oflag ^= ONLCR;
  EXPECT_FALSE(sameSettings(a, b));
}

// Runs sharing one terminal, as under make -j: each takes the mode by the pure steps the platform
// layer makes (read, record the undo, write the change) and puts back by reading again.
struct SharedTerminal {
  termios mode = userMode();
  std::vector<ModeChange> undo;

  void take(std::size_t run, const ModeChange& change) {
    const TakenMode taken = takenAgain(mode, undo[run], change);
    undo[run] = taken.undo;
    mode = taken.mode;
  }
  void putBack(std::size_t run) {
    mode = withChange(mode, undo[run]);
    undo[run] = ModeChange{};
  }
};

TEST(ModeChange, RunsOnOneTerminalLeaveTheUsersModeInAnyOrder) {
  struct Case {
    const char* what;
    std::string steps;  // per step a run's digit, then t (take), p (put back) or u (the user's mode back, as a shell
                        // does at a stop)
  };
  const Case cases[] = {
      {"one run", "0t0p"},
      {"the first to take ends first", "0t1t2t0p1p2p"},
      {"the first to take ends last", "0t1t2t2p1p0p"},
      {"interleaved", "0t1t0p2t1p2p"},
      {"eight runs, ends shuffled", "0t1t2t3t4t5t6t7t5p2p7p0p3p6p1p4p"},
      {"taken again after a stop, the shell having put the mode back", "0t0u0t0p"},
      {"taken again after a stop, the shell leaving the run's mode", "0t0t0p"},
      {"a put back twice", "0t1t0p0p1p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedTerminal terminal;
    terminal.undo.resize(8);
    for (std::size_t at = 0; at + 1 < c.steps.size(); at += 2) {
      const auto run = static_cast<std::size_t>(c.steps[at] - '0');
      switch (c.steps[at + 1]) {
        case 't':
          terminal.take(run, quiet());
          EXPECT_EQ(terminal.mode.c_lflag & ECHO, 0u);
          break;
        case 'p':
          terminal.putBack(run);
          break;
        default:
          terminal.mode = userMode();
      }
    }
    EXPECT_TRUE(sameSettings(terminal.mode, userMode())) << std::hex << terminal.mode.c_lflag;
  }
}

TEST(ModeChange, APutBackKeepsWhatAnotherProgramChangedMeanwhile) {
  SharedTerminal terminal;
  terminal.undo.resize(1);
  terminal.take(0, quiet());
  terminal.mode.c_iflag &= ~static_cast<tcflag_t>(IXON);  // stty -ixon from elsewhere
  terminal.mode.c_cc[VEOF] = 9;
  terminal.putBack(0);
  termios expected = userMode();
  expected.c_iflag &= ~static_cast<tcflag_t>(IXON);
  expected.c_cc[VEOF] = 9;
  EXPECT_TRUE(sameSettings(terminal.mode, expected));
}

}  // namespace
}  // namespace host
