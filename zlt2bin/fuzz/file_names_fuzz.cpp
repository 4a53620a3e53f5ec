// Fuzz target: the file-name rules. The first input byte picks the current directory and the
// extension ("", ".zlt" or ".bin", as the program forms its two names); the rest is the stem.
//
// The verdict must be that of a plain reading of the rules: 68 exactly for a drive part; else
// 64 for a forbidden byte, a component with a second dot (counting the dot put behind an
// eighth character), a climb above the root or a full path of more than 129 characters; else
// accepted. An accepted name must hold no forbidden byte, and its path must name the same
// place as the name resolved against the current directory, each of the name's components
// spelt as the old system holds it (a dot put behind an eighth character, a dot with nothing
// behind it dropped), with "." and ".." resolved, no component with two dots or more than 8
// characters before its dot, and a last component that is the extension's with at most 8
// characters before it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "file_names.h"
#include "property_broken.h"

using namespace zlt2bin;

namespace {

using host::testing::fail;

bool forbidden(unsigned char c) {
  if (c < 0x20 || c > 0x7E) return true;
  return std::string_view("\"*+,:;<=>?[]|").find(static_cast<char>(c)) != std::string_view::npos;
}

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// Lexical resolution of "." and ".."; false when ".." climbs above the root.
bool resolve(std::string_view path, std::vector<std::string>& stack) {
  for (const std::string& part : components(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (stack.empty()) return false;
      stack.pop_back();
    } else {
      stack.push_back(part);
    }
  }
  return true;
}

// The component as DOS holds it, or "" when that has two dots.
std::string oldSpelling(const std::string& part) {
  std::size_t dots = 0;
  std::size_t firstDot = std::string::npos;
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] != '.') continue;
    if (dots++ == 0) firstDot = i;
  }
  if (dots == 0) return part.size() > 8 ? part.substr(0, 8) + "." + part.substr(8) : part;
  if (dots > 1 || firstDot > 8) return "";
  if (firstDot > 0 && firstDot + 1 == part.size()) return part.substr(0, firstDot);
  return part;
}

std::size_t oldLength(const std::string& part) {
  return oldSpelling(part).size();
}

int referenceVerdict(std::string_view name, std::string_view cwd) {
  if (name.size() >= 2 && name[1] == ':') return 68;
  for (const char c : name) {
    if (forbidden(static_cast<unsigned char>(c))) return 64;
  }
  const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\');
  std::vector<std::string> base = absolute ? std::vector<std::string>{} : components(cwd);
  std::vector<std::size_t> lengths;  // of the name's own components still standing
  for (const std::string& part : components(name)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!lengths.empty()) {
        lengths.pop_back();
      } else if (!base.empty()) {
        base.pop_back();
      } else {
        return 64;
      }
      continue;
    }
    const std::size_t length = oldLength(part);
    if (length == 0) return 64;
    lengths.push_back(length);
  }
  std::size_t full = 0;
  for (std::size_t length : lengths) full += 1 + length;
  return full > 129 ? 64 : 0;
}

constexpr std::string_view directories[] = {"/", "/home/user", "/a/b/c/d/e/f/g/h/i/j", "/tmp/x"};
constexpr std::string_view extensions[] = {"", ".zlt", ".bin"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view cwd = directories[data[0] % 4];
  const std::string_view extension = extensions[(data[0] / 4) % 3];
  const std::string name = std::string(reinterpret_cast<const char*>(data + 1), size - 1) + std::string(extension);

  const CheckedName checked = checkFileName(name, cwd);
  if (checked.errorNumber != referenceVerdict(name, cwd)) {
    std::fprintf(stderr, "verdict %d, reference %d\n", checked.errorNumber, referenceVerdict(name, cwd));
    fail("the verdict differs from the rules");
  }
  if (checked.errorNumber != 0) {
    if (!checked.systemPath.empty()) fail("a refused name still has a path");
    return 0;
  }

  for (const char c : name) {
    if (forbidden(static_cast<unsigned char>(c))) fail("an accepted name holds a forbidden byte");
  }
  const std::string& path = checked.systemPath;
  if (path.empty()) fail("an accepted name has an empty path");
  for (const char c : path) {
    if (forbidden(static_cast<unsigned char>(c)) && c != '/') fail("the path holds a forbidden byte");
    if (c == '\\') fail("the path holds a backslash");
  }

  // The same place: the name and the path resolved against the current directory.
  const bool nameAbsolute = name[0] == '/' || name[0] == '\\';
  if ((path[0] == '/') != nameAbsolute) fail("the path is absolute where the name is not, or the reverse");
  std::vector<std::string> fromName;
  std::vector<std::string> fromPath;
  if (!nameAbsolute) {
    resolve(cwd, fromName);
    resolve(cwd, fromPath);
  }
  std::string spelt = nameAbsolute ? "/" : "";
  for (const std::string& part : components(name)) {
    spelt += (part == "." || part == "..") ? part : oldSpelling(part);
    spelt += '/';
  }
  if (!resolve(spelt, fromName)) fail("an accepted name climbs above the root");
  if (!resolve(path, fromPath) || fromName != fromPath) fail("the path names another place than the name");

  // Its components: leading climbs, then the name's own, each a valid old-style name.
  const std::vector<std::string> parts = components(path);
  std::size_t i = 0;
  while (i < parts.size() && parts[i] == "..") ++i;
  if (nameAbsolute && i > 0) fail("an absolute path starts with ..");
  if (parts.size() == 1 && parts[0] == ".") return 0;
  std::size_t full = 0;
  for (std::size_t k = i; k < parts.size(); ++k) {
    if (parts[k] == "." || parts[k] == "..") fail("an unresolved . or .. in the path");
    const std::size_t length = oldLength(parts[k]);
    if (length == 0) fail("a path component with two dots or more than 8 characters before its dot");
    full += 1 + length;
  }
  if (full > 129) fail("an accepted path longer than 129 characters");
  if (!extension.empty()) {
    if (i == parts.size()) fail("the extension's component is gone");
    const std::string& last = parts.back();
    const std::size_t dot = last.find('.');
    if (last.size() < extension.size() ||
        last.compare(last.size() - extension.size(), extension.size(), extension) != 0)
      fail("the last component does not end with the extension");
    if (dot == std::string::npos || dot > 8 || last.find('.', dot + 1) != std::string::npos)
      fail("the last component has more than 8 characters before its one dot");
  }
  return 0;
}
