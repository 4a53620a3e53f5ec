// The case-insensitive name lookup. Platform: stats names and reads directories, nothing else.
#include "path_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <vector>

namespace srec2zlt {

namespace {

bool isSeparator(char character) {
  return character == '/' || character == '\\';
}

// Empty components are dropped, so "a//b\c" gives a, b, c. The loop runs one step past the last
// character to close the final component. The views point into name, which must outlive them.
std::vector<std::string_view> componentsOf(std::string_view name) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  for (std::size_t index = 0; index <= name.size(); ++index) {
    if (index == name.size() || isSeparator(name[index])) {
      if (index > start) components.push_back(name.substr(start, index - start));
      start = index + 1;
    }
  }
  return components;
}

// Only ASCII letters fold; any other byte, such as part of a UTF-8 letter, must match exactly.
char asciiUpper(char character) {
  return (character >= 'a' && character <= 'z') ? static_cast<char>(character - 32) : character;
}

bool equalIgnoringCase(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t index = 0; index < left.size(); ++index)
    if (asciiUpper(left[index]) != asciiUpper(right[index])) return false;
  return true;
}

// The link itself is examined, not its target, so a dangling symbolic link counts as existing. Any
// failure of the call counts as absent.
bool entryExists(const std::string& path) {
  struct stat status;
  return fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The first name in byte order that matches without regard to case, if any.
std::optional<std::string> findIgnoringCase(const std::string& directory, std::string_view wanted) {
  DIR* stream = opendir(directory.empty() ? "." : directory.c_str());
  if (stream == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(stream)) {
    const std::string_view candidate = entry->d_name;
    if (!equalIgnoringCase(candidate, wanted)) continue;
    // readdir gives names in no fixed order; keeping the smallest makes the choice repeatable: of
    // "in.hex" and "IN.hex", "IN.hex" wins.
    if (!best || candidate.compare(*best) < 0) best = std::string(candidate);
  }
  closedir(stream);
  return best;
}

std::string joined(const std::string& directory, std::string_view component) {
  if (directory.empty()) return std::string(component);
  std::string path = directory;
  if (path.back() != '/') path += '/';
  path += component;
  return path;
}

}  // namespace

// The path grows by one component per round, each looked up inside the spelling already settled:
// "Data\in.hex" becomes "data/IN.HEX" when those are the names on disk. With no components, as for
// "" or "/", exists stays false.
ResolvedPath resolveIgnoringCase(std::string_view name) {
  ResolvedPath result;
  if (!name.empty() && isSeparator(name.front())) result.path.push_back('/');
  const std::vector<std::string_view> components = componentsOf(name);
  for (std::size_t index = 0; index < components.size(); ++index) {
    const std::string_view component = components[index];
    const bool last = index + 1 == components.size();
    std::string candidate = joined(result.path, component);
    bool found = component == "." || component == ".." || entryExists(candidate);
    // Once a directory is missing, nothing below it can match, so later components are only
    // appended as typed.
    if (!found && !result.directoryMissing) {
      if (auto match = findIgnoringCase(result.path, component)) {
        candidate = joined(result.path, *match);
        found = true;
      }
    }
    result.path = std::move(candidate);
    // A missing last component is not a missing directory; callers tell the two cases apart by
    // this flag.
    if (!found && !last) result.directoryMissing = true;
    if (last) result.exists = found && !result.directoryMissing;
  }
  // A trailing separator is kept, so the system still treats the name as a directory. For "/"
  // alone the root slash is already there.
  if (!name.empty() && isSeparator(name.back()) && !components.empty()) result.path += '/';
  return result;
}

}  // namespace srec2zlt
