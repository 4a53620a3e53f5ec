// zlt2bin on a real terminal, as the screen, shell and run-condition tests start and watch it:
// the texts it shows, when it waits for a key, and what every ending must leave behind.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "terminal_emulator.h"

namespace zlt2bin::testing {

inline constexpr std::string_view prompt = "Vpisi ime fajla, ki ga hoces pretvoriti (brez ekstenzije) ";
inline constexpr std::string_view closingPrompt = "Hit any key to return to system";

inline std::string toolPath() {
  return ZLT2BIN_PATH;
}

// The prompt is on the screen and the editor waits for a key: it shows the cursor once raw mode
// is set, so keys typed from here on reach the editor.
::testing::AssertionResult promptReady(host::testing::TerminalEmulator& t);
// The same, with the cursor at row, column.
::testing::AssertionResult promptReady(host::testing::TerminalEmulator& t, int row, int column);

// The closing prompt's pause is over and the program sleeps waiting for a key: keys typed before
// it have been discarded by now, or the wait would have ended at once.
::testing::AssertionResult waitsForTheClosingKey(host::testing::TerminalEmulator& t);

// After any ending: the terminal's mode as before the run, the cursor shown with its shape reset
// (DECSCUSR 0 reads back as the default block), and a terminal on which the next program's
// output wraps long lines and scrolls the whole screen. It writes to the screen to find out.
void expectTerminalPutBack(host::testing::TerminalEmulator& t);

}  // namespace zlt2bin::testing
