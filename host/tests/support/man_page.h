// A man page as a reader sees it: rendered by man(1) (groff) or by mandoc at a given width,
// with the overstrikes of bold and underline taken out.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "text_search.h"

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

// Calls check(shown, where) for the page rendered by every installed renderer at every width;
// where names the renderer and the width, for a failure message. False when neither renderer
// is installed: the man page is part of what the tests check.
inline bool forEachRendering(const std::string& page,
                             const std::function<void(const std::string&, int, const std::string&)>& check) {
  bool rendered = false;
  for (const ManRenderer renderer : {ManRenderer::Man, ManRenderer::Mandoc}) {
    if (!rendererPresent(renderer)) continue;
    rendered = true;
    for (const int width : manPageWidths) {
      check(renderManPage(renderer, page, width), width,
            std::string(nameOf(renderer)) + " at " + std::to_string(width) + ": ");
    }
  }
  return rendered;
}

// Renders the page with every installed renderer at every width and looks for each text in it,
// byte for byte; `title` must show in every rendering, so an empty one fails too.
inline ::testing::AssertionResult quotedTextsExact(const std::string& page, const std::string& title,
                                                   const std::vector<std::string>& texts) {
  std::string faults;
  const bool rendered = forEachRendering(page, [&](const std::string& shown, int, const std::string& where) {
    if (shown.find(title) == std::string::npos) faults += where + "rendered nothing\n";
    for (const std::string& text : texts) {
      if (shown.find(text) == std::string::npos) faults += where + text + "\n";
    }
  });
  if (!rendered) return ::testing::AssertionFailure() << "needs man (with groff) or mandoc";
  if (!faults.empty()) return ::testing::AssertionFailure() << "not shown exactly:\n" << faults;
  return ::testing::AssertionSuccess();
}

// The columns a rendered line takes: one a character, as no character of these pages is wide.
inline std::size_t columnsOf(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Whether a rendered line is wider than the width, beyond what an unbreakable text needs that
// alone does not fit at the line's indentation.
inline bool tooWide(const std::string& line, std::size_t width, const std::vector<std::string>& unbreakable) {
  const std::size_t indent = line.find_first_not_of(' ');
  return columnsOf(line) > width && std::none_of(unbreakable.begin(), unbreakable.end(), [&](const std::string& text) {
           return line.find(text) != std::string::npos && indent + columnsOf(text) > width;
         });
}

// Whether a rendered line has a run of blanks between words that is neither a paragraph tag's
// (up to the body, 7 columns in from the tag), a sentence end's (two blanks after ".", "!" or
// "?", closing marks between) nor part of an unbreakable text: what justification spreads
// into the line before a long unbreakable string.
inline bool hasWidenedGap(const std::string& line, const std::vector<std::string>& unbreakable) {
  std::string words = line;
  for (const std::string& text : unbreakable) {
    for (std::size_t at; (at = words.find(text)) != std::string::npos;) words.replace(at, text.size(), "#");
  }
  const std::size_t indent = words.find_first_not_of(' ');
  if (indent == std::string::npos) return false;
  for (std::size_t at = words.find("  ", indent); at != std::string::npos; at = words.find("  ", at)) {
    const std::size_t end = words.find_first_not_of(' ', at);
    if (end == std::string::npos) return false;
    const std::size_t mark = words.find_last_not_of(")\"'\xE2\x80\x9D\x99", at - 1);
    const bool tag = at == words.find(' ', indent) && columnsOf(words.substr(0, end)) == indent + 7;
    const bool sentence =
        end - at == 2 && mark != std::string::npos && std::string(".!?").find(words[mark]) != std::string::npos;
    if (!tag && !sentence) return true;
    at = end;
  }
  return false;
}

// The lines of one rendering that are too wide or have a widened gap. The first and last lines,
// the page's header and footer, are set in columns and only checked for their width.
inline std::string layoutFaults(const std::string& shown, int width, const std::vector<std::string>& unbreakable) {
  std::vector<std::string> lines = linesOf(shown);
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
  const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find_first_not_of(' ') != std::string::npos;
  });
  std::string faults;
  for (auto line = first; line != lines.end(); ++line) {
    if (tooWide(*line, static_cast<std::size_t>(width), unbreakable)) {
      faults += "wider than " + std::to_string(width) + ": " + *line + "\n";
    } else if (line != first && line + 1 != lines.end() && hasWidenedGap(*line, unbreakable)) {
      faults += "gaps widened: " + *line + "\n";
    }
  }
  return faults;
}

// Renders the page with every installed renderer at every width and checks its layout there
// (layoutFaults): it fits the width and is set left-aligned.
inline ::testing::AssertionResult fitsLeftAligned(const std::string& page,
                                                  const std::vector<std::string>& unbreakable) {
  std::string faults;
  const bool rendered = forEachRendering(page, [&](const std::string& shown, int width, const std::string& where) {
    for (const std::string& fault : linesOf(layoutFaults(shown, width, unbreakable))) faults += where + fault + "\n";
  });
  if (!rendered) return ::testing::AssertionFailure() << "needs man (with groff) or mandoc";
  if (!faults.empty()) return ::testing::AssertionFailure() << faults;
  return ::testing::AssertionSuccess();
}

}  // namespace host::testing
