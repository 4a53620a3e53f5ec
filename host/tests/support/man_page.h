// A man page as a reader sees it: rendered by man(1) (groff) or by mandoc at a given width,
// with the overstrikes of bold and underline taken out.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace host::testing {

enum class ManRenderer { Man, Mandoc };

inline const char* nameOf(ManRenderer renderer) {
  return renderer == ManRenderer::Man ? "man -l" : "mandoc";
}

// Whether the renderer's program is installed.
inline bool rendererPresent(ManRenderer renderer) {
  const std::string check = renderer == ManRenderer::Man ? "command -v man >/dev/null && command -v groff >/dev/null"
                                                         : "command -v mandoc >/dev/null";
  return std::system(check.c_str()) == 0;
}

// Text with every "character, backspace" pair removed: what remains is what the terminal shows.
inline std::string withoutOverstrikes(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c != '\b') {
      shown += c;
      continue;
    }
    // The character before the backspace, with all its UTF-8 continuation bytes.
    while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
    if (!shown.empty()) shown.pop_back();
  }
  return shown;
}

// The page rendered for a terminal of width columns, as UTF-8. mandoc writes an unpaddable
// blank as U+00A0, which the terminal shows as a blank: it is read as one here.
inline std::string renderManPage(ManRenderer renderer, const std::string& page, int width) {
  const std::string command = renderer == ManRenderer::Man
                                  ? "LC_ALL=C.UTF-8 MANWIDTH=" + std::to_string(width) +
                                        " MAN_KEEP_FORMATTING=1 man -l '" + page + "' 2>/dev/null"
                                  : "mandoc -Tutf8 -O width=" + std::to_string(width) + " '" + page + "'";
  std::string raw;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer;
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
      raw.append(buffer.data(), got);
    ::pclose(pipe);
  }
  std::string text = withoutOverstrikes(raw);
  for (std::size_t at; (at = text.find("\xC2\xA0")) != std::string::npos;) text.replace(at, 2, " ");
  return text;
}

// The widths a page is read at, from a narrow terminal to a wide one.
inline constexpr int manPageWidths[] = {60, 72, 80, 100, 132};

// Renders the page with every installed renderer at every width and looks for each text in it,
// byte for byte; `title` must show in every rendering, so an empty one fails too. Fails, too,
// when neither renderer is installed: the man page is part of what the tests check.
inline ::testing::AssertionResult quotedTextsExact(const std::string& page, const std::string& title,
                                                   const std::vector<std::string>& texts) {
  bool rendered = false;
  std::string faults;
  for (const ManRenderer renderer : {ManRenderer::Man, ManRenderer::Mandoc}) {
    if (!rendererPresent(renderer)) continue;
    rendered = true;
    for (const int width : manPageWidths) {
      const std::string shown = renderManPage(renderer, page, width);
      const std::string where = std::string(nameOf(renderer)) + " at " + std::to_string(width) + ": ";
      if (shown.find(title) == std::string::npos) faults += where + "rendered nothing\n";
      for (const std::string& text : texts) {
        if (shown.find(text) == std::string::npos) faults += where + text + "\n";
      }
    }
  }
  if (!rendered) return ::testing::AssertionFailure() << "needs man (with groff) or mandoc";
  if (!faults.empty()) return ::testing::AssertionFailure() << "not shown exactly:\n" << faults;
  return ::testing::AssertionSuccess();
}

}  // namespace host::testing
